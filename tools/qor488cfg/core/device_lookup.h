// Device templates by number or DeviceName, through the library.
#ifndef QOR488CFG_CORE_DEVICE_LOOKUP_H
#define QOR488CFG_CORE_DEVICE_LOOKUP_H

#include "core/library.h"

#include <string>

// The template readers give -1 for a missing or incomplete section.
bool isAbsentTemplate(int32_t status);

// The device template named by number or DeviceName; the exit code when
// it is not there (reported).
int loadDevice(Library& library, const std::string& which, tDeviceConfig& record);

#endif
