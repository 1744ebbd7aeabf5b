// [GPIBn] / [BACKUPGPIBn] sections to and from board records.
#ifndef QOR488CONFIG_RECORDS_BOARD_SECTION_H
#define QOR488CONFIG_RECORDS_BOARD_SECTION_H

#include "qor488config.h"
#include "store/gpib_ini_instance.h"

// 0 when every required key was found, else -1 (fields read so far kept).
int ReadBoardSection(GpibIniInstance& instance, const char* section, tBoardConfig* record);
// 0 on success (the instance becomes modified), -1 on the first failure.
int WriteBoardSection(GpibIniInstance& instance, const char* section, const tBoardConfig* record);
// Sets hardwareVendor when the device tree holds the configured hardware.
void LookUpBoardHardware(tBoardConfig* record);

#endif
