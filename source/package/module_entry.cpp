#include "package/module_entry.h"

#include "package/module_files.h"
#include "platform/plat_failure.h"
#include "platform/plat_log.h"
#include "qor488config_version.h"
#include "store/gpib_ini_accessor.h"

#include <cstdio>
#include <cstring>

// The build names its date, file and target; a build that does not is
// still known by its version.
#ifndef QOR488CONFIG_BUILD_TEXT
#define QOR488CONFIG_BUILD_TEXT QOR488CONFIG_VERSION_TEXT
#endif

namespace {

const char kModuleFileName[] = QOR488CONFIG_MODULE_FILE;
const char kBuildText[] = QOR488CONFIG_BUILD_TEXT;
const char kEntryName[] = "epMain";

// Set once stage 0 or stage 2 has succeeded, and read by detach. If stage 0 succeeds and stage 2
// fails, the detach that follows skips stage 3 and runs stage 1.
uint32_t stage0Done = 0;
uint32_t stage2Done = 0;

int32_t runStage(int32_t stage) {
    platModuleStageLog(stage, kModuleFileName, kBuildText, kEntryName, moduleStageDispatcher);
    return moduleStageDispatcher(stage);
}

// The format must take the path first and the status second, as %s and %d. A null lookup, or one
// that leaves the path empty, logs "Unknown".
void logFailure(const char* location, const char* format, int32_t status, ModulePathLookup modulePath) {
    char path[260] = "";
    if (modulePath) modulePath(path, sizeof path);
    if (!path[0]) std::snprintf(path, sizeof path, "Unknown");
    platLogEvent("epUser", location, 10, "", format, path, status);
}

}  // namespace

int32_t moduleStageDispatcher(int32_t stage) { return CGpibIniAccessor::InitInstance(stage); }

bool moduleEntry(uint32_t reason, ModulePathLookup modulePath) {
    switch (reason) {
        case ModuleProcessAttach: {
            platLogStart();
            // Cleared before a stage runs, so a repeated attach does not inherit flags from an
            // earlier one: detach leaves them set.
            stage0Done = stage2Done = 0;
            int32_t status = runStage(0);
            if (status >= 0) {
                stage0Done = 1;
                status = runStage(2);
                if (status >= 0) {
                    stage2Done = 1;
                    return true;
                }
            }
            logFailure(".\\source\\package\\windows\\tmplW32:84 - ",
                       "DllMain(DLL_PROCESS_ATTACH) of %s failed with status %d\n", status, modulePath);
            platKeepStartFailure();
            return false;
        }
        case ModuleProcessDetach:
            if (stage2Done == 1) {
                // Stopping runs the stage before logging it, the reverse of runStage, and drops
                // its status: a process detach returns true regardless.
                moduleStageDispatcher(3);
                platModuleStageLog(3, kModuleFileName, kBuildText, kEntryName, moduleStageDispatcher);
            }
            if (stage0Done == 1) {
                moduleStageDispatcher(1);
                platModuleStageLog(1, kModuleFileName, kBuildText, kEntryName, moduleStageDispatcher);
            }
            return true;
        case ModuleThreadAttach: {
            int32_t status = moduleStageDispatcher(4);
            if (status < 0) {
                logFailure(".\\source\\package\\windows\\tmplW32:94 - ",
                           "DllMain(DLL_THREAD_ATTACH) of %s failed with status %d\n", status, modulePath);
                return false;
            }
            return true;
        }
        case ModuleThreadDetach:
            moduleStageDispatcher(5);
            return true;
        default:
            return true;
    }
}
