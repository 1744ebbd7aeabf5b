#include "cli/errors.h"

#include "core/output.h"
#include "core/status_text.h"

#include <cstdio>

namespace {

bool asJson = false;

const char* wordOf(ExitCode code) {
    for (unsigned i = 0; i < kExitCodeCount; ++i)
        if (kExitCodeTable[i].code == code) return kExitCodeTable[i].word;
    return "error";
}

}  // namespace

void reportErrorsAsJson(bool json) { asJson = json; }

int fail(ExitCode code, const std::string& message, int32_t status) {
    if (asJson) {
        std::string statusJson = status == 0 ? "null" : std::to_string(status);
        std::fprintf(stderr, "{\"schema\": %d, \"error\": %s, \"exit\": %d, \"status\": %s, \"message\": %s}\n",
                     kJsonSchema, jsonString(wordOf(code)).c_str(), code, statusJson.c_str(),
                     jsonString(message).c_str());
    } else {
        std::fprintf(stderr, "qor488cfg: %s\n", message.c_str());
        if (code == kExitUsage) std::fprintf(stderr, "(qor488cfg --help lists the commands)\n");
    }
    return code;
}

int reportStatus(const std::string& what, int32_t status, const std::string& why) {
    return fail(kExitLibraryError,
                what + ": " + statusText(status) + " (status " + std::to_string(status) + ")" +
                    (why.empty() ? "" : "; " + why),
                status);
}

int usageError(const std::string& message) { return fail(kExitUsage, message); }

int refuseEdit(const std::string& error) { return fail(kExitBadValue, error + "; nothing was written"); }
