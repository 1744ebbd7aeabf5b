#include "platform/plat_log.h"

#include "platform/plat_failure.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

std::atomic<PlatLogSink> sink{nullptr};

bool traceEnabled() {
    const char* trace = std::getenv("QOR488_PLATFORM_TRACE");
    return trace && std::strcmp(trace, "1") == 0;
}

// Read once: a program that loads the library decides before the load
// whether a failed start may write to its standard error.
bool defaultToStderr() {
    static const bool toStderr = [] {
        const char* setting = std::getenv("QOR488CONFIG_LOG");
        if (!setting || !*setting || std::strcmp(setting, "stderr") == 0) return true;
        if (std::strcmp(setting, "none") == 0) return false;
        std::fprintf(stderr, "[qor488config] QOR488CONFIG_LOG=%s is neither stderr nor none; logging to stderr\n",
                     setting);
        return true;
    }();
    return toStderr;
}

// The handler is called with this lock held, so that a call that sets
// another never returns while the old one still runs. Recursive: a handler
// that sets the handler must not wait for itself.
// Never destroyed: the unload's last lines may come after static destructors.
// Made in static storage, not on the heap, so that an unloaded library
// leaves no block behind.
std::recursive_mutex& handlerLock() {
    alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
    static std::recursive_mutex* lock = new (storage) std::recursive_mutex;
    return *lock;
}
PlatDiagnosticHandler handler = nullptr;
void* handlerContext = nullptr;
// A line caused by the handler itself (it called the library) goes to the
// default, not round again.
thread_local bool insideHandler = false;

void toStderr(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void deliver(const char* line) {
    if (PlatLogSink installed = sink.load()) installed(line);
    if (!insideHandler) {
        std::lock_guard<std::recursive_mutex> guard(handlerLock());
        if (handler) {
            // The handler takes the line without its line end, as loggers want it.
            char text[1400];
            size_t length = platLineLength(line, std::strlen(line));
            if (length >= sizeof text) length = sizeof text - 1;
            std::memcpy(text, line, length);
            text[length] = 0;
            insideHandler = true;
            handler(handlerContext, text);
            insideHandler = false;
            return;
        }
    }
    if (defaultToStderr()) toStderr(line);
}

}  // namespace

void platLogEvent(const char* category, const char* location, int32_t /*level*/, const char* tag,
                  const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (length < 0) length = 0;
    platNoteFailure(message, static_cast<size_t>(length) < sizeof message ? length : sizeof message - 1);
    char line[1400];
    // "[category] location: tag message", each part only when given; a
    // location that ends in a separator of its own (" - ") gets no second.
    const char* place = location ? location : "";
    size_t placeLength = std::strlen(place);
    const char* separator = placeLength == 0 || place[placeLength - 1] == ' ' ? "" : ": ";
    std::snprintf(line, sizeof line, "[%s] %s%s%s%s%s", category ? category : "", place, separator,
                  tag && *tag ? tag : "", tag && *tag ? " " : "", message);
    deliver(line);
}

void platWriteDiagnostic(const char* line) {
    platNoteFailure(line, std::strlen(line));
    deliver(line);
}

void platModuleStageLog(int32_t stage, const char* moduleFileName, const char* buildText, const char* entryName,
                        PlatStageDispatcher) {
    // Quiet by default: formatted only for a sink or a trace, since every
    // load and unload of the module passes here.
    PlatLogSink installed = sink.load();
    if (!installed && !traceEnabled()) return;
    char line[512];
    std::snprintf(line, sizeof line, "[package] stage %d of %s (%s, %s)\n", stage, moduleFileName, entryName,
                  buildText);
    if (installed) installed(line);
    if (traceEnabled()) toStderr(line);
}

void platLogStart() { defaultToStderr(); }

void platSetDiagnosticHandler(PlatDiagnosticHandler given, void* context) {
    std::lock_guard<std::recursive_mutex> guard(handlerLock());
    handler = given;
    handlerContext = given ? context : nullptr;
}

void platSetLogSink(PlatLogSink installed) { sink = installed; }
