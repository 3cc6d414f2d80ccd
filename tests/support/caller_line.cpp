/*
 * Gives a test the remote end of a door's line, over a local socket pair or a TCP connection.
 * Bytes arriving on the caller's end are appended to received_, by Drain without waiting or by
 * ReadUntil with a deadline, so both work on one shared transcript. A descriptor of -1 means
 * closed or not opened, and the destructors rely on it.
 */
#include "support/caller_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace support {

CallerLine::CallerLine() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
    caller_ = pair[0];
    door_ = pair[1];
  }
}

CallerLine::~CallerLine() {
  HangUp();
  CloseDoorEnd();
}

void CallerLine::CloseDoorEnd() {
  if (door_ >= 0) close(door_);
  // The -1 keeps the destructor from closing a number the system may have given to another file
  // since.
  door_ = -1;
}

void CallerLine::HangUp() {
  if (caller_ >= 0) close(caller_);
  caller_ = -1;
}

std::string CallerLine::Drain() {
  std::string got;
  char buf[65536];
  ssize_t n;
  while ((n = recv(caller_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
    got.append(buf, static_cast<size_t>(n));
  received_ += got;
  return got;
}

bool CallerLine::ReadUntil(const std::string& needle, std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (received_.find(needle) == std::string::npos) {
    // Taken anew each round, so a slow trickle of bytes cannot stretch the wait past the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{caller_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(caller_, buf, sizeof buf, 0);
    if (n <= 0) return received_.find(needle) != std::string::npos;
    received_.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool CallerLine::Send(const std::string& bytes) {
  // MSG_NOSIGNAL turns a closed line into a false result instead of a SIGPIPE that ends the test.
  return send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port left 0 in `a` makes bind pick a free one, which getsockname then reads back; port_ is
  // set only once all three calls succeed.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port_ = ntohs(a.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

int Listener::Accept(std::chrono::milliseconds patience) const {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(patience.count())) != 1) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace support
