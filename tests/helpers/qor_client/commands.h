// The client's commands by group; each group file lists its own.
#ifndef QOR_CLIENT_COMMANDS_H
#define QOR_CLIENT_COMMANDS_H

#include "client.h"

#include <string>
#include <vector>

extern const std::vector<ClientCommand> boardCommands;
extern const std::vector<ClientCommand> templateCommands;
extern const std::vector<ClientCommand> transactionCommands;
extern const std::vector<ClientCommand> notifyCommands;
extern const std::vector<ClientCommand> callContractCommands;

std::string boardText(const tBoardConfig& b);

#endif
