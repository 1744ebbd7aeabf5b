// Where a named lock keeps its file on POSIX systems: a hidden name in the
// folder it protects, ".<lock name>.lock". One home for the library's lock
// and for the tools that check or repair that file.
#ifndef QOR488CONFIG_PLATFORM_LOCK_FILE_NAME_H
#define QOR488CONFIG_PLATFORM_LOCK_FILE_NAME_H

constexpr char kLockFilePrefix[] = ".";
constexpr char kLockFileSuffix[] = ".lock";
// What the file holds: the holder's marker byte, and at kLockQueueWordOffset
// the waiters' queue word; nothing else is ever written there.
constexpr long kLockQueueWordOffset = 4;
constexpr long kLockFileSize = kLockQueueWordOffset + 4;

#endif
