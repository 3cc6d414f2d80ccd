/*
 * Plays both ends of a call on the loopback address: a listening socket takes the connection, a
 * telnet client in a detached tmux session makes it, and a bridge thread carries bytes between
 * that socket and the door. The Listener must exist first, because the client dials its port as
 * soon as it is constructed. The bridge uses its two descriptors without closing them, so they
 * must stay open until Stop has joined the thread.
 */
#include "board_side.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

namespace acceptance {

namespace {

constexpr uint8_t kIac = 0xFF, kWill = 0xFB, kSb = 0xFA, kSe = 0xF0;
constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3;

// Closes the quotes around each single quote and escapes it outside them, so it's reaches the
// shell as 'it'\''s' and stays one word.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// One write may take only part of the bytes, so the loop goes on from where it stopped. Empty
// input succeeds without a write.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Port 0 in the bind lets the system pick one, which getsockname then reads back into the same
  // address; port_ stays 0 if a step fails.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port_ = ntohs(a.sin_port);
  }
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

int Listener::Accept(std::chrono::milliseconds patience) const {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(patience.count())) != 1) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

TelnetCaller::TelnetCaller(const fs::path& tmux_socket, const std::string& name, int port)
    : tmux_("env -u TMUX LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " + Quoted(tmux_socket.string())),
      name_(name) {
  std::string command = tmux_ + " new-session -d -s " + Quoted(name) + " -x 80 -y 25 " +
                        Quoted("telnet 127.0.0.1 " + std::to_string(port));
  started_ = system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TelnetCaller::~TelnetCaller() {
  Tmux("kill-session -t " + Quoted(name_));
}

std::string TelnetCaller::Tmux(const std::string& args) const {
  return ShellOutput(tmux_ + " " + args);
}

std::string TelnetCaller::Screen() const {
  return Tmux("capture-pane -p -t " + Quoted(name_));
}

bool TelnetCaller::Shows(const std::string& text) const {
  for (int look = 0; look < 1000; ++look) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The keys go to the shell unquoted so that "-l yz" splits into an option and its text; characters
// special to the shell need quoting by the test.
bool TelnetCaller::Press(const std::string& keys) const {
  return system((tmux_ + " send-keys -t " + Quoted(name_) + " " + keys + " >/dev/null 2>&1")
                    .c_str()) == 0;
}

TelnetBridge::TelnetBridge(int caller, int door) : caller_(caller), door_(door) {
  if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
  const char ask[] = {static_cast<char>(kIac), static_cast<char>(kWill), kEcho,
                      static_cast<char>(kIac), static_cast<char>(kWill), kSuppressGoAhead};
  WriteAll(caller_, std::string(ask, sizeof ask));
  thread_ = std::thread([this] { Run(); });
}

TelnetBridge::~TelnetBridge() {
  // The thread polls the pipe until it is joined, so the ends are closed only afterwards.
  Stop();
  if (stop_[0] >= 0) close(stop_[0]);
  if (stop_[1] >= 0) close(stop_[1]);
}

void TelnetBridge::Stop() {
  if (!thread_.joinable()) return;
  if (write(stop_[1], "x", 1) != 1) {
    // The thread still ends when either side closes.
  }
  thread_.join();
}

void TelnetBridge::Run() {
  // The state outlives each read, so a command cut in two between reads is still removed: FF FD 01
  // passes through kCommand and kOption and adds nothing to data.
  enum { kData, kCommand, kOption, kSub, kSubIac, kAfterCr } state = kData;
  for (;;) {
    pollfd p[3] = {{caller_, POLLIN, 0}, {door_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(p, 3, -1) < 0) return;
    if (p[2].revents) return;
    char buf[4096];
    if (p[0].revents) {
      ssize_t n = read(caller_, buf, sizeof buf);
      if (n <= 0) return;
      std::string data;
      for (ssize_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(buf[i]);
        switch (state) {
          case kAfterCr:
            state = kData;
            // CR NUL and CR LF both reach the door as a lone CR; another byte is handled as
            // ordinary input and may itself start a command.
            if (b == 0 || b == '\n') break;
            [[fallthrough]];
          case kData:
            if (b == kIac) {
              state = kCommand;
            } else {
              data += static_cast<char>(b);
              if (b == '\r') state = kAfterCr;
            }
            break;
          case kCommand:
            if (b == kIac) {
              data += static_cast<char>(b);
              state = kData;
            } else if (b >= kWill && b < kIac) {  // WILL, WONT, DO, DONT
              state = kOption;
            } else {
              state = b == kSb ? kSub : kData;
            }
            break;
          case kOption:
            state = kData;  // the client's answers to our requests
            break;
          case kSub:
            if (b == kIac) state = kSubIac;
            break;
          case kSubIac:
            // Only FF F0 ends a subnegotiation; after FF with another byte the skipping goes on.
            state = b == kSe ? kData : kSub;
            break;
        }
      }
      if (!WriteAll(door_, data)) return;
    }
    if (p[1].revents) {
      ssize_t n = read(door_, buf, sizeof buf);
      if (n <= 0) return;  // the door ended (EOF, or EIO from a terminal)
      std::string data;
      for (ssize_t i = 0; i < n; ++i) {
        data += buf[i];
        if (static_cast<uint8_t>(buf[i]) == kIac) data += buf[i];
      }
      if (!WriteAll(caller_, data)) return;
    }
  }
}

Output RunForOutput(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const fs::path& cwd) {
  Output result;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  Process p = Start(program, args, env, {{1, out[1]}}, cwd);
  // While this copy of the write end stays open, read never reports the end of the output.
  close(out[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  // Waiting comes after the output is drained, since a program blocked on a full pipe would never
  // exit.
  result.code = p.Wait().code;
  return result;
}

}  // namespace acceptance
