// One loaded configuration file: its document, its path and whether it
// holds changes that a commit must write.
#ifndef QOR488CONFIG_STORE_GPIB_INI_INSTANCE_H
#define QOR488CONFIG_STORE_GPIB_INI_INSTANCE_H

#include "ini/ini.h"

#include <cstdint>

constexpr size_t kGpibIniPathSize = 261;  // at most 260 characters

struct GpibIniInstance {
    IniDocument* document = nullptr;
    char path[kGpibIniPathSize] = {};
    uint8_t modified = 0;

    // Loads `path` (null: the default gpib.ini); *status is 0 when a
    // document was loaded, otherwise not 0.
    GpibIniInstance(int32_t* status, const char* path);
    ~GpibIniInstance();
    GpibIniInstance(const GpibIniInstance&) = delete;
    GpibIniInstance& operator=(const GpibIniInstance&) = delete;

    // For the record code's tests: an instance around a document.
    explicit GpibIniInstance(IniDocument* doc) : document(doc) {}
};

#endif
