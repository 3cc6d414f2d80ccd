// Files the program reads again and again (a prompt each cycle) kept open
// with their bytes in memory: an open of a file unchanged since it was
// read (the same file, the same size and times) costs no open and no
// reads. Host-internal.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <string>

// The descriptor of `host`, opened read-only, when its kept bytes still
// stand for the file `st` describes (as found by the open's path lookup);
// else -1, and the caller opens it as usual.
int KeptFileReopen(const std::string& host, const struct stat& st);
// After a usual read-only open of `host` as `fd`: reads it whole and keeps
// it when it is small and settled; the descriptor then belongs to the kept
// file, and reads of it come from memory.
void KeptFileTake(const std::string& host, int fd);

// Reads and seeks of a kept descriptor; false when `fd` is not one.
bool KeptFileRead(int fd, uint8_t* to, uint16_t count, uint16_t* done);
bool KeptFileSeek(int fd, int64_t offset, int whence, int64_t* position);
// A close of a kept descriptor leaves it open for the next reopen; false
// when `fd` is not kept (the caller closes it).
bool KeptFileClose(int fd);
