// How the tool reports a failure: a line on stderr, or with --json one
// JSON object, so that scripts read errors the way they read results.
#ifndef QOR488CFG_ERRORS_H
#define QOR488CFG_ERRORS_H

#include "cli/exit_codes.h"

#include <cstdint>
#include <string>

void reportErrorsAsJson(bool json);

// The library's diagnostic lines (its handler's) since the last report:
// the next failure reported carries them after its message, with --json
// in its "details". Safe from any thread, the change worker's too.
void noteLibraryLine(const std::string& line);
// Where the calling thread's last failure detail of the library comes
// from, once it is loaded; a failed start carries it too.
void takeLibraryFailureText(std::string (*source)());
// Writes the lines that no failure carried, and the tool's notes, as
// notes; with --json as one object, so that stderr still holds JSON only.
void reportLeftoverLibraryLines();

// Something worth a line on stderr that is no failure ("nothing was
// written"); with --json kept for the notes object at the end.
void reportNote(const std::string& text);

constexpr const char* kNoConfigurationFolder =
    "the system gives no application-data folder, or its path is too long";

// Reports `message` and gives `code`; `status` is the library's status
// code behind the failure, 0 when the library gave none.
int fail(ExitCode code, const std::string& message, int32_t status = 0);

// "WHAT: TEXT (status N)", kExitLibraryError; `why`, when given, follows.
int reportStatus(const std::string& what, int32_t status, const std::string& why = "");
int usageError(const std::string& message);
// A refused KEY=VALUE edit, kExitBadValue.
int refuseEdit(const std::string& error);

#endif
