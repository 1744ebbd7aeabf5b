// Preloaded into a tool process (LD_PRELOAD): makes the program's own reads
// of one file fail with EIO, as a failing disk does, from a chosen read on.
// QOR_READ_FAULT_PATH names the file, QOR_READ_FAULT_AFTER how many of its
// reads succeed first; each failed read says so on standard error, so a
// test knows when it has passed every read. Reads made by the shared
// library are left alone: its own faults are injected in its tests.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

long readsLeft = -1;  // -1: not read from the environment yet

bool isTarget(FILE* stream) {
    const char* target = std::getenv("QOR_READ_FAULT_PATH");
    if (!target) return false;
    char link[4096];
    std::string fd = "/proc/self/fd/" + std::to_string(fileno(stream));
    ssize_t length = readlink(fd.c_str(), link, sizeof link - 1);
    return length > 0 && std::string(link, static_cast<size_t>(length)) == target;
}

bool fromTheLibrary(void* caller) {
    Dl_info info;
    return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, "libqor488config");
}

// True when this read is to fail; says so.
bool failsNow(void* caller, FILE* stream) {
    if (fromTheLibrary(caller) || !isTarget(stream)) return false;
    if (readsLeft < 0) readsLeft = std::atol(std::getenv("QOR_READ_FAULT_AFTER") ?: "0");
    if (readsLeft > 0) {
        --readsLeft;
        return false;
    }
    constexpr int kErrorSeen = 0x20;  // glibc's _IO_ERR_SEEN: what ferror tests
    stream->_flags |= kErrorSeen;
    errno = EIO;
    static const char note[] = "injected read failure\n";
    (void)!write(2, note, sizeof note - 1);
    return true;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
    static auto real = next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
    return failsNow(__builtin_return_address(0), stream) ? 0 : real(buffer, size, count, stream);
}

// What fread becomes in a build with _FORTIFY_SOURCE.
extern "C" __attribute__((visibility("default"))) size_t __fread_chk(void* buffer, size_t room, size_t size, size_t count, FILE* stream) {
    static auto real = next<size_t (*)(void*, size_t, size_t, size_t, FILE*)>("__fread_chk");
    return failsNow(__builtin_return_address(0), stream) ? 0 : real(buffer, room, size, count, stream);
}
