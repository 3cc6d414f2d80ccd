// Real runs of a small door on each kind of line: a caller hanging up ends
// its wait with exit code 1 after its exit procedures ran; bytes it did not
// receive stay in the line for the board, whose descriptor keeps its flags.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <string>

#include "line_support.h"

namespace {

using namespace line_test;

const std::string kTelnetOpening = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";
std::string Doubled(const std::string& s) {
  std::string d;
  for (char c : s) d += c == '\xFF' ? std::string(2, c) : std::string(1, c);
  return d;
}

// One line between the test (the caller and the board) and the door.
struct Line {
  std::string fossil;
  std::map<int, int> child_fds;  // the door's descriptors
  int to_door = -1;              // where the caller types
  int from_door = -1;            // where the caller reads
  std::string greeting;          // what the caller gets first
  std::vector<int> board_fds;    // the board's copies, closed at the end
  std::vector<int> hang_up;      // closed when the caller hangs up

  ~Line() {
    for (int fd : board_fds) close(fd);
    for (int fd : hang_up) close(fd);
  }
};

enum class Kind { kFdSocket, kStdioSocket, kStdioPipes, kTelnet, kSerial };

void Make(Kind kind, Line* line) {
  int sv[2];
  switch (kind) {
    case Kind::kFdSocket:
    case Kind::kStdioSocket:
    case Kind::kTelnet: {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      line->board_fds = {sv[0]};
      line->hang_up = {sv[1]};
      line->to_door = line->from_door = sv[1];
      if (kind == Kind::kStdioSocket) {
        line->fossil = "stdio";
        line->child_fds = {{0, sv[0]}, {1, sv[0]}};
      } else {
        line->fossil = kind == Kind::kTelnet ? "telnet:3" : "fd:3";
        line->child_fds = {{3, sv[0]}};
      }
      line->greeting = kind == Kind::kTelnet ? kTelnetOpening + Doubled(kGreeting) : kGreeting;
      break;
    }
    case Kind::kStdioPipes: {
      int in[2], out[2];
      ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      line->fossil = "stdio";
      line->child_fds = {{0, in[0]}, {1, out[1]}};
      line->board_fds = {in[0], out[1], out[0]};
      line->hang_up = {in[1]};
      line->to_door = in[1];
      line->from_door = out[0];
      line->greeting = kGreeting;
      break;
    }
    case Kind::kSerial: {
      int master, slave;
      ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      fcntl(master, F_SETFD, FD_CLOEXEC);
      fcntl(slave, F_SETFD, FD_CLOEXEC);
      line->fossil = std::string("serial:") + ttyname(slave);
      // Held open until the door has the port: a master without any open
      // terminal side reads as hung up.
      line->board_fds = {slave};
      line->hang_up = {master};
      line->to_door = line->from_door = master;
      line->greeting = kGreeting;
      break;
    }
  }
}

struct HangUpCase {
  const char* name;
  Kind kind;
};

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpTest, EndsTheWaitingDoorWithExitCodeOne) {
  Line line;
  Make(GetParam().kind, &line);
  Waiter door;
  door.Start(line.fossil, line.child_fds);
  ASSERT_EQ(ReadCount(line.from_door, line.greeting.size()), line.greeting);
  ASSERT_EQ(write(line.to_door, "k", 1), 1);
  ASSERT_TRUE(WaitUntil([&] { return door.Received() == "k"; }));
  for (int fd : line.hang_up) close(fd);
  line.hang_up.clear();
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(door.Marker(), "1");  // the exit procedure ran
}

INSTANTIATE_TEST_SUITE_P(EachLine, HangUpTest,
                         ::testing::Values(HangUpCase{"fd", Kind::kFdSocket},
                                           HangUpCase{"stdio_socket", Kind::kStdioSocket},
                                           HangUpCase{"stdio_pipes", Kind::kStdioPipes},
                                           HangUpCase{"telnet", Kind::kTelnet},
                                           HangUpCase{"serial", Kind::kSerial}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TypeAheadCase {
  const char* name;
  Kind kind;
  std::string typed;
  std::string left;  // what the board still reads after the door ended
};

class TypeAheadTest : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(TypeAheadTest, BytesTheDoorDidNotReceiveStayForTheBoard) {
  const TypeAheadCase& c = GetParam();
  Line line;
  Make(c.kind, &line);
  int board = line.board_fds[0];
  int flags_before = fcntl(board, F_GETFL);
  Waiter door;
  door.Start(line.fossil, line.child_fds, {{"TAKE", "2"}});
  ASSERT_EQ(ReadCount(line.from_door, line.greeting.size()), line.greeting);
  ASSERT_EQ(write(line.to_door, c.typed.data(), c.typed.size()),
            static_cast<ssize_t>(c.typed.size()));
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Marker(), "0");
  EXPECT_EQ(door.Received(), "ab");
  EXPECT_EQ(fcntl(board, F_GETFL), flags_before);
  EXPECT_EQ(Drain(board), c.left);
}

INSTANTIATE_TEST_SUITE_P(EachLine, TypeAheadTest,
                         ::testing::Values(TypeAheadCase{"fd", Kind::kFdSocket, "abcdef", "cdef"},
                                           TypeAheadCase{"stdio_pipes", Kind::kStdioPipes,
                                                         "ab\xFFxyz", "\xFFxyz"},
                                           TypeAheadCase{"telnet", Kind::kTelnet,
                                                         "ab\xFF\xFB\x1F"
                                                         "cd",
                                                         "\xFF\xFB\x1F"
                                                         "cd"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line the board did not hand on is no driver, even where the door's own
// descriptors (made before the driver is chosen) took its number.
TEST(NoLineTest, ADescriptorTheBoardDidNotPassIsNoDriver) {
  const std::map<int, int> no_3_4 = {{3, -1}, {4, -1}};
  const std::map<int, int> no_0_1 = {{0, -1}, {1, -1}};
  const struct {
    const char* setting;
    const std::map<int, int>& fds;
  } cases[] = {{"fd:3", no_3_4},
               {"fd:4", no_3_4},
               {"telnet:3", no_3_4},
               {"telnet:4", no_3_4},
               {"stdio", no_0_1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("FOSSIL=") + c.setting);
    Waiter door;
    door.Start(c.setting, c.fds);
    EXPECT_EQ(door.Wait(), 2);  // the probe found no driver
  }
}

// A serial port stays set up at exit: raw, with the flow control the door
// switched on.
TEST(SerialExitTest, PortStaysInitialised) {
  Line line;
  Make(Kind::kSerial, &line);
  Waiter door;
  door.Start(line.fossil, {}, {{"TAKE", "2"}});
  ASSERT_EQ(ReadCount(line.from_door, line.greeting.size()), line.greeting);
  ASSERT_EQ(write(line.to_door, "ab", 2), 2);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Received(), "ab");
  termios t{};
  ASSERT_EQ(tcgetattr(line.to_door, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
}

// "stdio" on a terminal puts it in raw mode for the run and back at exit.
TEST(StdioTerminalTest, RawForTheRunRestoredAtExit) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    Waiter door;
    door.Start("stdio", {{0, slave}, {1, slave}}, {{"TAKE", "2"}});
    // The greeting's LF passes unchanged: output processing is off.
    ASSERT_EQ(ReadCount(master, kGreeting.size()), kGreeting);
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    ASSERT_EQ(write(master, "a\x03", 2), 2);  // Ctrl-C is a key, not a signal
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Received(), "a\x03");
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(slave);
}

}  // namespace
