// Candidates for the word being typed on a command line, for the shell's
// completion: commands and options from the parser's own description,
// keys and their values from the library's key tables, and the boards and
// device templates the station has.
#ifndef QOR488CFG_COMPLETION_H
#define QOR488CFG_COMPLETION_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// Prints one candidate a line for the last of `words` (the word being
// typed, maybe empty), after the others; the exit code.
int printCompletions(const CLI::App& app, const std::vector<std::string>& words);

#endif
