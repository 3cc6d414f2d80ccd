// The machine image cut (truncated) or replaced under a running program is
// that machine's restart: the program ends through its exit chain with exit
// code 1, as for SIGHUP, so the board's files are put back. A cut image
// would otherwise raise SIGBUS at the next touch of a page past the new end
// and kill the program outright; the handler puts a freshly booted private
// PC in the mapping's place, so the touch and the exit chain run on, and the
// next wait, poll or write ends the program.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "host_tools.h"
#include "machine/host_clock.h"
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
