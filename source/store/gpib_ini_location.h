// Where gpib.ini and its folder live on this machine.
#ifndef QOR488CONFIG_STORE_GPIB_INI_LOCATION_H
#define QOR488CONFIG_STORE_GPIB_INI_LOCATION_H

#include <cstddef>

constexpr size_t kMaxConfigPath = 260;

// The configuration's place below the application-data folder: these
// folders, one inside the other, and the file in the last.
constexpr const char* kConfigurationFolderNames[] = {"Varnholt", "Qor-488.2"};
constexpr char kConfigurationFileName[] = "gpib.ini";

// The machine-wide lock that serialises every access to gpib.ini.
constexpr char kConfigurationLockName[] = "QOR488CONFIG_ConfigurationLock";

// The folder that holds gpib.ini ("<app data>\Varnholt\Qor-488.2"), and
// the file itself; false when the system gives no application-data folder
// or the path would be longer than 260 characters.
bool configurationFolder(char (&folder)[kMaxConfigPath + 1]);
bool configurationFile(char (&path)[kMaxConfigPath + 1]);

#endif
