// Helpers of the line driver tests: FOSSIL calls, a driver chosen from a
// FOSSIL setting, reading what reached the caller's side, and real runs of
// the small door of tests/programs/fossil_line_waiter.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "fossil.h"
#include "fossil/fossil_double.h"
#include "support/caller_line.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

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
  support::Listener listener;
  if (listener.port() == 0) return {-1, -1};
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(listener.port()));
  int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(caller);
    return {-1, -1};
  }
  return {listener.Accept(), caller};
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

using support::ReadFile;
using support::TempDir;
using support::WaitUntil;

// One run of the small door. `fds` maps descriptors of the child to ours
// (-1: the child's descriptor is closed).
struct Waiter {
  TempDir dir{"fossil"};
  support::Process door;

  std::string Received() const { return ReadFile(dir / "received"); }
  std::string Marker() const { return ReadFile(dir / "marker"); }

  void Start(const std::string& fossil, const std::map<int, int>& fds,
             const support::Environment& extra_env = {}) {
    support::Environment env = {{"FOSSIL", fossil},         {"VOK_PC", dir / "pc"},
                                {"VOK_LOCAL", "off"},       {"RECEIVED", dir / "received"},
                                {"MARKER", dir / "marker"}, {"PATH", "/usr/bin:/bin"}};
    for (const auto& [name, value] : extra_env) env[name] = value;
    door = support::Start(support::BuildDir() / "testprograms/fossil_line_waiter", {}, env, fds);
  }

  // Exit code, or -1 when the program did not end within the bound.
  int Wait(std::chrono::milliseconds bound = support::kPatience) { return door.Wait(bound).code; }
};

// The greeting the small door sends, as the door hands it to the driver.
inline const std::string kGreeting = std::string("hi\xFF \xFF\xFF!\r\n");

}  // namespace line_test
