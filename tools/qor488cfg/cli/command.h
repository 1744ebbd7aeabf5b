// One command of the tool: what it needs before it runs, and its run. The
// runner provides what a command declares it needs, so that no command
// loads the library, takes the lock or starts a change set itself.
#ifndef QOR488CFG_CLI_COMMAND_H
#define QOR488CFG_CLI_COMMAND_H

#include "cli/exit_codes.h"
#include "core/change_set.h"
#include "core/library.h"

#include <cstdint>

enum class Needs {
    Nothing,    // works on files or folders; loads the library itself, if at all
    Library,    // the library loaded and started
    Lock,       // ... and the configuration lock held for the whole command
    ChangeSet,  // ... and a change set (a dry run's copy of gpib.ini read)
};

// The options every command takes.
struct GlobalOptions {
    bool json = false;
    uint32_t timeoutMs = 5000;
};

struct CommandContext {
    Library& library;
    const GlobalOptions& global;
    ChangeSet* changes;  // with Needs::ChangeSet only
};

class Command {
public:
    virtual ~Command() = default;
    virtual Needs needs() const = 0;
    // What can be refused before the library is loaded or the lock taken
    // (a file named on the command line); the exit code.
    virtual int prepare() { return kExitOk; }
    // With Needs::ChangeSet: whether the change is only shown, and whether
    // it is committed over what a commit would rewrite.
    virtual CommitOptions commitOptions() const { return {}; }
    virtual int run(CommandContext& context) = 0;
};

#endif
