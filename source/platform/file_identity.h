// Whether two paths name one file, decided by the file's identity (device
// and inode, volume and file index), not by how the paths are spelt: a
// link, a second hard link or another spelling of a folder names the same
// file all the same.
#ifndef QOR488CONFIG_PLATFORM_FILE_IDENTITY_H
#define QOR488CONFIG_PLATFORM_FILE_IDENTITY_H

// False when either path names nothing. Final links are followed.
bool platSameFile(const char* a, const char* b);

#endif
