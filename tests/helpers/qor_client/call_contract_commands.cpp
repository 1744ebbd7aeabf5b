// How every export treats its caller: statuses left alone, null pointers,
// selectors, every board number, unterminated names, the version exports
// and the diagnostics.
#include "commands.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// sweep: every board number and selector, nothing committed
void sweep(const Args&) {
    // Counts rounds, not single faults: 256 boards by 5 selectors make 1280 rounds, and each adds
    // at most one.
    int failures = 0;
    for (int board = 0; board <= 255; ++board)
        for (int32_t selector = -1; selector <= 3; ++selector) {
            tBoardConfig b;
            // One status per call, each starting at 0: a shared one would carry the load's error
            // into the later calls, which leave a non-zero status as it is.
            int32_t load = 0, save = 0, remove = 0, device = 0;
            EXPORT(qor488config_LoadBoard)(static_cast<uint8_t>(board), selector, &b, &load);
            // Set by hand so that the save is aimed at the same board as the remove, whatever the
            // load did.
            b.boardIndex = static_cast<uint8_t>(board);
            EXPORT(qor488config_SaveBoard)(&b, selector, &save);
            EXPORT(qor488config_RemoveBoard)(static_cast<uint8_t>(board), selector, &remove);
            tDeviceConfig d;
            EXPORT(qor488config_GetDeviceTemplateById)(static_cast<uint8_t>(board), &d, &device);
            // Loads take selectors 0 and 1, saves and removes 0 and 2. With selector 2 only the
            // load must be refused, with 1 only the save and the remove, with -1 and 3 all three.
            // The selector error is expected for board numbers out of range too. What a call
            // returns for a selector it accepts is not judged, nor is the device status for boards
            // 0 to 32.
            bool selectorOk = selector == 0 || selector == 1;
            bool saveOk = selector == 0 || selector == 2;
            if ((!selectorOk && load != QOR488CONFIG_ERROR_SELECTOR) ||
                (!saveOk && (save != QOR488CONFIG_ERROR_SELECTOR || remove != QOR488CONFIG_ERROR_SELECTOR)) ||
                (board > 32 && device != -1))
                ++failures;
        }
    emit("sweep failures=" + std::to_string(failures));
}

// unterminated: names that fill their fields without a NUL
void unterminated(const Args&) {
    int32_t status = 0;
    tBoardConfig b;
    EXPORT(qor488config_LoadBoard)(0, 0, &b, &status);
    // Fills the whole array, so no byte is left for a terminator.
    std::memset(b.boardName, 'N', sizeof b.boardName);
    int32_t save = 0, load = 0, device = 0;
    EXPORT(qor488config_SaveBoard)(&b, 0, &save);
    // Reloads into the same struct, so that the result line shows the name as the library hands it
    // back and not the one filled in above.
    EXPORT(qor488config_LoadBoard)(0, 0, &b, &load);
    tDeviceConfig d;
    EXPORT(qor488config_GetDeviceTemplateById)(3, &d, &status);
    std::memset(d.deviceName, 'D', sizeof d.deviceName);
    EXPORT(qor488config_SetDeviceTemplate)(3, &d, &device);
    emit("unterminated save=" + std::to_string(save) + " load=" + std::to_string(load) + " name=" + b.boardName +
         " device=" + std::to_string(device));
}

// frame STATUS: every export leaves a non-zero status alone
void frame(const Args& a) {
    // STATUS must be non-zero. With 0 the calls below would really run, and the load of all boards
    // would be told of 4 entries while b is a single one.
    int32_t preset = static_cast<int32_t>(a.num(1));
    bool kept = true;
    tBoardConfig b;
    tDeviceConfig d;
    uint32_t flags[QOR488CONFIG_BOARD_COUNT];
    uint8_t count = 4;
    // Once false, kept stays false, so a later call that puts the preset back can't hide an
    // earlier change.
    auto check = [&](int32_t s) { kept = kept && s == preset; };
    // The one status passes through all the calls without a reset. The comma after each call runs
    // the check before the next call starts.
    int32_t s = preset;
    EXPORT(qor488config_LockQor488Config)(&s), check(s);
    EXPORT(qor488config_LoadBoard)(0, 0, &b, &s), check(s);
    EXPORT(qor488config_LoadAllBoards)(&b, 0, &count, &s), check(s);
    EXPORT(qor488config_NewBoard)(&b, &s), check(s);
    EXPORT(qor488config_SaveBoard)(&b, 0, &s), check(s);
    EXPORT(qor488config_RemoveBoard)(0, 0, &s), check(s);
    EXPORT(qor488config_GetConfiguredInterfaces)(flags, &s), check(s);
    EXPORT(qor488config_CommitChanges)(&s), check(s);
    EXPORT(qor488config_GetDeviceTemplateById)(1, &d, &s), check(s);
    EXPORT(qor488config_SetDeviceTemplate)(1, &d, &s), check(s);
    EXPORT(qor488config_GetBoardTemplate)("GPIB0", &b, nullptr, &s), check(s);
    EXPORT(qor488config_SetBoardTemplate)("GPIB0", &b, nullptr, &s), check(s);
    // A null status has no value to compare; the call passes if it returns.
    EXPORT(qor488config_LoadBoard)(0, 0, &b, nullptr);
    emit(std::string("frame ") + (kept && count == 4 ? "kept" : "changed"));
}

// nulls: null pointers give -50004
void nulls(const Args&) {
    std::string results;
    // Each line below notes the status and then sets it back to 0. Without that the next call
    // would find a non-zero status, do nothing and repeat the previous number.
    auto note = [&](int32_t s) { results += " " + std::to_string(s); };
    uint8_t count = 4;
    int32_t s = 0;
    EXPORT(qor488config_LoadBoard)(0, 0, nullptr, &s), note(s), s = 0;
    // Selector and pointer are both wrong here, so the number shows which of the two errors is
    // reported.
    EXPORT(qor488config_LoadBoard)(0, 7, nullptr, &s), note(s), s = 0;
    EXPORT(qor488config_LoadAllBoards)(nullptr, 0, &count, &s), note(s), s = 0;
    // The fourth number is the count, not a status: it reads 4 if the refused call left it alone.
    note(count);
    EXPORT(qor488config_NewBoard)(nullptr, &s), note(s), s = 0;
    EXPORT(qor488config_SaveBoard)(nullptr, 0, &s), note(s), s = 0;
    EXPORT(qor488config_GetConfiguredInterfaces)(nullptr, &s), note(s), s = 0;
    EXPORT(qor488config_GetDeviceTemplateByName)(nullptr, nullptr, &s), note(s), s = 0;
    EXPORT(qor488config_GetBoardTemplate)(nullptr, nullptr, nullptr, &s), note(s), s = 0;
    emit("nulls" + results);
}

// Shows the statuses themselves where sweep only counts. A load accepts selector 1, so 2 stands in
// for it: the loads use 2, 2 and -1, the saves 1, 2 and -1.
void selectors(const Args&) {
    int32_t status = 0;
    tBoardConfig b;
    EXPORT(qor488config_LoadBoard)(0, 0, &b, &status);
    std::string results;
    for (int32_t selector : {1, 2, -1}) {
        int32_t s = 0;
        EXPORT(qor488config_LoadBoard)(0, selector == 1 ? 2 : selector, &b, &s);
        results += " load" + std::to_string(selector == 1 ? 2 : selector) + "=" + std::to_string(s);
        s = 0;
        EXPORT(qor488config_SaveBoard)(&b, selector, &s);
        results += " save" + std::to_string(selector) + "=" + std::to_string(s);
    }
    emit("selectors" + results);
}

void version(const Args&) {
    int32_t s = 0;
    // toString is given no size, so each version's text must fit in 16 bytes with its NUL.
    char current[16], oldest[16];
    // PlatVersion::toString, called as what it is: a function of `this`.
    auto toString = fn<void(const PlatVersion*, char*)>(QOR488CONFIG_EXPORT_VERSION_TO_STRING);
    // These exports are looked up through constants, so their types are spelled out by hand.
    // Nothing checks them against the library; a changed signature must be changed here too.
    PlatVersion newest = fn<PlatVersion(int32_t&)>(QOR488CONFIG_EXPORT_GET_CURRENT_VERSION)(s);
    PlatVersion oldestCompatible = fn<PlatVersion(int32_t&)>(QOR488CONFIG_EXPORT_GET_OLDEST_COMPATIBLE_VERSION)(s);
    toString(&newest, current);
    toString(&oldestCompatible, oldest);
    emit(std::string("version ") + current + " " + oldest);
}

// compare NEWEST OLDEST STATUS [NAME]
void compare(const Args& a) {
    // The status goes in as the caller chose it, so a run can test both a fresh comparison and a
    // status that is already non-zero.
    int32_t s = static_cast<int32_t>(a.num(3));
    // Read as unsigned because a version may use all 32 bits: where long has 32 bits, strtol would
    // cut 0x80000000 down to 0x7FFFFFFF.
    PlatVersion newest{static_cast<uint32_t>(a.unsignedNum(1))};
    PlatVersion oldest{static_cast<uint32_t>(a.unsignedNum(2))};
    // A missing NAME is passed as a null pointer, an empty one as an empty string; size() tells
    // them apart, since arg gives "" for both.
    const std::string name = a.arg(4);
    fn<void(const PlatVersion&, const PlatVersion&, int32_t&, const char*)>(QOR488CONFIG_EXPORT_COMPARE_VERSION)(
        newest, oldest, s, a.size() > 4 ? name.c_str() : nullptr);
    emit(withStatus("compare", s));
}

// diagnostics: the library's lines as "library LINE"
void diagnostics(const Args&) {
    // The handler stays registered after this command, so library lines can appear between the
    // results of later ones.
    EXPORT(qor488config_SetDiagnosticHandler)([](void*, const char* line) { emit(std::string("library ") + line); },
                                              nullptr);
    emit("diagnostics");
}

// detail: the thread's failure detail
void detail(const Args&) {
    // Commands run one after another on the main thread, so this can show the detail of a failure
    // in an earlier command.
    char text[1024];
    EXPORT(qor488config_GetLastFailureText)(text, sizeof text);
    emit(std::string("detail ") + text);
}

// startcause [SIZE]: the library's look at why it did not start, copied
// into SIZE bytes (default 1024): "startcause LENGTH TEXT"
void startCause(const Args& a) {
    // One byte more than is given, so that even a size of 0 reads as a text.
    std::vector<char> text(1 + (a.size() > 1 ? a.unsignedNum(1) : 1024), 0);
    // The library is told one byte less than there is. For SIZE 8 the vector has 9 bytes and the
    // last stays 0, which ends the text.
    uint32_t length = EXPORT(qor488config_GetStartFailureCause)(text.data(), static_cast<uint32_t>(text.size() - 1));
    emit("startcause " + std::to_string(length) + " " + text.data());
}

#ifdef _WIN32
// shell32: whether this process has loaded the shell's DLL
void shell32(const Args&) { emit(::GetModuleHandleA("shell32.dll") ? "shell32 loaded" : "shell32 absent"); }
#endif

}  // namespace

// The shell32 entry needs the same condition as its function; elsewhere runCommand reports that
// name as unknown.
const std::vector<ClientCommand> callContractCommands = {
    {"sweep", sweep},     {"unterminated", unterminated}, {"frame", frame},
    {"nulls", nulls},     {"selectors", selectors},       {"version", version},
    {"compare", compare}, {"diagnostics", diagnostics},   {"detail", detail},
    {"startcause", startCause},
#ifdef _WIN32
    {"shell32", shell32},
#endif
};
