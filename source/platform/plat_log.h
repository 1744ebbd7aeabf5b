// The module log: failure events and the package stage events.
#ifndef QOR488CONFIG_PLATFORM_PLAT_LOG_H
#define QOR488CONFIG_PLATFORM_PLAT_LOG_H

#include <cstdint>

using PlatStageDispatcher = int32_t (*)(int32_t stage);

// Events go to standard error. Stage events are quiet unless the platform
// trace is on (environment QOR488_PLATFORM_TRACE=1) or a sink is installed.
void platLogEvent(const char* category, const char* location, int32_t level, const char* tag, const char* format,
                  ...);
void platModuleStageLog(int32_t stage, const char* moduleFileName, const char* buildText, const char* entryName,
                        PlatStageDispatcher dispatcher);

// Test hook: receives every event as the line it would write, stage
// events as "[package] stage N of ...".
using PlatLogSink = void (*)(const char* line);
void platSetLogSink(PlatLogSink sink);

#endif
