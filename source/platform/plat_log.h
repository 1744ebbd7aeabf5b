// The module log: failure events and the package stage events.
#ifndef QOR488CONFIG_PLATFORM_PLAT_LOG_H
#define QOR488CONFIG_PLATFORM_PLAT_LOG_H

#include <cstdint>

using PlatStageDispatcher = int32_t (*)(int32_t stage);

// Events go to the diagnostic handler when one is set, else to standard
// error unless QOR488CONFIG_LOG=none; each also becomes the calling
// thread's failure detail. Stage events are quiet unless the platform
// trace is on (environment QOR488_PLATFORM_TRACE=1) or a sink is installed.
void platLogEvent(const char* category, const char* location, int32_t level, const char* tag, const char* format,
                  ...);
void platModuleStageLog(int32_t stage, const char* moduleFileName, const char* buildText, const char* entryName,
                        PlatStageDispatcher dispatcher);
// A diagnostic line written as it is (the version check's), by the same route.
void platWriteDiagnostic(const char* line);

// Reads QOR488CONFIG_LOG; called when the module starts, so that the
// setting holds from its first line on.
void platLogStart();

// Where the lines go instead of standard error; null gives them back to
// it. Calls are serialised, and once this returns the handler given
// before is not called any more.
using PlatDiagnosticHandler = void (*)(void* context, const char* line);
void platSetDiagnosticHandler(PlatDiagnosticHandler handler, void* context);

// Test hook: receives every event as the line it would write, stage
// events as "[package] stage N of ...".
using PlatLogSink = void (*)(const char* line);
void platSetLogSink(PlatLogSink sink);

#endif
