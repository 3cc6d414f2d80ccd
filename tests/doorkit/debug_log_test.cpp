// The debug log: line format, the 255 cut, appending, the file name built
// for every line, and the stop when the file cannot be written.
#include "doorkit/debug_log.h"

#include <stdio.h>
#include <unistd.h>

#include <fstream>

#include "doorkit/door.h"
#include "dos_files.h"
#include "startup_fixture.h"

using namespace doorkit;

namespace {

class DebugLogTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    Session.ProgramDir = (dir_ + "/").c_str();
    Session.NodeNumber = "001";
    Kit.DebugLog = true;
  }
};

TEST_F(DebugLogTest, StampsHaveTwoDigitsEach) {
  HostClockManual({2001, 1, 2, 2}, {3, 4, 5, 6});
  EXPECT_EQ(DebugDateText(), "01-02-01");
  EXPECT_EQ(DebugTimeText(), "03:04:05.06");
  WriteDebug("hello");
  HostClockManual({1999, 12, 31, 5}, {23, 59, 59, 99});
  WriteDebugMarked(" * ", "Converter step");
  EXPECT_EQ(Log(), (std::vector<std::string>{" % 01-02-01  03:04:05.06   hello",
                                             " * 12-31-99  23:59:59.99   Converter step"}));
}

TEST_F(DebugLogTest, OnlyTheMessageIsCutAndTheLineHoldsAt255) {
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

TEST_F(DebugLogTest, ALogThatCannotBeWrittenStopsWithItsDosError) {
  Session.ProgramDir = (dir_ + "/missing/").c_str();
  EXPECT_EXIT(WriteDebug("lost"), ::testing::ExitedWithCode(kDosPathNotFound), "");

  Session.ProgramDir = (dir_ + "/").c_str();
  WriteDebug("kept");
  ASSERT_EQ(DosSetAttributes((dir_ + "/DEBUG001.QND").c_str(), kAttrReadOnly), kDosOk);
  EXPECT_EXIT(WriteDebug("refused"), ::testing::ExitedWithCode(kDosAccessDenied), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{KitLine("14:05:09.33", "kept")}));
}

// A log name that is a symbolic link is refused like a log that cannot be
// written, whether the link points to a file or to nowhere, and nothing is
// written where it points.
TEST_F(DebugLogTest, ALogThatIsALinkStopsWithAccessDeniedAndWritesNothing) {
  std::string target = dir_ + "/elsewhere";
  FILE* f = fopen(target.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not a log\n", f);
  fclose(f);
  ASSERT_EQ(symlink(target.c_str(), (dir_ + "/DEBUG001.QND").c_str()), 0);
  EXPECT_EXIT(WriteDebug("planted"), ::testing::ExitedWithCode(kDosAccessDenied), "");
  EXPECT_EQ(ReadFile(target), "not a log\n");

  std::string nowhere = dir_ + "/nowhere";
  ASSERT_EQ(symlink(nowhere.c_str(), (dir_ + "/DEBUG002.QND").c_str()), 0);
  Session.NodeNumber = "002";
  EXPECT_EXIT(WriteDebug("planted"), ::testing::ExitedWithCode(kDosAccessDenied), "");
  EXPECT_NE(access(nowhere.c_str(), F_OK), 0) << "a file was made where the link points";
}

}  // namespace
