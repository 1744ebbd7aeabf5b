// What the client's commands share: the loaded library, its exports by
// their declared types, the output file and a command's arguments.
#ifndef QOR_CLIENT_CLIENT_H
#define QOR_CLIENT_CLIENT_H

#include "qor488config.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Where the client found itself: the library is beside it (POSIX).
extern std::string libraryFolder;
// The file the result lines go to.
extern FILE* out;

bool openLibrary();
void closeLibrary();
// Whether the library's code is still mapped after its last close.
bool libraryStillMapped();
// The threads of this process.
int threadCount();
// The export `name`; the client exits when the library lacks it.
void* librarySymbol(const char* name);

template <typename F>
F* fn(const char* name) {
    return reinterpret_cast<F*>(librarySymbol(name));
}

#define EXPORT(name) fn<decltype(name)>(#name)

// One result line, flushed at once so that a killed client leaves what it
// had done.
void emit(const std::string& line);
std::string withStatus(const std::string& name, int32_t status, const std::string& rest = "");

// A command and its operands: a[0] is the command's name.
struct Args {
    std::vector<std::string> a;

    const std::string& name() const { return a[0]; }
    size_t size() const { return a.size(); }
    std::string arg(size_t i) const { return i < a.size() ? a[i] : std::string(); }
    long num(size_t i) const { return std::strtol(arg(i).c_str(), nullptr, 0); }
    unsigned long unsignedNum(size_t i) const { return std::strtoul(arg(i).c_str(), nullptr, 0); }
};

using CommandFunction = void (*)(const Args&);

struct ClientCommand {
    const char* name;
    CommandFunction run;
};

// Runs the command `args` names, or says it is unknown.
void runCommand(const Args& args);

#endif
