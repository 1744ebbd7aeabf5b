/*
 * Climbs from library to lock to change set and runs the command at the first step that covers its
 * declared needs; a step that fails ends the run with its exit code.
 */
#include "cli/command_runner.h"

#include "cli/errors.h"
#include "cli/start_failure.h"
#include "core/version_match.h"

namespace {

int refuseOtherRelease(const Library& library) {
    std::string version = library.currentVersionText();
    if (sameRelease(version, QOR_TOOL_VERSION)) return kExitOk;
    return fail(kExitNoLibrary, std::string("qor488cfg ") + QOR_TOOL_VERSION + " runs only with the library of its "
                                "own release, and " + library.path() + " is qor488config " + version);
}

}  // namespace

int runCommand(Command& command, const GlobalOptions& global, Library& library) {
    // Comes before the library is opened, so a command that refuses here has touched neither the
    // library nor the lock.
    if (int code = command.prepare()) return code;
    CommandContext context{library, global, nullptr};
    Needs needs = command.needs();
    if (needs == Needs::Nothing) return command.run(context);
    std::string error;
    if (!library.open(error)) return reportStartFailure(error);
    if (int code = refuseOtherRelease(library)) return code;
    if (needs == Needs::Library) return command.run(context);
    ConfigurationLock lock(library, global.timeoutMs);
    if (!lock.held()) return lock.refusal();
    if (needs == Needs::Lock) return command.run(context);
    ChangeSet changes(library, command.commitOptions());
    if (int code = changes.start()) return code;
    // A command that declared less than a change set finds this pointer null.
    context.changes = &changes;
    return command.run(context);
}
