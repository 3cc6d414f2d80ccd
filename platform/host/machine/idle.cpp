// The idle wait: sleep until the caller's line has input, a local key
// arrives, or the clock's second changes, so a door with nothing to do
// wakes once a second. Writers of the image that wake the keyboard futex
// wake it at once, also while the caller's line is watched (a watcher
// thread turns the futex into a descriptor); other writers are seen at the
// next second. A line that took less than it was given wakes it when it
// has room again; output still queued, which no event announces, is
// looked at in steps that start at 10 ms and double to a second, so a
// caller who does not read costs no more wakes than the clock's.
#include "idle.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include "host_tools.h"
#include "machine/host_clock.h"
#include "machine/host_idle.h"
#include "machine/host_key_watch.h"
#include "machine/host_keyboard.h"
#include "machine/host_signals.h"
#include "view/host_local_view.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kShortestDrainStep = 10 * kMs;
constexpr int64_t kLongestDrainStep = 1000 * kMs;
constexpr int64_t kSecondSlack = 200000;  // wake just after the change, not before

int g_line_fd = -1;
int g_output_fd = -1;  // the line is full: wake when this one takes bytes
bool g_output_pending = false;
int64_t g_drain_step = kShortestDrainStep;

}  // namespace

void HostIdleWatchLine(int fd) {
  // A line opened afresh has taken nothing yet and owes nothing.
  g_line_fd = fd;
  g_output_fd = -1;
  g_output_pending = false;
  g_drain_step = kShortestDrainStep;
}

void HostIdleWatchOutput(int fd) {
  g_output_fd = fd;
}

void HostIdleNoteOutputPending(bool pending) {
  g_output_pending = pending;
  if (!pending) g_drain_step = kShortestDrainStep;
}

namespace {

// Poll of up to seven descriptors (-1 entries skipped) for `events` and the
// signal pipe for input. The index of the first ready one, -1 on timeout or
// signal; `ready` (when given) marks every ready one.
int SleepOn(int64_t real_ns, const int* fds, const short* events, int fd_count,
            bool* ready = nullptr) {
  pollfd polls[8];
  int slots[8];
  int n = 0;
  for (int i = 0; i < fd_count && n < 7; ++i) {
    if (fds[i] < 0) continue;
    polls[n] = {fds[i], events[i], 0};
    slots[n++] = i;
  }
  int signal_fd = HostSignalWakeFd();
  if (signal_fd >= 0) {
    polls[n] = {signal_fd, POLLIN, 0};
    slots[n++] = -1;
  }
  if (real_ns < 0) real_ns = 0;
  timespec timeout = {static_cast<time_t>(real_ns / 1000000000),
                      static_cast<long>(real_ns % 1000000000)};
  int r = ppoll(polls, static_cast<nfds_t>(n), &timeout, nullptr);
  if (r <= 0) return -1;
  int first = -1;
  for (int i = 0; i < n; ++i) {
    if (polls[i].revents == 0 || slots[i] < 0) continue;
    if (first < 0) first = slots[i];
    if (ready) ready[slots[i]] = true;
  }
  return first;
}

}  // namespace

int HostSleep(int64_t real_ns, const int* fds, int fd_count) {
  short events[7];
  for (short& e : events) e = POLLIN;
  return SleepOn(real_ns, fds, events, fd_count > 7 ? 7 : fd_count);
}

void HostIdle(bool watch_line) {
  HostCheckTermination();
  HostLocalViewPump();
  if (HostClockIsManual()) {
    HostClockAdvanceToNextSecond();
    return;
  }
  int64_t timeout = HostRealNsUntilNextSecond() + kSecondSlack;
  int output_fd = watch_line ? g_output_fd : -1;
  bool draining = watch_line && g_output_pending && output_fd < 0;
  if (draining && timeout > g_drain_step) timeout = g_drain_step;
  uint32_t seen = HostKeyboardFutexValue();
  int line_fd = watch_line ? g_line_fd : -1;
  int view_fd = HostLocalViewInputFd();
  if (line_fd < 0 && output_fd < 0 && view_fd < 0) {
    if (!HostTerminationRequested()) HostSleepOnKeyboard(seen, timeout);
  } else {
    int key_fd = HostKeyWatchArm(seen);
    int fds[4] = {line_fd, view_fd, output_fd, key_fd};
    short events[4] = {POLLIN, POLLIN, POLLOUT, POLLIN};
    bool ready[4] = {};
    SleepOn(timeout, fds, events, 4, ready);
    if (ready[3]) HostKeyWatchTake();
  }
  if (draining)
    g_drain_step = g_drain_step * 2 > kLongestDrainStep ? kLongestDrainStep : g_drain_step * 2;
  HostCheckTermination();
  HostLocalViewPump();
}

void IdleWait() {
  HostIdle(true);
}
