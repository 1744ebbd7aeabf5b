// A change asked for by the page, made by this program's own commands
// (set, remove, restore, apply, check, export) run as a child with --json:
// the page writes only what the tool would, and shows the tool's own
// messages.
#ifndef QOR488CFG_UI_TOOL_CALLS_H
#define QOR488CFG_UI_TOOL_CALLS_H

#include "core/json.h"

#include <string>
#include <vector>

struct ToolAnswer {
    int exitCode = -1;
    std::string output;  // standard output
    Json error;          // the tool's JSON error, or null
    std::string message; // the error's message, or what the tool said on stderr
};

// Runs `qor488cfg --json --timeout MS ARGUMENTS...` with `input` on its
// standard input.
ToolAnswer runTool(uint32_t timeoutMs, const std::vector<std::string>& arguments, const std::string& input = "");

// The answer as the page reads it: {"ok", "exit", "message", "output",
// "conflict", "force", "lock"}: conflict when the section changed since
// the page read it, force when --force would commit it, lock when the
// configuration lock was held elsewhere.
Json answerJson(const ToolAnswer& answer);

#endif
