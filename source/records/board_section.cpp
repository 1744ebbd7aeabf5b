#include "records/board_section.h"

#include "records/board_record.h"
#include "records/section_fields.h"
#include "records/section_names.h"

#include <cstdlib>
#include <cstring>

namespace {

// Fills two members of a table row, offset and width, from the record's own layout. The width must
// come out as 1 or 4, the sizes fieldValue and setFieldValue handle.
#define BOARD_FIELD(name) offsetof(tBoardConfig, name), sizeof(tBoardConfig::name)

const FieldKey kAutoPoll = {"AUTOPOLL", BOARD_FIELD(autoPoll), TextForm::YesNo, kAnyValue};
const FieldKey kBoardType = {"BoardType", BOARD_FIELD(boardType), TextForm::HexByte, kAnyValue};
const FieldKey kCicProtocol = {"CICPROT", BOARD_FIELD(cicProtocol), TextForm::YesNo, kAnyValue};
const FieldKey kCompatibleType = {"CompatibleType", BOARD_FIELD(compatibleType), TextForm::HexByte, kAnyValue};
// Ranges in these rows bind the writer only; readField stores what the text form yields without
// checking it.
const FieldKey kCableLength = {"HSCableLength", BOARD_FIELD(hsCableLength), TextForm::CableLength, {0, 15, true}};
const FieldKey kEosChar = {"EOSchar", BOARD_FIELD(eosChar), TextForm::Decimal, kAnyValue};
const FieldKey kEosCompare = {"EOScmp", BOARD_FIELD(eosCompare8Bit), TextForm::EosCompare, kAnyValue};
const FieldKey kEosRead = {"EOSrd", BOARD_FIELD(eosRead), TextForm::YesNo, kAnyValue};
const FieldKey kEosWrite = {"EOSwrt", BOARD_FIELD(eosWrite), TextForm::YesNo, kAnyValue};
const FieldKey kEot = {"EOT", BOARD_FIELD(eot), TextForm::YesNo, kAnyValue};
const FieldKey kPad = {"PAD", BOARD_FIELD(pad), TextForm::Decimal, kPadRange};
const FieldKey kPPollTime = {"PPollTime", BOARD_FIELD(pPollTime), TextForm::ParallelPollTime, kTimeCodeRange};
const FieldKey kSad = {"SAD", BOARD_FIELD(sad), TextForm::SecondaryAddress, kSadRange};
const FieldKey kSystemController = {"SC", BOARD_FIELD(systemController), TextForm::YesNo, kAnyValue};
const FieldKey kSre = {"SRE", BOARD_FIELD(sre), TextForm::YesNo, kAnyValue};
// Zero is not allowed here, so a record that was merely zeroed can't be written; boardFullDefault
// sets 2.
const FieldKey kTiming = {"TIMING", BOARD_FIELD(timing), TextForm::Timing, {1, 3, false}};
const FieldKey kTmo = {"TMO", BOARD_FIELD(tmo), TextForm::TimeCode, kTimeCodeRange};
const FieldKey kSerialNumber = {"SerialNumber", BOARD_FIELD(serialNumber), TextForm::HexSerial, kAnyValue};

// "BoardName" is read second, between these two lists.
const FieldKey* const kReadOrder[] = {&kBoardType, &kCicProtocol, &kCompatibleType, &kCableLength, &kEosChar,
                                      &kEosCompare, &kEosRead,    &kEosWrite,       &kEot,         &kPad,
                                      &kPPollTime,  &kSad,        &kSystemController, &kSre,       &kTiming,
                                      &kTmo,        &kSerialNumber};
// AUTOPOLL is listed here but not in kReadOrder, because ReadBoardSection reads it on its own
// before the name. A new numeric key needs a place in both lists to be loaded and saved.
const FieldKey* const kWriteOrder[] = {&kAutoPoll, &kBoardType, &kCicProtocol, &kCompatibleType, &kEosChar,
                                       &kEosCompare, &kEosRead, &kEosWrite,    &kEot,            &kCableLength,
                                       &kPad,      &kPPollTime, &kSad,         &kSystemController, &kSerialNumber,
                                       &kSre,      &kTiming,    &kTmo};

// The last number is the count of characters copied on reading, without the terminator.
const TextKey kUrl = {"URL", offsetof(tBoardConfig, url), sizeof(tBoardConfig::url), 255};
const TextKey kCachedKeys[] = {
    {"Cached-IPAddress", offsetof(tBoardConfig, cachedIpAddress), sizeof(tBoardConfig::cachedIpAddress), 45},
    {"Cached-MacAddress", offsetof(tBoardConfig, cachedMacAddress), sizeof(tBoardConfig::cachedMacAddress), 23},
    {"Cached-FirmwareVersion", offsetof(tBoardConfig, cachedFirmwareVersion),
     sizeof(tBoardConfig::cachedFirmwareVersion), 15},
};

// Every text key as the record holds it, the name first.
const TextKey kTextKeys[] = {
    {"BoardName", offsetof(tBoardConfig, boardName), sizeof(tBoardConfig::boardName), kReadLimit},
    kUrl, kCachedKeys[0], kCachedKeys[1], kCachedKeys[2],
};

// Valid only for keys whose offset was taken in tBoardConfig, since the offset is applied to the
// raw record.
char* textField(tBoardConfig* record, const TextKey& key) { return reinterpret_cast<char*>(record) + key.offset; }

// The field's text even when a caller left it without a terminator.
void fieldText(const tBoardConfig* record, size_t offset, size_t size, char* out) {
    // The out buffer needs size + 1 bytes: a field filled to its last byte is copied whole and the
    // terminator comes after it.
    const char* field = reinterpret_cast<const char*>(record) + offset;
    size_t length = strnlen(field, size);
    std::memcpy(out, field, length);
    out[length] = 0;
}

// The board a [GPIBn] or [BACKUPGPIBn] section is, or 0 for any other name
// (a template's).
uint8_t boardNumberOf(const char* section) {
    SectionKind kind;
    long number = 0;
    const char* end = nullptr;
    if (!readSectionPrefix(section, kind, number, end) || kind == SectionKind::Device) return 0;
    return static_cast<uint8_t>(number);
}

bool readNetworkKeys(SectionReader& reader, tBoardConfig* record) {
    // The returned text lasts only until the next get, so the address is copied into the record
    // before the cached keys are read.
    const char* value = reader.get(kUrl.key);
    // A section that has only "IPAddress" loads into url, and a later write stores that text under
    // "URL".
    if (!value) value = reader.get("IPAddress");
    if (!value) return false;
    copyLimited(textField(record, kUrl), value, kUrl.limit);
    for (const TextKey& key : kCachedKeys) {
        char* field = textField(record, key);
        // Cleared before the lookup, so a missing cached key leaves an empty text rather than
        // failing the read.
        field[0] = 0;
        if ((value = reader.get(key.key))) copyLimited(field, value, key.limit);
    }
    return true;
}

// Empty optional keys are removed rather than written.
bool writeOptionalText(IniDocument* doc, const char* section, const tBoardConfig* record, const TextKey& key) {
    // Must be at least one byte larger than the largest field passed in, for the terminator
    // fieldText adds.
    char text[257];
    fieldText(record, key.offset, key.size, text);
    if (text[0]) return iniPutString(doc, section, key.key, text) == 1;
    // A key that is already absent counts as success, so only a removal that was needed and failed
    // is reported.
    if (!iniFindEntry(iniFindSection(doc, section), doc->caseSensitive, key.key)) return true;
    return iniRemoveEntry(doc, section, key.key) == 1;
}

}  // namespace

int ReadBoardSection(GpibIniInstance& instance, const char* section, tBoardConfig* record) {
    SectionReader reader(instance.document, section);
    // hardwareVendor survives this reset, and LookUpBoardHardware sets it only on a match, so a
    // board that isn't found keeps the vendor the caller passed in.
    boardReset(record);
    if (!reader.readField(kAutoPoll, record)) return -1;
    record->boardIndex = boardNumberOf(section);
    char name[kReadLimit + 1];
    if (!reader.getLimitedText("BoardName", name)) return -1;
    std::memcpy(record->boardName, name, std::strlen(name) + 1);
    for (const FieldKey* field : kReadOrder)
        if (!reader.readField(*field, record)) return -1;
    // Either type is enough: a board of another type whose compatible type is 0xD0 or 0xD9 also
    // needs an address. Network boards skip the device tree and take vendor 1, as the network rows
    // of HardwareTypeTable do.
    if (isNetworkBoardType(record->boardType) || isNetworkBoardType(record->compatibleType)) {
        if (!readNetworkKeys(reader, record)) return -1;
        record->hardwareVendor = 1;
        return 0;
    }
    LookUpBoardHardware(record);
    return 0;
}

int WriteBoardSection(GpibIniInstance& instance, const char* section, const tBoardConfig* record) {
    IniDocument* doc = instance.document;
    // Each put changes the document at once, so after a failure the keys written before it stay
    // there while modified is left as it was.
    for (const FieldKey* field : kWriteOrder)
        if (!writeFieldKey(doc, section, *field, record)) return -1;
    if (!writeOptionalText(doc, section, record, kUrl)) return -1;
    char name[sizeof record->boardName + 1];
    fieldText(record, offsetof(tBoardConfig, boardName), sizeof record->boardName, name);
    // Written even when empty, unlike the optional texts, because ReadBoardSection fails without
    // this key.
    if (iniPutString(doc, section, "BoardName", name) != 1) return -1;
    for (const TextKey& key : kCachedKeys)
        if (!writeOptionalText(doc, section, record, key)) return -1;
    instance.modified = 1;
    return 0;
}

// The pointers refer to static tables, so the caller may keep them and must not free them.
SectionKeys boardSectionKeys() {
    return {kWriteOrder, sizeof kWriteOrder / sizeof kWriteOrder[0], kTextKeys, sizeof kTextKeys / sizeof kTextKeys[0]};
}
