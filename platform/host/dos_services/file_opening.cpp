// Host opens for the DOS file services. Every open is non-blocking until
// the descriptor is known to be a regular file: a FIFO put where a file was
// expected must not hold the program in open() while the caller hangs up.
#include "dos_services/file_opening.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// A link or FIFO that keeps coming back between our steps is some other
// program's doing; give up after a few rounds.
constexpr int kCreateRounds = 4;

// Keeps `fd` only when it is a regular file, then makes it blocking again.
int KeepIfRegular(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& host, int flags, bool* through_link) {
  // Without following first, so that a link swapped in afterwards cannot
  // pass for a plain file.
  *through_link = false;
  int fd = open(host.c_str(), flags | kOpenFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    *through_link = true;
    fd = open(host.c_str(), flags | kOpenFlags);
  }
  if (fd < 0) return -1;
  return KeepIfRegular(fd);
}

int CreateRegularFile(const std::string& host, bool* created) {
  for (int round = 0; round < kCreateRounds; round++) {
    struct stat st;
    bool present = lstat(host.c_str(), &st) == 0;
    if (present && S_ISLNK(st.st_mode)) {
      if (unlink(host.c_str()) != 0 && errno != ENOENT) return -1;
      continue;  // the name is free now, or someone else's file took it
    }
    if (present && !S_ISREG(st.st_mode)) {
      errno = EACCES;
      return -1;
    }
    int flags = O_RDWR | O_CREAT | O_NOFOLLOW | kOpenFlags;
    flags |= present ? O_TRUNC : O_EXCL;
    int fd = open(host.c_str(), flags, 0666);
    if (fd < 0) {
      // A link or another entry appeared since the look: look again.
      if (errno == ELOOP || errno == EEXIST || (present && errno == ENOENT)) continue;
      return -1;
    }
    *created = !present;
    return KeepIfRegular(fd);
  }
  errno = EACCES;
  return -1;
}
