// Ending from outside: the termination signals set a flag that the next
// wait, poll or write acts on, through the program's exit chain.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "host_tools.h"
#include "machine/host_image_watch.h"
#include "machine/host_signals.h"
#include "runtime.h"

namespace {

volatile sig_atomic_t g_signal = 0;
int g_pipe[2] = {-1, -1};
bool g_installed = false;
bool g_ending = false;  // the exit chain runs: a signal changes nothing now
std::vector<void (*)()> g_cleanups;

constexpr int kTerminationSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

void OnTerminationSignal(int sig) {
  int saved = errno;
  g_signal = sig;
  if (g_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(g_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void OpenPipe() {
  if (g_pipe[0] >= 0) close(g_pipe[0]);
  if (g_pipe[1] >= 0) close(g_pipe[1]);
  if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  // A board may start the door with its standard descriptors closed; the
  // pipe must not take their numbers, or output meant for them would land
  // in it and wake every wait at once.
  for (int& end : g_pipe) {
    if (end > 2) continue;
    int moved = fcntl(end, F_DUPFD_CLOEXEC, 3);
    close(end);
    end = moved;
  }
}

}  // namespace

void HostInstallSignals() {
  if (g_installed) return;
  g_installed = true;
  OpenPipe();
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: sleeps end at once
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : kTerminationSignals) {
    sigaction(sig, &action, nullptr);
    sigaddset(&blocked, sig);
  }
  // A mask handed on by the board (a worker thread's, say) would keep the
  // program from ever hearing them.
  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void HostSignalsAfterFork() {
  OpenPipe();
  g_cleanups.clear();
}

int HostSignalWakeFd() {
  return g_ending ? -1 : g_pipe[0];
}

bool HostIsSignalPipe(int fd) {
  return fd >= 0 && (fd == g_pipe[0] || fd == g_pipe[1]);
}

bool HostTerminationRequested() {
  return g_signal != 0;
}

int HostTerminationSignal() {
  return g_signal;
}

void HostCheckTermination() {
  if (g_ending) return;
  if (g_signal != 0) {
    g_ending = true;
    Halt(1);
  }
  // The machine restarted under the program: it ends the same way.
  if (HostMachineRestarted()) {
    g_ending = true;
    HostReportMachineRestart();
    Halt(1);
  }
}

void HostNoteHalting() {
  g_ending = true;
}

void HostAtExit(void (*cleanup)()) {
  g_cleanups.push_back(cleanup);
}

void HostRunAtExit() {
  while (!g_cleanups.empty()) {
    void (*cleanup)() = g_cleanups.back();
    g_cleanups.pop_back();
    cleanup();
  }
}
