/*
 * Finds out why the start failed by examining the folder, then the file, then the right to create
 * the file, and reports the first cause that fits. The order matters: the file tests assume a
 * usable folder, and the right to create is asked only when there is no file. If none of these
 * fits, the closing message names the causes left and adds the loader's reason.
 */
#include "cli/start_failure.h"

#include "cli/errors.h"
#include "os/tool_os.h"

#include "store/gpib_ini_instance.h"
#include "store/gpib_ini_location.h"

#include <cstdio>

int reportStartFailure(const std::string& loadError) {
    char folder[kMaxConfigPath + 1], file[kMaxConfigPath + 1];
    // Neither path is used unless both calls succeed.
    if (!configurationFolder(folder) || !configurationFile(file))
        return fail(kExitNoLibrary,
                    "the library could not start: the system gives no application-data folder, "
                    "or its path is too long");
    PathFacts folderFacts = osPathFacts(folder);
    // Covers both a missing folder and something else at its path; `exists` picks the wording.
    if (!folderFacts.directory)
        return fail(kExitNoLibrary, std::string("the library could not start because the configuration folder ") +
                                        folder + (folderFacts.exists ? " is not a folder" : " is missing") +
                                        "; 'qor488cfg init' creates it");
    PathFacts fileFacts = osPathFacts(file);
    // A missing file is no fault yet: the library may create a default one, which the last branch
    // looks into.
    if (fileFacts.exists && !fileFacts.regular)
        return fail(kExitNoLibrary,
                    std::string("the library cannot read its configuration: ") + file + " is not a regular file");
    if (fileFacts.exists) {
        // Opened as the library opens it: what was a regular file a moment
        // ago may be a FIFO or a link by now.
        std::string reason;
        FILE* stream = osOpenRegularFile(file, reason);
        if (!stream)
            return fail(kExitNoLibrary, std::string("the library cannot read its configuration: ") + file +
                                            " is unreadable (" + reason + ")");
        // The open only probes whether the file can be read; nothing is read from it.
        std::fclose(stream);
        uint64_t size = 0;
        // A size that cannot be had is passed over, and a file of exactly the limit is accepted.
        // The shift turns bytes into MiB, 1048576 into 1.
        if (osFileSize(file, size) && size > kMaxGpibIniSize)
            return fail(kExitNoLibrary, std::string("the library cannot read its configuration: ") + file + " holds " +
                                            std::to_string(size) + " bytes, more than the " +
                                            std::to_string(kMaxGpibIniSize >> 20) +
                                            " MiB it loads; it was left as it is");
    } else if (osRefusesCreatingIn(folder)) {
        return fail(kExitNoLibrary, std::string("the library could not start: there is no ") + file +
                                        ", and this account may not create its default one in " + folder +
                                        " ('qor488cfg init' run by the folder's owner writes it)");
    }
    std::string detail = loadError.empty() ? "" : " (" + loadError + ")";
    return fail(kExitNoLibrary,
                "the library could not start: the configuration lock cannot be opened, or the "
                "folder cannot be watched for changes" +
                    detail);
}
