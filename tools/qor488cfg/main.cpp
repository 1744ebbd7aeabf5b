// qor488cfg: the administrator's and driver engineer's view of gpib.ini,
// through the configuration library's exports like any driver component.
#include "cli/command_line.h"
#include "cli/start_failure.h"
#include "cli/version_text.h"

int main(int argc, char** argv) {
    Options options;
    ParsedCommandLine parsed = parseCommandLine(argc, argv, options);
    if (parsed.exitCode >= 0) return parsed.exitCode;
    reportErrorsAsJson(options.json);
    Library library;
    if (parsed.versionWanted) return printToolVersion(library);
    std::string error;
    if (parsed.command.loadsLibrary && !library.open(error)) return reportStartFailure(error);
    return parsed.command.run(library, options);
}
