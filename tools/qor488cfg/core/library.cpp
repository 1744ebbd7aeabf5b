#include "core/library.h"

#include "cli/errors.h"
#include "cli/start_failure.h"
#include "core/status_text.h"
#include "os/tool_os.h"

#include "store/gpib_ini_location.h"

namespace {

template <typename F>
bool resolve(void* handle, const char* name, F& function, std::string& error) {
    // The cast takes the signature from the member being filled, so nothing checks it against the
    // export; name and member must be paired correctly by hand. `error` keeps the first missing
    // name.
    function = reinterpret_cast<F>(osLibrarySymbol(handle, name));
    if (!function && error.empty()) error = std::string("the library lacks ") + name;
    return function != nullptr;
}

void noteLine(void*, const char* line) { noteLibraryLine(line); }

// Kept at file level because lastFailure takes no arguments and so cannot be handed a Library.
// open sets it before lastFailure is registered.
decltype(&qor488config_GetLastFailureText) failureText = nullptr;

std::string lastFailure() {
    char text[1024] = "";
    uint32_t length = failureText(text, sizeof text);
    // A length of 1024 or more is taken to mean that the text did not fit, and "..." marks the
    // cut.
    return length < sizeof text ? text : std::string(text) + "...";
}

}  // namespace

std::string heldLockText(uint32_t waitedMs) {
    char folder[kMaxConfigPath + 1];
    if (!configurationFolder(folder)) return "";
    LockHolder holder = osConfigurationLockHolder(folder);
    std::string text = "waited " + std::to_string(waitedMs) + " ms for " + osLockDescription(folder);
    if (!holder.holder.empty()) text += ", held by " + holder.holder;
    return text + "; " + osLockHolderHint(folder);
}

bool Library::open(std::string& error) {
    // A start that fails writes its lines before any export can be called;
    // the tool names the cause in its own words instead.
    osSetEnvironment("QOR488CONFIG_LOG", "none");
    handle_ = osOpenLibrary(error);
    if (!handle_) return false;
    // Optional: a library of another release may lack them, and is then
    // refused in words rather than for a missing export.
    auto setHandler = reinterpret_cast<decltype(&qor488config_SetDiagnosticHandler)>(
        osLibrarySymbol(handle_, "qor488config_SetDiagnosticHandler"));
    if (setHandler) setHandler(noteLine, nullptr);
    failureText = reinterpret_cast<decltype(failureText)>(osLibrarySymbol(handle_, "qor488config_GetLastFailureText"));
    if (failureText) takeLibraryFailureText(lastFailure);
    // The &= runs each lookup even after one has failed, where && would stop, so the remaining
    // pointers are still filled.
    bool all = resolve(handle_, "qor488config_LockQor488ConfigWithTimeout", lockWithTimeout, error);
    all &= resolve(handle_, "qor488config_UnlockQor488Config", unlock, error);
    all &= resolve(handle_, "qor488config_LoadBoard", loadBoard, error);
    all &= resolve(handle_, "qor488config_NewBoard", newBoard, error);
    all &= resolve(handle_, "qor488config_SaveBoard", saveBoard, error);
    all &= resolve(handle_, "qor488config_RemoveBoard", removeBoard, error);
    all &= resolve(handle_, "qor488config_CommitChanges", commitChanges, error);
    all &= resolve(handle_, "qor488config_GetDeviceTemplateByName", deviceByName, error);
    all &= resolve(handle_, "qor488config_GetDeviceTemplateById", deviceById, error);
    all &= resolve(handle_, "qor488config_SetDeviceTemplate", setDevice, error);
    all &= resolve(handle_, "qor488config_GetBoardTemplate", getBoardTemplate, error);
    all &= resolve(handle_, "qor488config_SetBoardTemplate", setBoardTemplate, error);
    all &= resolve(handle_, "qor488config_RegisterForChangeNotification", registerForChanges, error);
    all &= resolve(handle_, QOR488CONFIG_EXPORT_GET_CURRENT_VERSION, currentVersion, error);
    all &= resolve(handle_, QOR488CONFIG_EXPORT_GET_OLDEST_COMPATIBLE_VERSION, oldestCompatibleVersion, error);
    all &= resolve(handle_, QOR488CONFIG_EXPORT_COMPARE_VERSION, compareVersion, error);
    all &= resolve(handle_, QOR488CONFIG_EXPORT_VERSION_TO_STRING, versionText, error);
    return all;
}

std::string Library::path() const { return handle_ ? osLibraryPath(handle_) : ""; }

std::string Library::versionTextOf(const PlatVersion& version) const {
    char text[16] = "";
    versionText(&version, text);
    return text;
}

// Calls two resolved pointers, so it needs an open that succeeded.
std::string Library::currentVersionText() const {
    int32_t status = 0;
    return versionTextOf(currentVersion(status));
}

Library::~Library() {
    // The test is on the handle, not on open's result: a library that loaded but lacked an export
    // is still closed here.
    if (!handle_) return;
    osCloseLibrary(handle_);
    takeLibraryFailureText(nullptr);
    reportLeftoverLibraryLines();
}

ConfigurationLock::ConfigurationLock(const Library& library, uint32_t timeoutMs)
    : library_(library), timeoutMs_(timeoutMs) {
    library.lockWithTimeout(timeoutMs, &status_);
    held_ = status_ >= 0;
    // Held all the same; the note is worth a line.
    if (status_ > 0) reportNote(std::string("qor488cfg: note: ") + statusText(status_));
}

int ConfigurationLock::refusal() const {
    // The library gives this status for every call when it did not start.
    if (status_ == QOR488CONFIG_ERROR_GENERAL) return reportStartFailure("");
    if (status_ != QOR488CONFIG_PLATFORM_ERROR_TIMEOUT) return reportStatus("lock", status_);
    return reportStatus("lock", status_, heldLockText(timeoutMs_));
}

ConfigurationLock::~ConfigurationLock() {
    // A refused lock must not be released, as this object never had it.
    if (held_) library_.unlock();
}

