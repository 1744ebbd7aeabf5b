/*
 * Watches folders and blocks the calling thread until one of them changes, the stop event is
 * signalled or the time runs out. `open` creates the stop event and stores one watch per folder,
 * in the order of the caller's list; that index is also the folder's bit in `lostWatches`. A watch
 * that is lost leaves `kPlatNoHandle` in its place, so the others keep their index and
 * `rewatchLost` can fill the gap. `open` closes nothing when it fails half-way: what it had opened
 * stays until `close`.
 */
#include "notify/directory_monitor.h"

#include "platform/file_system.h"
#include "platform/plat_memory.h"

#include <chrono>
#include <cstring>

namespace {

// With the stop event a wait list has at most 64 entries, and a folder index of at most 62 fits
// the 64 bits of `lostWatches`.
constexpr size_t kMostWatches = 63;
// For handles of eight bytes this many take 0xFFFFFFFFFFFFFFF8 bytes, so the size computed in
// `append` cannot wrap.
constexpr size_t kLargestHandleList = 0x1FFFFFFFFFFFFFFFull;
constexpr size_t kFirstUtf16Capacity = 127;

// The operating-system fault block after a taken setError.
void addOsFault(ErrorRecord* record, uint32_t osError) {
    char message[1024];
    bool hasText = platOsErrorText(osError, message, sizeof message);
    // Needs a `setError` that returned true just before: it starts the text anew, and after a
    // refusal these details would land in another error's text. If the text cannot grow, the
    // cursor loses its position and the remaining additions do nothing.
    JsonCursor cursor = addObject(beginDetails(record), "internal_error");
    cursor = addString(cursor, "api", platOsApiName());
    cursor = addUnsigned(cursor, "code", osError);
    if (hasText) cursor = addString(cursor, "string", message);
    endObject(cursor);
}

// A positive code does not count as an error and stops no operation.
bool holdsError(const ErrorRecord* record) { return record->code < 0; }

// Room for one more unit and the terminator; false when storage cannot be had.
bool reserveUnit(Utf16Text& text) {
    if (text.length == text.capacity) {
        // Capacities run 0, 127, 190, 285; the buffer has one unit more for the terminator. The
        // old units are freed only after the copy, so a failed allocation leaves the text as it
        // was.
        size_t capacity = text.capacity < kFirstUtf16Capacity ? kFirstUtf16Capacity : text.capacity + text.capacity / 2;
        if (capacity >= SIZE_MAX / sizeof(char16_t) - 1) return false;
        auto* grown = static_cast<char16_t*>(platAlloc((capacity + 1) * sizeof(char16_t), PlatAllocNone, nullptr));
        if (!grown) return false;
        if (text.length) std::memcpy(grown, text.units, text.length * sizeof(char16_t));
        platFree(text.units);
        text.units = grown;
        text.capacity = capacity;
    }
    return true;
}

bool appendUnit(Utf16Text& text, char16_t unit) {
    if (!reserveUnit(text)) return false;
    text.units[text.length++] = unit;
    text.units[text.length] = 0;
    return true;
}

bool appendCodePoint(Utf16Text& text, uint32_t codePoint) {
    if (codePoint <= 0xFFFF) return appendUnit(text, static_cast<char16_t>(codePoint));
    // A four-byte sequence can get here too: F7 BF BF BF decodes to 0x1FFFFF.
    if (codePoint > 0x10FFFF) return appendUnit(text, 0xFFFD);  // five- and six-byte forms have no UTF-16
    // A surrogate pair, for example U+1F600: less 0x10000 it is 0xF600, whose upper bits 0x3D give
    // D83D and whose lower ten bits 0x200 give DE00.
    codePoint -= 0x10000;
    return appendUnit(text, static_cast<char16_t>(0xD800 + (codePoint >> 10))) &&
           appendUnit(text, static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

}  // namespace

void freeUtf16(Utf16Text& text) {
    platFree(text.units);
    text = Utf16Text{};
}

// Null `units` in the result means failure, with the error in the record; otherwise the caller
// frees the text with `freeUtf16`.
Utf16Text DirectoryMonitorImpl::toUtf16(const char* path, ErrorRecord* record) {
    static const ErrorSite kMemoryFull = QOR_ERROR_SITE("zelcaperr_memoryFull");
    Utf16Text text;
    // An empty, terminated text to begin with, so that "" is passed as "".
    bool ok = reserveUnit(text);
    if (ok) text.units[0] = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); ok && *p;) {
        unsigned char lead = *p++;
        int following = 0;
        // E2 82 AC starts as 0x02, becomes 0x82 and then 0x20AC. A byte that matches none of the
        // lead patterns below, ASCII included, becomes one unit of its own value. Following bytes
        // are masked, not checked.
        uint32_t codePoint = lead;
        if ((lead & 0xE0) == 0xC0) {
            following = 1;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            following = 2;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            following = 3;
            codePoint = lead & 0x07;
        }
        // A sequence cut short by the terminator yields what it has.
        for (; following > 0 && *p; --following) codePoint = (codePoint << 6) | (*p++ & 0x3F);
        ok = appendCodePoint(text, codePoint);
    }
    if (!ok) {
        freeUtf16(text);
        setError(record, kErrorMemoryFull, kMemoryFull);
    }
    return text;
}

PlatWaitHandle DirectoryMonitorImpl::watchFolder(const char* path, ErrorRecord* record) {
    static const ErrorSite kOsFault = QOR_ERROR_SITE("zelcaperr_osFault");
    if (holdsError(record)) return kPlatNoHandle;
    Utf16Text wide = toUtf16(path, record);
    if (!wide.units) return kPlatNoHandle;
    uint32_t osError = 0;
    PlatWaitHandle watch = platWatchFolder(path, wide.units, &osError);
    freeUtf16(wide);
    if (watch == kPlatNoHandle && setError(record, kErrorOsFault, kOsFault)) addOsFault(record, osError);
    return watch;
}

// Takes over the handle: it is either stored or closed here. Capacities run 8, 12, 18.
void DirectoryMonitorImpl::append(PlatWaitHandle handle, ErrorRecord* record) {
    static const ErrorSite kMemoryFull = QOR_ERROR_SITE("zelcaperr_memoryFull");
    HandleList& list = changeHandles;
    if (list.count == list.capacity) {
        size_t capacity = list.capacity + list.capacity / 2;
        if (capacity < 8) capacity = 8;
        PlatWaitHandle* grown = nullptr;
        if (capacity <= kLargestHandleList)
            grown = static_cast<PlatWaitHandle*>(platAlloc(capacity * sizeof(PlatWaitHandle), PlatAllocNone, nullptr));
        if (!grown) {
            // A handle that cannot be stored is closed at once, not leaked.
            platWatchClose(handle);
            setError(record, kErrorMemoryFull, kMemoryFull);
            return;
        }
        if (list.count) std::memcpy(grown, list.storage, list.count * sizeof(PlatWaitHandle));
        platFree(list.storage);
        list.storage = grown;
        list.capacity = capacity;
    }
    list.storage[list.count++] = handle;
}

void DirectoryMonitorImpl::open(const char* const* folders, size_t folderCount, ErrorRecord* record) {
    static const ErrorSite kOsFault = QOR_ERROR_SITE("zelcaperr_osFault");
    changeHandles = HandleList{};
    stopEvent = kPlatNoHandle;
    lostWatches = 0;
    if (holdsError(record)) return;
    uint32_t osError = 0;
    stopEvent = platStopEventCreate(&osError);
    if (stopEvent == kPlatNoHandle) {
        if (setError(record, kErrorOsFault, kOsFault)) addOsFault(record, osError);
        return;
    }
    for (size_t i = 0; i < folderCount && i < kMostWatches; ++i) {
        PlatWaitHandle watch = watchFolder(folders[i], record);
        // Stopping at the first failure keeps list index and folder index equal. A failed `append`
        // is noticed here too, one round later, because `watchFolder` does nothing once the record
        // holds an error.
        if (holdsError(record)) return;
        append(watch, record);
    }
}

bool DirectoryMonitorImpl::waitForChange(uint32_t timeoutMs, ErrorRecord* record) {
    static const ErrorSite kTimedOut = QOR_ERROR_SITE("zelcaperr_operationTimedOut");
    static const ErrorSite kWaitFault = QOR_ERROR_SITE("zelcaperr_osFault");
    static const ErrorSite kRearmFault = QOR_ERROR_SITE("zelcaperr_osFault");
    if (holdsError(record) || stopEvent == kPlatNoHandle) return false;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    PlatWaitHandle list[kMostWatches + 1];
    // Lost watches are skipped, so list places and folder indexes can differ: with folder 1 of
    // three lost, place 2 holds folder 2.
    size_t folderOf[kMostWatches + 1];
    size_t count = 0;
    list[count++] = stopEvent;
    for (size_t i = 0; i < changeHandles.count && count < kMostWatches + 1; ++i) {
        if (changeHandles.storage[i] == kPlatNoHandle) continue;
        folderOf[count] = i;
        list[count++] = changeHandles.storage[i];
    }
    // Wake-ups that name nothing of interest wait again, for what is left
    // of the time-out.
    for (uint32_t left = timeoutMs;;) {
        uint32_t osError = 0;
        int32_t result = platWaitForAny(list, count, left, &osError);
        // Place 0 is the stop event. The record stays without an error, which is how a caller
        // tells a stop from a time-out.
        if (result == 0) return false;
        if (result == kPlatWaitTimedOut) {
            if (setError(record, kErrorOperationTimedOut, kTimedOut)) {
                JsonCursor cursor = addObject(beginDetails(record), "brevik_debug");
                endObject(addUnsigned(cursor, "requested_timeout_ms", timeoutMs));
            }
            return false;
        }
        if (result == kPlatWaitFailed) {
            if (setError(record, kErrorOsFault, kWaitFault)) addOsFault(record, osError);
            return false;
        }
        if (result < 0) return false;  // names no handle: not a change
        PlatRearm rearm = platWatchRearm(list[result], &osError);
        if (rearm == PlatRearm::Gone) {
            // Closes a handle that `list` still contains, so the function must return now and not
            // wait on `list` again.
            loseWatch(folderOf[result]);
            return true;
        }
        if (rearm == PlatRearm::Changed || rearm == PlatRearm::AccessDenied) return true;
        if (rearm == PlatRearm::Failed) {
            if (setError(record, kErrorOsFault, kRearmFault)) addOsFault(record, osError);
            return false;
        }
        // With 1000 ms asked for and a wake-up after 300, 700 are left; past the deadline one last
        // wait of 0 ms follows. An endless wait keeps its value, since the deadline would make it
        // finite.
        if (timeoutMs != kPlatWaitForever) {
            auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = remaining > 0 ? static_cast<uint32_t>(remaining) : 0;
        }
    }
}

void DirectoryMonitorImpl::loseWatch(size_t folder) {
    platWatchClose(changeHandles.storage[folder]);
    changeHandles.storage[folder] = kPlatNoHandle;
    // The 64-bit one matters: a plain int could not be shifted to folder 32 and beyond.
    lostWatches |= uint64_t{1} << folder;
}

bool DirectoryMonitorImpl::checkWatches() {
    for (size_t i = 0; i < changeHandles.count; ++i)
        if (changeHandles.storage[i] != kPlatNoHandle && !platWatchStillNamed(changeHandles.storage[i])) loseWatch(i);
    // Also true for a watch that `waitForChange` lost earlier, not just for those found here.
    return watchLost();
}

bool DirectoryMonitorImpl::rewatchLost(const char* const* folders, size_t folderCount) {
    for (size_t i = 0; i < changeHandles.count && i < folderCount; ++i) {
        if (!(lostWatches & (uint64_t{1} << i))) continue;
        // A fresh record for each folder: with a shared one, the first folder still missing would
        // keep `watchFolder` from trying the rest.
        ErrorRecord record = freshErrorRecord();
        PlatWaitHandle watch = watchFolder(folders[i], &record);
        releaseText(&record);
        if (watch == kPlatNoHandle) continue;
        changeHandles.storage[i] = watch;
        lostWatches &= ~(uint64_t{1} << i);
    }
    return lostWatches == 0;
}

// No thread may still be waiting on these handles; the worker is joined before its monitor is
// closed. Afterwards `waitForChange` returns false at once, as there is no stop event.
void DirectoryMonitorImpl::close() {
    for (size_t i = 0; i < changeHandles.count; ++i)
        if (changeHandles.storage[i] != kPlatNoHandle) platWatchClose(changeHandles.storage[i]);
    lostWatches = 0;
    changeHandles.count = 0;
    if (stopEvent != kPlatNoHandle) platStopEventClose(stopEvent);
    stopEvent = kPlatNoHandle;
    platFree(changeHandles.storage);
    changeHandles = HandleList{};
}
