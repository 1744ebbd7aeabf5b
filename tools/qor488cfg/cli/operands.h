// The operands and options several commands share, with their checks and
// their help, so that every command spells them alike.
#ifndef QOR488CFG_CLI_OPERANDS_H
#define QOR488CFG_CLI_OPERANDS_H

#include "core/change_set.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// Numbers are decimal and in range, checked on the text: the converter
// would read 010 as octal 8 and 0x10 as 16, another board than the one
// written, and name only the type when a value is too large for it.
CLI::Validator decimalIn(unsigned long long low, unsigned long long high);

void boardOperand(CLI::App& command, long& board);
// A device template by number alone.
void deviceNumberOperand(CLI::App& command, long& device);
// A device template by number or DeviceName.
void deviceOperand(CLI::App& command, std::string& device);
void keyOperand(CLI::App& command, std::string& key);
void editsOperand(CLI::App& command, std::vector<std::string>& edits);
// --expect KEY=VALUE: what the section must hold for the edit to be made.
void expectOption(CLI::App& command, std::vector<std::string>& expected);
// --dry-run and --force, for the commands that commit.
void commitFlags(CLI::App& command, CommitOptions& options);
void templateOperands(CLI::App& command, std::string& section, std::string& file);

#endif
