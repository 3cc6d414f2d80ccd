// On every kind of line, and through the UTF-8 layer, a status that begins
// after the caller's byte arrived sees it, and one that begins after the
// caller hung up sees that, also when the statuses before were answered
// from what an earlier look showed. The byte and the hang-up come from
// another thread, as from another program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "line_support.h"

namespace {

using namespace line_test;

// A line of one kind as the test sets it up: the FOSSIL setting, the
// caller's descriptors, and what to undo.
struct Line {
  std::string setting;
  int caller_in = -1;   // where the caller's bytes go
  int caller_out = -1;  // where the door's bytes come out (may be caller_in)
  std::function<void()> before_open = [] {};
  std::function<void()> after_open = [] {};
  std::function<void()> undo = [] {};
};

struct KindCase {
  const char* name;
  Line (*make)();
  const char* charset;  // VOK_CHARSET, or null
  std::string byte;     // what the caller sends
  uint16_t received;    // what the door receives for it
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

Line SocketLine(const char* kind) {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Line line;
  line.setting = std::string(kind) + ":" + std::to_string(sv[0]);
  line.caller_in = line.caller_out = sv[1];
  int door = sv[0];
  line.undo = [door] { close(door); };
  return line;
}

// The door makes the connection itself; the caller's end is accepted after.
Line ConnectLine() {
  return Line();
}

// Standard input and output replaced for the test, put back by undo.
Line StandardLine(int door_in, int door_out) {
  Line line;
  line.setting = "stdio";
  int saved_in = dup(STDIN_FILENO);
  int saved_out = dup(STDOUT_FILENO);
  fflush(stdout);
  dup2(door_in, STDIN_FILENO);
  dup2(door_out, STDOUT_FILENO);
  if (door_in > STDERR_FILENO) close(door_in);
  if (door_out > STDERR_FILENO && door_out != door_in) close(door_out);
  line.undo = [saved_in, saved_out] {
    dup2(saved_in, STDIN_FILENO);
    dup2(saved_out, STDOUT_FILENO);
    close(saved_in);
    close(saved_out);
  };
  return line;
}

Line PipesLine() {
  int in[2], out[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  Line line = StandardLine(in[0], out[1]);
  line.caller_in = in[1];
  line.caller_out = out[0];
  return line;
}

Line TerminalLine() {
  int master, slave;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Line line = StandardLine(slave, slave);
  line.caller_in = line.caller_out = master;
  return line;
}

Line SerialLine() {
  int master, slave;
  char name[128];
  EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  Line line;
  line.setting = std::string("serial:") + name;
  line.caller_in = line.caller_out = master;
  line.after_open = [slave] { close(slave); };
  return line;
}

// What the door's statuses showed around the caller's bytes and hang-up.
struct Seen {
  bool quiet_before = false;  // no byte and a carrier in the statuses before
  bool byte_seen = false;
  uint16_t received = 0;
  bool quiet_after = false;
  bool hang_up_seen = false;
};

void FromAnotherThread(const std::function<void()>& act) {
  std::thread(act).join();
}

class LineEdgeTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(LineEdgeTest, AByteOrAHangUpJustBeforeAStatusIsSeenByIt) {
  const KindCase& c = GetParam();
  if (c.charset) setenv("VOK_CHARSET", c.charset, 1);
  support::Listener listener;
  bool connect = c.make == ConnectLine;
  Line line = c.make();
  if (connect) {
    ASSERT_NE(listener.port(), 0);
    line.setting = "connect:127.0.0.1:" + std::to_string(listener.port());
  }
  UseFossil(line.setting.c_str());
  Seen seen;
  bool opened = Initialise() == kFossilSignature;
  if (connect) line.caller_in = line.caller_out = listener.Accept();
  line.after_open();
  if (opened && line.caller_in >= 0) {
    Drain(line.caller_out, 20);  // the opening requests of a telnet line
    for (int round = 0; round < 3; ++round) {
      // Statuses before: several, so that later ones come from memory.
      seen.quiet_before = true;
      for (int i = 0; i < 8; ++i) {
        uint16_t s = Status();
        if ((s & kFossilStatusReceiveReady) || !(s & kFossilStatusCarrier)) {
          seen.quiet_before = false;
        }
      }
      int to = line.caller_in;
      std::string byte = c.byte;
      FromAnotherThread([to, byte] {
        ssize_t n = write(to, byte.data(), byte.size());
        (void)n;
      });
      seen.byte_seen = Ready();
      if (!seen.byte_seen) break;
      seen.received = Call(kFossilReceiveWait);
    }
    seen.quiet_after = true;
    for (int i = 0; i < 8; ++i) {
      uint16_t s = Status();
      if ((s & kFossilStatusReceiveReady) || !(s & kFossilStatusCarrier)) seen.quiet_after = false;
    }
    int gone = line.caller_in;
    FromAnotherThread([gone] { close(gone); });
    if (line.caller_out != line.caller_in) close(line.caller_out);
    seen.hang_up_seen = !(Status() & kFossilStatusCarrier);
  }
  UseFossil(nullptr);
  line.undo();
  unsetenv("VOK_CHARSET");
  // Only now, with standard output back, are the findings reported.
  ASSERT_TRUE(opened) << line.setting;
  ASSERT_GE(line.caller_in, 0);
  EXPECT_TRUE(seen.quiet_before);
  EXPECT_TRUE(seen.byte_seen) << "the caller's byte was not seen by the status after it";
  EXPECT_EQ(seen.received, c.received);
  EXPECT_TRUE(seen.quiet_after);
  EXPECT_TRUE(seen.hang_up_seen) << "the hang-up was not seen by the status after it";
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, LineEdgeTest,
    ::testing::Values(KindCase{"fd", [] { return SocketLine("fd"); }, nullptr, "k", 'k'},
                      KindCase{"telnet", [] { return SocketLine("telnet"); }, nullptr, "k", 'k'},
                      KindCase{"connect", ConnectLine, nullptr, "k", 'k'},
                      KindCase{"stdio_pipes", PipesLine, nullptr, "k", 'k'},
                      KindCase{"stdio_terminal", TerminalLine, nullptr, "k", 'k'},
                      KindCase{"serial", SerialLine, nullptr, "k", 'k'},
                      // "é" arrives as two bytes and is one character.
                      KindCase{"utf8_over_fd", [] { return SocketLine("fd"); }, "utf8", "\xC3\xA9",
                               0x82},
                      KindCase{"utf8_over_terminal", TerminalLine, "utf8", "\xC3\xA9", 0x82}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
