#include "records/device_section.h"

#include "platform/plat_log.h"
#include "records/board_record.h"
#include "records/section_fields.h"

#include <cstdio>
#include <cstring>

namespace {

#define DEVICE_FIELD(name) offsetof(tDeviceConfig, name), sizeof(tDeviceConfig::name)

// Kept out of kAfterName because the name is read and written between it and those rows.
const FieldKey kConnect = {"Connect", DEVICE_FIELD(connectBoard), TextForm::Connect, kAnyValue};
// "DeviceName" is the text key between "Connect" and these.
const FieldKey kAfterName[] = {
    {"EOSchar", DEVICE_FIELD(eosChar), TextForm::Decimal, kAnyValue},
    {"EOScmp", DEVICE_FIELD(eosCompare8Bit), TextForm::EosCompare, kAnyValue},
    {"EOSrd", DEVICE_FIELD(eosRead), TextForm::YesNo, kAnyValue},
    {"EOSwrt", DEVICE_FIELD(eosWrite), TextForm::YesNo, kAnyValue},
    {"EOT", DEVICE_FIELD(eot), TextForm::YesNo, kAnyValue},
    {"PAD", DEVICE_FIELD(pad), TextForm::Decimal, kPadRange},
    {"READDR", DEVICE_FIELD(readdressing), TextForm::YesNo, kAnyValue},
    {"SAD", DEVICE_FIELD(sad), TextForm::SecondaryAddress, kSadRange},
    {"SPollTime", DEVICE_FIELD(sPollTime), TextForm::TimeCode, kTimeCodeRange},
    {"TMO", DEVICE_FIELD(tmo), TextForm::TimeCode, kTimeCodeRange},
};

// One byte of the field is kept for the terminator.
constexpr size_t kNameLimit = sizeof(tDeviceConfig::deviceName) - 1;

// Points into kAfterName row by row, so a row added there must be added here too, or
// deviceSectionKeys won't list it although the section code reads and writes it.
const FieldKey* const kAllFields[] = {&kConnect,      &kAfterName[0], &kAfterName[1], &kAfterName[2],
                                      &kAfterName[3], &kAfterName[4], &kAfterName[5], &kAfterName[6],
                                      &kAfterName[7], &kAfterName[8], &kAfterName[9]};
const TextKey kNameKey = {"DeviceName", offsetof(tDeviceConfig, deviceName), sizeof(tDeviceConfig::deviceName),
                          kNameLimit};

void sectionName(uint8_t device, char (&name)[kSectionNameSize]) { writeSectionName(SectionKind::Device, device, name); }

}  // namespace

int ReadDeviceSection(GpibIniInstance& instance, uint8_t device, tDeviceConfig* record) {
    // Checked before the record is touched: device 32 is still read, while 33 returns -1 and
    // leaves the record as it was.
    if (device > kLastDeviceTemplate) return -1;
    // Defaults go in first, so when a key is missing, the fields not yet read hold defaults rather
    // than the caller's old values.
    deviceDefault(record, device);
    char section[kSectionNameSize];
    sectionName(device, section);
    SectionReader reader(instance.document, section);
    if (!reader.readField(kConnect, record)) return -1;
    // Sized for the readers' limit, not for the record; the cut to kNameLimit comes afterwards.
    char name[kReadLimit + 1];
    if (!reader.getLimitedText("DeviceName", name)) return -1;
    // Longer names are cut to what the record holds.
    copyLimited(record->deviceName, name, kNameLimit);
    for (const FieldKey& field : kAfterName)
        if (!reader.readField(field, record)) return -1;
    return 0;
}

int WriteDeviceSection(GpibIniInstance& instance, uint8_t device, const tDeviceConfig* record) {
    char section[kSectionNameSize];
    sectionName(device, section);
    IniDocument* doc = instance.document;
    if (!writeFieldKey(doc, section, kConnect, record)) return -1;
    // A name without its terminator in the record is refused, not guessed.
    if (!std::memchr(record->deviceName, 0, sizeof record->deviceName)) {
        platLogEvent("records", "", 10, "", "[%s] DeviceName: no terminating NUL within its %u bytes\n", section,
                     static_cast<unsigned>(sizeof record->deviceName));
        return -1;
    }
    if (iniPutString(doc, section, "DeviceName", record->deviceName) != 1) return -1;
    for (const FieldKey& field : kAfterName)
        if (!writeFieldKey(doc, section, field, record)) return -1;
    instance.modified = 1;
    return 0;
}

// The final 1 is the number of text keys, as kNameKey is a single object and not an array.
SectionKeys deviceSectionKeys() { return {kAllFields, sizeof kAllFields / sizeof kAllFields[0], &kNameKey, 1}; }
