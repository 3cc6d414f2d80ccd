// DOS locks no directory: a board runs one door per machine at a time.
#include "dir_lock.h"

DirectoryLock TakeDirectoryLock(const char*) {
  return kDirectoryOwned;
}

void ReleaseDirectoryLock() {}
