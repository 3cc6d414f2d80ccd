// Faults of the machine image itself: a disk too full to hold it, a disk
// that fills while it is in use, a program stopped at each step of making
// it, and two doors started on one image. Whatever happens, a program
// either works on a whole image or ends with a line and its exit code,
// and nothing half-made is left beside the image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

#include "call_harness.h"

namespace acceptance {
namespace {

bool FullSweep() {
  const char* sweep = getenv("VOK_FAULT_SWEEP");
  return sweep && std::string(sweep) == "full";
}

// A tmpfs of `size` (mount's own units: "64k", "2m") on a directory of the
// test's own, taken down at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    std::string options = "size=" + size + ",mode=0700";
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted = true;
    } else {
      why = std::string("cannot mount a small tmpfs here (") + strerror(errno) +
            "): the full disk is not tried";
    }
  }
  ~SmallDisk() {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Takes every free block with one file.
  void Fill() const {
    int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'F');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    int probe = open((dir / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(probe, 0);
    EXPECT_LT(write(probe, "x", 1), 1) << "the disk is not full";
    close(probe);
    unlink((dir / "probe").c_str());
  }

  support::TempDir temp{"smalldisk"};
  fs::path dir = temp.path();
  bool mounted = false;
  std::string why;
};

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

support::Environment ImageEnvironment(const fs::path& image) {
  support::Environment env = support::InheritedEnvironment();
  env["VOK_PC"] = image.string();
  env["VOK_LOCAL"] = "off";
  return env;
}

// A whole image: 1 MiB with every block of it allocated and the mark set.
bool WholeImage(const fs::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_size != static_cast<off_t>(pc::kImageBytes)) {
    return false;
  }
  Image image(path);
  return st.st_blocks * 512 >= static_cast<blkcnt_t>(pc::kImageBytes) && image.Mapped() &&
         image.Row(1) == std::string(80, ' ') && image.Word(pc::kKeyHead) == 0x1E &&
         image.Bytes(0xFE000, 14) == std::vector<uint8_t>{'V', 'o', 'k', ' ', 'v', 'i', 'r',
                                                          't', 'u', 'a', 'l', ' ', 'P', 'C'};
}

struct MakingProgram {
  const char* name;
  const char* program;
  std::vector<std::string> args;
};

const MakingProgram kMakers[] = {
    {"Vok", "vok", {"/L", "NONE"}},
    {"Brux", "brux", {}},
    {"VokpcReset", "vokpc", {"reset"}},
    {"VokpcPoke", "vokpc", {"poke", "2000:0000", "41"}},
};

class ImageOnAFullDisk : public ::testing::TestWithParam<MakingProgram> {};

TEST_P(ImageOnAFullDisk, IsNeverMadeAndTheProgramSaysSo) {
  const MakingProgram& p = GetParam();
  SmallDisk disk("64k");
  if (!disk.mounted) GTEST_SKIP() << disk.why;
  fs::path image = disk.dir / "pc.img";
  support::Captured run = support::RunCaptured(p.program, p.args, ImageEnvironment(image));
  EXPECT_EQ(run.code, 9) << run.err;
  EXPECT_EQ(run.err.rfind(std::string(p.program) + ": machine image " + image.string() +
                              " refused: cannot allocate its blocks: No space left on device\n",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(Entries(disk.dir), std::vector<std::string>{}) << "nothing is left behind";
}

INSTANTIATE_TEST_SUITE_P(Programs, ImageOnAFullDisk, ::testing::ValuesIn(kMakers),
                         [](const auto& info) { return std::string(info.param.name); });

// An image with holes (made by hand, or by an older version) on a disk with
// no room for them: refused unchanged rather than mapped with holes that a
// later store could not fill.
TEST(SparseImage, OnAFullDiskIsRefusedUnchanged) {
  SmallDisk disk("256k");
  if (!disk.mounted) GTEST_SKIP() << disk.why;
  fs::path image = disk.dir / "pc.img";
  std::vector<uint8_t> bytes;
  {
    support::TempDir scratch{"booted"};
    ASSERT_TRUE(Image::WriteBooted(scratch.path() / "pc.img"));
    std::string all = ReadFile(scratch.path() / "pc.img");
    bytes.assign(all.begin(), all.end());
  }
  // Only the pages that hold anything are written: the rest are holes.
  int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, pc::kImageBytes), 0);
  for (size_t page = 0; page < bytes.size(); page += 4096) {
    bool blank = std::all_of(bytes.begin() + page, bytes.begin() + page + 4096,
                             [](uint8_t b) { return b == 0; });
    if (!blank) {
      ASSERT_EQ(pwrite(fd, bytes.data() + page, 4096, page), 4096);
    }
  }
  close(fd);
  disk.Fill();
  for (const MakingProgram& p : kMakers) {
    SCOPED_TRACE(p.name);
    support::Captured run = support::RunCaptured(p.program, p.args, ImageEnvironment(image));
    EXPECT_EQ(run.code, 9) << run.err;
    EXPECT_NE(run.err.find("refused: cannot allocate its blocks: No space left on device"),
              std::string::npos)
        << run.err;
    std::string now = ReadFile(image);
    size_t differs = 0;
    while (differs < now.size() && differs < bytes.size() &&
           static_cast<uint8_t>(now[differs]) == bytes[differs]) {
      ++differs;
    }
    EXPECT_TRUE(now.size() == bytes.size() && differs == now.size())
        << "the image must stay as it was; it differs at " << std::hex << differs << " of "
        << now.size();
  }
}

// Once made, the image holds all its blocks: a disk that fills afterwards
// takes every store through the mapping, in every part of the megabyte.
TEST(ImageMade, KeepsTakingStoresWhenTheDiskFillsUp) {
  SmallDisk disk("2m");
  if (!disk.mounted) GTEST_SKIP() << disk.why;
  fs::path image = disk.dir / "pc.img";
  support::Environment env = ImageEnvironment(image);
  ASSERT_EQ(support::RunCaptured("vokpc", {"reset"}, env).code, 0);
  disk.Fill();
  // A byte in each 64 KiB of the megabyte but the ROM's last one (the mark).
  for (int segment = 0x1000; segment <= 0xE000; segment += 0x1000) {
    char at[16];
    snprintf(at, sizeof at, "%04X:0123", segment);
    SCOPED_TRACE(at);
    support::Captured poke = support::RunCaptured("vokpc", {"poke", at, "5A", "A5"}, env);
    EXPECT_EQ(poke.code, 0) << poke.err;
    support::Captured peek = support::RunCaptured("vokpc", {"peek", at, "2"}, env);
    EXPECT_EQ(peek.out, std::string(at) + " 5A A5\n") << peek.err;
  }
  // The keeper installs (only its note for a machine reset finds no room).
  support::Captured brux = support::RunCaptured("brux", {}, env);
  EXPECT_EQ(brux.code, 0) << brux.err;
  EXPECT_EQ(Image(image).KeeperMark(), 12);
  for (pid_t pid : support::ProcessesWith("brux", "VOK_PC=" + image.string())) kill(pid, SIGTERM);
}

// A program stopped at each file system call of making the image: failed
// (a full disk) or killed there. Afterwards the directory holds a whole
// image or nothing at all, a failed program said so and ended with 9, and
// the next start makes or takes a whole image.
struct MakingFault {
  const char* name;
  const char* action;
};

class ImageMaking : public ::testing::TestWithParam<MakingFault> {};

TEST_P(ImageMaking, StoppedAtEachStepLeavesAWholeImageOrNothing) {
  const MakingFault& fault = GetParam();
  support::TempDir temp{"making"};
  fs::path dir = temp.path() / "machine";
  fs::create_directories(dir);
  fs::path image = dir / "pc.img";
  support::Environment env = ImageEnvironment(image);
  env["LD_PRELOAD"] = std::string(VOK_BUILD_DIR) + "/testprograms/libfault_interposer.so";
  env["VOK_FAULT_DIR"] = dir.string();
  env["VOK_FAULT_TRACE"] = (temp.path() / "trace").string();
  // A sanitized build's runtime accepts a library loaded before it.
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  ASSERT_EQ(support::RunCaptured("vokpc", {"reset"}, env).code, 0);
  std::string trace = ReadFile(temp.path() / "trace");
  int calls = static_cast<int>(std::count(trace.begin(), trace.end(), '\n'));
  ASSERT_GT(calls, 3) << "the interposer sees the making";
  env.erase("VOK_FAULT_TRACE");
  int failed = 0, whole = 0;
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE(std::string(fault.action) + " at call " + std::to_string(at));
    fs::remove_all(dir);
    fs::create_directories(dir);
    env["VOK_FAULT_AT"] = std::to_string(at);
    env["VOK_FAULT_ACTION"] = fault.action;
    support::Captured run = support::RunCaptured("vokpc", {"reset"}, env);
    std::vector<std::string> left = Entries(dir);
    bool made = left == std::vector<std::string>{"pc.img"};
    EXPECT_TRUE(left.empty() || made) << "left: " << ::testing::PrintToString(left);
    if (made) {
      EXPECT_TRUE(WholeImage(image)) << "a half-made image in place";
      ++whole;
    }
    if (std::string(fault.action) == "kill") {
      EXPECT_EQ(run.code, 128 + SIGKILL);
    } else if (run.code != 0) {
      ++failed;
      EXPECT_EQ(run.code, 9) << run.err;
      EXPECT_EQ(run.err.rfind("vokpc: machine image " + image.string() + " refused: ", 0), 0u)
          << run.err;
    }
    env.erase("VOK_FAULT_AT");
    support::Captured next = support::RunCaptured("vokpc", {"reset"}, env);
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_TRUE(WholeImage(image));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"pc.img"});
  }
  std::cout << "image making (" << fault.action << "): " << calls << " runs, " << calls
            << " faults, " << 2 * calls << " images checked, " << whole
            << " whole after the fault, " << failed << " refused with a line, 0 lost" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Faults, ImageMaking,
                         ::testing::Values(MakingFault{"DiskFull", "ENOSPC"},
                                           MakingFault{"Killed", "kill"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One frame at the top left, replayed every 100 clock milliseconds.
const std::string kTinyPrompt = "1\r\n0\r\n1\r\n1\r\n@X0EX\"\r\n";

// A door on a board of its own, on the image `image`.
struct Node {
  explicit Node(const fs::path& image) {
    scratch.WriteBoard();
    WriteFile(scratch.dir / "TINY.VOK", kTinyPrompt);
    env = scratch.Environment();
    env["VOK_PC"] = image.string();
    env["VOK_CLOCK_RATE"] = "20";
    env["FOSSIL"] = "fd:3";
    env["VOK_HOME"] = scratch.dir.string();
    err_fd =
        open((scratch.dir / "door.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  ~Node() {
    if (err_fd >= 0) close(err_fd);
  }
  Process Door() {
    Process p =
        Start("vok", {"TINY", "/!", "/debug"}, env, {{3, line.door()}, {2, err_fd}}, scratch.dir);
    return p;
  }
  std::string Err() const { return ReadFile(scratch.dir / "door.err"); }
  bool BoardUntouched() const {
    return Entries(scratch.board) == std::vector<std::string>{"EXITINFO.BBS", "dorinfo1.def"} &&
           ReadFile(scratch.board / "EXITINFO.BBS") == QuickBbs276Record() &&
           !fs::exists(scratch.dir / "DEBUG001.QND");
  }

  Scratch scratch;
  LinePair line;
  support::Environment env;
  int err_fd = -1;
};

class TwoDoors : public ::testing::Test {
 protected:
  // Waits until the caller has seen the frame once.
  static bool FramePlayed(Node& node) {
    return WaitUntil([&] {
      node.line.Drain();
      return node.line.received().find('X') != std::string::npos;
    });
  }
  static Exit Answer(Node& node, Process& door) {
    EXPECT_TRUE(node.line.Send("\r"));
    Exit e = door.Wait(std::chrono::seconds(30), [&] { node.line.Drain(); });
    return e;
  }

  support::TempDir machine{"twodoors"};
  fs::path image = machine.path() / "pc.img";
};

TEST_F(TwoDoors, TheSecondOnAHeldImageEndsAtOnceTouchingNothing) {
  Node first(image), second(image);
  Process a = first.Door();
  ASSERT_TRUE(FramePlayed(first));
  Image pc(image);
  ASSERT_TRUE(pc.Mapped());
  std::vector<uint8_t> keyboard_before = pc.Bytes(0x41A, 0x24);
  std::vector<uint8_t> mailbox_before = pc.Bytes(pc::kMailbox, 4);

  Process b = second.Door();
  Exit refused = b.Wait(std::chrono::seconds(10));
  EXPECT_EQ(refused.code, 11);
  EXPECT_EQ(second.Err(), "vok: machine image " + image.string() +
                              ": held by another door running on it; this door touched nothing\n"
                              "vok: exit code 11: the machine image is held by another door "
                              "(nothing touched)\n");
  EXPECT_TRUE(second.BoardUntouched());
  second.line.Drain();
  EXPECT_EQ(second.line.received(), "") << "the second caller got nothing";
  EXPECT_EQ(pc.Bytes(0x41A, 0x24), keyboard_before);
  EXPECT_EQ(pc.Bytes(pc::kMailbox, 4), mailbox_before);

  // The image's other users are not held up by the running door.
  support::Environment tools = ImageEnvironment(image);
  support::Captured mailbox = support::RunCaptured("vokpc", {"mailbox"}, tools);
  EXPECT_EQ(mailbox.code, 0) << mailbox.err;
  support::Captured brux = support::RunCaptured("brux", {}, tools);
  EXPECT_EQ(brux.code, 0) << brux.err;
  EXPECT_EQ(pc.KeeperMark(), 12);

  EXPECT_EQ(Answer(first, a).code, 0);
  EXPECT_EQ(ReadFile(first.scratch.board / "EXITINFO.BBS"), QuickBbs276Record());
  support::Captured answer = support::RunCaptured("vokpc", {"answer"}, tools);
  EXPECT_EQ(answer.code, 0);
  EXPECT_EQ(answer.out, std::string(8, '\r')) << "the first caller's answer, once";
  EXPECT_EQ(support::RunCaptured("vokpc", {"reset"}, tools).code, 0);
}

// The hold goes with the door, however it ends: the next door runs.
TEST_F(TwoDoors, TheImageIsFreeAgainOnceTheFirstDoorEnds) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "first door killed" : "first door answered");
    support::RunCaptured("vokpc", {"answer"}, ImageEnvironment(image));  // the last answer
    {
      Node first(image);
      Process a = first.Door();
      ASSERT_TRUE(FramePlayed(first));
      if (killed) {
        a.Signal(SIGKILL);
        EXPECT_EQ(a.Wait().code, 128 + SIGKILL);
      } else {
        EXPECT_EQ(Answer(first, a).code, 0);
      }
    }
    support::RunCaptured("vokpc", {"answer"}, ImageEnvironment(image));  // the board takes it
    Node next(image);
    Process b = next.Door();
    ASSERT_TRUE(FramePlayed(next)) << next.Err();
    EXPECT_EQ(Answer(next, b).code, 0) << next.Err();
    EXPECT_EQ(ReadFile(next.scratch.board / "EXITINFO.BBS"), QuickBbs276Record());
  }
}

// Two doors started at the same moment, round after round: exactly one
// runs the call, the other ends with 11 leaving its board as it was.
TEST_F(TwoDoors, StartedTogetherExactlyOneRuns) {
  const int rounds = FullSweep() ? 200 : 12;
  std::mt19937 rng(2317);
  int refused = 0, records = 0, lost = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<Node> nodes[2] = {std::make_unique<Node>(image), std::make_unique<Node>(image)};
    // Both callers answer at once; a random head start for either door.
    for (auto& n : nodes) n->line.Send("\r");
    int lead = static_cast<int>(rng() % 2);
    Process doors[2];
    doors[lead] = nodes[lead]->Door();
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    doors[1 - lead] = nodes[1 - lead]->Door();
    int codes[2];
    for (int i = 0; i < 2; ++i) {
      codes[i] = doors[i].Wait(std::chrono::seconds(30), [&] { nodes[i]->line.Drain(); }).code;
      bool whole = ReadFile(nodes[i]->scratch.board / "EXITINFO.BBS") == QuickBbs276Record() &&
                   !fs::exists(nodes[i]->scratch.board / "EXITINFO.276");
      ++records;
      lost += !whole;
      EXPECT_TRUE(whole) << "door " << i << " exit " << codes[i];
    }
    // Both may run one after the other when the first had ended already;
    // never both at once, and a refused one touched nothing.
    EXPECT_TRUE((codes[0] == 0 && codes[1] == 0) || (codes[0] == 0 && codes[1] == 11) ||
                (codes[0] == 11 && codes[1] == 0))
        << codes[0] << " " << codes[1];
    for (int i = 0; i < 2; ++i) {
      if (codes[i] == 11) {
        ++refused;
        EXPECT_TRUE(nodes[i]->BoardUntouched());
      }
    }
    // One door ran: its caller's answer alone is pending. (Two that ran
    // one after the other share the buffer: the second read the first's.)
    support::Captured answer = support::RunCaptured("vokpc", {"answer"}, ImageEnvironment(image));
    if (codes[0] == 11 || codes[1] == 11) {
      EXPECT_EQ(answer.out, std::string(8, '\r'));
    }
  }
  EXPECT_GT(refused, 0) << "the doors never overlapped";
  std::cout << "two doors on one image: " << 2 * rounds << " runs, " << refused
            << " faults (a door on a held image), " << records << " records checked, " << lost
            << " lost" << std::endl;
}

}  // namespace
}  // namespace acceptance
