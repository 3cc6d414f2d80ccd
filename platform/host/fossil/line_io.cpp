// Descriptor work shared by the FOSSIL drivers.
#include "fossil/line_io.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host_links.h"

namespace {

// One sleep of LineAwaitInput; a termination signal ends it at once.
constexpr int64_t kAwaitSliceNs = 1000000000;

short Revents(int fd, short events) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? p.revents : 0;
}

bool Transient(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Opens the file behind fd once more, for writes that do not wait.
int OpenNonBlockingCopy(int fd) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

bool LineDescribe(int fd, LineEnd* end) {
  struct stat st;
  // The program's own self-pipe is no line, whatever number it got.
  if (fd < 0 || HostIsSignalPipe(fd) || fcntl(fd, F_GETFD) < 0 || fstat(fd, &st) != 0) {
    return false;
  }
  end->fd = fd;
  end->write_fd = -1;
  if (S_ISSOCK(st.st_mode)) {
    end->kind = LineKind::kSocket;
  } else if (isatty(fd)) {
    end->kind = LineKind::kTerminal;
  } else if (S_ISFIFO(st.st_mode)) {
    end->kind = LineKind::kPipe;
  } else if (S_ISREG(st.st_mode)) {
    end->kind = LineKind::kFile;
  } else {
    end->kind = LineKind::kOther;
  }
  return true;
}

void LinePrepare(LineEnd* end, LineUse use) {
  int fd_flags = fcntl(end->fd, F_GETFD);
  if (fd_flags >= 0 && !(fd_flags & FD_CLOEXEC)) fcntl(end->fd, F_SETFD, fd_flags | FD_CLOEXEC);
  end->write_fd = -1;
  if (use == LineUse::kInput) return;
  if (end->kind == LineKind::kSocket || end->kind == LineKind::kFile ||
      (fcntl(end->fd, F_GETFL) & O_NONBLOCK)) {
    end->write_fd = end->fd;
  } else if (end->kind != LineKind::kPipe || use == LineUse::kOutput) {
    // Never a second writer of a pipe we also read: its hang-up would go
    // unseen.
    end->write_fd = OpenNonBlockingCopy(end->fd);
  }
}

size_t LineBytesWaiting(const LineEnd& end) {
  if (end.kind == LineKind::kOther) return 0;
  int waiting = 0;
  if (ioctl(end.fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<size_t>(waiting);
}

bool LineHungUp(const LineEnd& end) {
  short r = Revents(end.fd, POLLIN | POLLOUT | POLLRDHUP);
  if (r & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) return true;
  // A file read to its end has nothing more to give.
  return end.kind == LineKind::kFile && LineBytesWaiting(end) == 0;
}

bool LineHasRoom(const LineEnd& end) {
  if (end.kind == LineKind::kFile) return true;
  return (Revents(end.fd, POLLOUT) & POLLOUT) != 0;
}

bool LineOutputEmpty(const LineEnd& end) {
  int queued = 0;
  switch (end.kind) {
    case LineKind::kSocket:
      // Unsent bytes for TCP (what is sent but not yet acknowledged has
      // left the line); bytes the peer has not read for local sockets.
      if (ioctl(end.fd, SIOCOUTQNSD, &queued) != 0 && ioctl(end.fd, SIOCOUTQ, &queued) != 0) {
        queued = 0;
      }
      break;
    case LineKind::kTerminal:
      if (ioctl(end.fd, TIOCOUTQ, &queued) != 0) queued = 0;
      break;
    case LineKind::kPipe:
      if (ioctl(end.fd, FIONREAD, &queued) != 0) queued = 0;
      break;
    case LineKind::kFile:
      return true;
    case LineKind::kOther:
      break;
  }
  // A pseudo-terminal keeps no output queue of its own; a full buffer on
  // the far side still means bytes are waiting.
  return queued == 0 && LineHasRoom(end);
}

long LineWriteNoWait(const LineEnd& end, const uint8_t* bytes, size_t count) {
  if (count == 0) return 0;
  ssize_t n;
  if (end.kind == LineKind::kSocket) {
    n = send(end.fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  } else if (end.write_fd >= 0) {
    n = write(end.write_fd, bytes, count);
  } else {
    // No second open of the file: one byte at a time while poll says
    // there is room, since one byte then never waits.
    size_t done = 0;
    while (done < count && LineHasRoom(end)) {
      n = write(end.fd, bytes + done, 1);
      if (n < 0) {
        if (Transient(errno)) break;
        return done ? static_cast<long>(done) : -1;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
  }
  if (n >= 0) return n;
  return Transient(errno) ? 0 : -1;
}

long LineReadWaiting(const LineEnd& end, uint8_t* bytes, size_t count) {
  ssize_t n;
  if (end.kind == LineKind::kSocket) {
    n = recv(end.fd, bytes, count, MSG_DONTWAIT);
  } else {
    if (!(Revents(end.fd, POLLIN) & POLLIN)) return 0;
    n = read(end.fd, bytes, count);
  }
  if (n > 0) return n;
  if (n < 0 && Transient(errno)) return 0;
  return -1;
}

long LinePeek(const LineEnd& end, uint8_t* bytes, size_t count) {
  ssize_t n = recv(end.fd, bytes, count, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return n;
  if (n < 0 && Transient(errno)) return 0;
  return -1;
}

void LineAwaitInput(const LineEnd& end) {
  HostCheckTermination();
  int fds[1] = {end.fd};
  HostSleep(kAwaitSliceNs, fds, 1);
  HostCheckTermination();
}

uint16_t LineWriteBlock(const LineEnd& end, const uint8_t* bytes, uint16_t count, bool* lost) {
  if (*lost) return 0;
  long n = LineWriteNoWait(end, bytes, count);
  if (n < 0) {
    *lost = true;
    return 0;
  }
  return static_cast<uint16_t>(n);
}
