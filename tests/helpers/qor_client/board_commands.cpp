// Boards: load, change, remove, list and commit.
#include "commands.h"

#include <cstdio>
#include <cstring>

// The name is printed with %s, so it must end in a NUL. load and newBoard zero the struct first,
// so one the library leaves untouched prints as zeros and an empty name.
std::string boardText(const tBoardConfig& b) {
    char text[512];
    std::snprintf(text, sizeof text, "idx=%u type=0x%02X tmo=%u pad=%u sad=%u vendor=%u name=%s", b.boardIndex,
                  b.boardType, b.tmo, b.pad, b.sad, b.hardwareVendor, b.boardName);
    return text;
}

namespace {

void setField(tBoardConfig& b, const std::string& field, const std::string& value) {
    // Base 0 reads 0x10 as 16 and 010 as 8, and text that is no number as 0. The casts below keep
    // the low eight bits, so 256 becomes 0. An unknown field changes nothing.
    long number = std::strtol(value.c_str(), nullptr, 0);
    if (field == "tmo") b.tmo = static_cast<uint8_t>(number);
    if (field == "pad") b.pad = static_cast<uint8_t>(number);
    if (field == "sad") b.sad = static_cast<uint8_t>(number);
    if (field == "type") b.boardType = static_cast<uint8_t>(number);
    if (field == "index") b.boardIndex = static_cast<uint8_t>(number);
    // A name too long for the field is cut to fit, NUL included.
    if (field == "name") std::snprintf(b.boardName, sizeof b.boardName, "%s", value.c_str());
}

// load BOARD SELECTOR
void load(const Args& a) {
    int32_t status = 0;
    tBoardConfig b;
    std::memset(&b, 0, sizeof b);
    EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(a.num(1)), static_cast<int32_t>(a.num(2)), &b, &status);
    emit(withStatus("load", status, boardText(b)));
}

// set BOARD SELECTOR FIELD VALUE [FIELD VALUE...]
void set(const Args& a) {
    int32_t status = 0;
    tBoardConfig b;
    // Reads with selector 0 whatever SELECTOR says; that operand goes only to the save.
    EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(a.num(1)), 0, &b, &status);
    // Exports leave a non-zero status alone, so without this reset a failed load would be reported
    // as the save's result.
    status = 0;
    // Pairs start at operand 3: "set 0 2 tmo 13 pad 5" has size 7 and gives pairs at 3 and 5. A
    // last field without a value is ignored.
    for (size_t i = 3; i + 1 < a.size(); i += 2) setField(b, a.a[i], a.a[i + 1]);
    EXPORT(qor488config_SaveBoard)(&b, static_cast<int32_t>(a.num(2)), &status);
    emit(withStatus("set", status));
}

void commit(const Args&) {
    int32_t status = 0;
    EXPORT(qor488config_CommitChanges)(&status);
    emit(withStatus("commit", status));
}

// remove BOARD SELECTOR
void remove(const Args& a) {
    int32_t status = 0;
    EXPORT(qor488config_RemoveBoard)(static_cast<uint8_t>(a.num(1)), static_cast<int32_t>(a.num(2)), &status);
    emit(withStatus("remove", status));
}

void newBoard(const Args&) {
    int32_t status = 0;
    tBoardConfig b;
    std::memset(&b, 0, sizeof b);
    EXPORT(qor488config_NewBoard)(&b, &status);
    emit(withStatus("new", status, boardText(b)));
}

void interfaces(const Args&) {
    int32_t status = 0;
    uint32_t flags[QOR488CONFIG_BOARD_COUNT];
    EXPORT(qor488config_GetConfiguredInterfaces)(flags, &status);
    std::string list;
    // The flags are read only while status is 0, since a failed call may leave them unset. Flags 0
    // and 2 give "0,2"; no flag, or a failure, gives "-".
    for (int n = 0; n < QOR488CONFIG_BOARD_COUNT && status == 0; ++n)
        if (flags[n]) list += (list.empty() ? "" : ",") + std::to_string(n);
    emit(withStatus("interfaces", status, list.empty() ? "-" : list));
}

// loadall SELECTOR COUNT, loadarray SELECTOR COUNT ARRAYTYPE
void loadAll(const Args& a) {
    int32_t status = 0;
    // 255 is the highest count a uint8_t holds, so the loop below stays inside the vector. Entries
    // the library leaves unwritten print as 0.
    std::vector<tBoardConfig> boards(255);
    uint8_t count = static_cast<uint8_t>(a.num(2));
    if (a.name() == "loadall") {
        EXPORT(qor488config_LoadAllBoards)(boards.data(), static_cast<int32_t>(a.num(1)), &count, &status);
    } else {
        EXPORT(qor488config_LoadAllBoardsForArrayType)(boards.data(), static_cast<int32_t>(a.num(1)),
                                                      static_cast<int32_t>(a.num(3)), &count, &status);
    }
    std::string indices;
    for (int i = 0; i < count; ++i) indices += " " + std::to_string(boards[i].boardIndex);
    emit(withStatus(a.name(), status, "count=" + std::to_string(count) + indices));
}

}  // namespace

const std::vector<ClientCommand> boardCommands = {
    {"load", load},         {"set", set},           {"commit", commit},       {"remove", remove},
    {"new", newBoard},      {"interfaces", interfaces}, {"loadall", loadAll}, {"loadarray", loadAll},
};
