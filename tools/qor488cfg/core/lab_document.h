// The configuration of a station as one JSON document, the form `export`
// writes and `apply` reads (schema 1):
//   {"schema": 1,
//    "boards": [{"board": N, "working": {KEY: VALUE...}, "backup": {...} or null}...],
//    "devices": [{"device": N, "keys": {KEY: VALUE...}}...]}
// Values are the texts gpib.ini holds, as every command prints records:
// keys whose form is a plain decimal number are JSON numbers. A part ("boards" or "devices") the document leaves out
// is not part of the configuration it describes.
#ifndef QOR488CFG_LAB_DOCUMENT_H
#define QOR488CFG_LAB_DOCUMENT_H

#include <string>
#include <vector>

#include "qor488config.h"
#include "core/record_keys.h"

constexpr int kLabSchema = 1;

// A lab of 100 boards and 32 devices exports a few hundred kB; a document
// far larger is no export of ours, and is refused before it fills memory.
constexpr size_t kLargestLabDocument = 4 * 1024 * 1024;

struct LabBoard {
    uint8_t board = 0;
    tBoardConfig working;
    bool hasBackup = false;
    tBoardConfig backup;
};

struct LabDevice {
    uint8_t device = 0;
    tDeviceConfig record;
};

struct LabDocument {
    bool hasBoards = false;
    bool hasDevices = false;
    std::vector<LabBoard> boards;
    std::vector<LabDevice> devices;
};

// Reads and checks the whole document: every value must be one the
// section writers store and the readers read back as written. False with
// a message that names the place of the first fault.
bool readLabDocument(const std::string& text, LabDocument& document, std::string& error);

#endif
