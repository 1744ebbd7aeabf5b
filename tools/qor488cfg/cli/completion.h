// Candidates for the next word of a command line, for the shell's
// completion: commands and options from the parser's own description,
// keys from the library's key tables.
#ifndef QOR488CFG_COMPLETION_H
#define QOR488CFG_COMPLETION_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// Prints one candidate a line for the word after `words`; the exit code.
int printCompletions(const CLI::App& app, const std::vector<std::string>& words);

#endif
