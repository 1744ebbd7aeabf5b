#include "platform/plat_failure.h"

#include "qor488config_status.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Room for the longest log message, which the log cuts to 1023 bytes too.
constexpr size_t kDetailSize = 1024;

struct FailureDetail {
    char text[kDetailSize];
    uint32_t length;
    uint32_t callDepth;
    bool noted;  // since the last outermost call ended
};

// Written once while the module loads, before any export can be called;
// the first call that succeeds shows the library working after all (a
// folder missing at start that exists now), and it is not named again.
char startFailure[kDetailSize] = "";
std::atomic<bool> startFailed{false};

// Plain data, so that no thread needs a constructor or destructor for it.
thread_local FailureDetail detail = {};

void store(const char* text, size_t length) {
    if (length >= kDetailSize) length = kDetailSize - 1;
    std::memcpy(detail.text, text, length);
    detail.text[length] = 0;
    detail.length = static_cast<uint32_t>(length);
}

}  // namespace

size_t platLineLength(const char* text, size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    return length;
}

void platNoteFailure(const char* text, size_t length) {
    if (detail.noted) return;
    store(text, platLineLength(text, length));
    detail.noted = true;
}

PlatFailureScope::PlatFailureScope() {
    if (detail.callDepth++ == 0) detail.noted = false;
}

PlatFailureScope::~PlatFailureScope() { --detail.callDepth; }

void PlatFailureScope::end(int32_t status, const char* exportName) {
    if (detail.callDepth != 1) return;
    if (status >= 0) {
        store("", 0);
        startFailed.store(false, std::memory_order_relaxed);
    } else if (!detail.noted) {
        bool afterFailedStart = startFailed.load(std::memory_order_relaxed);
        char text[kDetailSize];
        int length = std::snprintf(text, sizeof text, "%s failed with status %d: %s%s%s",
                                   exportName ? exportName : "a call", static_cast<int>(status),
                                   qor488config_StatusText(status), afterFailedStart ? "; the library did not start: " : "",
                                   afterFailedStart ? startFailure : "");
        store(text, length > 0 ? static_cast<size_t>(length) : 0);
    }
    detail.noted = false;
}

void platKeepStartFailure() {
    std::snprintf(startFailure, sizeof startFailure, "%s", detail.length ? detail.text : "the cause was not logged");
    startFailed = true;
}

uint32_t platCopyFailureDetail(char* buffer, uint32_t size) {
    if (buffer && size > 0) {
        uint32_t copied = detail.length < size ? detail.length : size - 1;
        std::memcpy(buffer, detail.text, copied);
        buffer[copied] = 0;
    }
    return detail.length;
}
