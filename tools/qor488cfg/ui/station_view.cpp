/*
 * Turns board and device records into the JSON the page draws. Each of the three readers takes the
 * configuration lock first and holds it until it returns, so that one view is read under one hold.
 * A lock not had, or a board that fails to read, goes through failed and leaves the caller's view
 * as it was. The texts of a record become its "keys", and fieldControl chooses from a key's form
 * whether the page offers a list, a number or a text.
 */
#include "ui/station_view.h"

#include "core/board_state.h"
#include "core/board_view.h"
#include "core/record_keys.h"
#include "core/status_text.h"
#include "os/tool_os.h"
#include "records/board_record.h"
#include "records/hardware_table.h"
#include "records/section_names.h"
#include "store/gpib_ini_location.h"

#include <cstddef>
#include <set>

namespace {

// Keeps the low byte only and pads to two digits: 10 gives "0x0A". The list values and
// networkTypes both come from here, so the same type has the same text in both.
std::string hexByte(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

// The hardware table's names of a board type, joined; empty for a type it
// does not list.
std::string boardTypeName(uint8_t type) {
    if (type == kBoardTypeNone) return "no board";
    // A type may stand in several rows, and their names are joined with commas. A name already
    // found in the joined text is skipped, even where it is only a part of a longer name.
    std::string names;
    for (const tHardwareType& row : HardwareTypeTable)
        if (row.boardType == type && names.find(row.displayName) == std::string::npos)
            names += (names.empty() ? "" : ", ") + std::string(row.displayName);
    return names;
}

// The board types a list offers: no board, then each the hardware table knows.
Json boardTypeChoices() {
    Json choices = Json::array({{{"value", hexByte(kBoardTypeNone)}, {"label", "0xFF: no board"}}});
    // insert reports true for the first row of a type only, so a type with three rows gives one
    // choice, whose label holds the names of all three.
    std::set<uint8_t> seen;
    for (const tHardwareType& row : HardwareTypeTable)
        if (seen.insert(row.boardType).second)
            choices.push_back({{"value", hexByte(row.boardType)},
                               {"label", hexByte(row.boardType) + ": " + boardTypeName(row.boardType)}});
    return choices;
}

Json textChoices(std::initializer_list<const char*> texts) {
    Json choices = Json::array();
    for (const char* text : texts) choices.push_back({{"value", text}, {"label", text}});
    return choices;
}

Json timeChoices(const FieldKey& field, const char* zero) {
    // Code 0 is shown by the caller's own word, so the table is read from code 1. The list ends at
    // the field's high or at 17, whichever comes first: a high of 5 gives codes 1 to 5, a high of
    // 20 gives 1 to 17.
    Json choices = textChoices({zero});
    for (uint32_t code = 1; code <= field.range.high && code < 18; ++code) choices.push_back(
        {{"value", kTimeCodeNames[code]}, {"label", kTimeCodeNames[code]}});
    return choices;
}

Json rangeChoices(const char* zero, uint32_t low, uint32_t high) {
    // "Off" with 1 to 15 gives sixteen choices. When low is above high, the zero word is the only
    // one.
    Json choices = textChoices({zero});
    for (uint32_t value = low; value <= high; ++value)
        choices.push_back({{"value", std::to_string(value)}, {"label", std::to_string(value)}});
    return choices;
}

Json networkTypes() {
    Json types = Json::array();
    for (uint8_t type : kNetworkBoardTypes) types.push_back(hexByte(type));
    return types;
}

// Of the HexByte fields only these two are offered as a list of board types; the others are typed
// in as text.
bool isBoardTypeKey(const FieldKey& field) {
    return sameName(field.key, "BoardType") || sameName(field.key, "CompatibleType");
}

// The control a field's form calls for: a list where the form has names
// (or the hardware table has the values), else a number or a text.
Json fieldControl(const FieldKey& field) {
    Json control = {{"key", field.key}};
    auto list = [&](Json choices) {
        control["control"] = "list";
        control["choices"] = std::move(choices);
    };
    switch (field.form) {
        case TextForm::YesNo: list(textChoices({"Yes", "No"})); break;
        case TextForm::EosCompare: list(textChoices({"7-bit", "8-bit"})); break;
        case TextForm::Timing: list(textChoices({"2usec", "500nsec", "350nsec"})); break;
        case TextForm::TimeCode: list(timeChoices(field, "None")); break;
        case TextForm::ParallelPollTime: list(timeChoices(field, "Default")); break;
        case TextForm::CableLength: list(rangeChoices("Off", 1, 15)); break;
        case TextForm::SecondaryAddress: list(rangeChoices("None", field.range.low, field.range.high)); break;
        // A hex byte that is no board type falls into the Decimal case, fails the test there and
        // ends as a text control, as does a form that has no case of its own.
        case TextForm::HexByte:
            if (isBoardTypeKey(field)) {
                list(boardTypeChoices());
                break;
            }
            [[fallthrough]];
        case TextForm::Decimal:
            if (field.form == TextForm::Decimal) {
                // A field one byte wide is never offered more than a byte holds: a width of 1 with
                // a high of 65535 is limited to 255, while a wider field keeps its own high.
                uint32_t high = field.width == 1 && field.range.high > 255 ? 255 : field.range.high;
                control["control"] = "number";
                control["low"] = field.range.low;
                control["high"] = high;
                break;
            }
            [[fallthrough]];
        default:
            control["control"] = "text";
            break;
    }
    return control;
}

// A boardNameOffset of SIZE_MAX, as the device templates pass, turns the "network" mark off. For a
// board, the name is recognised by its offset in the record and every other text is marked.
Json keyControls(const SectionKeys& keys, size_t boardNameOffset) {
    Json controls = Json::array();
    for (size_t i = 0; i < keys.fieldCount; ++i) controls.push_back(fieldControl(*keys.fields[i]));
    for (size_t i = 0; i < keys.textCount; ++i) {
        const TextKey& key = keys.texts[i];
        Json control = {{"key", key.key}, {"control", "text"}, {"limit", key.limit}};
        // Of a board's texts only its name belongs to every board type.
        if (boardNameOffset != SIZE_MAX && key.offset != boardNameOffset) control["network"] = true;
        controls.push_back(control);
    }
    return controls;
}

Json keysObject(const KeyTexts& texts) {
    Json keys = Json::object();
    for (const auto& [key, text] : texts) keys[key] = text;
    return keys;
}

// A lock not had names its holder, where the system says, as the tool does.
Reading failed(int32_t status, uint32_t waitedMs) {
    std::string why = statusText(status);
    // Only a timeout can have a holder to name. When heldLockText finds none, the plain status
    // text stands alone.
    if (status == QOR488CONFIG_PLATFORM_ERROR_TIMEOUT) {
        std::string held = heldLockText(waitedMs);
        if (!held.empty()) why += ": " + held;
    }
    return {false, status, why};
}

// Reads a board section; false (status set) on a failure other than absence.
bool readBoard(Library& library, uint8_t board, int32_t selector, tBoardConfig& record, BoardState& state,
               int32_t& status) {
    state = loadBoardState(library, board, selector, record, status);
    return status == 0;
}

Json boardSummary(uint8_t n, const tBoardConfig& record, bool backup) {
    KeyTexts texts = boardTexts(record);
    // A key that the record's texts lack reads as empty instead of failing.
    auto text = [&](const char* key) {
        for (const auto& [name, value] : texts)
            if (name == key) return value;
        return std::string();
    };
    // Either type being a network type makes the address the URL. Otherwise it is built from the
    // bus address: a PAD of 5 gives "PAD 5" when SAD is "None", and "PAD 5 SAD 97" when SAD is 97.
    bool network = isNetworkBoardType(record.boardType) || isNetworkBoardType(record.compatibleType);
    std::string sad = text("SAD");
    return {{"board", n},
            {"name", text("BoardName")},
            {"type", text("BoardType")},
            {"typeName", boardTypeName(record.boardType)},
            {"address", network ? text("URL") : "PAD " + text("PAD") + (sad == "None" ? "" : " SAD " + sad)},
            {"TMO", text("TMO")},
            {"hardwareFound", record.hardwareVendor != 0},
            {"backup", backup}};
}

}  // namespace

std::string readOnlyReason() {
    // Without a path there is no file to ask about, so that case has its own reason; otherwise the
    // system's answer is passed on, empty when there is no refusal.
    char path[kMaxConfigPath + 1];
    if (!configurationFile(path)) return "the system gives no application-data folder";
    return osCommitRefusal(osFolderOf(path), path);
}

Reading overviewJson(Library& library, uint32_t timeoutMs, Json& view) {
    ConfigurationLock lock(library, timeoutMs);
    if (!lock.held()) return failed(lock.status(), timeoutMs);
    Json boards = Json::array(), devices = Json::array();
    int32_t status = 0;
    for (int n = 0; n <= kLastBoard; ++n) {
        tBoardConfig record{}, backup{};
        BoardState state, backupState;
        uint8_t board = static_cast<uint8_t>(n);
        // The || stops at the first read that fails, so status is the one that read set. Of the
        // backup only the state is used below, not the record.
        if (!readBoard(library, board, QOR488CONFIG_SELECT_WORKING, record, state, status) ||
            !readBoard(library, board, QOR488CONFIG_SELECT_BACKUP, backup, backupState, status))
            return failed(status, timeoutMs);
        // A board that has a backup but no configured working section is not listed.
        if (state == BoardState::Configured)
            boards.push_back(boardSummary(board, record, backupState == BoardState::Configured));
    }
    for (int n = 1; n <= kLastDeviceTemplate; ++n) {
        tDeviceConfig record{};
        int32_t read = 0;
        library.deviceById(static_cast<uint8_t>(n), &record, &read);
        if (read != 0) continue;  // no template in this slot
        Json keys = keysObject(recordTexts(deviceSectionKeys(), &record));
        devices.push_back({{"device", n}, {"name", keys["DeviceName"]}, {"Connect", keys["Connect"]},
                           {"PAD", keys["PAD"]}});
    }
    tBoardConfig fresh{};
    // A failure here does not fail the overview: "free" becomes null and the boards and devices
    // are still shown.
    library.newBoard(&fresh, &status);
    view = {{"boards", boards}, {"devices", devices}};
    view["free"] = status == 0 ? Json(fresh.boardIndex) : Json(nullptr);
    return {true, 0, ""};
}

Reading boardPageJson(Library& library, uint32_t timeoutMs, uint8_t board, Json& view) {
    ConfigurationLock lock(library, timeoutMs);
    if (!lock.held()) return failed(lock.status(), timeoutMs);
    tBoardConfig record{}, backup{};
    BoardState state, backupState;
    int32_t status = 0;
    // An absent section is no failure for readBoard, so a board not yet configured still gets its
    // page, with "state" saying so.
    if (!readBoard(library, board, QOR488CONFIG_SELECT_WORKING, record, state, status) ||
        !readBoard(library, board, QOR488CONFIG_SELECT_BACKUP, backup, backupState, status))
        return failed(status, timeoutMs);
    // The index is taken from the request, whatever the read left in the record, so that the texts
    // made below belong to the board asked for.
    record.boardIndex = board;
    view = {{"board", board},
            {"state", boardStateText(state)},
            {"typeName", boardTypeName(record.boardType)},
            {"hardwareFound", record.hardwareVendor != 0},
            {"backup", backupState == BoardState::Configured},
            {"networkTypes", networkTypes()},
            {"keys", keysObject(boardTexts(record))},
            {"controls", keyControls(boardSectionKeys(), offsetof(tBoardConfig, boardName))}};
    return {true, 0, ""};
}

Reading devicePageJson(Library& library, uint32_t timeoutMs, uint8_t device, Json& view) {
    ConfigurationLock lock(library, timeoutMs);
    if (!lock.held()) return failed(lock.status(), timeoutMs);
    tDeviceConfig record{};
    int32_t read = 0;
    // A template that cannot be read does not fail the page: "present" turns false and the
    // controls are still sent. The returned Reading therefore fails only when the lock was not
    // had.
    library.deviceById(device, &record, &read);
    view = {{"device", device},
            {"present", read == 0},
            {"keys", keysObject(recordTexts(deviceSectionKeys(), &record))},
            {"controls", keyControls(deviceSectionKeys(), SIZE_MAX)}};
    return {true, 0, ""};
}
