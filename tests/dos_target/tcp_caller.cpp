// The caller of the DOSBox suite: listens on 127.0.0.1 for DOSBox's
// emulated COM1 (serial1=nullmodem), records every byte it receives, and
// once the received bytes hold a text, either types Enter or hangs up.
//
//   tcp_caller PORT_FILE RECEIVED_FILE TEXT enter|hangup SECONDS
//
// PORT_FILE gets the port the listener bound (an unused one), so tests run
// in parallel. Exits 0 when the action was taken and the line closed, 1 on
// a time-out before that, 2 on a set-up failure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

bool WaitReadable(int fd, double deadline) {
  double left = deadline - Now();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: tcp_caller PORT_FILE RECEIVED_FILE TEXT enter|hangup SECONDS\n");
    return 2;
  }
  const std::string text = argv[3];
  const std::string action = argv[4];
  const double deadline = Now() + atof(argv[5]);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    perror("tcp_caller: listen");
    return 2;
  }
  {
    std::ofstream port(argv[1]);
    port << ntohs(addr.sin_port) << "\n";
  }
  if (!WaitReadable(listener, deadline)) {
    fprintf(stderr, "tcp_caller: DOSBox never connected\n");
    return 1;
  }
  int line = accept(listener, nullptr, nullptr);
  close(listener);
  if (line < 0) return 2;

  std::string received;
  bool acted = false;
  for (;;) {
    if (!WaitReadable(line, deadline)) {
      fprintf(stderr, "tcp_caller: time-out, %s\n", acted ? "line still open" : "text never came");
      break;
    }
    char buf[4096];
    ssize_t n = read(line, buf, sizeof buf);
    if (n <= 0) break;  // DOSBox ended and closed the line
    received.append(buf, static_cast<size_t>(n));
    if (!acted && received.find(text) != std::string::npos) {
      acted = true;
      if (action == "hangup") break;
      if (write(line, "\r", 1) != 1) break;
    }
  }
  close(line);
  std::ofstream(argv[2], std::ios::binary) << received;
  return acted ? 0 : 1;
}
