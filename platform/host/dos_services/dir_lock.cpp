// The board directory's owner on the host: an exclusive flock on the
// directory itself. The kernel ends it with the process, so a door that
// is killed leaves no stale lock behind.
#include "dir_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "dos_services/dos_paths.h"
#include "runtime.h"

namespace {
int g_lock_fd = -1;
}  // namespace

DirectoryLock TakeDirectoryLock(const char* dos_dir) {
  ReleaseDirectoryLock();
  std::string host;
  int drive = 0;
  if (DosResolveDirectory(dos_dir, &host, &drive) != kDosOk) return kDirectoryOwned;
  // Close-on-exec: a child the door starts must not keep the lock alive.
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kDirectoryOwned;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? kDirectoryBusy : kDirectoryOwned;
  }
  g_lock_fd = fd;
  return kDirectoryOwned;
}

void ReleaseDirectoryLock() {
  if (g_lock_fd < 0) return;
  close(g_lock_fd);  // ends the lock
  g_lock_fd = -1;
}
