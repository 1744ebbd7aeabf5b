// The GPIB hardware this library recognises in the device tree.
#ifndef QOR488CONFIG_RECORDS_HARDWARE_TABLE_H
#define QOR488CONFIG_RECORDS_HARDWARE_TABLE_H

#include <cstdint>

// The first character sits in the top byte: 0x20 is the space, 0x70 the "p".
constexpr uint32_t kBusPci = 0x20706369;      // " pci"
constexpr uint32_t kBusUsb = 0x20757362;      // " usb"
constexpr uint32_t kBusNetwork = 0x20383032;  // " 802"
constexpr uint32_t kClassGpib = 0x67706962;   // "gpib"

// 4 + 4 + 4 + 1 + 1 + 50 bytes make 64 without padding, so a new member must take its room from
// displayName.
struct tHardwareType {
    uint32_t busKind;
    uint32_t productId;
    uint32_t vendorCode;
    uint8_t boardType;
    uint8_t compatibleType;
    char displayName[50];
};
static_assert(sizeof(tHardwareType) == 64, "rows are 64 bytes");

// Must match the rows: too many fail to compile, too few leave zeroed rows at the end.
constexpr int kHardwareTypeCount = 21;
extern const tHardwareType HardwareTypeTable[kHardwareTypeCount];

#endif
