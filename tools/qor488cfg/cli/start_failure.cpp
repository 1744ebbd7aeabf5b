#include "cli/start_failure.h"

#include "cli/errors.h"
#include "os/tool_os.h"

#include "store/gpib_ini_location.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

int reportStartFailure(const std::string& loadError) {
    char folder[kMaxConfigPath + 1], file[kMaxConfigPath + 1];
    if (!configurationFolder(folder) || !configurationFile(file))
        return fail(kExitNoLibrary,
                    "the library could not start: the system gives no application-data folder, "
                    "or its path is too long");
    std::error_code error;
    fs::file_status folderStatus = fs::symlink_status(folder, error);
    if (!fs::is_directory(folderStatus))
        return fail(kExitNoLibrary, std::string("the library could not start because the configuration folder ") +
                                        folder + (fs::exists(folderStatus) ? " is not a folder" : " is missing") +
                                        "; 'qor488cfg init' creates it");
    fs::file_status fileStatus = fs::symlink_status(file, error);
    if (fs::exists(fileStatus) && !fs::is_regular_file(fileStatus))
        return fail(kExitNoLibrary,
                    std::string("the library cannot read its configuration: ") + file + " is not a regular file");
    if (fs::exists(fileStatus)) {
        // Opened as the library opens it: what was a regular file a moment
        // ago may be a FIFO or a link by now.
        std::string reason;
        FILE* stream = osOpenRegularFile(file, reason);
        if (!stream)
            return fail(kExitNoLibrary, std::string("the library cannot read its configuration: ") + file +
                                            " is unreadable (" + reason + ")");
        std::fclose(stream);
    }
    std::string detail = loadError.empty() ? "" : " (" + loadError + ")";
    return fail(kExitNoLibrary,
                "the library could not start: the configuration lock cannot be opened, or the "
                "folder cannot be watched for changes" +
                    detail);
}
