// brux as a real program on a machine image file: installation, copies,
// restores, the pause while the door runs, and the ways it ends.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the built brux binary as a child process on a private image file in a temporary directory
// and watches it through a shared mapping of that file. A test calls RunBrux first and Map
// afterwards, because Map only opens an image that already exists. From then on the screen, cursor
// and mailbox helpers touch the same bytes as the resident keeper, which runs at the same time.
// The tests therefore pace themselves by the timer count in the image and not by fixed sleeps.
// Keepers outlive RunBrux and are found again through /proc, which is also how TearDown ends them.
constexpr size_t kImageBytes = 1 << 20;
// Real-mode segment times 16 plus offset: 0x0FF0 + 0x00FC = 0x10EC. The four mailbox bytes follow
// one another from there, so the keeper mark is at 0x10EF.
constexpr uint32_t kMailboxBase = 0x00FF * 16 + 0x00FC;
constexpr uint32_t kRefreshTicksAt = kMailboxBase + 0;
constexpr uint32_t kDoorStateAt = kMailboxBase + 1;
constexpr uint32_t kRestoreRequestAt = kMailboxBase + 2;
constexpr uint32_t kKeeperMarkAt = kMailboxBase + 3;
constexpr uint32_t kColorText = 0xB800 * 16;
// Two bytes, both counted from 0: the column here and the row in the byte after it.
constexpr uint32_t kCursorAt = 0x0400 + 0x50;
constexpr uint32_t kTimerTicksAt = 0x0400 + 0x6C;
// 80 columns by 25 rows, with a character byte and an attribute byte for each cell.
constexpr size_t kScreen = 4000;
// Ten times the PC's tick rate keeps the waits short.
constexpr const char* kClockRate = "10";
// Upper bound for anything the tests wait for; never reached when all is well.
constexpr auto kPatience = std::chrono::seconds(15);

// Polls about once a millisecond, testing the condition before the deadline, so a condition that
// already holds succeeds at once. It is not called again after it has returned true, which lets
// RunBrux pass a waitpid that reaps the child.
bool WaitFor(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A process that has ended but was not reaped yet counts as gone.
bool Running(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The process name stands in parentheses and may itself contain a closing one, so the search
  // runs from the end. The state letter is two characters further on. A process that is gone gives
  // an empty text and therefore false.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class BruxProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/brux-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    image_ = dir_ + "/pc.img";
  }

  void TearDown() override {
    // Keepers are ended before the directory goes, so that none is still working on the image when
    // it is deleted.
    EndResidents();
    Unmap();
    std::filesystem::remove_all(dir_);
  }

  // Starts brux and returns its exit code (-1 if it did not end by itself).
  int RunBrux() {
    std::string out = dir_ + "/brux.out";
    pid_t pid = fork();
    if (pid == 0) {
      // Set before execl because /proc shows the environment a program was started with, and
      // Residents recognises a keeper by this very entry.
      setenv("VOK_PC", image_.c_str(), 1);
      setenv("VOK_LOCAL", "off", 1);
      setenv("VOK_CLOCK_RATE", kClockRate, 1);
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      execl(VOK_BUILD_DIR "/brux", "brux", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    // This waits only for the process started here. A successful installation returns 0 while the
    // keeper lives on under another process id.
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Resident keepers of this test's image: brux processes whose
  // environment names it.
  std::vector<pid_t> Residents() {
    std::vector<pid_t> found;
    std::string wanted = "VOK_PC=" + image_;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* e = readdir(proc)) {
      // Entries of /proc that are not process ids turn into 0 here and are skipped.
      pid_t pid = atoi(e->d_name);
      if (pid <= 0) continue;
      std::string base = "/proc/" + std::to_string(pid);
      std::error_code ec;
      std::filesystem::path exe = std::filesystem::read_symlink(base + "/exe", ec);
      if (ec || exe.filename() != "brux") continue;
      std::string env = ReadFile(base + "/environ");
      // The entries are separated by NUL bytes. Comparing whole entries keeps out a keeper whose
      // image path merely begins with this one.
      std::stringstream entries(env);
      std::string entry;
      bool ours = false;
      while (std::getline(entries, entry, '\0')) ours = ours || entry == wanted;
      if (ours && Running(pid)) found.push_back(pid);
    }
    closedir(proc);
    return found;
  }

  // Gives 0 when there is no keeper. Callers must check for that before using kill, since process
  // id 0 would signal the test's own process group.
  pid_t TheResident() {
    std::vector<pid_t> r = Residents();
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? 0 : r[0];
  }

  void EndResidents() {
    for (pid_t pid : Residents()) {
      // SIGTERM lets the keeper end in its own way; SIGKILL follows only when it is still running
      // after kPatience.
      kill(pid, SIGTERM);
      if (!WaitFor([&] { return !Running(pid); })) kill(pid, SIGKILL);
    }
  }

  void Map() {
    // A second call keeps the existing mapping. A failed assertion below leaves only this method,
    // with image_map_ still null.
    if (image_map_ != nullptr) return;
    int fd = open(image_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << image_;
    // MAP_SHARED is what makes writes visible in both directions between test and keeper. The
    // mapping stays valid after the descriptor is closed.
    void* p = mmap(nullptr, kImageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(p, MAP_FAILED);
    image_map_ = static_cast<uint8_t*>(p);
  }
  void Unmap() {
    if (image_map_ != nullptr) munmap(image_map_, kImageBytes);
    image_map_ = nullptr;
  }

  // Needs Map first. The keeper changes these bytes from another process, so each access is atomic
  // and really goes to memory.
  uint8_t Get(uint32_t at) { return __atomic_load_n(image_map_ + at, __ATOMIC_SEQ_CST); }
  void Put(uint32_t at, uint8_t v) { __atomic_store_n(image_map_ + at, v, __ATOMIC_SEQ_CST); }
  uint32_t Ticks() {
    return __atomic_load_n(reinterpret_cast<uint32_t*>(image_map_ + kTimerTicksAt),
                           __ATOMIC_SEQ_CST);
  }
  // Lets `n` ticks of the resident keeper pass.
  void WaitTicks(uint32_t n) {
    // The unsigned difference survives a wrap of the counter. The first tick counted may already
    // have been under way at the call, so n counts guarantee only n - 1 ticks that began after it.
    uint32_t from = Ticks();
    ASSERT_TRUE(WaitFor([&] { return Ticks() - from >= n; })) << "the timer does not tick";
  }

  std::vector<uint8_t> Paint(uint8_t seed) {
    std::vector<uint8_t> cells(kScreen);
    // Neighbouring bytes differ by 7 or 8. Since 7 * 256 is 0 modulo 256, the pattern would repeat
    // every 256 bytes without the last term: with seed 10, byte 0 is 10 and byte 256 is 11.
    for (size_t i = 0; i < kScreen; ++i) cells[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    memcpy(image_map_ + kColorText, cells.data(), kScreen);
    return cells;
  }
  std::vector<uint8_t> Screen() {
    return std::vector<uint8_t>(image_map_ + kColorText, image_map_ + kColorText + kScreen);
  }
  // Rows count from 1. Characters sit on the even bytes of a 160-byte row, and the attributes
  // between them are left out.
  std::string Row(int row) {
    std::string text;
    for (int col = 0; col < 80; ++col)
      text += static_cast<char>(Get(kColorText + (row - 1) * 160 + col * 2));
    return text;
  }
  // Column first, then row, both counted from 1; Cursor returns its pair in the same order.
  void PutCursor(uint8_t col, uint8_t row) {
    Put(kCursorAt, static_cast<uint8_t>(col - 1));
    Put(kCursorAt + 1, static_cast<uint8_t>(row - 1));
  }
  std::pair<int, int> Cursor() { return {Get(kCursorAt) + 1, Get(kCursorAt + 1) + 1}; }

  // Posts a restore request and waits until it is served. The request must
  // be served by the first tick that starts after it was posted: once the
  // timer has counted two ticks past the posting, the request must be gone.
  void RequestRestore() {
    Put(kRestoreRequestAt, 4);
    // Read after the posting, so a tick counted before it is not held against the keeper. With 100
    // read here, a tick under way may count 101 without having seen the request, but the next one
    // must serve it before counting 102.
    uint32_t posted = Ticks();
    bool late = false;
    ASSERT_TRUE(WaitFor([&] {
      // The count is read before the request byte. The other way round, ticks passing between the
      // two reads could make a request look late that was served in time.
      uint32_t now = Ticks();
      if (Get(kRestoreRequestAt) == 1) return true;
      late = late || now - posted >= 2;
      return false;
    }));
    EXPECT_FALSE(late) << "the request waited more than one tick";
  }

  // The door's start: it runs, the keeper pauses; two ticks later no copy
  // can be under way.
  void DoorRuns() {
    Put(kDoorStateAt, 1);
    WaitTicks(2);
  }

  std::string dir_, image_;
  // Null until Map succeeds; the helpers that read or write the image do not check it.
  uint8_t* image_map_ = nullptr;
};

// The text must not exceed 80 characters, as the unsigned subtraction would wrap.
std::string Padded(const std::string& s) {
  return s + std::string(80 - s.size(), ' ');
}

// What brux wrote to its standard output and error.
std::string BruxOutput(const std::string& dir) {
  // RunBrux truncates this file at each start, so it holds the latest run only.
  std::ifstream in(dir + "/brux.out", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(BruxProcessTest, InstallsOnceAndStaysResident) {
  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(BruxOutput(dir_), "") << "installing is no early end";
  Map();
  EXPECT_EQ(Get(kKeeperMarkAt), 12);
  EXPECT_EQ(Get(kRefreshTicksAt), 0);
  EXPECT_EQ(Row(1), Padded("Brux v1.0 nu resident"));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(Cursor(), std::make_pair(1, 2));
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
  Put(kRefreshTicksAt, 5);
  // 3 and 1 are values a running keeper lets stand: it reacts to door states 0 and 1 and to
  // request 4. A change seen below would thus come from the second start.
  Put(kDoorStateAt, 3);
  Put(kRestoreRequestAt, 1);
  Paint(33);
  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(Row(1), Padded("brux v1.0 already installed"));
  EXPECT_EQ(BruxOutput(dir_), "brux: brux v1.0 already installed\n");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(Get(kKeeperMarkAt), 12);
  EXPECT_EQ(Get(kRefreshTicksAt), 5);
  EXPECT_EQ(Get(kDoorStateAt), 3);
  EXPECT_EQ(Get(kRestoreRequestAt), 1);
  EXPECT_EQ(Residents(), std::vector<pid_t>{resident});
}

TEST_F(BruxProcessTest, PutsBackWhatTheBoardHadOnTheScreen) {
  ASSERT_EQ(RunBrux(), 0);
  Map();
  // Row 5 is away from the home row, where the keeper takes no copies.
  PutCursor(7, 5);
  std::vector<uint8_t> board = Paint(10);
  WaitTicks(4);  // at least one full period: copied

  // The pause must come before the next Paint, or the keeper could copy the door's picture over
  // the board's.
  DoorRuns();
  Paint(200);
  PutCursor(60, 20);
  RequestRestore();
  EXPECT_EQ(Screen(), board);
  EXPECT_EQ(Cursor(), std::make_pair(7, 5));
}

TEST_F(BruxProcessTest, PausesWhileTheDoorRunsAndResumesWhenItEnds) {
  ASSERT_EQ(RunBrux(), 0);
  Map();
  PutCursor(7, 5);
  std::vector<uint8_t> before = Paint(10);
  WaitTicks(4);

  DoorRuns();
  Paint(99);
  WaitTicks(8);  // more than two periods: nothing copied while paused
  RequestRestore();
  EXPECT_EQ(Screen(), before);
  // Serving a restore does not end the pause.
  EXPECT_EQ(Get(kDoorStateAt), 1);

  // The door ends; its last screen is copied again.
  std::vector<uint8_t> door_screen = Paint(77);
  // Posted after the painting, so the first copy after the pause finds the complete screen. The
  // restore above has put the cursor back on row 5, where copying is allowed.
  Put(kDoorStateAt, 0);
  // The keeper answers the 0 with a 3. Its next copy comes a full period of three ticks later,
  // which the five ticks below cover even if the current one is still uncounted.
  ASSERT_TRUE(WaitFor([&] { return Get(kDoorStateAt) == 3; }));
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
  ASSERT_TRUE(WaitFor([&] { return !Running(first); }));
  // Read only once the process is gone, when the mark has its final value. The 0 is what lets the
  // next start install instead of reporting a resident keeper.
  EXPECT_EQ(Get(kKeeperMarkAt), 0);

  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(Get(kKeeperMarkAt), 12);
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
  std::string vokpc = VOK_BUILD_DIR "/vokpc";
  ASSERT_EQ(access(vokpc.c_str(), X_OK), 0) << "vokpc is not built";
  std::string command = "VOK_PC='" + image_ + "' '" + vokpc + "' reset >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0);
  // Checked without waiting: the keeper must have ended by the time the reset command returns.
  EXPECT_FALSE(Running(first));
  Map();
  EXPECT_EQ(Get(kKeeperMarkAt), 0);

  ASSERT_EQ(RunBrux(), 0);
  EXPECT_EQ(Get(kKeeperMarkAt), 12);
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
      // The inner block closes the stream, so all bytes are written before the rename.
      out << std::string(kImageBytes, '\0');
    }
    chmod(fresh.c_str(), 0600);
    // The rename leaves no moment without a file at the path. The keeper must therefore notice
    // that it is a different file, not just that one is missing.
    ASSERT_EQ(rename(fresh.c_str(), image_.c_str()), 0);
  } else {
    ASSERT_EQ(unlink(image_.c_str()), 0);
  }
  EXPECT_TRUE(WaitFor([&] { return !Running(resident); }));
}

INSTANTIATE_TEST_SUITE_P(Ways, BruxImageGoneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Replaced" : "Removed";
                         });

}  // namespace
