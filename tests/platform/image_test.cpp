// The machine image file: created safe and fresh, shared, and refused when
// someone else could have written it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host_tools.h"
#include "machine.h"
#include "platform_fixture.h"
#include "test_controls.h"

namespace {

// Runs HostOpenImage on a real file in a temporary directory and compares the bytes on disk with
// the machine memory seen through the mapping. SetUp points VOK_PC at a name with no file behind
// it, so a test that needs an existing image calls MakeImage or writes the bytes itself. Opens
// that should end the process, or compete with each other, run in child processes. The mapping
// belongs to the whole process, so a test goes back to the anonymous image before it opens or
// rewrites the file again.
constexpr off_t kImageSize = 1 << 20;

// Public throughout: the spoil functions of the refusal table reach image_ and Path through a
// plain ImageTest pointer, which protected access would not allow.
class ImageTest : public TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    image_ = Path("pc.img");
    SetEnv("VOK_PC", image_.c_str());
    // Probes decide which PC is booted; a value inherited from the shell must not change the
    // colour PC expected here.
    SetEnv("VOK_PROBE", nullptr);
    HostSetProbes("");
  }
  void TearDown() override {
    HostUseAnonymousImage();  // leave no file mapped for the next test
    TempDirTest::TearDown();
  }
  // A valid image made by the platform itself, by a child process.
  void MakeImage() {
    // The child's mapping ends with the child, so the test's own open is still its first one and
    // meets a finished file.
    pid_t pid = fork();
    if (pid == 0) {
      HostOpenImage();
      // _exit skips exit handlers and stdio buffers copied from the parent, which would otherwise
      // run or print twice.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Reads through the file system, not the mapping, and so sees what another program would. A file
  // that cannot be opened gives an empty vector.
  std::vector<uint8_t> FileBytes() {
    std::ifstream in(image_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::string image_;
};

TEST_F(ImageTest, MissingImageIsCreatedAsAFreshColourPc) {
  HostOpenImage();
  struct stat st;
  ASSERT_EQ(stat(image_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kImageSize);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::string(HostImagePath()), image_);
  std::vector<uint8_t> bytes = FileBytes();
  // An assertion, because the fixed indexes below would run past a shorter vector.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kImageSize));
  EXPECT_EQ(bytes[0x449], 3);
  EXPECT_EQ(bytes[0x41A], 0x1E);
  EXPECT_EQ(bytes[0x41C], 0x1E);
  EXPECT_EQ(bytes[0xB8000], ' ');
  // Attribute of the last cell: 80 * 25 cells of 2 bytes are 0xFA0 bytes, so the last one is at
  // 0xB8000 + 0xF9F.
  EXPECT_EQ(bytes[0xB8F9F], 0x07);
  // Nothing but the temporary name's owner ever saw a half-made file.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "pc.img");
  }
}

TEST_F(ImageTest, ProgramsStartingTogetherAllGetTheOneFreshImage) {
  std::vector<pid_t> children;
  // The parent does not open the image first, so whichever child comes first has to create it
  // while others may be looking.
  for (int i = 0; i < 12; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      HostOpenImage();  // a half-made image would be refused here
      // The exit status carries the video mode out of the child: 3 means a booted colour image,
      // while an all-zero one would give 0.
      _exit(PeekByte(kBiosDataSegment, kBiosVideoMode));
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  }
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "pc.img");
    ++entries;
  }
  // The count also catches an empty directory, for which the loop above would check nothing.
  EXPECT_EQ(entries, 1);
}

TEST_F(ImageTest, MonoProbeAtCreationMakesAMonochromePc) {
  HostSetProbes("mono");
  HostOpenImage();
  std::vector<uint8_t> bytes = FileBytes();
  EXPECT_EQ(bytes[0x449], 7);
  // Both video bits set mean monochrome; a colour PC has 0x20 here.
  EXPECT_EQ(bytes[0x410] & 0x30, 0x30);
  EXPECT_EQ(bytes[0xB0001], 0x07);
  HostSetProbes("");
}

TEST_F(ImageTest, StoresReachTheFileAndAnExistingImageIsKept) {
  MakeImage();
  HostOpenImage();
  PokeByte(kKeeperMailbox.segment, kKeeperMailbox.offset + 3, 12);
  // The mailbox starts at 0x10EC, so its byte 3 is 0x10EF. The store must show in the file while
  // it is still mapped.
  EXPECT_EQ(FileBytes()[0x10EF], 12);
  HostUseAnonymousImage();
  HostOpenImage();  // opened again, not booted again
  // A fresh boot leaves the mailbox zero, so the 12 can only come from the kept file.
  EXPECT_EQ(PeekByte(kKeeperMailbox.segment, kKeeperMailbox.offset + 3), 12);
}

TEST_F(ImageTest, DefaultImageLivesInAPrivateDirectory) {
  SetEnv("VOK_PC", nullptr);
  SetEnv("XDG_RUNTIME_DIR", dir_.c_str());
  HostOpenImage();
  EXPECT_EQ(std::string(HostImagePath()), Path("vok/pc.img"));
  struct stat st;
  ASSERT_EQ(stat(Path("vok").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(Path("vok/pc.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct Refusal {
  const char* name;
  std::function<void(ImageTest*)> spoil;
  // A regular expression searched for in what the ending process writes to stderr.
  const char* message;
};

using ImageDeathTest = ImageTest;

// Each row starts from a valid image and spoils one property, so nothing else can cause the
// refusal. GoogleTest runs suites named *DeathTest before the others.
TEST_F(ImageDeathTest, UnsafeOrWrongImagesAreRefused) {
  const Refusal refusals[] = {
      {"short", [](ImageTest* t) { truncate(t->image_.c_str(), 1000); }, "size is 1000 bytes"},
      {"long", [](ImageTest* t) { truncate(t->image_.c_str(), kImageSize + 1); },
       "size is 1048577 bytes"},
      {"world-writable", [](ImageTest* t) { chmod(t->image_.c_str(), 0602); },
       "writable by group or others"},
      {"group-writable", [](ImageTest* t) { chmod(t->image_.c_str(), 0620); },
       "writable by group or others"},
      {"symbolic link",
       [](ImageTest* t) {
         // The link leads to a valid image, so only the link itself can be the reason.
         rename(t->image_.c_str(), t->Path("real.img").c_str());
         symlink(t->Path("real.img").c_str(), t->image_.c_str());
       },
       "symbolic link"},
      {"directory",
       [](ImageTest* t) {
         unlink(t->image_.c_str());
         mkdir(t->image_.c_str(), 0700);
       },
       "machine image"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // The row before may have left a file, a link or a directory. unlink takes the first two,
    // rmdir the last, and the call that does not fit fails without effect.
    unlink(image_.c_str());
    rmdir(image_.c_str());
    MakeImage();
    r.spoil(this);
    // The open runs in a child process, so its exit does not stop the loop.
    EXPECT_EXIT(HostOpenImage(), ::testing::ExitedWithCode(kExitImageRefused), r.message);
  }
}

TEST_F(ImageDeathTest, ImageOfAnotherUserIsRefused) {
  MakeImage();
  // Giving a file away takes privileges; without them the test is skipped, not failed.
  if (chown(image_.c_str(), 4321, 4321) != 0) GTEST_SKIP() << "chown needs root";
  EXPECT_EXIT(HostOpenImage(), ::testing::ExitedWithCode(kExitImageRefused),
              "owned by another user");
}

TEST_F(ImageDeathTest, MissingImageIsAnErrorWhenNotToBeCreated) {
  EXPECT_EXIT(HostOpenImage(false), ::testing::ExitedWithCode(1), "no such file");
  // The open ran in a child, but a file it had created would be visible here.
  EXPECT_NE(access(image_.c_str(), F_OK), 0);
}

TEST_F(ImageDeathTest, DefaultDirectoryOpenToOthersIsRefused) {
  SetEnv("VOK_PC", nullptr);
  SetEnv("XDG_RUNTIME_DIR", dir_.c_str());
  ASSERT_EQ(mkdir(Path("vok").c_str(), 0777), 0);
  // mkdir's mode is cut by the umask (0777 becomes 0755 under 022); chmod sets it exactly.
  chmod(Path("vok").c_str(), 0777);
  EXPECT_EXIT(HostOpenImage(), ::testing::ExitedWithCode(kExitImageRefused), "open to other users");
}

// Files of 1 MiB that are no machine image: refused, and not a byte of
// them changed. A PC's BIOS data area holds the keyboard pointers as even
// offsets 001E-003C, video mode 3 or 7 and 80 columns.
TEST_F(ImageDeathTest, FilesThatAreNoImageAreRefusedUnchanged) {
  std::vector<uint8_t> random(kImageSize);
  // A fixed seed gives the same bytes on each run. The product wraps at 32 bits, and bits 16-23
  // are used because the low bits of such a generator repeat quickly.
  uint32_t seed = 12345;
  for (uint8_t& b : random) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  std::vector<uint8_t> booted(kImageSize);
  HostBootImage(booted.data());
  std::vector<uint8_t> unmarked = booted;
  // With the mark in place the BIOS data area would not be judged, and the spoilt images below
  // would be accepted.
  std::fill(unmarked.begin() + 0xF0000, unmarked.end(), 0);  // no mark in the ROM
  // Works on a copy, so each file differs from a bootable one in a single field. Words are given
  // low byte first: {0x1F, 0x00} is 0x001F.
  auto spoilt = [&](uint32_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> image = unmarked;
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
    return image;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"random bytes", random},
      {"zeros", std::vector<uint8_t>(kImageSize, 0)},
      {"odd keyboard head", spoilt(0x41A, {0x1F, 0x00})},
      {"tail past the buffer", spoilt(0x41C, {0x3E, 0x00})},
      {"head before the buffer", spoilt(0x41A, {0x1C, 0x00})},
      {"video mode 0x13", spoilt(0x449, {0x13})},
      {"40 columns", spoilt(0x44A, {40, 0})},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    unlink(image_.c_str());
    {
      // The inner block closes the stream, so all bytes are in the file before it is opened as an
      // image.
      std::ofstream out(image_, std::ios::binary);
      out.write(reinterpret_cast<const char*>(f.bytes.data()), kImageSize);
    }
    // Under a umask such as 002 the new file would be group-writable and refused for that instead.
    chmod(image_.c_str(), 0600);
    EXPECT_EXIT(HostOpenImage(), ::testing::ExitedWithCode(kExitImageRefused),
                "machine image .*pc.img refused: not a machine image");
    EXPECT_TRUE(FileBytes() == f.bytes) << "a refused file must stay as it was";
  }
}

// An image of an older make (no mark) whose BIOS data area a PC could have
// is taken and marked; so is one of a monochrome PC with its keys pending.
TEST_F(ImageTest, UnmarkedImageOfAPcIsAcceptedAndMarked) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "colour");
    std::vector<uint8_t> image(kImageSize);
    HostSetProbes(mono ? "mono" : "");
    HostBootImage(image.data());
    HostSetProbes("");
    // Keeps the mark a real boot writes, as the expected value, before it is wiped from the image.
    std::vector<uint8_t> mark(image.begin() + 0xF0000, image.end());
    std::fill(image.begin() + 0xF0000, image.end(), 0);
    image[0x41A] = 0x3C;  // head at the last slot, tail wrapped to the first
    image[0x41C] = 0x1E;
    unlink(image_.c_str());
    {
      std::ofstream out(image_, std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), kImageSize);
    }
    chmod(image_.c_str(), 0600);
    HostOpenImage();
    std::vector<uint8_t> now = FileBytes();
    EXPECT_TRUE(std::equal(mark.begin(), mark.end(), now.begin() + 0xF0000)) << "marked";
    std::copy(mark.begin(), mark.end(), image.begin() + 0xF0000);
    EXPECT_TRUE(now == image) << "nothing but the mark changes";
    // Rewriting truncates the file, and touching a mapped page beyond its end would kill the
    // process, so the mapping goes first.
    HostUseAnonymousImage();
    // Marked now: taken again even with a screen mode no PC boots in.
    now[0x449] = 0x13;
    {
      // The existing file keeps its mode 0600 when truncated, so no chmod is needed this time.
      std::ofstream out(image_, std::ios::binary);
      out.write(reinterpret_cast<const char*>(now.data()), kImageSize);
    }
    HostOpenImage();
    EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosVideoMode), 0x13);
    HostUseAnonymousImage();
  }
}

}  // namespace
