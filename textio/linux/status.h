#pragma once
// What the layer learns of an open file, from statx or, where statx is
// refused, from fstat.
#include <cstdint>

struct FileStatus {
    uint16_t mode;  // type and permissions
    uint32_t devMajor, devMinor;
    uint64_t ino;
    uint64_t size;
    int64_t mtime;  // seconds
    uint32_t mtimeNsec;
    // The last change of the file or of its status, which, unlike the
    // modification time, no user can set back.
    int64_t ctime;
    uint32_t ctimeNsec;
};

// fstat's device number as its major and minor: the major in bits 8-19 and
// 32-63, the minor in bits 0-7 and 20-31.
void SplitStatDevice(uint64_t dev, uint32_t& major, uint32_t& minor);

// False when neither call tells the file's identity.
bool StatusOf(int fd, FileStatus& st);
