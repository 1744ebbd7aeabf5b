#include "platform/plat_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<PlatLogSink> sink{nullptr};

bool traceEnabled() {
    const char* trace = std::getenv("QOR488_PLATFORM_TRACE");
    return trace && std::strcmp(trace, "1") == 0;
}

void emit(const char* line, bool quietByDefault) {
    if (PlatLogSink installed = sink.load()) installed(line);
    if (!quietByDefault || traceEnabled()) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    }
}

}  // namespace

void platLogEvent(const char* category, const char* location, int32_t /*level*/, const char* tag,
                  const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    char line[1400];
    // "[category] location: tag message", each part only when given.
    std::snprintf(line, sizeof line, "[%s] %s%s%s%s%s", category ? category : "", location ? location : "",
                  location && *location ? ": " : "", tag && *tag ? tag : "", tag && *tag ? " " : "", message);
    emit(line, false);
}

void platModuleStageLog(int32_t stage, const char* moduleFileName, const char* buildText, const char* entryName,
                        PlatStageDispatcher) {
    // Quiet by default: formatted only for a sink or a trace, since every
    // load and unload of the module passes here.
    if (!sink.load() && !traceEnabled()) return;
    char line[512];
    std::snprintf(line, sizeof line, "[package] stage %d of %s (%s, %s)\n", stage, moduleFileName, entryName,
                  buildText);
    emit(line, true);
}

void platSetLogSink(PlatLogSink installed) { sink = installed; }
