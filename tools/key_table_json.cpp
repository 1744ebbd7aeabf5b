// Writes the records' key tables as one JSON file (key_table.json) for the
// generators of the Python package, the man page and the completion: the
// record layouts, every key with its text form, writer range and the texts
// of its values, the defaults, the hardware table and the read-back rules,
// all taken from the records layer itself so that nothing is copied.
// Usage: key_table_json OUTPUT
#include "platform/app_data.h"
#include "qor488config.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/device_section.h"
#include "records/hardware_table.h"
#include "records/section_fields.h"
#include "records/text_forms.h"
#include "store/gpib_ini_instance.h"
#include "store/gpib_ini_location.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One member of a record as the JSON describes it: the C name, the byte position and size, and
// whether the bytes are text or an unsigned number. A list of these has to run in memory order,
// because tiles() walks it from offset 0.
struct LayoutField {
    const char* name;
    size_t offset;
    size_t size;
    bool text;
};

// Name, offset and size all come from the struct itself, so they follow a change in the header.
// Only the text flag is typed by hand.
#define BOARD(f, text) {#f, offsetof(tBoardConfig, f), sizeof(tBoardConfig::f), text}
#define DEVICE(f, text) {#f, offsetof(tDeviceConfig, f), sizeof(tDeviceConfig::f), text}

// Listed in the order the struct declares its members, reserved ones included: leaving one out
// makes tiles() fail and main() stop before it writes anything.
const std::vector<LayoutField> kBoardLayout = {
    BOARD(autoPoll, false),       BOARD(boardIndex, false),      BOARD(hardwareVendor, false),
    BOARD(boardType, false),      BOARD(cicProtocol, false),     BOARD(compatibleType, false),
    BOARD(reserved1, false),      BOARD(reserved2, false),       BOARD(eosChar, false),
    BOARD(eosCompare8Bit, false), BOARD(eosRead, false),         BOARD(eosWrite, false),
    BOARD(eot, false),            BOARD(hsCableLength, false),   BOARD(reserved3, false),
    BOARD(reserved4, false),      BOARD(pad, false),             BOARD(reserved5, false),
    BOARD(reserved6, false),      BOARD(pPollTime, false),       BOARD(reserved7, false),
    BOARD(sad, false),            BOARD(systemController, false), BOARD(reserved8, false),
    BOARD(serialNumber, false),   BOARD(reserved9, false),       BOARD(sre, false),
    BOARD(timing, false),         BOARD(tmo, false),             BOARD(url, true),
    BOARD(boardName, true),       BOARD(cachedIpAddress, true),  BOARD(cachedMacAddress, true),
    BOARD(cachedFirmwareVersion, true),
};
const std::vector<LayoutField> kDeviceLayout = {
    DEVICE(connectBoard, false), DEVICE(deviceIndex, false), DEVICE(deviceName, true),
    DEVICE(eosChar, false),      DEVICE(eosCompare8Bit, false), DEVICE(eosRead, false),
    DEVICE(eosWrite, false),     DEVICE(eot, false),         DEVICE(pad, false),
    DEVICE(reserved1, false),    DEVICE(readdressing, false), DEVICE(sad, false),
    DEVICE(sPollTime, false),    DEVICE(tmo, false),         DEVICE(reserved2, false),
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a form is added. A value outside the enum yields an empty name.
const char* formName(TextForm form) {
    switch (form) {
        case TextForm::YesNo: return "YesNo";
        case TextForm::EosCompare: return "EosCompare";
        case TextForm::HexByte: return "HexByte";
        case TextForm::HexSerial: return "HexSerial";
        case TextForm::Decimal: return "Decimal";
        case TextForm::CableLength: return "CableLength";
        case TextForm::SecondaryAddress: return "SecondaryAddress";
        case TextForm::TimeCode: return "TimeCode";
        case TextForm::ParallelPollTime: return "ParallelPollTime";
        case TextForm::Timing: return "Timing";
        case TextForm::Connect: return "Connect";
    }
    return "";
}

std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // Where plain char is signed, a byte such as 0xC3 would be negative and fall into the
        // control character branch below.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += *p;
        } else if (c < 0x20) {
            // The escape takes six characters and a terminating NUL.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += *p;
        }
    }
    return out + "\"";
}

std::string formText(TextForm form, uint32_t value) {
    char text[kTextFormSize];
    writeTextForm(form, value, text);
    return text;
}

// A layout that leaves a byte out, or counts one twice, would give the
// package a record that is not the header's.
bool tiles(const std::vector<LayoutField>& layout, size_t size) {
    // The running end of the fields seen so far. With sizes 1, 1 and 4 it goes 0, 1, 2, 6; if the
    // second were left out, the third would stand at offset 2 while this is still 1.
    size_t at = 0;
    for (const LayoutField& field : layout) {
        if (field.offset != at) return false;
        at += field.size;
    }
    // Catches what the loop cannot see: a missing last field, or padding at the end of the struct.
    return at == size;
}

// Layout and key table are matched by offset, not by name. Null means that no key is stored for
// that position, and record() then leaves the key attributes out.
const FieldKey* fieldAt(const SectionKeys& keys, size_t offset) {
    for (size_t i = 0; i < keys.fieldCount; ++i)
        if (keys.fields[i]->offset == offset) return keys.fields[i];
    return nullptr;
}

// The same lookup among the text keys; the result points into the table of keys rather than to a
// copy.
const TextKey* textAt(const SectionKeys& keys, size_t offset) {
    for (size_t i = 0; i < keys.textCount; ++i)
        if (keys.texts[i].offset == offset) return &keys.texts[i];
    return nullptr;
}

// The board section's read-back rules, found by storing a scratch record
// and reading it again with the library's own section code.
struct TextRules {
    bool networkOnly;         // lost on a board that is not a network board
    bool requiredForNetwork;  // a network board without it reads as absent
};

// Each call starts with a new document, so one probe cannot see keys left by another. False covers
// a failed creation, write or read alike, and the contents of back count only when the result is
// true.
bool storeAndRead(const tBoardConfig& record, tBoardConfig* back) {
    GpibIniInstance scratch(iniCreate());
    if (!scratch.document) return false;
    return WriteBoardSection(scratch, "GPIB0", &record) == 0 && ReadBoardSection(scratch, "GPIB0", back) == 0;
}

// Takes a real type code from the hardware table to stand for its kind of board, or kBoardTypeNone
// when no row is of that kind.
uint8_t firstType(bool network) {
    for (const tHardwareType& row : HardwareTypeTable)
        if (isNetworkBoardType(row.boardType) == network) return row.boardType;
    return kBoardTypeNone;
}

// Gives every text key a value that is not empty, so that a lost one shows up. The two bytes
// copied are the letter and its NUL.
void fillTexts(const SectionKeys& keys, tBoardConfig* record) {
    for (size_t i = 0; i < keys.textCount; ++i)
        std::memcpy(reinterpret_cast<char*>(record) + keys.texts[i].offset, "x", 2);
}

// Runs two probes for one key. A board that is not a network board, with all texts set, shows
// whether the key survives; a network board with all texts but this one shows whether the reader
// insists on it. A failed store or read counts as the rule being in force.
TextRules boardTextRules(const TextKey& key) {
    SectionKeys keys = boardSectionKeys();
    tBoardConfig record, back;
    boardFullDefault(&record);
    fillTexts(keys, &record);
    record.boardType = firstType(false);
    // The comparison runs only after a successful read, since back is uninitialised until then.
    bool kept = storeAndRead(record, &back) && std::strcmp(reinterpret_cast<char*>(&back) + key.offset, "x") == 0;
    boardFullDefault(&record);
    fillTexts(keys, &record);
    record.boardType = firstType(true);
    // A NUL in the first byte empties this one text while the others keep theirs, so the outcome
    // depends on this key alone.
    reinterpret_cast<char*>(&record)[key.offset] = 0;
    return {!kept, !storeAndRead(record, &back)};
}

// Writes the JSON in pieces to a stream it neither opens nor closes. Write errors are not looked
// at here: they stay set on the stream until main() asks for them.
class Writer {
public:
    explicit Writer(FILE* out) : out_(out) {}
    void put(const std::string& text) { std::fputs(text.c_str(), out_); }

    void values(const FieldKey& field) {
        // The upper bound must fit the field: a one-byte field whose range ends at 0xFFFFFFFF is
        // given as 255.
        uint32_t high = field.width == 1 && field.range.high > 0xFF ? 0xFF : field.range.high;
        put(",\n       \"range\": [" + std::to_string(field.range.low) + ", " + std::to_string(high) +
            "], \"zero_allowed\": " + (field.range.zeroAllowed ? "true" : "false"));
        // Only one-byte fields have few enough values to list; a wider one gets the text of 0 as a
        // sample of its form.
        if (field.width != 1) {
            put(", \"text_example\": " + quoted(formText(field.form, 0).c_str()));
            return;
        }
        // Every value the writer takes and a load gives back as it was,
        // with the text it stores (a yes/no of 2 is written "Yes", read as 1).
        put(",\n       \"values\": [");
        // A flag instead of a test for value 0, because 0 itself may be skipped and the list must
        // not begin with a comma.
        bool first = true;
        // The counter is wider than a byte, since a uint8_t would wrap from 255 to 0 and never end
        // the loop.
        for (uint32_t value = 0; value <= 0xFF; ++value) {
            if (!fieldTakesValue(field, value)) continue;
            put(std::string(first ? "" : ", ") + "[" + std::to_string(value) + ", " +
                quoted(formText(field.form, value).c_str()) + "]");
            first = false;
        }
        put("]");
    }

    // Writes one record as a JSON member without a comma after it, which the caller adds. The
    // defaults must hold size bytes; they are dumped in memory order, so a four-byte 1 reads
    // 01000000 on a little-endian machine.
    void record(const char* kind, const char* cType, const std::vector<LayoutField>& layout, const SectionKeys& keys,
                const unsigned char* defaults, size_t size, bool boardRules) {
        put("    " + quoted(kind) + ": {\n     \"c_type\": " + quoted(cType) + ", \"size\": " + std::to_string(size) +
            ",\n     \"default\": \"");
        for (size_t i = 0; i < size; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", defaults[i]);
            put(hex);
        }
        put("\",\n     \"key_order\": [");
        // Numeric keys come first, then text keys, under one index: with 3 numeric keys, i = 3 is
        // texts[0].
        for (size_t i = 0; i < keys.fieldCount + keys.textCount; ++i)
            put(std::string(i ? ", " : "") +
                quoted(i < keys.fieldCount ? keys.fields[i]->key : keys.texts[i - keys.fieldCount].key));
        put("],\n     \"fields\": [\n");
        for (size_t i = 0; i < layout.size(); ++i) {
            const LayoutField& f = layout[i];
            put(std::string("      {\"name\": ") + quoted(f.name) + ", \"offset\": " + std::to_string(f.offset) +
                ", \"size\": " + std::to_string(f.size) + ", \"type\": \"" + (f.text ? "text" : "unsigned") + "\"");
            // The text flag decides which table is searched. A field found in neither ends up with
            // name, offset, size and type only.
            if (const FieldKey* key = f.text ? nullptr : fieldAt(keys, f.offset)) {
                put(std::string(", \"key\": ") + quoted(key->key) + ", \"form\": " + quoted(formName(key->form)) +
                    ", \"default_text\": " + quoted(formText(key->form, fieldValue(defaults, *key)).c_str()));
                values(*key);
            } else if (const TextKey* text = f.text ? textAt(keys, f.offset) : nullptr) {
                put(std::string(", \"key\": ") + quoted(text->key) + ", \"limit\": " + std::to_string(text->limit) +
                    ", \"default_text\": " + quoted(reinterpret_cast<const char*>(defaults) + f.offset));
                if (boardRules) {
                    // The probes work on a board record, which is why main() passes false for the
                    // device.
                    TextRules rules = boardTextRules(*text);
                    put(std::string(", \"network_only\": ") + (rules.networkOnly ? "true" : "false") +
                        ", \"required_for_network\": " + (rules.requiredForNetwork ? "true" : "false"));
                }
            }
            // These two are picked by member name, so renaming them in the struct means changing
            // the strings here too.
            put(std::string(boardRules && (std::strcmp(f.name, "boardType") == 0 ||
                                           std::strcmp(f.name, "compatibleType") == 0)
                                ? ", \"board_type\": true"
                                : "") +
                "}" + (i + 1 < layout.size() ? ",\n" : "\n"));
        }
        put("     ]\n    }");
    }

    // Besides the hardware table this writes the type codes, limits and folder names. It ends with
    // a comma, so another member has to follow.
    void hardware() {
        put("  \"hardware\": [\n");
        for (int i = 0; i < kHardwareTypeCount; ++i) {
            const tHardwareType& row = HardwareTypeTable[i];
            // A bus that is neither PCI nor USB is written as network.
            const char* bus = row.busKind == kBusPci ? "pci" : row.busKind == kBusUsb ? "usb" : "network";
            put("    {\"bus\": \"" + std::string(bus) + "\", \"product_id\": " + std::to_string(row.productId) +
                ", \"vendor\": " + std::to_string(row.vendorCode) + ", \"board_type\": " +
                std::to_string(row.boardType) + ", \"compatible_type\": " + std::to_string(row.compatibleType) +
                ", \"name\": " + quoted(row.displayName) + "}" + (i + 1 < kHardwareTypeCount ? ",\n" : "\n"));
        }
        put("  ],\n  \"no_board_type\": " + std::to_string(kBoardTypeNone) + ",\n  \"network_board_types\": [");
        bool first = true;
        // Asks about every byte value instead of reading the table, so a network type without a
        // hardware row is listed as well.
        for (uint32_t type = 0; type <= 0xFF; ++type)
            if (isNetworkBoardType(static_cast<uint8_t>(type))) {
                put(std::string(first ? "" : ", ") + std::to_string(type));
                first = false;
            }
        put("],\n  \"last_board\": " + std::to_string(kLastBoard) + ",\n  \"last_device_template\": " +
            std::to_string(kLastDeviceTemplate) + ",\n  \"max_file_size\": " + std::to_string(kMaxGpibIniSize) +
            ",\n");
        // Where the file lives, for what must find it without the library.
        put("  \"configuration_folders\": [");
        // Compares addresses, not texts, to recognise the first folder, which takes no comma.
        for (const char* folder : kConfigurationFolderNames)
            put(std::string(folder == kConfigurationFolderNames[0] ? "" : ", ") + quoted(folder));
        put("],\n  \"posix_app_data_folder\": " + quoted(kPosixAppDataFolder) + ",\n");
    }

private:
    FILE* out_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    // Checked before the output is opened, because opening it with "wb" would already have emptied
    // an existing file.
    if (!tiles(kBoardLayout, sizeof(tBoardConfig)) || !tiles(kDeviceLayout, sizeof(tDeviceConfig))) {
        std::fprintf(stderr, "%s: the record layouts do not cover the header's records byte for byte\n", argv[0]);
        return 1;
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    tBoardConfig board;
    boardFullDefault(&board);
    tDeviceConfig device;
    deviceDefault(&device, 0);
    Writer writer(out);
    writer.put("{\n  \"format\": 1,\n");
    writer.hardware();
    writer.put("  \"records\": {\n");
    writer.record("board", "tBoardConfig", kBoardLayout, boardSectionKeys(), reinterpret_cast<unsigned char*>(&board),
                  sizeof board, true);
    writer.put(",\n");
    writer.record("device", "tDeviceConfig", kDeviceLayout, deviceSectionKeys(),
                  reinterpret_cast<unsigned char*>(&device), sizeof device, false);
    writer.put("\n  }\n}\n");
    // The error flag has to be read while the stream is still open.
    bool written = std::ferror(out) == 0;
    // fclose stands first so that it runs even after an earlier error. It also flushes the last
    // buffered bytes, so a full disk may show only here.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: could not write\n", argv[1]);
        return 1;
    }
    return 0;
}
