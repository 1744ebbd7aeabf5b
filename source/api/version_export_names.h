// The names the loader knows the C++ version functions by (Itanium names,
// the same on Linux and MinGW), for the programs that resolve them at run
// time as a driver component does.
#ifndef QOR488CONFIG_API_VERSION_EXPORT_NAMES_H
#define QOR488CONFIG_API_VERSION_EXPORT_NAMES_H

constexpr const char* kCurrentVersionExport = "_ZN21nQOR488CONFIG_QOR488217getCurrentVersionERi";
constexpr const char* kOldestCompatibleVersionExport = "_ZN21nQOR488CONFIG_QOR488226getOldestCompatibleVersionERi";
constexpr const char* kCompareVersionExport = "_ZN21nQOR488CONFIG_QOR488214compareVersionERK11PlatVersionS2_RiPKc";
constexpr const char* kVersionToStringExport = "_ZNK11PlatVersion8toStringEPc";

#endif
