// qor488cfg: the administrator's and driver engineer's view of gpib.ini,
// through the configuration library's exports like any driver component.
#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "cli/errors.h"
#include "cli/version_text.h"

int main(int argc, char** argv) {
    CommandLine commandLine;
    ParsedCommandLine parsed = commandLine.parse(argc, argv);
    if (parsed.exitCode >= 0) return parsed.exitCode;
    reportErrorsAsJson(parsed.global.json);
    Library library;
    if (parsed.versionWanted) return printToolVersion(library);
    return runCommand(*parsed.command, parsed.global, library);
}
