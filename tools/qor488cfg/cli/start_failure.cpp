/*
 * Turns a failed library start into one error message by examining the place of failure afresh and
 * choosing the wording for it; every path ends in fail with kExitNoLibrary.
 */
#include "cli/start_failure.h"

#include "cli/errors.h"

#include "store/start_failure_cause.h"

int reportStartFailure(const std::string& loadError) {
    // The library's own look, made here: a library whose start failed may
    // not have loaded at all.
    char cause[1024];
    switch (describeStartFailure(cause, sizeof cause)) {
        case StartFailurePlace::Folder:
            return fail(kExitNoLibrary, std::string("the library could not start because ") + cause);
        case StartFailurePlace::File:
            return fail(kExitNoLibrary, std::string("the library cannot read its configuration: ") + cause);
        case StartFailurePlace::Location:
        case StartFailurePlace::Creation:
            return fail(kExitNoLibrary, std::string("the library could not start: ") + cause);
        // No cause was found by looking, so the buffer is not used and the message below names
        // what remains, with the loader's reason in brackets if there is one.
        case StartFailurePlace::None:
            break;
    }
    std::string detail = loadError.empty() ? "" : " (" + loadError + ")";
    return fail(kExitNoLibrary,
                "the library could not start: the configuration lock cannot be opened, or the "
                "folder cannot be watched for changes" +
                    detail);
}
