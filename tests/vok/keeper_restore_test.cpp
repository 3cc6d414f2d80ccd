// The keeper's restore lands before the door's first output: started right
// after a timer tick, when the restore is furthest off, the door still
// draws its bottom line and first frame over the board's screen put back.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "support/board_files.h"
#include "support/wait_until.h"
#include "vok_harness.h"

namespace voktest {
namespace {
namespace fs = std::filesystem;

// One frame, yellow on blue "Hello" at row 10, column 5, played over and
// over: a first frame drawn elsewhere stays visible beside the later ones.
const std::string kOneFrame = "1\r\n0\r\n10\r\n5\r\n@X1EHello\"\r\n";
constexpr int kBoardRows = 20;
constexpr int kRuns = 8;

class KeeperRestore : public VokTest {
 protected:
  void SetUp() override {
    VokTest::SetUp();
    WriteFile(dir / "ONE.VOK", kOneFrame);
    Child brux = Start("brux", {}, false);
    ASSERT_EQ(Wait(brux), 0);
    ASSERT_EQ(machine->KeeperMark(), 12);
  }
  void TearDown() override {
    Child reset = Start("vokpc", {"reset"}, false);  // ends the resident keeper
    Wait(reset);
    VokTest::TearDown();
  }

  uint32_t Ticks() const { return machine->TimerTicks(); }
  // Returns just after the keeper's next `count` ticks.
  void AfterTicks(uint32_t count) {
    uint32_t start = Ticks();
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Ticks() - start < count && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_GE(Ticks() - start, count) << "the keeper's ticks do not run";
  }
  // The board's screen: its lines on rows 1-20, the cursor below them, and
  // time for the keeper to copy it.
  void DrawBoardScreen() {
    for (int row = 1; row <= 25; row++) machine->WriteText(row, 1, std::string(80, ' '), 0x07);
    for (int row = 1; row <= kBoardRows; row++) {
      machine->WriteText(row, 1, "BOARD LINE " + std::to_string(100 + row), 0x07);
    }
    machine->SetByte(pc::kCursorColumn, 0);        // column 1
    machine->SetByte(pc::kCursorRow, kBoardRows);  // row 21, 0-based 20
    AfterTicks(8);                                 // copies come every third tick
  }
};

// Local mode posts one restore request at its start; door mode posts a
// second one after the drop file, the conversion and the FOSSIL check.
struct StartMode {
  const char* name;
  bool door;
  const char* bottom_line;
};

class KeeperRestoreStart : public KeeperRestore, public ::testing::WithParamInterface<StartMode> {};

TEST_P(KeeperRestoreStart, RightAfterATickKeepsTheBottomLineAndTheFrameOrigin) {
  const StartMode& mode = GetParam();
  if (mode.door) {
    WriteDropFile(board);
    WriteFile(board / "EXITINFO.BBS", std::string(702, '\0'));  // a QuickBBS 2.76 record
    env["RA"] = board.string();
  }
  for (int run = 1; run <= kRuns; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    DrawBoardScreen();
    if (HasFatalFailure()) return;
    // Something else on the screen, with the cursor on row 1 so the keeper
    // takes no copy of it: what the restore brings back is the board's.
    machine->SetByte(pc::kCursorRow, 0);
    for (int row = 1; row <= 25; row++) machine->WriteText(row, 1, std::string(80, '.'), 0x07);
    AfterTicks(1);
    Child vok = mode.door ? Start("vok", {"ONE"}, true) : Start("vok", {"/L", "ONE"}, false);
    // The first frame is drawn within a few ticks; a late restore would
    // have landed by then as well.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (machine->Row(10).substr(4, 5) != "Hello" && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    AfterTicks(3);
    EXPECT_EQ(machine->Row(25).substr(0, std::string(mode.bottom_line).size()), mode.bottom_line);
    EXPECT_EQ(machine->Row(10).substr(4, 5), "Hello");
    for (int row = 1; row <= 24; row++) {
      if (row != 10) {
        EXPECT_EQ(machine->Row(row).find("Hello"), std::string::npos) << "a frame on row " << row;
      }
    }
    EXPECT_EQ(machine->Row(1).substr(0, 14), "BOARD LINE 101") << "the board's screen put back";
    if (mode.door) {
      SendCaller(vok, "\r");
    } else {
      machine->TypeKey('\r', 0x1C);
    }
    EXPECT_EQ(Wait(vok), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KeeperRestoreStart,
    ::testing::Values(StartMode{"Local", false, "Vok v2 by Tarn-V   Name: Mister Unknown"},
                      StartMode{"Door", true, "Vok v2 by Tarn-V   Name: Jane Caller"}),
    [](const auto& info) { return std::string(info.param.name); });

// A keeper killed outright (SIGKILL) could not clear its mark. The door then
// runs as on a machine without a keeper (four keys for a yes/no answer, the
// bottom line scrolling the screen, the mailbox left alone), and the next
// brux clears the mark with a line and installs.
TEST_F(KeeperRestore, AKilledKeepersMarkCountsAsNoKeeperUntilBruxInstallsAgain) {
  std::vector<pid_t> residents =
      support::ProcessesWith("brux", "VOK_PC=" + machine->path().string());
  ASSERT_EQ(residents.size(), 1u);
  ASSERT_EQ(kill(residents[0], SIGKILL), 0);
  ASSERT_TRUE(support::WaitUntil([&] { return !support::IsRunning(residents[0]); }));
  ASSERT_EQ(machine->KeeperMark(), 12) << "a killed keeper's mark stays behind";

  WriteFile(dir / "ASK.VYK", "1\r\n0\r\n12\r\n1\r\nSure?\"\r\n");
  auto yes_no_run = [&] {
    for (int row = 1; row <= 25; row++) machine->WriteText(row, 1, std::string(80, ' '), 0x07);
    machine->WriteText(3, 1, "MARKER", 0x07);
    machine->SetByte(pc::kCursorRow, 0);
    machine->SetByte(pc::kCursorColumn, 0);
    machine->SetWord(pc::kKeyHead, 0x1E);
    machine->SetWord(pc::kKeyTail, 0x1E);
    machine->TypeKey('Y', 0x15);
    Child vok = Start("vok", {"/L", "ASK"}, false);
    EXPECT_EQ(Wait(vok), 0);
  };
  machine->SetByte(pc::kDoorState, 3);
  machine->SetByte(pc::kRestoreRequest, 0);
  yes_no_run();
  EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(4, 0x1559));
  EXPECT_EQ(machine->Row(2).substr(0, 6), "MARKER")
      << "the bottom line scrolls as without a keeper";
  EXPECT_EQ(machine->DoorState(), 3) << "no keeper to post to";
  EXPECT_EQ(machine->RestoreRequest(), 0);

  fs::path err = dir / "brux.err";
  child_stderr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Child brux = Start("brux", {}, false);
  EXPECT_EQ(Wait(brux), 0);
  close(child_stderr);
  child_stderr = -1;
  EXPECT_EQ(ReadFile(err),
            "brux: the keeper's mark was left by a keeper that no longer runs: cleared\n");
  EXPECT_EQ(machine->Row(1).substr(0, 21), "Brux v1.0 nu resident");
  EXPECT_EQ(machine->KeeperMark(), 12);
  std::vector<pid_t> now = support::ProcessesWith("brux", "VOK_PC=" + machine->path().string());
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], residents[0]);
  AfterTicks(3);

  // The new keeper is the door's keeper again.
  machine->SetByte(pc::kRestoreRequest, 0);
  yes_no_run();
  EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(6, 0x1559));
  EXPECT_EQ(machine->RestoreRequest(), 1) << "the new keeper served the door's restore";
}

// The keeper killed (SIGKILL) at random moments around a door's restore
// request: the door runs on and ends with the board's record back, and the
// next brux clears the dead keeper's mark and installs. The fault campaign
// runs many more rounds (VOK_FAULT_SWEEP=full).
TEST_F(KeeperRestore, KilledAtRandomMomentsOfItsRestoreLeavesTheDoorWhole) {
  const char* sweep = getenv("VOK_FAULT_SWEEP");
  const int rounds = sweep && std::string(sweep) == "full" ? 150 : 6;
  const std::string record = support::QuickBbs276Record();
  WriteDropFile(board);
  env["RA"] = board.string();
  std::mt19937 rng(4217);
  int records = 0, lost = 0, stale = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteFile(board / "EXITINFO.BBS", record);
    std::vector<pid_t> residents =
        support::ProcessesWith("brux", "VOK_PC=" + machine->path().string());
    ASSERT_EQ(residents.size(), 1u);
    Child vok = Start("vok", {"ONE"}, true);
    SendCaller(vok, "\r");
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
    kill(residents[0], SIGKILL);
    ASSERT_TRUE(support::WaitUntil([&] { return !support::IsRunning(residents[0]); }));
    EXPECT_EQ(Wait(vok), 0);
    ++records;
    bool whole = ReadFile(board / "EXITINFO.BBS") == record && !fs::exists(board / "EXITINFO.276");
    lost += !whole;
    EXPECT_TRUE(whole);
    machine->SetWord(pc::kKeyHead, machine->Word(pc::kKeyTail));  // the board took the answer

    fs::path err = dir / "brux.err";
    child_stderr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child brux = Start("brux", {}, false);
    EXPECT_EQ(Wait(brux), 0);
    close(child_stderr);
    child_stderr = -1;
    std::string said = ReadFile(err);
    EXPECT_TRUE(said == "" || said ==
                                  "brux: the keeper's mark was left by a keeper that no "
                                  "longer runs: cleared\n")
        << said;
    stale += said != "";
    EXPECT_EQ(machine->KeeperMark(), 12);
  }
  std::cout << "keeper killed during its restore: " << rounds << " runs, " << rounds << " faults, "
            << records << " records checked, " << lost << " lost (" << stale
            << " dead marks cleared)" << std::endl;
}

}  // namespace
}  // namespace voktest
