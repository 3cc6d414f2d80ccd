// The programs' own local view: a program started in a terminal that is not
// the caller's line shows its local screen there and reads the keys typed
// there; VOK_LOCAL=off or a caller on standard input keeps the terminal
// untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "machine_file.h"
#include "tmux_pane.h"

namespace {

std::string EchoProgram() {
  return std::string(VOK_BUILD_DIR) + "/testprograms/local_view_echo";
}

// The text of row `row` (0-based) of the image's colour screen.
std::string ScreenRow(const MachineFile& pc, int row) {
  std::vector<uint8_t> cells = pc.Read(0xB8000 + row * 160, 160);
  std::string text;
  for (size_t i = 0; i < cells.size(); i += 2) text += static_cast<char>(cells[i]);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(LocalView, ShowsTheLocalScreenAndTypesKeys) {
  MachineFile pc;
  TmuxPane pane(pc, EchoProgram(), {}, {"VOK_LOCAL=on"});
  ASSERT_TRUE(WaitFor([&] { return pane.Shows("ready"); })) << pane.Capture();
  EXPECT_EQ(pane.Display("#{alternate_on}"), "1");
  ShownScreen shown = ParseCapture(pane.Capture());
  ASSERT_FALSE(shown[0].empty());
  EXPECT_EQ(shown[0][0].fore, 11);  // yellow (PC 14) as bright ANSI 3
  EXPECT_EQ(shown[0][0].back, 4);   // blue (PC 1) as ANSI 4

  pane.Tmux({"send-keys", "F1", "M-d", "Enter", "C-BSpace"});
  const char* typed = "00/3B 00/20 0D/00 7F/00";
  ASSERT_TRUE(WaitFor([&] { return pane.Shows(typed); })) << pane.Capture();
  EXPECT_EQ(ScreenRow(pc, 2), typed);

  pane.Tmux({"send-keys", "q"});
  ASSERT_TRUE(WaitFor([&] { return !pane.ExitCode().empty(); }));
  EXPECT_EQ(pane.ExitCode(), "0");
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0") << "the terminal is put back at exit";
}

TEST(LocalView, TerminationSignalPutsTheTerminalBack) {
  MachineFile pc;
  TmuxPane pane(pc, EchoProgram(), {});
  ASSERT_TRUE(WaitFor([&] { return pane.Shows("ready"); })) << pane.Capture();
  ASSERT_EQ(kill(pane.ProgramPid(), SIGHUP), 0);
  ASSERT_TRUE(WaitFor([&] { return !pane.ExitCode().empty(); }));
  EXPECT_EQ(pane.ExitCode(), "1");
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0");
}

TEST(LocalView, StaysOffWhenSwitchedOffOrTheTerminalIsTheCallersLine) {
  for (const char* setting : {"VOK_LOCAL=off", "FOSSIL=stdio"}) {
    SCOPED_TRACE(setting);
    MachineFile pc;
    TmuxPane pane(pc, EchoProgram(), {}, {setting});
    // The program runs: its screen is in the image, not on the terminal.
    ASSERT_TRUE(WaitFor([&] { return ScreenRow(pc, 0) == "ready"; }));
    EXPECT_EQ(pane.Display("#{alternate_on}"), "0");
    EXPECT_FALSE(pane.Shows("ready")) << pane.Capture();
    ASSERT_EQ(kill(pane.ProgramPid(), SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return !pane.ExitCode().empty(); }));
    EXPECT_EQ(pane.ExitCode(), "1");
  }
}

}  // namespace

namespace {

// A program that ends at once (the keeper going resident, the door's help)
// leaves its screen on the terminal, as a DOS screen keeps it.
TEST(LocalView, TerminalKeepsWhatTheProgramLeftOnTheScreen) {
  MachineFile pc;
  TmuxPane pane(pc, std::string(VOK_BUILD_DIR) + "/vok", {}, {"VOK_LOCAL=on"});
  ASSERT_TRUE(WaitFor([&] { return !pane.ExitCode().empty(); })) << pane.Capture();
  EXPECT_EQ(pane.ExitCode(), "0");
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0");
  EXPECT_TRUE(pane.Shows("parameters are")) << pane.Capture();
  EXPECT_TRUE(pane.Shows("Yo Dudes 20 thumbes up for supporting me !!")) << pane.Capture();
}

}  // namespace

namespace {

// The sysop's lines on standard error wait while the live view holds the
// terminal, and come once it is taken down, below what the view left.
TEST(LocalView, StandardErrorLinesComeAfterTheViewIsDown) {
  MachineFile pc;
  TmuxPane pane(pc, std::string(VOK_BUILD_DIR) + "/vok", {"/L", "NOPE", "/debug"},
                {"VOK_LOCAL=on", "VOK_HOME=" + pc.dir(), "VOK_CLOCK_RATE=50"});
  const std::string warning = "prompt NOPE not found";
  auto logged = [&] {
    std::ifstream in(pc.dir() + "/DEBUG001.QND");
    return std::string(std::istreambuf_iterator<char>(in), {}).find(warning) != std::string::npos;
  };
  ASSERT_TRUE(WaitFor(logged));
  EXPECT_EQ(pane.Display("#{alternate_on}"), "1");
  EXPECT_FALSE(pane.Shows(warning)) << pane.Capture();
  ASSERT_EQ(kill(pane.ProgramPid(), SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return !pane.ExitCode().empty(); }));
  EXPECT_EQ(pane.ExitCode(), "1");
  EXPECT_EQ(pane.Display("#{alternate_on}"), "0");
  EXPECT_TRUE(pane.Shows("vok: " + warning)) << pane.Capture();
  EXPECT_TRUE(pane.Shows("vok: exit code 1: ended by signal SIGTERM")) << pane.Capture();
}

}  // namespace
