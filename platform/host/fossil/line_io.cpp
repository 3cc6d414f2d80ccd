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

#include "host_tools.h"
#include "machine/host_event_ring.h"
#include "machine/host_idle.h"
#include "machine/host_signals.h"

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

namespace {

// The ioctl that counts what is queued on this kind of line and works on
// this descriptor: unsent bytes for TCP (what is sent but not yet
// acknowledged has left the line), bytes the peer has not read for local
// sockets, which know no "not sent".
unsigned long QueueRequest(const LineEnd& end) {
  int queued = 0;
  switch (end.kind) {
    case LineKind::kSocket:
      if (ioctl(end.fd, SIOCOUTQNSD, &queued) == 0) return SIOCOUTQNSD;
      return ioctl(end.fd, SIOCOUTQ, &queued) == 0 ? SIOCOUTQ : 0;
    case LineKind::kTerminal:
      return TIOCOUTQ;
    case LineKind::kPipe:
      return FIONREAD;
    case LineKind::kFile:
    case LineKind::kOther:
      break;
  }
  return 0;
}

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

}  // namespace

void LinePrepare(LineEnd* end, LineUse use) {
  int fd_flags = fcntl(end->fd, F_GETFD);
  if (fd_flags >= 0 && !(fd_flags & FD_CLOEXEC)) fcntl(end->fd, F_SETFD, fd_flags | FD_CLOEXEC);
  end->write_fd = -1;
  end->output_settled = true;
  end->queue_request = 0;
  end->drain_announced = false;
  if (use == LineUse::kInput) return;
  end->queue_request = QueueRequest(*end);
  int domain = 0, type = 0;
  socklen_t length = sizeof domain;
  if (end->kind == LineKind::kSocket &&
      getsockopt(end->fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
      (length = sizeof type, getsockopt(end->fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0)) {
    end->drain_announced = domain == AF_UNIX && type == SOCK_STREAM;
  }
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

LineState LineLook(const LineEnd& in, const LineEnd& out) {
  bool same = out.fd == in.fd;
  pollfd p[2] = {{in.fd, static_cast<short>(POLLIN | POLLRDHUP | (same ? POLLOUT : 0)), 0},
                 {out.fd, POLLIN | POLLOUT | POLLRDHUP, 0}};
  int n;
  do {
    n = poll(p, same ? 1 : 2, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) p[0].revents = p[1].revents = 0;
  short in_events = p[0].revents;
  short out_events = same ? in_events : p[1].revents;
  LineState state;
  state.hung_up = (in_events & kHangUpEvents) != 0;
  // Only an output end with a far end (not a file, not /dev/null) can
  // report the caller leaving.
  bool far_end = out.kind == LineKind::kPipe || out.kind == LineKind::kSocket ||
                 out.kind == LineKind::kTerminal;
  if (!same && far_end && (out_events & kHangUpEvents)) state.hung_up = true;
  switch (in.kind) {
    case LineKind::kFile: {
      // A file read to its end has nothing more to give.
      bool left = LineBytesWaiting(in) > 0;
      state.input = left;
      if (!left) state.hung_up = true;
      break;
    }
    case LineKind::kOther:
      break;  // cannot tell what waits
    case LineKind::kTerminal:
      // A terminal may hold fewer bytes than its VMIN asks before poll
      // reports them.
      if (in_events & POLLIN) {
        state.input = !(in_events & kHangUpEvents) || LineBytesWaiting(in) > 0;
      } else {
        state.input = in.poll_needs_count && LineBytesWaiting(in) > 0;
      }
      break;
    case LineKind::kSocket:
    case LineKind::kPipe:
      // Without a hang-up, readable means bytes; with one, it may mean only
      // the end of the stream.
      state.input =
          (in_events & POLLIN) && (!(in_events & kHangUpEvents) || LineBytesWaiting(in) > 0);
      break;
  }
  state.room = out.kind == LineKind::kFile || (out_events & POLLOUT) != 0;
  return state;
}

namespace {

// Statuses answered from one look at most, whatever else happens.
constexpr uint16_t kAnswersPerLook = 4096;

bool Waitable(const LineEnd& end) {
  return end.kind == LineKind::kSocket || end.kind == LineKind::kPipe;
}

}  // namespace

void LineNoteTerminalModes(LineEnd* end) {
  termios t;
  end->poll_needs_count = true;
  if (end->kind != LineKind::kTerminal || tcgetattr(end->fd, &t) != 0) return;
  end->poll_needs_count = !(t.c_lflag & ICANON) && t.c_cc[VMIN] > 1 && t.c_cc[VTIME] == 0;
}

void LineWatch(LineMemory* memory, const LineEnd& in, const LineEnd& out) {
  LineForget(memory);
  if (!Waitable(in)) return;
  // A drain is announced by the output end's wake for room.
  uint32_t drain = out.drain_announced ? POLLOUT : 0;
  memory->watch_in = HostEventWatch(in.fd, POLLIN | POLLRDHUP | (out.fd == in.fd ? drain : 0));
  if (memory->watch_in < 0) return;
  // An output end of its own with a far end reports the caller leaving;
  // a terminal there is looked at in every status.
  if (out.fd != in.fd && out.kind == LineKind::kTerminal) {
    LineForget(memory);
    return;
  }
  if (out.fd != in.fd && Waitable(out)) {
    memory->watch_out = HostEventWatch(out.fd, POLLRDHUP | drain);
    if (memory->watch_out < 0) LineForget(memory);
  }
}

void LineForget(LineMemory* memory) {
  HostEventUnwatch(memory->watch_in);
  HostEventUnwatch(memory->watch_out);
  *memory = LineMemory();
}

LineState LineLookKept(LineMemory* memory, const LineEnd& in, const LineEnd& out) {
  // Both takes are made every time: each empties its watch's report.
  uint32_t seen = HostEventTake(memory->watch_in);
  if (memory->watch_out >= 0) seen |= HostEventTake(memory->watch_out);
  const LineState& kept = memory->state;
  bool still = memory->valid && memory->watch_in >= 0 && in.moves == memory->in_moves &&
               out.moves == memory->out_moves && ++memory->answered < kAnswersPerLook;
  bool holds = still && seen == 0 && kept.room && (kept.drained || out.drain_announced);
  if (holds) {
    HostIdleNoteOutputPending(!kept.drained);
    return memory->state;
  }
  // Only room reported: the far side took bytes. Input and hang-up are as
  // they were; what is still queued is counted.
  if (still && seen != 0 && (seen & ~static_cast<uint32_t>(POLLOUT | POLLWRNORM)) == 0 &&
      out.drain_announced) {
    memory->state.room = true;
    memory->state.drained = LineOutputDrained(out, true);
    return memory->state;
  }
  // Bytes written since the last look on a line that announces its drain,
  // and no report since: they are still queued, no count needed.
  bool queued = out.drain_announced && memory->valid && memory->watch_in >= 0 && seen == 0 &&
                out.writes != memory->out_writes;
  LineState state = LineLook(in, out);
  if (queued) {
    state.drained = false;
    HostIdleNoteOutputPending(true);
  } else {
    state.drained = LineOutputDrained(out, state.room);
  }
  memory->valid = true;
  memory->state = state;
  memory->in_moves = in.moves;
  memory->out_moves = out.moves;
  memory->out_writes = out.writes;
  memory->answered = 0;
  return state;
}

bool LineOutputDrained(const LineEnd& out, bool room) {
  if (out.kind == LineKind::kFile) return true;
  // A pseudo-terminal keeps no output queue of its own; a full buffer on
  // the far side still means bytes are waiting.
  bool drained = room;
  if (drained && !out.output_settled) {
    int queued = 0;
    if (out.queue_request == 0 || ioctl(out.fd, out.queue_request, &queued) != 0) queued = 0;
    drained = queued == 0;
    out.output_settled = drained;
  }
  HostIdleNoteOutputPending(!drained);
  return drained;
}

namespace {

long WriteWhatFits(const LineEnd& end, const uint8_t* bytes, size_t count) {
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

}  // namespace

long LineWriteNoWait(const LineEnd& end, const uint8_t* bytes, size_t count) {
  if (count == 0) return 0;
  long n = WriteWhatFits(end, bytes, count);
  if (n > 0) {
    end.output_settled = false;
    ++end.writes;
  }
  ++end.moves;
  // A line that took less is full: the idle wait wakes when it has room.
  bool full = n >= 0 && static_cast<size_t>(n) < count;
  HostIdleWatchOutput(full ? (end.write_fd >= 0 ? end.write_fd : end.fd) : -1);
  return n;
}

long LineReadWaiting(const LineEnd& end, uint8_t* bytes, size_t count) {
  ssize_t n;
  if (end.kind == LineKind::kSocket) {
    n = recv(end.fd, bytes, count, MSG_DONTWAIT);
  } else {
    if (!(Revents(end.fd, POLLIN) & POLLIN)) return 0;
    n = read(end.fd, bytes, count);
  }
  if (n != 0) ++end.moves;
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
