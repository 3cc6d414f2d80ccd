// The debug log: line format, the 255 cut, appending, the file name built
// for every line, and debugging turned off when the file cannot be written.
#include "doorkit/debug_log.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "doorkit/door.h"
#include "dos_files.h"
#include "startup_fixture.h"

using namespace doorkit;

namespace {

// Sets the log up for each test: the program directory is the test's own directory, the node is
// 001 and logging is on, so WriteDebug appends to DEBUG001.QND there and Log() reads it back.
// Tests that need another file, directory or switch change Session or Kit afterwards.
class DebugLogTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // The closing slash is needed because the log's name is put straight behind ProgramDir.
    Session.ProgramDir = (dir_ + "/").c_str();
    Session.NodeNumber = "001";
    Kit.DebugLog = true;
  }
};

TEST_F(DebugLogTest, StampsHaveTwoDigitsEach) {
  // The fourth number of the date is the weekday, 2 for Tuesday. The stamp leaves it out and puts
  // the month first, with the year cut to two digits.
  HostClockManual({2001, 1, 2, 2}, {3, 4, 5, 6});
  EXPECT_EQ(DebugDateText(), "01-02-01");
  EXPECT_EQ(DebugTimeText(), "03:04:05.06");
  WriteDebug("hello");
  HostClockManual({1999, 12, 31, 5}, {23, 59, 59, 99});
  // The mark takes the place of the " % " that WriteDebug puts in front; the rest of the line is
  // laid out the same.
  WriteDebugMarked(" * ", "Converter step");
  EXPECT_EQ(Log(), (std::vector<std::string>{" % 01-02-01  03:04:05.06   hello",
                                             " * 12-31-99  23:59:59.99   Converter step"}));
}

TEST_F(DebugLogTest, OnlyTheMessageIsCutAndTheLineHoldsAt255) {
  // The stamp with its mark and blanks is 27 characters, which leaves 228 for the message. The 255
  // b's below therefore lose their last 27.
  const size_t stamp = std::string(" % 07-27-94  14:05:09.33   ").size();
  WriteDebug(String(std::string(255 - stamp, 'a').c_str()));  // fits exactly
  WriteDebug(String(std::string(255, 'b').c_str()));
  WriteDebug("");
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], KitLine("14:05:09.33", std::string(255 - stamp, 'a')));
  EXPECT_EQ(log[1], KitLine("14:05:09.33", std::string(255 - stamp, 'b')));
  EXPECT_EQ(log[1].size(), 255u);
  EXPECT_EQ(log[2], KitLine("14:05:09.33", ""));
}

TEST_F(DebugLogTest, LinesAreAppendedToWhatIsThere) {
  {
    // The inner block closes the stream, so the old line is on disk before WriteDebug opens the
    // same file.
    std::ofstream old(dir_ + "/DEBUG001.QND", std::ios::binary);
    old << " % 01-01-94  00:00:00.00   an earlier run\r\n";
  }
  WriteDebug("this run");
  EXPECT_EQ(Log(), (std::vector<std::string>{" % 01-01-94  00:00:00.00   an earlier run",
                                             KitLine("14:05:09.33", "this run")}));
}

TEST_F(DebugLogTest, TheNameFollowsTheNodeForEveryLine) {
  WriteDebug("first");
  Session.NodeNumber = "042";
  WriteDebug("second");
  EXPECT_EQ(Log("DEBUG001.QND"), (std::vector<std::string>{KitLine("14:05:09.33", "first")}));
  EXPECT_EQ(Log("DEBUG042.QND"), (std::vector<std::string>{KitLine("14:05:09.33", "second")}));
}

TEST_F(DebugLogTest, OffMeansTheFileIsNeverTouched) {
  Kit.DebugLog = false;
  WriteDebug("nothing");
  WriteDebugMarked(" * ", "nothing either");
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(DebugLogTest, AProgramDirectoryAtFullCapacityStillNamesTheWholeFile) {
  // ProgramDir holds 255 characters; the log's own name comes on top.
  std::string deep = dir_ + "/";
  while (deep.size() < 255) {
    // Names of up to 60 characters, with one place kept back for the slash. From a start of 40 the
    // length goes 101, 162, 223, and a last name of 31 plus its slash gives exactly 255.
    size_t part = std::min<size_t>(60, 255 - deep.size() - 1);
    deep += std::string(part, 'd') + "/";
  }
  ASSERT_EQ(deep.size(), 255u);
  std::filesystem::create_directories(deep);
  Session.ProgramDir = deep.c_str();
  WriteDebug("deep");
  EXPECT_EQ(CrLfLines(ReadFile(deep + "DEBUG001.QND")),
            (std::vector<std::string>{KitLine("14:05:09.33", "deep")}));
}

// A log that cannot be written ends debugging, not the door: one line for
// the sysop with the DOS error, and nothing more is tried or said.
TEST_F(DebugLogTest, ALogThatCannotBeWrittenTurnsDebuggingOffWithOneLine) {
  const struct {
    const char* what;
    std::string program_dir;
    void (*prepare)(const std::string& dir);
    int error;
  } cases[] = {
      {"a program directory that is gone", dir_ + "/missing/", nullptr, kDosPathNotFound},
      {"a read-only log", dir_ + "/",
       [](const std::string& dir) {
         WriteDebug("kept");
         DosSetAttributes((dir + "/DEBUG001.QND").c_str(), kAttrReadOnly);
       },
       kDosAccessDenied},
      {"a directory under the log's name", dir_ + "/sub/",
       [](const std::string& dir) {
         std::filesystem::create_directories(dir + "/sub/DEBUG001.QND");
       },
       kDosAccessDenied},
  };
  for (const auto& c : cases) {
    Kit.DebugLog = true;
    Session.ProgramDir = c.program_dir.c_str();
    if (c.prepare) c.prepare(dir_);
    ::testing::internal::CaptureStderr();
    WriteDebug("lost");
    WriteDebug("lost too");
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Kit.DebugLog) << c.what;
    // The program's own name leads the line ("vok: " for the door).
    const std::string line = ": debug log " + c.program_dir +
                             "DEBUG001.QND cannot be written (DOS error " +
                             std::to_string(c.error) + "): debugging off\n";
    EXPECT_EQ(said.substr(said.find(':')), line) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{KitLine("14:05:09.33", "kept")}));
}

// A log name that is a symbolic link: one of the door's own user is the
// sysop's (the log kept elsewhere) and is written through; one of another
// user is refused like a log that cannot be written, and so is a link to
// nowhere; nothing is written or made where a refused link points.
TEST_F(DebugLogTest, ALogLinkIsWrittenThroughOnlyWhenItIsTheDoorUsersOwn) {
  const struct {
    const char* what;
    bool target_there;
    bool other_owner;
    bool written;
  } cases[] = {
      {"own link to a file", true, false, true},
      {"own link to nowhere", false, false, false},
      {"another user's link to a file", true, true, false},
  };
  // Giving a link another owner needs root.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
  int node = 0;
  for (const auto& c : cases) {
    std::string number = "00" + std::to_string(++node);
    std::string target = dir_ + "/elsewhere" + number;
    if (c.target_there) {
      FILE* f = fopen(target.c_str(), "w");
      ASSERT_NE(f, nullptr);
      fputs("earlier\r\n", f);
      fclose(f);
    }
    std::string link = dir_ + "/DEBUG" + number + ".QND";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    if (c.other_owner) ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    Session.NodeNumber = number.c_str();
    Kit.DebugLog = true;
    ::testing::internal::CaptureStderr();
    WriteDebug("through");
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Kit.DebugLog, c.written) << c.what;
    EXPECT_EQ(said.empty(), c.written) << c.what << ": " << said;
    if (c.written) {
      EXPECT_EQ(CrLfLines(ReadFile(target)),
                (std::vector<std::string>{"earlier", KitLine("14:05:09.33", "through")}));
    } else if (c.target_there) {
      EXPECT_EQ(ReadFile(target), "earlier\r\n") << c.what;
    } else {
      EXPECT_NE(access(target.c_str(), F_OK), 0) << c.what << ": a file was made where it points";
    }
  }
}

}  // namespace
