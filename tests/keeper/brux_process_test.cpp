// brux as a real program on a machine image file: installation, copies,
// restores, the pause while the door runs, and the ways it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pc_view.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using support::IsRunning;
using support::Place;
using support::WaitUntil;

// Ten times the PC's tick rate keeps the waits short.
constexpr const char* kClockRate = "10";

class BruxProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EndResidents();
    image_map_.reset();
  }

  // Starts brux and returns its exit code (-1 if it did not end by itself).
  int RunBrux() {
    support::Environment env = support::InheritedEnvironment();
    env["VOK_PC"] = image_;
    env["VOK_LOCAL"] = "off";
    env["VOK_CLOCK_RATE"] = kClockRate;
    int out = open((dir_ + "/brux.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(out, 0);
    support::Process brux = support::Start("brux", {}, env, {{1, out}, {2, out}});
    close(out);
    return brux.Wait().code;
  }

  // Resident keepers of this test's image: brux processes whose
  // environment names it.
  std::vector<pid_t> Residents() { return support::ProcessesWith("brux", "VOK_PC=" + image_); }

  // Gives 0 when there is no keeper. Callers must check for that before using kill, since process
  // id 0 would signal the test's own process group.
  pid_t TheResident() {
    std::vector<pid_t> r = Residents();
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? 0 : r[0];
  }

  void EndResidents() {
    for (pid_t pid : Residents()) {
      kill(pid, SIGTERM);
      if (!WaitUntil([&] { return !IsRunning(pid); })) kill(pid, SIGKILL);
    }
  }

  void Map() {
    if (image_map_) return;
    image_map_ = std::make_unique<support::PcImageFile>(image_);
    ASSERT_TRUE(image_map_->Mapped()) << image_;
  }

  uint8_t Get(uint32_t at) { return image_map_->Byte(at); }
  void Put(uint32_t at, uint8_t v) { image_map_->SetByte(at, v); }
  uint32_t Ticks() { return image_map_->TimerTicks(); }
  // Lets `n` ticks of the resident keeper pass.
  void WaitTicks(uint32_t n) {
    uint32_t from = Ticks();
    ASSERT_TRUE(WaitUntil([&] { return Ticks() - from >= n; })) << "the timer does not tick";
  }

  std::vector<uint8_t> Paint(uint8_t seed) {
    std::vector<uint8_t> cells(pc::kScreenBytes);
    for (size_t i = 0; i < cells.size(); ++i)
      cells[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    image_map_->SetBytes(pc::kColorText, cells);
    return cells;
  }
  std::vector<uint8_t> Screen() { return image_map_->Bytes(pc::kColorText, pc::kScreenBytes); }
  std::string Row(int row) { return image_map_->Row(row); }
  void PutCursor(int row, int col) {
    Put(pc::kCursorRow, static_cast<uint8_t>(row - 1));
    Put(pc::kCursorColumn, static_cast<uint8_t>(col - 1));
  }
  Place Cursor() { return image_map_->Cursor(); }

  // Posts a restore request and waits until it is served. The request must
  // be served by the first tick that starts after it was posted: once the
  // timer has counted two ticks past the posting, the request must be gone.
  void RequestRestore() {
    Put(pc::kRestoreRequest, 4);
    uint32_t posted = Ticks();
    bool late = false;
    ASSERT_TRUE(WaitUntil([&] {
      uint32_t now = Ticks();
      if (Get(pc::kRestoreRequest) == 1) return true;
      late = late || now - posted >= 2;
      return false;
    }));
    EXPECT_FALSE(late) << "the request waited more than one tick";
    // The keeper answers the request before it copies the screen back; the
    // tick that served it is counted only after the copy, at its end.
    WaitTicks(1);
  }

  // The door's start: it runs, the keeper pauses; two ticks later no copy
  // can be under way.
  void DoorRuns() {
    Put(pc::kDoorState, 1);
    WaitTicks(2);
  }

  support::TempDir temp_{"brux"};
  std::string dir_ = temp_.str();
  std::string image_ = dir_ + "/pc.img";
  std::unique_ptr<support::PcImageFile> image_map_;
};

// The text must not exceed 80 characters, as the unsigned subtraction would wrap.
std::string Padded(const std::string& s) {
  return s + std::string(80 - s.size(), ' ');
}

// What brux wrote to its standard output and error.
std::string BruxOutput(const std::string& dir) {
  return support::ReadFile(dir + "/brux.out");
}

TEST_F(BruxProcessTest, InstallsOnceAndStaysResident) {
  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(BruxOutput(dir_), "") << "installing is no early end";
  Map();
  EXPECT_EQ(Get(pc::kKeeperMark), 12);
  EXPECT_EQ(Get(pc::kRefreshTicks), 0);
  EXPECT_EQ(Row(1), Padded("Brux v1.0 nu resident"));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(Cursor(), (Place{2, 1}));
  pid_t resident = TheResident();
  ASSERT_NE(resident, 0);
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(
                  "/proc/" + std::to_string(resident) + "/fd/" + std::to_string(fd), ec),
              "/dev/null")
        << fd;
  }
  WaitTicks(3);

  // The second start clears the screen and changes nothing else.
  Put(pc::kRefreshTicks, 5);
  Put(pc::kDoorState, 3);
  Put(pc::kRestoreRequest, 1);
  Paint(33);
  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(Row(1), Padded("brux v1.0 already installed"));
  EXPECT_EQ(BruxOutput(dir_), "brux: brux v1.0 already installed\n");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(Get(pc::kKeeperMark), 12);
  EXPECT_EQ(Get(pc::kRefreshTicks), 5);
  EXPECT_EQ(Get(pc::kDoorState), 3);
  EXPECT_EQ(Get(pc::kRestoreRequest), 1);
  EXPECT_EQ(Residents(), std::vector<pid_t>{resident});
}

TEST_F(BruxProcessTest, PutsBackWhatTheBoardHadOnTheScreen) {
  ASSERT_EQ(RunBrux(), 0);
  Map();
  PutCursor(5, 7);
  std::vector<uint8_t> board = Paint(10);
  WaitTicks(4);  // at least one full period: copied

  DoorRuns();
  Paint(200);
  PutCursor(20, 60);
  RequestRestore();
  EXPECT_EQ(Screen(), board);
  EXPECT_EQ(Cursor(), (Place{5, 7}));
}

TEST_F(BruxProcessTest, PausesWhileTheDoorRunsAndResumesWhenItEnds) {
  ASSERT_EQ(RunBrux(), 0);
  Map();
  PutCursor(5, 7);
  std::vector<uint8_t> before = Paint(10);
  WaitTicks(4);

  DoorRuns();
  Paint(99);
  WaitTicks(8);  // more than two periods: nothing copied while paused
  RequestRestore();
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Get(pc::kDoorState), 1);

  // The door ends; its last screen is copied again.
  std::vector<uint8_t> door_screen = Paint(77);
  Put(pc::kDoorState, 0);
  ASSERT_TRUE(WaitUntil([&] { return Get(pc::kDoorState) == 3; }));
  WaitTicks(5);
  DoorRuns();
  Paint(150);
  RequestRestore();
  EXPECT_EQ(Screen(), door_screen);
}

TEST_F(BruxProcessTest, SigtermClearsTheMarkAndBruxInstallsAgain) {
  ASSERT_EQ(RunBrux(), 0);
  Map();
  pid_t first = TheResident();
  ASSERT_NE(first, 0);
  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsRunning(first); }));
  EXPECT_EQ(Get(pc::kKeeperMark), 0);

  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(Get(pc::kKeeperMark), 12);
  EXPECT_EQ(Row(1), Padded("Brux v1.0 nu resident"));
  pid_t second = TheResident();
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  // The new keeper works.
  PutCursor(3, 3);
  std::vector<uint8_t> board = Paint(42);
  WaitTicks(4);
  DoorRuns();
  Paint(1);
  RequestRestore();
  EXPECT_EQ(Screen(), board);
}

TEST_F(BruxProcessTest, MachineResetEndsTheKeeperAndFreesTheMarkForANewOne) {
  ASSERT_EQ(RunBrux(), 0);
  pid_t first = TheResident();
  ASSERT_NE(first, 0);
  support::Environment env = support::InheritedEnvironment();
  env["VOK_PC"] = image_;
  ASSERT_EQ(support::RunCaptured("vokpc", {"reset"}, env).code, 0);
  EXPECT_FALSE(IsRunning(first));
  Map();
  EXPECT_EQ(Get(pc::kKeeperMark), 0);

  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(Get(pc::kKeeperMark), 12);
  EXPECT_EQ(Row(1), Padded("Brux v1.0 nu resident"));
  EXPECT_EQ(Residents().size(), 1u);
}

// The parameter is false for an image that is removed and true for one that is replaced.
class BruxImageGoneTest : public BruxProcessTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BruxImageGoneTest, EndsWhenItsImageIsRemovedOrReplaced) {
  bool replace = GetParam();
  ASSERT_EQ(RunBrux(), 0);
  pid_t resident = TheResident();
  ASSERT_NE(resident, 0);
  if (replace) {
    std::string fresh = dir_ + "/fresh.img";
    {
      std::ofstream out(fresh, std::ios::binary);
      out << std::string(pc::kImageBytes, '\0');
    }
    chmod(fresh.c_str(), 0600);
    ASSERT_EQ(rename(fresh.c_str(), image_.c_str()), 0);
  } else {
    ASSERT_EQ(unlink(image_.c_str()), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return !IsRunning(resident); }));
}

INSTANTIATE_TEST_SUITE_P(Ways, BruxImageGoneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Replaced" : "Removed";
                         });

}  // namespace
