// Each thread's failure detail: why the last export that failed on it
// failed, in words (a path and the system's reason where there is one).
// Log lines note it as they are written, so code that logs a refusal sets
// it without doing anything more; an export call that ends clears it when
// it succeeded and names its status when nothing more precise was noted.
#ifndef QOR488CONFIG_PLATFORM_PLAT_FAILURE_H
#define QOR488CONFIG_PLATFORM_PLAT_FAILURE_H

#include <cstddef>
#include <cstdint>

// The length of a line without its line end.
size_t platLineLength(const char* text, size_t length);

// The first note since the thread's last export call ended is kept: the
// cause comes before the lines about its consequences.
void platNoteFailure(const char* text, size_t length);

// One export call on this thread. Calls made by an export (a list loader
// loading each board) only add notes; the outermost call decides.
class PlatFailureScope {
public:
    PlatFailureScope();
    ~PlatFailureScope();
    PlatFailureScope(const PlatFailureScope&) = delete;
    PlatFailureScope& operator=(const PlatFailureScope&) = delete;
    // A status of 0 or above clears the detail; a negative one keeps the
    // note, or names the export and its status when there is none.
    void end(int32_t status, const char* exportName);
};

// Keeps the calling thread's detail as the cause of a failed start, which
// every export that fails later names as well, whatever thread calls it.
void platKeepStartFailure();

// Copies the detail NUL-terminated and cut to `size` (nothing when buffer
// is null or size 0); returns its whole length, 0 when there is none.
uint32_t platCopyFailureDetail(char* buffer, uint32_t size);

#endif
