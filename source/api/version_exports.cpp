// The library's version range and the check of a component's range.
#include "platform/plat_failure.h"
#include "platform/plat_status.h"
#include "platform/plat_version.h"

namespace {

// The newest end of the installed range; getCurrentVersion and compareVersion both read it, so the
// reported and the checked version cannot differ.
constexpr PlatVersion kCurrentVersion = {QOR488CONFIG_VERSION};
constexpr PlatVersion kOldestCompatibleVersion = {0x0F000019u};  // 15.0.0, build 25

}  // namespace

namespace nQOR488CONFIG_QOR4882 {

// The status argument is neither read nor written, so a failed status passed in still gets the
// version back.
QOR488CONFIG_API PlatVersion getCurrentVersion(int32_t&) { return kCurrentVersion; }

QOR488CONFIG_API PlatVersion getOldestCompatibleVersion(int32_t&) { return kOldestCompatibleVersion; }

QOR488CONFIG_API void compareVersion(const PlatVersion& wantedNewest, const PlatVersion& wantedOldest,
                                     int32_t& status, const char* componentName) {
    // A status that is already negative ends the call before the check, so the earlier failure
    // stays in place.
    if (status < 0) return;
    PlatFailureScope call;
    int32_t result = platVersionCheck(wantedNewest, wantedOldest, kCurrentVersion, kOldestCompatibleVersion);
    // Merged before the messages are built, because both print status.
    platMergeStatus(&status, result);
    // The check's own result decides here: zero or a positive value ends without a message.
    if (result >= 0) return call.end(status, nullptr);
    char newest[16], oldest[16], installedNewest[16], installedOldest[16];
    wantedNewest.toString(newest);
    wantedOldest.toString(oldest);
    kCurrentVersion.toString(installedNewest);
    kOldestCompatibleVersion.toString(installedOldest);
    // A null name must not reach %s, hence the second wording.
    if (componentName) {
        platPrintf("[qor488config] version check failed with status = %d. Component '%s' desires the range %s - %s "
                   "however the installed range is %s - %s\n",
                   status, componentName, oldest, newest, installedOldest, installedNewest);
    } else {
        platPrintf("[qor488config] version check failed with status = %d. The calling component desires the range "
                   "%s - %s however the installed range is %s - %s\n",
                   status, oldest, newest, installedOldest, installedNewest);
    }
    call.end(status, nullptr);
}

}  // namespace nQOR488CONFIG_QOR4882

// The same functions under C names, which every compiler can link to.
extern "C" {

QOR488CONFIG_API PlatVersion qor488config_GetCurrentVersion(int32_t*) { return kCurrentVersion; }

QOR488CONFIG_API PlatVersion qor488config_GetOldestCompatibleVersion(int32_t*) { return kOldestCompatibleVersion; }

QOR488CONFIG_API void qor488config_CompareVersion(const PlatVersion* wantedNewest, const PlatVersion* wantedOldest,
                                                  int32_t* status, const char* componentName) {
    if (!status || !wantedNewest || !wantedOldest) return;
    nQOR488CONFIG_QOR4882::compareVersion(*wantedNewest, *wantedOldest, *status, componentName);
}

}  // extern "C"
