// Why the library did not start or cannot load gpib.ini, found by looking
// at the configuration folder and the file as the library opens them: the
// library gives one status for a missing folder, an unreadable or oversized
// file, a folder it may not create the file in and a lock it could not
// open. The library's export gives the cause to its callers; the tool asks
// here directly, since a library whose start failed may not load at all.
#ifndef QOR488CONFIG_STORE_START_FAILURE_CAUSE_H
#define QOR488CONFIG_STORE_START_FAILURE_CAUSE_H

#include <cstddef>

// What the cause is about; None when the folder and the file look usable
// (the lock or the folder's watch is then what failed).
enum class StartFailurePlace { None, Location, Folder, File, Creation };

// Writes the cause, NUL-terminated and cut to `size`, in words that name
// the path (empty for None).
StartFailurePlace describeStartFailure(char* cause, size_t size);

#endif
