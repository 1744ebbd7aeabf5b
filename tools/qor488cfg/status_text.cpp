/*
 * Gives the sentence the tool prints for a status number from the library. The known codes are
 * matched one by one, and the rest are told apart by sign alone. Several texts name likely causes,
 * because one code can stand for more than one failure.
 */
#include "status_text.h"

#include "qor488config.h"

// The result points to a string literal: it stays valid for the whole run and must not be freed or
// changed. It is never null, so a caller can assign it to a std::string directly, as showVersion
// does.
const char* statusText(int32_t status) {
    switch (status) {
        case QOR488CONFIG_SUCCESS:
            return "success";
        case QOR488CONFIG_ERROR_WRITE:
            return "a value is out of range or could not be written";
        case QOR488CONFIG_ERROR_FILE:
            return "the file or its temporary copy could not be put in place (permissions, a full disk, a "
                   "missing folder?)";
        case QOR488CONFIG_ERROR_SELECTOR:
            return "section selector out of range";
        case QOR488CONFIG_ERROR_NULL_POINTER:
            return "a required argument is missing";
        case QOR488CONFIG_ERROR_NOT_LOCKED:
            return "the configuration lock is not held";
        case QOR488CONFIG_ERROR_GENERAL:
            return "the section is absent or incomplete, no board is free, or the library could not start "
                   "(is the configuration folder there? see 'qor488cfg init')";
        case QOR488CONFIG_PLATFORM_WARNING_ABANDONED:
            return "the lock was taken over from a process that died holding it";
        case QOR488CONFIG_PLATFORM_ERROR_TIMEOUT:
            return "another process held the configuration lock for the whole time-out";
        case QOR488CONFIG_PLATFORM_ERROR_LOCK:
            return "the configuration lock could not be opened, taken or given back (is the configuration folder "
                   "there? see 'qor488cfg init')";
        case QOR488CONFIG_PLATFORM_ERROR_THREAD:
            return "a thread could not be started or joined";
        case QOR488CONFIG_PLATFORM_ERROR_MEMORY:
            return "out of memory";
        case QOR488CONFIG_PLATFORM_ERROR_NOT_FOUND:
            return "no such attribute or object";
        case QOR488CONFIG_PLATFORM_ERROR_VERSION_OLD:
            return "the installed library is older than the oldest version wanted";
        case QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW:
            return "the installed library no longer serves the newest version wanted";
        case QOR488CONFIG_PLATFORM_ERROR_VERSION_RANGE:
            return "the wanted range's newest version is older than its oldest";
        default:
            // Negative numbers are errors and positive ones warnings, so a status without a case
            // above, such as one added by a newer library, is still put in the right class.
            return status < 0 ? "unknown error" : "unknown warning";
    }
}
