/*
 * Looks for the first thing that keeps the configuration from loading: the paths, then the folder,
 * then the file's presence, type, opening and size. Later checks rely on earlier ones, so the
 * first failure ends the search, writing its sentence through say and returning its place. Passing
 * them all leaves the cause empty.
 */
#include "store/start_failure_cause.h"

#include "platform/file_system.h"
#include "store/gpib_ini_instance.h"
#include "store/gpib_ini_location.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using OpenRefusal = PlatFileSystem::OpenRefusal;

// Hands back the given place, so a check can write its text and return in one statement; vsnprintf
// cuts the text to size and writes nothing when size is 0.
StartFailurePlace say(StartFailurePlace place, char* cause, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(cause, size, format, arguments);
    va_end(arguments);
    return place;
}

// Why the file did not open for reading as the library opens it.
void unreadableReason(OpenRefusal refusal, char* reason, size_t size) {
    if (refusal == OpenRefusal::Link) {
        std::snprintf(reason, size, "a symbolic link, not followed");
    } else if (refusal == OpenRefusal::NotRegular) {
        std::snprintf(reason, size, "not a regular file");
    } else if (!platOsErrorText(platLastOsError(), reason, size)) {
        std::snprintf(reason, size, "it cannot be opened");
    }
}

}  // namespace

StartFailurePlace describeStartFailure(char* cause, size_t size) {
    if (size > 0) cause[0] = 0;
    char folder[kMaxConfigPath + 1], file[kMaxConfigPath + 1];
    if (!configurationFolder(folder) || !configurationFile(file))
        return say(StartFailurePlace::Location, cause, size,
                   "the system gives no application-data folder, or its path is too long");
    // The names themselves, not where a link leads.
    std::error_code error;
    fs::file_status folderStatus = fs::symlink_status(folder, error);
    if (!fs::is_directory(folderStatus)) {
        // A link to a folder also lands here, since its own status is symlink, not directory.
        if (fs::exists(folderStatus))
            return say(StartFailurePlace::Folder, cause, size, "the configuration folder %s is not a folder", folder);
        // A missing path sets error too, so that code falls through to the message below; another
        // error, such as permission denied, leaves open whether the folder exists.
        if (error && error != std::errc::no_such_file_or_directory)
            return say(StartFailurePlace::Folder, cause, size, "the configuration folder %s cannot be examined (%s)",
                       folder, error.message().c_str());
        return say(StartFailurePlace::Folder, cause, size,
                   "the configuration folder %s is missing; 'qor488cfg init' creates it", folder);
    }
    fs::file_status fileStatus = fs::symlink_status(file, error);
    if (!fs::exists(fileStatus)) {
        if (platFileSystem().inspectTarget(file).state == PlatFileSystem::TargetFacts::State::FolderReadOnly)
            return say(StartFailurePlace::Creation, cause, size,
                       "there is no %s, and this account may not create its default one in %s ('qor488cfg init' run "
                       "by the folder's owner writes it)",
                       file, folder);
        return StartFailurePlace::None;
    }
    if (!fs::is_regular_file(fileStatus))
        return say(StartFailurePlace::File, cause, size, "%s is not a regular file", file);
    // Opened as the library opens it: what was a regular file a moment ago
    // may be a FIFO or a link by now.
    OpenRefusal refusal = OpenRefusal::None;
    // UINT64_MAX lifts the size limit, so an oversized file can open and reach its own message
    // below.
    FILE* stream = platFileSystem().openForReading(file, false, UINT64_MAX, &refusal);
    if (!stream) {
        char reason[256];
        // Must directly follow the failed open: the reason may come from the last system error,
        // which another call could overwrite.
        unreadableReason(refusal, reason, sizeof reason);
        return say(StartFailurePlace::File, cause, size, "%s is unreadable (%s)", file, reason);
    }
    std::fclose(stream);
    uintmax_t bytes = fs::file_size(file, error);
    // A failed file_size returns the largest uintmax_t, so error is tested first. A file of
    // exactly kMaxGpibIniSize bytes passes. The shift turns bytes into MiB: 1048576 >> 20 is 1.
    if (!error && bytes > kMaxGpibIniSize)
        return say(StartFailurePlace::File, cause, size,
                   "%s holds %llu bytes, more than the %llu MiB it loads; it was left as it is", file,
                   static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(kMaxGpibIniSize >> 20));
    return StartFailurePlace::None;
}
