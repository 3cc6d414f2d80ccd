// Locks the users of one machine image agree on: open-file-description
// locks on single bytes of the image file, one for the door that runs on
// it, one for the step of taking the answer, one for the resident keeper.
// A lock is no write (the bytes stay as they are) and goes with the last
// descriptor of the process that held it, also when it is killed, so a
// lock never outlives its holder the way a mark in the image does.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "host_tools.h"
#include "machine/host_image_locks.h"
#include "machine/host_signals.h"

namespace {

// Bytes of the system ROM area beside the image's mark, where no program of
// the PC writes; any bytes would do, these are easy to find.
off_t LockByte(HostImageLock which) {
  switch (which) {
    case HostImageLock::kDoor:
      return 0xFE010;
    case HostImageLock::kAnswer:
      return 0xFE011;
    case HostImageLock::kResident:
      return 0xFE012;
  }
  return 0xFE010;
}

struct flock ExclusiveOn(HostImageLock which, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = LockByte(which);
  lock.l_len = 1;
  return lock;
}

volatile sig_atomic_t g_alarm_rang = 0;

void OnAlarm(int) {
  g_alarm_rang = 1;  // and the wait for the lock ends with EINTR
}

}  // namespace

bool HostTryLockImage(HostImageLock which) {
  int fd = HostImageFd();
  if (fd < 0) return true;  // an anonymous image has no other users
  struct flock lock = ExclusiveOn(which, F_WRLCK);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool HostLockImageWaiting(HostImageLock which, unsigned patience_s) {
  int fd = HostImageFd();
  if (fd < 0) return true;
  struct sigaction waking = {};
  struct sigaction before = {};
  waking.sa_handler = OnAlarm;
  sigemptyset(&waking.sa_mask);
  waking.sa_flags = 0;  // no SA_RESTART: the alarm ends the wait
  sigaction(SIGALRM, &waking, &before);
  g_alarm_rang = 0;
  alarm(patience_s);
  struct flock lock = ExclusiveOn(which, F_WRLCK);
  int got;
  do {
    got = fcntl(fd, F_OFD_SETLKW, &lock);
  } while (got != 0 && errno == EINTR && !g_alarm_rang && !HostTerminationRequested());
  int e = errno;
  alarm(0);
  sigaction(SIGALRM, &before, nullptr);
  errno = e;
  return got == 0;
}

void HostUnlockImage(HostImageLock which) {
  int fd = HostImageFd();
  if (fd < 0) return;
  struct flock lock = ExclusiveOn(which, F_UNLCK);
  fcntl(fd, F_OFD_SETLK, &lock);
}

bool HostImageLockedByAnother(HostImageLock which) {
  int fd = HostImageFd();
  if (fd < 0) return false;
  struct flock lock = ExclusiveOn(which, F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

bool HostHoldAnswerStep(unsigned patience_s) {
  return HostLockImageWaiting(HostImageLock::kAnswer, patience_s);
}

bool HostHoldImageAsDoor() {
  return HostTryLockImage(HostImageLock::kDoor);
}
