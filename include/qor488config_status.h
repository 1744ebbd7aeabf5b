/*
 * qor488config_status.h: a short English text for every status code of the
 * qor488config library, header only (the library's exports stay as they
 * are). Needs C99 or C++11 (snprintf, inline, a thread's own buffer).
 *
 *     int32_t status = 0;
 *     qor488config_LockQor488Config(&status);
 *     if (status != 0) fprintf(stderr, "lock: %s\n", qor488config_StatusText(status));
 */
#ifndef QOR488CONFIG_STATUS_H
#define QOR488CONFIG_STATUS_H

#include <stdint.h>
#include <stdio.h>

#include "qor488config.h"

/* Codes of the change worker's error records. They stay inside the
 * library (callers see -50150 at registration) but appear in its traces. */
#define QOR488CONFIG_NOTIFY_ERROR_MEMORY_FULL (-52000) /* memory ran out building a path or the watch list */
#define QOR488CONFIG_NOTIFY_ERROR_TIMED_OUT (-52007)   /* a wait for a folder change timed out */
#define QOR488CONFIG_NOTIFY_ERROR_OS_FAULT (-52008)    /* an operating-system call of the folder watch failed */

/* One row per status code: X(code, text). Every code defined in
 * qor488config.h and above has its row here. */
#define QOR488CONFIG_STATUS_TEXTS(X)                                                                              \
    X(QOR488CONFIG_SUCCESS, "success")                                                                            \
    X(QOR488CONFIG_ERROR_WRITE, "a value is out of range or could not be written, or a template operation failed") \
    X(QOR488CONFIG_ERROR_FILE, "the file or its temporary copy could not be opened, created or put in place")     \
    X(QOR488CONFIG_ERROR_NOT_DURABLE,                                                                             \
      "the file was replaced, but its folder could not be synced to the disk: a power cut may bring the old "    \
      "text back")                                                                                                \
    X(QOR488CONFIG_ERROR_SELECTOR, "section selector out of range")                                               \
    X(QOR488CONFIG_ERROR_NULL_POINTER, "a required argument is missing (null pointer or a count of 0)")           \
    X(QOR488CONFIG_ERROR_NOT_LOCKED, "the configuration lock is not held")                                        \
    X(QOR488CONFIG_ERROR_GENERAL,                                                                                 \
      "the section is absent or incomplete, no board is free, or the configuration or its change watch could "   \
      "not be set up")                                                                                            \
    X(QOR488CONFIG_PLATFORM_WARNING_ABANDONED, "the lock was taken over from a process that died holding it")    \
    X(QOR488CONFIG_PLATFORM_ERROR_TIMEOUT, "another process held the configuration lock for the whole time-out")  \
    X(QOR488CONFIG_PLATFORM_ERROR_LOCK, "a lock could not be opened, taken or given back")                        \
    X(QOR488CONFIG_PLATFORM_ERROR_THREAD, "a thread could not be started or joined")                              \
    X(QOR488CONFIG_PLATFORM_ERROR_MEMORY, "out of memory")                                                        \
    X(QOR488CONFIG_PLATFORM_ERROR_NOT_FOUND, "no such attribute or object")                                       \
    X(QOR488CONFIG_PLATFORM_ERROR_VERSION_OLD, "the installed library is older than the oldest version wanted")   \
    X(QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW,                                                                    \
      "the installed library no longer serves the newest version wanted")                                        \
    X(QOR488CONFIG_PLATFORM_ERROR_VERSION_RANGE, "the wanted range's newest version is older than its oldest")    \
    X(QOR488CONFIG_NOTIFY_ERROR_MEMORY_FULL, "memory ran out while the change watch set up its folders")         \
    X(QOR488CONFIG_NOTIFY_ERROR_TIMED_OUT, "the wait for a change of the configuration folder timed out")        \
    X(QOR488CONFIG_NOTIFY_ERROR_OS_FAULT, "the operating system refused to watch the configuration folder")

/* Each thread writes the text of an unknown code into a buffer of its own,
 * so that threads never overwrite each other's text. */
#if defined(__cplusplus)
#define QOR488CONFIG_STATUS_THREAD_LOCAL thread_local
#elif defined(_MSC_VER)
#define QOR488CONFIG_STATUS_THREAD_LOCAL __declspec(thread)
#else
#define QOR488CONFIG_STATUS_THREAD_LOCAL __thread
#endif

/* Without a C-style cast in C++, so that -Wold-style-cast stays quiet. */
#if defined(__cplusplus)
#define QOR488CONFIG_STATUS_LONG(value) static_cast<long>(value)
#else
#define QOR488CONFIG_STATUS_LONG(value) ((long)(value))
#endif

/* The text of a status code, never null. A known code gives a static text.
 * Any other code gives "unknown status N" in a buffer of the calling
 * thread, valid until that thread asks again for an unknown code. */
static inline const char* qor488config_StatusText(int32_t status) {
    static QOR488CONFIG_STATUS_THREAD_LOCAL char unknown[32];
    switch (status) {
#define QOR488CONFIG_STATUS_CASE(code, text) \
    case code:                               \
        return text;
        QOR488CONFIG_STATUS_TEXTS(QOR488CONFIG_STATUS_CASE)
#undef QOR488CONFIG_STATUS_CASE
        default:
            break;
    }
    snprintf(unknown, sizeof unknown, "unknown status %ld", QOR488CONFIG_STATUS_LONG(status));
    return unknown;
}

#endif /* QOR488CONFIG_STATUS_H */
