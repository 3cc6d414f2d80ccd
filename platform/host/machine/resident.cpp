// Terminate and stay resident: the parent returns the exit code to the
// shell, the resident part lives on in a child that runs the timer handler
// until its machine is restarted (SIGTERM) or its image disappears. Each
// resident leaves "<image>.resident.<pid>" beside the image so that a
// restart of the machine can find it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_tools.h"
#include "interrupts.h"
#include "machine/host_clock.h"
#include "machine/host_console.h"
#include "machine/host_image.h"
#include "machine/host_image_locks.h"
#include "machine/host_interrupts.h"
#include "machine/host_signals.h"
#include "runtime.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr char kResidentSuffix[] = ".resident.";

std::string g_pid_file;

void RemovePidFile() {
  if (!g_pid_file.empty()) unlink(g_pid_file.c_str());
  g_pid_file.clear();
}

bool WritePidFile() {
  const char* image = HostImagePath();
  if (!image[0]) return true;  // anonymous image: nothing to find it by
  std::string path = std::string(image) + kResidentSuffix + std::to_string(getpid());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string line = std::to_string(getpid()) + "\n";
  bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  g_pid_file = path;
  HostAtExit(RemovePidFile);
  return ok;
}

// The resident needs none of the descriptors it inherited (the caller's
// line least of all) but the image's, which holds its place (the lock of
// ClaimResidentPlace), and the pipe to the parent. The signals' self-pipe
// goes too and is made afresh.
void DetachDescriptors(int keep) {
  int image = HostImageFd();
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (null_fd > 2) close(null_fd);
  }
  std::vector<int> open_fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      int fd = atoi(entry->d_name);
      if (fd > 2 && fd != keep && fd != image && fd != dirfd(dir)) open_fds.push_back(fd);
    }
    closedir(dir);
  }
  for (int fd : open_fds) close(fd);
}

void SleepUntil(int64_t deadline) {
  timespec ts = {static_cast<time_t>(deadline / kNsPerSecond),
                 static_cast<long>(deadline % kNsPerSecond)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

// Whether process `pid` is a resident of this image: a session leader that
// still maps the image file.
bool IsResidentOfImage(pid_t pid, uint64_t dev, uint64_t ino) {
  if (getsid(pid) != pid) return false;
  std::string maps = "/proc/" + std::to_string(pid) + "/maps";
  FILE* f = fopen(maps.c_str(), "re");
  if (!f) return false;
  char line[4096];
  bool found = false;
  while (!found && fgets(line, sizeof line, f)) {
    unsigned long start, end, offset, inode;
    unsigned major_dev, minor_dev;
    char perms[8];
    if (sscanf(line, "%lx-%lx %7s %lx %x:%x %lu", &start, &end, perms, &offset, &major_dev,
               &minor_dev, &inode) == 7) {
      found = inode == ino && makedev(major_dev, minor_dev) == dev;
    }
  }
  fclose(f);
  return found;
}

// The resident part of TerminateAndStayResident: runs the timer handler,
// ends with the image or SIGTERM.
[[noreturn]] void HostRunResident() {
  // 1193182 / 65536 ticks a second, faster with the clock rate, on absolute
  // deadlines so the ticks do not drift.
  const __int128 tick_numerator = static_cast<__int128>(65536) * kNsPerSecond;
  const __int128 tick_denominator = static_cast<__int128>(1193182) * HostClockRate();
  int64_t start = HostMonotonicNs();
  int64_t next_check = start + kNsPerSecond;
  int64_t tick = 0;
  for (;;) {
    HostCheckTermination();
    int64_t now = HostMonotonicNs();
    if (now >= next_check) {
      next_check = now + kNsPerSecond;
      if (HostImageFileGone()) Halt(0);
    }
    if (!HostTimerHooked()) {
      SleepUntil(next_check);
      continue;
    }
    int64_t deadline = start + static_cast<int64_t>((tick + 1) * tick_numerator / tick_denominator);
    if (now < deadline) {
      SleepUntil(deadline < next_check ? deadline : next_check);
      continue;  // woken early (a signal, the image check): look again
    }
    if (now - deadline > kNsPerSecond) {
      // Far behind (the host was suspended): start the schedule afresh
      // instead of firing a burst of stale ticks.
      start = now;
      tick = 0;
    } else {
      ++tick;
    }
    HostRunTimerTick();
  }
}

}  // namespace

// The place is a lock on the image file: it goes with the resident process,
// however that ends (a SIGKILL too), where a mark in the image would stay.
bool ClaimResidentPlace() {
  return HostTryLockImage(HostImageLock::kResident);
}

bool ResidentPartRuns() {
  // An anonymous image has no other programs: its mark is all there is.
  return HostImageIsAnonymous() || HostImageFd() < 0 ||
         HostImageLockedByAnother(HostImageLock::kResident);
}

void TerminateAndStayResident(uint8_t code) {
  fflush(nullptr);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) ready[0] = ready[1] = -1;
  pid_t pid = fork();
  if (pid < 0) {
    fprintf(stderr, "%s: cannot stay resident: %s\n", program_invocation_short_name,
            strerror(errno));
    Halt(1);
  }
  if (pid == 0) {
    close(ready[0]);
    setsid();
    DetachDescriptors(ready[1]);
    HostInstallSignals();
    HostSignalsAfterFork();  // a self-pipe of its own
    // Only a restart of the machine (SIGTERM) ends a resident program.
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    char answer = WritePidFile() ? 'R' : 'F';
    if (write(ready[1], &answer, 1) != 1) answer = 'F';
    close(ready[1]);
    HostRunResident();
  }
  // Everything is in place once the child answers: only then does the
  // shell get the exit code.
  close(ready[1]);
  char answer = 0;
  ssize_t got;
  do {
    got = read(ready[0], &answer, 1);
  } while (got < 0 && errno == EINTR);
  close(ready[0]);
  if (answer != 'R') {
    fprintf(stderr, "%s: warning: the resident part cannot be found by a machine reset\n",
            program_invocation_short_name);
  }
  HostRunAtExit();
  fflush(nullptr);
  _exit(code);
}

void HostResetMachine() {
  uint64_t dev, ino;
  if (HostImageFileId(&dev, &ino)) {
    std::string image = HostImagePath();
    size_t slash = image.rfind('/');
    std::string dir = image.substr(0, slash == 0 ? 1 : slash);
    std::string prefix = image.substr(slash + 1) + kResidentSuffix;
    std::vector<pid_t> residents;
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* entry = readdir(d)) {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        pid_t pid = static_cast<pid_t>(atoi(entry->d_name + prefix.size()));
        files.push_back(dir + "/" + entry->d_name);
        if (pid > 0 && IsResidentOfImage(pid, dev, ino)) {
          kill(pid, SIGTERM);
          residents.push_back(pid);
        }
      }
      closedir(d);
    }
    // Wait for them to go; one that does not end within seconds is killed.
    for (int round = 0; round < 2; ++round) {
      int64_t give_up = HostMonotonicNs() + (round == 0 ? 5 : 2) * kNsPerSecond;
      for (;;) {
        bool any = false;
        for (pid_t pid : residents) any = any || IsResidentOfImage(pid, dev, ino);
        if (!any || HostMonotonicNs() > give_up) break;
        usleep(10000);
      }
      for (pid_t pid : residents) {
        if (round == 0 && IsResidentOfImage(pid, dev, ino)) kill(pid, SIGKILL);
      }
    }
    for (const std::string& file : files) unlink(file.c_str());
  }
  HostBootImage(HostImage());
  HostImageBooted();
  HostConsoleReset();
}
