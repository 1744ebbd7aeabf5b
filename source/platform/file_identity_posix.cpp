/*
 * Compares what stat reports for two paths.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

bool platSameFile(const char* a, const char* b) {
    struct stat first, second;
    // Inode numbers repeat across devices, so both must match.
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
