#include "records/hardware_table.h"

// Product ids: 0x0Axx/0x0Bxx Vantrel 10/11 plug-in boards, 0x14xx-0x29xx the
// later plug-in generations, 0x32xx-0x3Cxx USB adapters, 0x46xx/0x47xx the
// network adapters, 0x8Vxx the partner boards (V = vendor row: Vessor 1,
// Quilla 2, Drammel 3; xx = 01 plug-in, 02 USB). Rows in lookup order.
const tHardwareType HardwareTypeTable[kHardwareTypeCount] = {
    {kBusPci, 0x0A10, 1, 0x5B, 0xFF, "Qor Vantrel 10"},
    {kBusPci, 0x0A11, 1, 0x5B, 0xFF, "Qor Vantrel 10"},
    {kBusPci, 0x0B10, 1, 0x5B, 0xFF, "Qor Vantrel 11"},
    {kBusPci, 0x0B11, 1, 0x5B, 0xFF, "Qor Vantrel 11"},
    {kBusPci, 0x1400, 1, 0x61, 0x5B, "Qor Vantrel 20"},
    {kBusPci, 0x1E00, 1, 0x62, 0x5B, "Qor Vantrel 30"},
    {kBusPci, 0x2800, 1, 0xD7, 0x5B, "Qor Vantrel 40"},
    {kBusPci, 0x2801, 1, 0xD7, 0x5B, "Qor Vantrel 40"},
    {kBusPci, 0x2900, 1, 0xD7, 0x5B, "Qor Vantrel 41"},
    {kBusUsb, 0x3200, 1, 0xD6, 0xFF, "Qor Vantrel 50"},
    {kBusUsb, 0x3C00, 1, 0xD8, 0xD6, "Qor Vantrel 60"},
    {kBusUsb, 0x3300, 1, 0xDA, 0xFF, "Qor Vantrel 51"},
    {kBusUsb, 0x3301, 1, 0xDB, 0xFF, "Qor Vantrel 51 Initialization"},
    {kBusNetwork, 0x4600, 1, 0xD0, 0x72, "Qor Vantrel 70"},
    {kBusNetwork, 0x4700, 1, 0xD9, 0xFF, "Qor Vantrel 71"},
    {kBusPci, 0x8101, 4, 0x5B, 0xFF, "Vessor Link 1"},
    {kBusPci, 0x8201, 5, 0x5B, 0xFF, "Quilla Link 1"},
    {kBusPci, 0x8301, 2, 0x5B, 0xFF, "Drammel Link 1"},
    {kBusUsb, 0x8102, 4, 0xD6, 0xFF, "Vessor Link 2"},
    {kBusUsb, 0x8202, 5, 0xD6, 0xFF, "Quilla Link 2"},
    {kBusUsb, 0x8302, 2, 0xD6, 0xFF, "Drammel Link 2"},
};
