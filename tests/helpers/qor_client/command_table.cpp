/*
 * Runs the first command whose name matches, group by group in the listed order, or reports the
 * name as unknown.
 */
#include "commands.h"

#include <cstring>

void runCommand(const Args& args) {
    for (const std::vector<ClientCommand>* group :
         {&boardCommands, &templateCommands, &transactionCommands, &notifyCommands, &callContractCommands})
        for (const ClientCommand& command : *group)
            if (args.name() == command.name) return command.run(args);
    emit("unknown " + args.name());
}
