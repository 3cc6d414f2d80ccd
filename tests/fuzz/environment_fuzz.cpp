// Values a sysop (or a careless board) may put into the environment:
// FOSSIL, VOK_CHARSET, VOK_PROBE, VOK_CLOCK_START, VOK_CLOCK_RATE,
// DOSDRIVE_C and DOS paths. The input is a list of "selector byte, value,
// NUL" fields. Each value is read as the programs read it, and must give a
// driver that answers or none, probe answers of a real adapter, a clock
// whose date and time are in range, and a DOS path on drive C that resolves
// only to places under the directory of that drive. The line settings are
// kept to lines of the test's own: a "serial:" path becomes a plain file of
// the test, "connect:" a local port that is closed, and descriptor numbers
// that are not the test's socket are left as they come only when closed.
#include <fcntl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "clock.h"
#include "doorkit/door.h"
#include "doorkit/environment.h"
#include "dos_services/dos_paths.h"
#include "fossil.h"
#include "fossil/fossil_driver.h"
#include "fuzz_support.h"

using namespace doorkit;

namespace {

void Fail(const std::string& what) {
  fprintf(stderr, "%s\n", what.c_str());
  abort();
}

// A local TCP port that nobody listens on.
int ClosedPort() {
  static int port = [] {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      abort();
    }
    close(s);
    return static_cast<int>(ntohs(a.sin_port));
  }();
  return port;
}

// The setting with every outside resource replaced by one of the test's.
std::string SafeLine(std::string value, int own_socket) {
  if (value.rfind("serial:", 0) == 0) return "serial:" + fuzz::ScratchDir() + "serial";
  if (value.rfind("connect:", 0) == 0) {
    size_t colon = value.rfind(':');
    std::string host = value.substr(8, colon > 8 ? colon - 8 : 0);
    if (host != "localhost") host = "127.0.0.1";
    return "connect:" + host + ":" + std::to_string(ClosedPort()) + value.substr(colon + 1);
  }
  for (const char* kind : {"fd:", "telnet:"}) {
    size_t n = strlen(kind);
    if (value.rfind(kind, 0) != 0) continue;
    long fd = strtol(value.c_str() + n, nullptr, 10);
    bool open_elsewhere =
        fd >= 0 && fd < 1 << 20 && fd != own_socket && fcntl(static_cast<int>(fd), F_GETFD) >= 0;
    if (open_elsewhere) return std::string(kind) + std::to_string(own_socket);
  }
  return value;
}

void CheckLine(const std::string& value) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) abort();
  setenv("FOSSIL", SafeLine(value, pair[0]).c_str(), 1);
  FossilUseOverride(nullptr);
  FossilRegisters r{};
  r.ah = kFossilInitialise;
  uint16_t ax = FossilCall(r);
  if (ax == kFossilSignature) {
    r.ah = kFossilStatus;
    FossilCall(r);  // never blocks
  }
  close(pair[1]);
  close(pair[0]);
  FossilUseOverride(nullptr);
  unsetenv("FOSSIL");
}

void CheckProbes(const std::string& value) {
  HostSetProbes(value.c_str());
  InitVideo();
  if (Environment.VideoBuffer.segment != kMonoTextSegment &&
      Environment.VideoBuffer.segment != kColorTextSegment) {
    Fail("video memory at a segment no adapter has");
  }
  DetectEnvironment();
  HostSetProbes("");
}

void CheckClock(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
  HostClockReal();
  DosTime t = GetTime();
  DosDate d = GetDate();
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hundredths > 99) Fail("time out of range");
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.day_of_week > 6) {
    Fail("date out of range");
  }
  unsetenv(name);
  HostClockManual(DosDate{1994, 7, 27, 3}, DosTime{10, 0, 30, 0});
}

// Drive C is a directory of the test with one below it; whatever the path,
// a resolution on drive C stays inside it.
void CheckPath(const std::string& value) {
  std::string root = fuzz::ScratchDir() + "c";
  static bool made = [&] {
    mkdir(root.c_str(), 0700);
    mkdir((root + "/Sub").c_str(), 0700);
    return true;
  }();
  (void)made;
  setenv("DOSDRIVE_C", root.c_str(), 1);
  std::string path = "C:" + value;
  ResolvedPath out;
  if (DosResolvePath(path.c_str(), true, &out) == 0) {
    if (out.host.rfind(root, 0) != 0 ||
        (out.host.size() > root.size() && out.host[root.size()] != '/')) {
      Fail("C:" + value + " resolved outside drive C: " + out.host);
    }
  }
  unsetenv("DOSDRIVE_C");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  fuzz::FreshKit();
  size_t at = 0;
  while (at < size) {
    uint8_t selector = data[at++];
    std::string value;
    while (at < size && data[at] != 0) value += static_cast<char>(data[at++]);
    ++at;
    switch (selector % 7) {
      case 0:
        CheckLine(value);
        break;
      case 1:
        setenv("VOK_CHARSET", value.c_str(), 1);
        CheckLine("fd:0");
        unsetenv("VOK_CHARSET");
        break;
      case 2:
        CheckProbes(value);
        break;
      case 3:
        CheckClock("VOK_CLOCK_START", value);
        break;
      case 4:
        CheckClock("VOK_CLOCK_RATE", value);
        break;
      case 5:
      case 6:
        CheckPath(value);
        break;
    }
  }
  return 0;
}
