/*
 * Builds the default configuration text in memory on first use and then hands out the same bytes
 * on each call. The sections follow a fixed order: general information, boards, device templates,
 * backup boards, with a blank line before each section but the first.
 */
#include "store/default_contents.h"

#include "records/section_names.h"

#include <cstdio>
#include <string>

namespace {

// Used for both the boards and their backups, so a change here alters both sets; the lines are
// written in this order.
const char* const kBoardLines[] = {
    "AUTOPOLL=Yes", "BoardName=None", "BoardType=0xFF", "CICPROT=No",        "CompatibleType=0xFF",
    "EOSchar=0",    "EOScmp=7-bit",   "EOSrd=No",       "EOSwrt=No",         "EOT=Yes",
    "HSCableLength=Off", "PAD=0",     "PPollTime=Default", "SAD=None",       "SC=Yes",
    "SerialNumber=0xFFFFFFFF", "SRE=No", "TIMING=500nsec", "TMO=10sec"};

void addLine(std::string& text, const std::string& line) { text += line + "\r\n"; }

std::string sectionName(SectionKind kind, unsigned number) {
    char name[kSectionNameSize];
    writeSectionName(kind, number, name);
    return name;
}

void addBoardSection(std::string& text, const std::string& name) {
    text += "\r\n";
    addLine(text, "[" + name + "]");
    for (const char* line : kBoardLines) addLine(text, line);
}

std::string build() {
    std::string text;
    addLine(text, "[^INFO]");
    for (const char* line : {"Driver=GPIB", "Type=0xFF", "NumGpibBoards=4", "NumGpibDevices=32"}) addLine(text, line);
    for (unsigned n = 0; n < 4; ++n) addBoardSection(text, sectionName(SectionKind::Board, n));
    for (unsigned n = 1; n <= kLastDeviceTemplate; ++n) {
        const std::string name = sectionName(SectionKind::Device, n);
        text += "\r\n";
        addLine(text, "[" + name + "]");
        addLine(text, n <= 16 ? "Connect=GPIB0" : "Connect=GPIB1");
        addLine(text, "DeviceName=" + name);
        for (const char* line : {"EOSchar=0", "EOScmp=7-bit", "EOSrd=No", "EOSwrt=No", "EOT=Yes"}) addLine(text, line);
        // Addresses run from 1 to 16 and start again: device 16 gets 16, device 17 gets 1.
        // Together with the change of board after device 16, this keeps addresses distinct on each
        // board, and 0 stays with the board itself.
        addLine(text, "PAD=" + std::to_string((n - 1) % 16 + 1));
        for (const char* line : {"READDR=No", "SAD=None", "SPollTime=1sec", "TMO=10sec"}) addLine(text, line);
    }
    for (unsigned n = 0; n < 4; ++n) addBoardSection(text, sectionName(SectionKind::BackupBoard, n));
    return text;
}

}  // namespace

const DefaultContents& defaultGpibIni() {
    // Static because contents points into this string, and declared first because contents takes
    // its address and size while being initialised.
    static const std::string text = build();
    static const DefaultContents contents = {text.data(), text.size()};
    return contents;
}
