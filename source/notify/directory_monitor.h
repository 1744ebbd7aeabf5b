// Watches folders for changes and lets its owner wait for the next one,
// with a time-out, until another thread signals the stop event. Every
// operation reports into an ErrorRecord and does nothing when the record
// already holds an error; the monitor never throws and never logs.
#ifndef QOR488CONFIG_NOTIFY_DIRECTORY_MONITOR_H
#define QOR488CONFIG_NOTIFY_DIRECTORY_MONITOR_H

#include "notify/error_record.h"
#include "platform/dir_watch.h"
#include "qor488config_status.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t kErrorMemoryFull = QOR488CONFIG_NOTIFY_ERROR_MEMORY_FULL;
constexpr int32_t kErrorOperationTimedOut = QOR488CONFIG_NOTIFY_ERROR_TIMED_OUT;
constexpr int32_t kErrorOsFault = QOR488CONFIG_NOTIFY_ERROR_OS_FAULT;

// A NUL-terminated UTF-16 text in platform memory (capacity + 1 units).
struct Utf16Text {
    char16_t* units = nullptr;
    size_t length = 0;
    size_t capacity = 0;
};
void freeUtf16(Utf16Text& text);

class DirectoryMonitorImpl {
public:
    struct HandleList {
        size_t capacity = 0;
        size_t count = 0;
        PlatWaitHandle* storage = nullptr;
    };

    HandleList changeHandles;
    PlatWaitHandle stopEvent = kPlatNoHandle;

    // At most 63 folders: a wait covers the stop event and 63 watches.
    void open(const char* const* folders, size_t folderCount, ErrorRecord* record);
    // True on a change. A folder that was removed, moved away or replaced
    // counts as one, and its watch is lost: it is closed at once and no
    // longer waited on until `rewatchLost` makes it again.
    bool waitForChange(uint32_t timeoutMs, ErrorRecord* record);
    bool watchLost() const { return lostWatches != 0; }
    // Looks whether each path still names its watched folder, and loses
    // the watches whose folder went without a word; true when one is lost.
    bool checkWatches();
    // Watches each lost folder again (the same list as `open`); true when
    // none is lost any more. A folder still missing is no error.
    bool rewatchLost(const char* const* folders, size_t folderCount);
    void close();

    PlatWaitHandle watchFolder(const char* path, ErrorRecord* record);
    // Byte-wise UTF-8 decoding that never reads past the terminator.
    static Utf16Text toUtf16(const char* path, ErrorRecord* record);

private:
    void append(PlatWaitHandle handle, ErrorRecord* record);
    void loseWatch(size_t folder);

    uint64_t lostWatches = 0;  // bit i: the watch of folder i is lost
};

#endif
