// The road of a typical call with real processes: brux resident on the
// image, the board's screen typed onto it, a QuickBBS 2.76 board directory,
// and Debian's telnet client in a tmux pane as the caller, its bytes shown
// as code page 437 through luit as a BBS terminal shows them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <set>

#include "call_harness.h"

namespace acceptance {
namespace {

// Two frames on rows 10 and 11 from column 5; the second line of each is
// placed with a position code. Speed 40: a pause of 300 clock ms, long
// enough for both screens to show a frame at the same time.
const std::string kPrompt =
    "2\r\n40\r\n10\r\n5\r\n"
    "@X1E\xDB\xB1 Press ENTER to go on \xB1\xDB@S\x0b\x05@X02\xC4\xC4\xC4 the door waits "
    "\xC4\xC4\xC4\"\r\n"
    "@X4F\xB0\xB2 Press ENTER to go on \xB2\xB0@S\x0b\x05@X4A\xCD\xCD\xCD the door waits "
    "\xCD\xCD\xCD\"\r\n";
constexpr int kFrameRow = 10, kFrameCol = 5;
// The cells the prompt draws: row, first column, count.
struct Span {
  int row, col, count;
};
const Span kDrawn[] = {{10, 5, 26}, {11, 5, 23}};

bool Drawn(int row, int col) {
  for (const Span& s : kDrawn) {
    if (row == s.row && col >= s.col && col < s.col + s.count) return true;
  }
  return false;
}

// The code page 437 characters of the prompt, as the caller's terminal
// shows them.
std::string Utf8Of(uint8_t c) {
  switch (c) {
    case 0xB0:
      return "\u2591";
    case 0xB1:
      return "\u2592";
    case 0xB2:
      return "\u2593";
    case 0xC4:
      return "\u2500";
    case 0xCD:
      return "\u2550";
    case 0xDB:
      return "\u2588";
    default:
      return c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "?";
  }
}

class TypicalCall : public ::testing::Test {
 protected:
  void SetUp() override {
    env = scratch.Environment();
    env["VOK_CLOCK_RATE"] = "4";
    // A server socket of the test's own, removed with its directory.
    tmux = "env -u TMUX LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " +
           Quoted((scratch.dir / "tmux.sock").string());
  }
  void TearDown() override {
    Shell(tmux + " kill-server");
    RunToEnd("vokpc", {"reset"}, env, scratch.dir);  // ends the resident brux
  }
  int Shell(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()); }
  std::string Capture() { return ShellOutput(tmux + " capture-pane -t caller -e -p"); }

  Scratch scratch;
  std::map<std::string, std::string> env;
  std::string tmux;
};

TEST_F(TypicalCall, FromTheBoardToTheAnswerAndBack) {
  ASSERT_EQ(Shell("which telnet tmux luit"), 0) << "scripts/setup installs them";
  // brux is loaded when the machine starts; it copies the screen every
  // third tick.
  ASSERT_EQ(RunToEnd("vokpc", {"reset"}, env, scratch.dir), 0);
  Image image(scratch.image);
  // Its ticks run ten times faster than the door's clock, so a restore
  // request is served well within the door's 25 ms pause behind it; at the
  // PC's own rates a tick (55 ms) may fall after that pause and wipe the
  // door's first output (its bottom line, or a frame whose cursor move the
  // restore undoes).
  std::map<std::string, std::string> keeper_env = env;
  keeper_env["VOK_CLOCK_RATE"] = "40";
  ASSERT_EQ(RunToEnd("brux", {}, keeper_env, scratch.dir), 0);
  EXPECT_EQ(image.KeeperMark(), 12);

  // The board's screen, as the board left it when it ran the door.
  ASSERT_EQ(RunToEnd("vokpc", {"type", (SourceDir() / "tests/files/acceptance/board.ans").string()},
                     env, scratch.dir),
            0);
  const std::string board_screen = image.Screen();
  std::string title = image.Row(2);
  ASSERT_NE(title.find("MAIN MENU"), std::string::npos) << title;

  uint32_t ticks = image.TimerTicks();
  ASSERT_TRUE(WaitUntil([&] { return image.TimerTicks() - ticks >= 8; }));

  scratch.WriteBoard();
  WriteFile(scratch.dir / "CALL.VOK", kPrompt);

  // The caller dials in.
  support::Listener listener;
  ASSERT_NE(listener.port(), 0);
  ASSERT_EQ(
      Shell(tmux + " new-session -d -s caller -x 80 -y 25 " +
            Quoted("luit -encoding CP437 telnet 127.0.0.1 " + std::to_string(listener.port()))),
      0);
  int line = listener.Accept();
  ASSERT_GE(line, 0);

  env["FOSSIL"] = "telnet:3";
  Process vok = Start("vok", {"CALL", "/!"}, env, {{3, line}}, scratch.dir);
  close(line);

  // Both frames reach both screens alike: every cell the prompt draws has
  // the same character and colour in the pane and on the local screen.
  std::set<uint8_t> frames_matched;  // by the colour of the first cell
  std::string last_pane;
  bool matched = WaitUntil(
      [&] {
        uint8_t before = image.AttrAt(kFrameRow, kFrameCol);
        last_pane = Capture();
        Pane pane = ParsePane(last_pane);
        for (const Span& s : kDrawn) {
          for (int col = s.col; col < s.col + s.count; ++col) {
            const Cell& cell = pane[s.row - 1][col - 1];
            if (cell.glyph != Utf8Of(image.CharAt(s.row, col)) ||
                cell.attr != image.AttrAt(s.row, col)) {
              return false;
            }
          }
        }
        uint8_t first = image.AttrAt(kFrameRow, kFrameCol);
        if (first != before) return false;  // the frame changed while we looked
        if (first == 0x1E || first == 0x4F) frames_matched.insert(first);
        return frames_matched.size() == 2;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(matched) << "pane:\n" << last_pane;
  EXPECT_EQ(frames_matched, (std::set<uint8_t>{0x1E, 0x4F}));
  EXPECT_EQ(image.DoorState(), 1);
  EXPECT_EQ(ReadFile(scratch.board / "EXITINFO.276"), QuickBbs276Record());
  EXPECT_EQ(fs::file_size(scratch.board / "EXITINFO.BBS"), 2363u);

  // Everything the prompt leaves alone is the board's screen again, put
  // back by the keeper over the door's start-up output; row 25 holds the
  // door's own bottom line for the sysop (79 cells with the keeper
  // resident).
  std::string bottom;
  for (int col = 1; col <= 79; ++col) {
    bottom += static_cast<char>(image.CharAt(25, col));
    uint8_t attr = image.AttrAt(25, col);
    EXPECT_EQ(attr >> 4, 4) << "red, col " << col;
    if (bottom.back() != ' ') {
      EXPECT_EQ(attr & 15, 15) << "white, col " << col;
    }
  }
  EXPECT_EQ(bottom, "Vok v2 by Tarn-V   Name: Jane Caller" + std::string(22, ' ') +
                        "op: 38400 BAUD,N,8,1 ");
  std::string now = image.Screen();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (Drawn(row, col) || (row == 25 && col <= 79)) continue;
      size_t at = static_cast<size_t>((row - 1) * 160 + (col - 1) * 2);
      EXPECT_EQ(now.substr(at, 2), board_screen.substr(at, 2)) << "row " << row << " col " << col;
    }
  }

  // The caller presses Enter.
  ASSERT_EQ(Shell(tmux + " send-keys -t caller Enter"), 0);
  EXPECT_EQ(vok.Wait().code, 0);
  std::vector<uint16_t> keys = image.PendingKeys();
  EXPECT_EQ(keys, std::vector<uint16_t>(8, 0x1C0D));
  EXPECT_EQ(ReadFile(scratch.board / "EXITINFO.BBS"), QuickBbs276Record());
  EXPECT_FALSE(fs::exists(scratch.board / "EXITINFO.276"));
  // The keeper saw the door's end and resumed.
  EXPECT_TRUE(WaitUntil([&] { return image.DoorState() == 3; }));
}

}  // namespace
}  // namespace acceptance
