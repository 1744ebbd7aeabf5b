/* Preloaded into a real process: every fsync of a folder fails with EIO,
 * as on a disk that fails under the commit; files sync as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

__attribute__((visibility("default"))) int fsync(int fd) {
    static int (*real)(int) = 0;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}
