// "connect:HOST:PORT": the caller's line is a TCP connection the door makes
// to a server the board started for this call (a board that bridges the
// caller itself). Raw bytes both ways, no telnet; once connected it is a
// socket line like "fd:N".
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "fossil/fossil_driver.h"
#include "host_tools.h"

namespace {

constexpr int64_t kConnectBoundNs = 5 * 1000000000LL;

int64_t MonotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// HOST:PORT, the host numeric ("[...]" around an IPv6 address allowed) or
// "localhost", the port 1-65535.
bool SplitTarget(const char* target, std::string* host, std::string* port) {
  const char* colon = strrchr(target, ':');
  if (!colon || colon == target || colon[1] == 0) return false;
  *host = std::string(target, colon);
  *port = colon + 1;
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  if (port->size() > 5) return false;
  long number = 0;
  for (char c : *port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 65535 && !host->empty();
}

// Connects within what is left until `deadline_ns`; the socket, or -1 with
// `why` set.
int ConnectOne(const addrinfo& address, int64_t deadline_ns, std::string* why) {
  int fd = socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    // Started with a standard descriptor closed: the line must not take
    // its number, or output meant for it would reach the caller.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
  }
  if (fd < 0) {
    *why = strerror(errno);
    return -1;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    *why = strerror(errno);
    close(fd);
    return -1;
  }
  for (;;) {
    int64_t left_ns = deadline_ns - MonotonicNs();
    if (left_ns <= 0) {
      *why = "not connected within 5 seconds";
      close(fd);
      return -1;
    }
    pollfd fds[2] = {{fd, POLLOUT, 0}, {HostSignalWakeFd(), POLLIN, 0}};
    int n = poll(fds, 2, static_cast<int>((left_ns + 999999) / 1000000));
    HostCheckTermination();
    if (n < 0 && errno != EINTR) {
      *why = strerror(errno);
      close(fd);
      return -1;
    }
    if (n > 0 && fds[0].revents) break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) {
    *why = strerror(error);
    close(fd);
    return -1;
  }
  // Our own socket: back to blocking, as an inherited line would be; the
  // line code never waits on it but through poll.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

bool FossilConnectLine(const char* target, FossilLine* line, std::string* why) {
  std::string host, port;
  if (!SplitTarget(target, &host, &port)) {
    *why = "give HOST:PORT, HOST numeric or localhost, PORT 1-65535";
    return false;
  }
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  // No name service: a board gives the address it listens on.
  if (host != "localhost") hints.ai_flags |= AI_NUMERICHOST;
  addrinfo* found = nullptr;
  int status =
      getaddrinfo(host == "localhost" ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    *why = host + " is not a numeric address nor localhost";
    return false;
  }
  // One bound for the whole connect, however many addresses localhost has.
  int64_t deadline_ns = MonotonicNs() + kConnectBoundNs;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = ConnectOne(*a, deadline_ns, why);
  freeaddrinfo(found);
  if (fd < 0) return false;
  if (!FossilFdLine(fd, line)) {
    close(fd);
    *why = "the connection could not be used";
    return false;
  }
  return true;
}
