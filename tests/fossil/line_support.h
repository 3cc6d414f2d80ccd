// Helpers of the line driver tests: FOSSIL calls, a driver chosen from a
// FOSSIL setting, reading what reached the caller's side, and real runs of
// the small door of tests/programs/fossil_line_waiter.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fossil.h"
#include "fossil/fossil_double.h"

namespace line_test {

inline uint16_t Call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0, uint16_t cx = 0,
                     const void* block = nullptr) {
  FossilRegisters r{ah, al, 0, cx, dx, static_cast<const uint8_t*>(block)};
  return FossilCall(r);
}
inline uint16_t Status() {
  return Call(kFossilStatus);
}
inline bool Ready() {
  return Status() & kFossilStatusReceiveReady;
}
inline bool Carrier() {
  return Status() & kFossilStatusCarrier;
}
inline bool OutputEmpty() {
  return Status() & kFossilStatusOutputEmpty;
}
inline uint16_t Initialise(uint16_t port = 0) {
  return Call(kFossilInitialiseExtended, 0, port);
}
inline uint16_t WriteBlock(const std::string& s) {
  return Call(kFossilWriteBlock, 0, 0, static_cast<uint16_t>(s.size()), s.data());
}

// Chooses the driver anew from `setting` (nullptr: FOSSIL unset).
inline void UseFossil(const char* setting) {
  if (setting) {
    setenv("FOSSIL", setting, 1);
  } else {
    unsetenv("FOSSIL");
  }
  FossilDoubleUninstall();
}

// A connected TCP pair over the loopback: {door's end, caller's end}.
// Unlike local sockets, TCP takes part of a write when its buffer fills.
inline std::pair<int, int> TcpPair() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(listener);
    return {-1, -1};
  }
  int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(caller);
    close(listener);
    return {-1, -1};
  }
  int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return {door, caller};
}

// Everything that reaches `fd` within `quiet_ms` of the last byte.
inline std::string Drain(int fd, int quiet_ms = 50) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0 || !(p.revents & POLLIN)) return got;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

// Reads until `count` bytes came (or nothing more came for a while).
inline std::string ReadCount(int fd, size_t count, int quiet_ms = 5000) {
  std::string got;
  char buf[4096];
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0 || !(p.revents & POLLIN)) break;
    size_t want = count - got.size() < sizeof buf ? count - got.size() : sizeof buf;
    ssize_t n = read(fd, buf, want);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Waits (bounded, so a fault fails instead of hanging) until `done`.
inline bool WaitUntil(const std::function<bool()>& done, int bound_ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string ReadFile(const std::string& path) {
  std::string got;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return got;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fd);
  return got;
}

// A temporary directory of one test, removed with what it holds.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/vok-fossil-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// One run of the small door. `fds` maps descriptors of the child to ours
// (-1: the child's descriptor is closed).
struct Waiter {
  TempDir dir;
  pid_t pid = -1;

  std::string Received() const { return ReadFile(dir / "received"); }
  std::string Marker() const { return ReadFile(dir / "marker"); }

  void Start(const std::string& fossil, const std::vector<std::pair<int, int>>& fds,
             const std::vector<std::string>& extra_env = {}) {
    std::string program = std::string(VOK_BUILD_DIR) + "/testprograms/fossil_line_waiter";
    std::vector<std::string> env = {"FOSSIL=" + fossil,
                                    "VOK_PC=" + (dir / "pc"),
                                    "VOK_LOCAL=off",
                                    "RECEIVED=" + (dir / "received"),
                                    "MARKER=" + (dir / "marker"),
                                    "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    pid = fork();
    if (pid == 0) {
      // Move the sources out of the way first, then put each in place.
      std::vector<int> moved;
      for (auto& [child_fd, ours] : fds) {
        moved.push_back(ours < 0 ? -1 : fcntl(ours, F_DUPFD_CLOEXEC, 100));
      }
      for (size_t i = 0; i < fds.size(); ++i) {
        if (moved[i] < 0) {
          close(fds[i].first);
        } else {
          dup2(moved[i], fds[i].first);
        }
      }
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      char* argv[] = {program.data(), nullptr};
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
  }

  // Exit code, or -1 when the program did not end within the bound.
  int Wait(int bound_ms = 20000) {
    int status = 0;
    bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound_ms);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  ~Waiter() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The greeting the small door sends, as the door hands it to the driver.
inline const std::string kGreeting = std::string("hi\xFF \xFF\xFF!\r\n");

}  // namespace line_test
