// The machine image cut (truncated) or replaced under a running program is
// that machine's restart: the program ends through its exit chain with exit
// code 1, as for SIGHUP, so the board's files are put back. A cut image
// would otherwise raise SIGBUS at the next touch of a page past the new end
// and kill the program outright; the handler puts a freshly booted private
// PC in the mapping's place, so the touch and the exit chain run on, and the
// next wait, poll or write ends the program.
//
// A replaced or removed image is seen through file events (inotify on the
// file and its directory) whose arrival the kernel's watch marks in memory,
// so no look costs anything while nothing happens; where the kernel keeps
// no such watch, the file is looked at at most four times a second.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "host_tools.h"
#include "machine/host_clock.h"
#include "machine/host_event_ring.h"
#include "machine/host_image.h"
#include "machine/host_image_watch.h"
#include "machine/host_probes.h"
#include "machine/host_stderr_lines.h"

namespace {

constexpr int64_t kCheckPeriodNs = 250 * 1000000LL;

volatile sig_atomic_t g_cut_seen = 0;
bool g_installed = false;
bool g_restart_reported = false;
int64_t g_next_check_ns = 0;
int g_events = -1;        // inotify descriptor of the image file and its directory
int g_events_watch = -1;  // the kernel's watch of that descriptor

constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void StopFileEvents() {
  HostEventUnwatch(g_events_watch);
  g_events_watch = -1;
  if (g_events >= 0) close(g_events);
  g_events = -1;
}

// Events of the image file now mapped: a cut (a write of its size), a
// removal (its links), a replacement or removal by name in its directory.
void StartFileEvents() {
  StopFileEvents();
  if (HostImageIsAnonymous()) return;
  std::string path = HostImagePath();
  if (path.empty()) return;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  g_events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (g_events < 0) return;
  // Never one of the standard numbers a board left closed.
  if (g_events <= STDERR_FILENO) {
    int moved = fcntl(g_events, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(g_events);
    g_events = moved;
    if (g_events < 0) return;
  }
  if (inotify_add_watch(g_events, path.c_str(), kFileEvents | IN_DONT_FOLLOW) < 0 ||
      inotify_add_watch(g_events, dir.c_str(), kDirectoryEvents) < 0) {
    StopFileEvents();
    return;
  }
  g_events_watch = HostEventWatch(g_events, POLLIN);
  if (g_events_watch < 0) StopFileEvents();
}

// Takes the events that came; true when there was any.
bool TakeFileEvents() {
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    ssize_t n = read(g_events, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    // An overflowed or failed queue says nothing for sure: look at the file.
    if (n < 0 && errno == EINTR) continue;
    return any || (n < 0 && errno != EAGAIN);
  }
}

void OnBusError(int sig, siginfo_t* info, void*) {
  uint8_t* image = HostMappedImage();
  auto* at = static_cast<uint8_t*>(info->si_addr);
  if (image && !HostImageIsAnonymous() && at >= image && at < image + kImageBytes) {
    void* fresh = mmap(image, kImageBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (fresh != MAP_FAILED) {
      HostBootImage(image);  // the probes were read at install: only stores here
      g_cut_seen = 1;
      return;  // the faulting access runs again, on the fresh memory
    }
  }
  // A fault of the program's own: end as the default action would.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void HostWatchImage() {
  StartFileEvents();
  if (g_installed) return;
  g_installed = true;
  HostProbeMonochrome();  // read VOK_PROBE now, not inside the handler
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

bool HostMachineRestarted() {
  if (g_cut_seen) return true;
  if (HostImageIsAnonymous()) return false;
  if (g_events >= 0 && HostEventWatching(g_events_watch)) {
    if (HostEventTake(g_events_watch) == 0 || !TakeFileEvents()) return false;
    return HostImageFileGone();
  }
  int64_t now = HostMonotonicNs();
  if (now < g_next_check_ns) return false;
  g_next_check_ns = now + kCheckPeriodNs;
  return HostImageFileGone();
}

void HostReportMachineRestart() {
  g_restart_reported = true;
  // A bus error on an image still whole is a store the file system could
  // not take (a full or failing disk), not a cut.
  const char* what = !g_cut_seen           ? "was cut, replaced or removed"
                     : HostImageFileGone() ? "was cut"
                                           : "could not be written (its disk is full or failing)";
  std::string line = std::string("machine image ") + HostImagePath() + " " + what +
                     " while the program ran: ending as at a machine restart";
  HostReportLine(line.c_str());
}

bool HostMachineRestartSeen() {
  return g_restart_reported;
}
