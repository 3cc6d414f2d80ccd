// The idle wait: sleep until the caller's line has input, a local key
// arrives, or the clock's second changes. Writers of the image that do not
// wake the keyboard futex are caught by a bounded sleep that starts at
// 10 ms after activity and doubles to 250 ms while nothing happens.
#include "idle.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include "host_links.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kShortestBound = 10 * kMs;
constexpr int64_t kLongestBound = 250 * kMs;
constexpr int64_t kSecondSlack = 200000;  // wake just after the change, not before

int g_line_fd = -1;
int64_t g_bound = kShortestBound;

}  // namespace

void HostIdleWatchLine(int fd) {
  g_line_fd = fd;
}

int HostSleep(int64_t real_ns, const int* fds, int fd_count) {
  pollfd polls[8];
  int slots[8];
  int n = 0;
  for (int i = 0; i < fd_count && n < 7; ++i) {
    if (fds[i] < 0) continue;
    polls[n] = {fds[i], POLLIN, 0};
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
  for (int i = 0; i < n; ++i) {
    if (polls[i].revents != 0 && slots[i] >= 0) return slots[i];
  }
  return -1;
}

void HostIdle(bool watch_line) {
  HostCheckTermination();
  HostLocalViewPump();
  if (HostClockIsManual()) {
    HostClockAdvanceToNextSecond();
    return;
  }
  int64_t timeout = HostRealNsUntilNextSecond() + kSecondSlack;
  if (timeout > g_bound) timeout = g_bound;
  uint32_t seen = HostKeyboardFutexValue();
  int fds[2] = {watch_line ? g_line_fd : -1, HostLocalViewInputFd()};
  bool activity;
  if (fds[0] < 0 && fds[1] < 0) {
    activity = !HostTerminationRequested() && HostSleepOnKeyboard(seen, timeout);
  } else {
    activity = HostSleep(timeout, fds, 2) >= 0 || HostKeyboardFutexValue() != seen;
  }
  g_bound = activity ? kShortestBound : (g_bound * 2 > kLongestBound ? kLongestBound : g_bound * 2);
  HostCheckTermination();
  HostLocalViewPump();
}

void IdleWait() {
  HostIdle(true);
}
