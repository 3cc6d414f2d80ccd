// vokpc view in a real terminal (tmux): the pane shows the image's screen
// with its characters and colours, changes arrive, keys sent to the pane
// land in the keyboard buffer as the PC's keys, and the terminal is put
// back when the view ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "machine_file.h"
#include "tmux_pane.h"
#include "text/cp437.h"

namespace {

constexpr uint32_t kScreen = 0xB8000;
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Every character of the image's screen, and the colours of the cells a
// test wrote, as the pane shows them.
void ExpectPaneShowsScreen(const MachineFile& pc, const std::string& capture,
                           const std::vector<std::pair<int, int>>& coloured_rows_cols) {
  ShownScreen shown = ParseCapture(capture);
  std::vector<uint8_t> cells = pc.Bytes(kScreen, 4000);
  ASSERT_GE(shown.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      char32_t want = Cp437ToUnicode(cells[(row * 80 + col) * 2]);
      char32_t got = col < static_cast<int>(shown[row].size()) ? shown[row][col].glyph : U' ';
      ASSERT_EQ(static_cast<uint32_t>(got), static_cast<uint32_t>(want))
          << "row " << row << " col " << col;
    }
  }
  for (auto [row, col] : coloured_rows_cols) {
    SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
    uint8_t attribute = cells[(row * 80 + col) * 2 + 1];
    ASSERT_LT(col, static_cast<int>(shown[row].size()));
    const ShownCell& cell = shown[row][col];
    int fore = kAnsiDigit[attribute & 7];
    bool bright = attribute & 0x08;
    // Bright as the colours 8-15, or as bold with the base colour.
    EXPECT_TRUE((cell.fore == fore + 8 && bright) || (cell.fore == fore && cell.bold == bright))
        << "fore " << cell.fore << " bold " << cell.bold;
    EXPECT_EQ(cell.back, kAnsiDigit[(attribute >> 4) & 7]);
    EXPECT_EQ(cell.blink, (attribute & 0x80) != 0);
  }
}

TEST(VokpcView, PaneShowsTheScreenAndFollowsChanges) {
  MachineFile pc;
  pc.WriteScreen(1, 1, "Hello", 0x1E);
  pc.WriteScreen(2, 11, "\x01\x1b[2J\x07\x0d", 0x4F);  // a caller's name with controls
  pc.WriteScreen(3, 1, "Blink", 0x8C);
  pc.WriteScreen(25, 71, "bottom end", 0x30);
  pc.SetBytes(pc::kCursorColumn, {5, 3});  // cursor
  TmuxPane view(pc, (support::BuildDir() / "vokpc").string(), {"view"});
  ASSERT_TRUE(WaitUntil([&] { return view.Shows("bottom end"); })) << view.Capture();
  ExpectPaneShowsScreen(pc, view.Capture(),
                        {{0, 0}, {0, 4}, {1, 10}, {1, 11}, {1, 14}, {2, 0}, {24, 79}});
  EXPECT_TRUE(view.Shows("☺←[2J•♪")) << "controls must show as glyphs";
  EXPECT_EQ(view.Display("#{cursor_x} #{cursor_y}"), "5 3");

  pc.WriteScreen(11, 21, "Changed", 0x2F);
  pc.SetBytes(pc::kCursorColumn, {27, 10});
  ASSERT_TRUE(WaitUntil([&] { return view.Shows("Changed"); })) << view.Capture();
  ExpectPaneShowsScreen(pc, view.Capture(), {{10, 20}, {10, 26}, {0, 0}});
  EXPECT_TRUE(WaitUntil([&] { return view.Display("#{cursor_x} #{cursor_y}") == "27 10"; }));
}

TEST(VokpcView, KeysArriveAsThePcGivesThem) {
  MachineFile pc;
  TmuxPane view(pc, (support::BuildDir() / "vokpc").string(), {"view"});
  ASSERT_TRUE(WaitUntil([&] { return view.Display("#{alternate_on}") == "1"; }));
  view.Tmux({"send-keys", "F1", "M-d", "C-BSpace", "Enter", "BSpace", "Tab", "Up", "y", "C-j"});
  view.Tmux({"send-keys", "Escape"});
  const uint16_t want[] = {0x3B00, 0x2000, 0x0E7F, 0x1C0D, 0x0E08,
                           0x0F09, 0x4800, 0x1579, 0x1C0A, 0x011B};
  const uint16_t count = sizeof want / sizeof want[0];
  uint16_t head = pc.Word(pc::kKeyHead);
  uint16_t end = static_cast<uint16_t>(0x1E + (head - 0x1E + 2 * count) % 32);
  ASSERT_TRUE(WaitUntil([&] { return pc.Word(pc::kKeyTail) == end; })) << pc.Vokpc({"keys"}).out;
  uint16_t slot = head;
  for (uint16_t key : want) {
    EXPECT_EQ(pc.Word(pc::kBiosData + slot), key) << std::hex << "slot " << slot;
    slot = static_cast<uint16_t>(slot + 2 >= 0x3E ? 0x1E : slot + 2);
  }

  // Ctrl-] ends the view, which puts the terminal back.
  view.Tmux({"send-keys", "C-]"});
  ASSERT_TRUE(WaitUntil([&] { return !view.ExitCode().empty(); }));
  EXPECT_EQ(view.ExitCode(), "0");
  EXPECT_EQ(view.Display("#{alternate_on}"), "0");
  EXPECT_EQ(pc.Word(pc::kKeyTail), end) << "the quit key is not typed";
}

TEST(VokpcView, TerminationSignalPutsTheTerminalBack) {
  MachineFile pc;
  TmuxPane view(pc, (support::BuildDir() / "vokpc").string(), {"view"});
  ASSERT_TRUE(WaitUntil([&] { return view.Display("#{alternate_on}") == "1"; }));
  pid_t pid = view.ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return !view.ExitCode().empty(); }));
  EXPECT_EQ(view.ExitCode(), "1");
  EXPECT_EQ(view.Display("#{alternate_on}"), "0");
}

TEST(VokpcView, RefusesWithoutATerminal) {
  MachineFile pc;
  RunResult r = pc.Vokpc({"view"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

}  // namespace
