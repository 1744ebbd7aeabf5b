// [DEVn] sections to and from device records.
#ifndef QOR488CONFIG_RECORDS_DEVICE_SECTION_H
#define QOR488CONFIG_RECORDS_DEVICE_SECTION_H

#include "qor488config.h"
#include "records/section_names.h"
#include "store/gpib_ini_instance.h"

// 0 when every key was found, else -1; devices above 32 are not read.
int ReadDeviceSection(GpibIniInstance& instance, uint8_t device, tDeviceConfig* record);
// 0 on success (the instance becomes modified), -1 on the first failure.
int WriteDeviceSection(GpibIniInstance& instance, uint8_t device, const tDeviceConfig* record);

#endif
