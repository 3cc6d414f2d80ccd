// The converter on files: detection, conversion and restore round trips,
// the log of each step, and what every failure leaves on the disk.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exitinfo_fixture.h"
#include "expected_maps.h"
#include "runtime.h"

using namespace doorkit;

namespace {

using Lines = std::vector<std::string>;

struct FileLayout {
  const char* name;
  size_t size;
  const char* quick;  // QUICK and SBBS for the run; nullptr: unset
  const char* sbbs;
  const char* backup;
  const char* detection;
  const char* opening;
  const char* transfer;
  const char* flag_line;  // after a conversion, or ""
  const char* restore_opening;
  const char* restore_transfer;
  const char* backup_as_tested;
  const char* restored_label;
  BoardLayout layout;
  std::vector<expect::Row> rows;
};

std::vector<FileLayout> FileLayouts() {
  using namespace expect;
  return {
      {"Ra110", 1493, nullptr, nullptr, "EXITINFO.110",
       "RA V1.10 Exitinfo.bbs found - Converting to RA 2.00", "Opening RA 1.10 ExitInfo.Bbs",
       "Transfering RA 1.10 Data to RA 2.00 Format", "", "Opening RA 1.10 ExitInfo.110",
       "Transfering RA 2.00 Data back to RA 1.10 Format", "Exitinfo.110", "EXITINFO.BBS  (RA 1.10)",
       BoardLayout::kRa110, Ra110Rows()},
      {"Qbbs275", 644, "1", nullptr, "EXITINFO.275",
       "QBBS V2.75 Exitinfo.bbs found - Converting to RA 2.00", "Opening QBBS 2.75 ExitInfo.Bbs",
       "Transfering QBBS 2.75 Data to RA 2.00 Format", "", "Opening QBBS 2.75 ExitInfo.275",
       "Transfering RA 2.00 Data back to QBBS 2.75 Format", "Exitinfo.275",
       "EXITINFO.BBS  (QBBS 2.75)", BoardLayout::kQbbs275, QbbsRows(k275)},
      {"Qbbs276", 702, nullptr, nullptr, "EXITINFO.276",
       "QBBS V2.76 Exitinfo.bbs found - Converting to RA 2.00", "Opening QBBS 2.76 ExitInfo.Bbs",
       "Transfering QBBS 2.76 Data to RA 2.00 Format", "QBBS276 := True;",
       "Opening QBBS 2.76 ExitInfo.276", "Transfering RA 2.00 Data back to QBBS 2.76 Format",
       "Exitinfo.276", "EXITINFO.BBS  (QBBS 2.76)", BoardLayout::kQbbs276, QbbsRows(k276)},
      {"Qbbs280", 903, nullptr, nullptr, "EXITINFO.280",
       "QBBS V2.80 Exitinfo.bbs found - Converting to RA 2.00", "Opening QBBS 2.80 ExitInfo.Bbs",
       "Transfering QBBS 2.76 Data to RA 2.00 Format", "QBBS280 := True;",
       "Opening QBBS 2.76 ExitInfo.280", "Transfering RA 2.00 Data back to QBBS 2.76 Format",
       "Exitinfo.280", "EXITINFO.BBS  (QBBS 2.76)", BoardLayout::kQbbs280, QbbsRows(k280)},
      {"Sbbs117", 644, nullptr, "1", "EXITINFO.117",
       "SuperBBS V1.17 Exitinfo.bbs found - Converting to RA 2.00",
       "Opening SuperBBS 1.17 ExitInfo.Bbs", "Transfering SuperBBS 1.17 Data to RA 2.00 Format", "",
       "Opening SuperBBS 1.17 ExitInfo.117",
       "Transfering RA 2.00 Data back to SuperBBS 1.17 Format", "Exitinfo.117",
       "EXITINFO.BBS  (QBBS 2.76)", BoardLayout::kSbbs117, Sbbs117Rows()},
  };
}

// A null value removes the variable, while "" leaves it set but empty. The detection table needs
// both states: an empty QUICK must count like an absent one.
void SetEnv(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

class ConvertTest : public ExitInfoTest {
 protected:
  void UseLayout(const FileLayout& l) {
    SetEnv("QUICK", l.quick);
    SetEnv("SBBS", l.sbbs);
  }
  Bytes BoardRecord(const FileLayout& l, uint32_t seed) {
    std::mt19937 rng(seed);
    return RandomRecord(l.size, expect::BoardTexts(l.rows), rng);
  }
  Lines ConversionLines(const FileLayout& l) const {
    Lines lines = {"ExitInfo.BBS Conversion Routines",
                   "Converting : " + P() + "ExitInfo.BBS",
                   l.detection,
                   l.opening,
                   "Reading...",
                   "Creating " + P() + l.backup + " (BackUp)",
                   "Deleting " + P() + "EXITINFO.BBS",
                   l.transfer};
    if (l.sbbs) lines.push_back("Stored Password is : ");
    lines.push_back("Creating " + P() + "EXITINFO.BBS");
    lines.push_back("Finished");
    if (*l.flag_line) lines.push_back(l.flag_line);
    lines.push_back("RA200 is NOT true... hmmm");
    return lines;
  }
  Lines RestoreLines(const FileLayout& l) const {
    return {"ExitInfo.BBS Conversion Routines",
            l.restore_opening,
            "Reading...",
            "Opening " + P() + "EXITINFO.BBS",
            "Reading",
            "Deleting " + P() + "EXITINFO.BBS",
            l.restore_transfer,
            "Creating " + P() + "EXITINFO.BBS",
            "Writing",
            "Deleting " + P() + l.backup_as_tested,
            "Finished",
            "RA200 is NOT true... hmmm"};
  }
  // Converts the board's record and checks what the conversion leaves.
  void Convert(const FileLayout& l, const Bytes& board, const char* board_name = "EXITINFO.BBS") {
    WriteBoardFile(board_name, board);
    ConvertExitInfo(Dir());
    ASSERT_TRUE(Converter.Converted);
    EXPECT_EQ(Converter.Layout, l.layout);
    EXPECT_NE(Converter.Layout, BoardLayout::kRa200);
    EXPECT_EQ(ReadBoardFile(l.backup), board) << "the backup is the board's record";
    EXPECT_EQ(ReadBoardFile(board_name).size(), 2363u);
  }
};

Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- round trips ----

class RoundTripTest : public ConvertTest, public ::testing::WithParamInterface<int> {};

TEST_P(RoundTripTest, ConvertThenRestoreGivesTheBoardsFileBack) {
  FileLayout l = FileLayouts()[GetParam()];
  UseLayout(l);
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    Bytes board = BoardRecord(l, seed * 7919 + GetParam());
    ASSERT_NO_FATAL_FAILURE(Convert(l, board));
    RestoreExitInfo();
    EXPECT_FALSE(Converter.Converted);
    EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"})) << "backup deleted";

    Bytes back = ReadBoardFile("EXITINFO.BBS");
    ASSERT_EQ(back.size(), l.size);
    // The one byte allowed to differ: the byte at 700 of 2.76 and 2.80,
    // which a restore writes 0. The 2.75 birth date comes back whole.
    for (size_t i = 0; i < l.size; ++i) {
      if (i == 700 && (l.size == 702 || l.size == 903)) {
        EXPECT_EQ(back[i], 0);
      } else {
        EXPECT_EQ(back[i], board[i]) << l.name << " byte " << i << " seed " << seed;
      }
    }
  }
}

// The range stops before 5, so it covers rows 0 to 4 and must grow when a layout is added. The
// row's name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Layouts, RoundTripTest, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(FileLayouts()[info.param].name);
                         });

TEST_F(ConvertTest, EveryStepIsLogged) {
  FileLayout l = FileLayouts()[2];
  Bytes board = BoardRecord(l, 5);
  ASSERT_NO_FATAL_FAILURE(Convert(l, board));
  RestoreExitInfo();
  const std::string p = P();
  Lines expected = {
      "ExitInfo.BBS Conversion Routines",
      "Converting : " + p + "ExitInfo.BBS",
      "QBBS V2.76 Exitinfo.bbs found - Converting to RA 2.00",
      "Opening QBBS 2.76 ExitInfo.Bbs",
      "Reading...",
      "Creating " + p + "EXITINFO.276 (BackUp)",
      "Deleting " + p + "EXITINFO.BBS",
      "Transfering QBBS 2.76 Data to RA 2.00 Format",
      "Creating " + p + "EXITINFO.BBS",
      "Finished",
      "QBBS276 := True;",
      "RA200 is NOT true... hmmm",
      "ExitInfo.BBS Conversion Routines",
      "Opening QBBS 2.76 ExitInfo.276",
      "Reading...",
      "Opening " + p + "EXITINFO.BBS",
      "Reading",
      "Deleting " + p + "EXITINFO.BBS",
      "Transfering RA 2.00 Data back to QBBS 2.76 Format",
      "Creating " + p + "EXITINFO.BBS",
      "Writing",
      "Deleting " + p + "Exitinfo.276",
      "Finished",
      "RA200 is NOT true... hmmm",
  };
  EXPECT_EQ(LogMessages(), expected);
}

// A crash at any moment leaves the board's record whole in one of the two
// files, and EXITINFO.BBS whole in one layout or the other: every file is
// written beside its name and on the disk before a rename puts it there,
// the backup before the board's file is replaced, the restored file before
// the backup goes.
TEST_F(ConvertTest, NothingIsReplacedBeforeWhatReplacesItIsOnTheDisk) {
  FileLayout l = FileLayouts()[2];
  WriteBoardFile("EXITINFO.BBS", BoardRecord(l, 17));
  const std::string dir = board_dir_.substr(board_dir_.rfind('/') + 1);
  StartFileTrace();
  ConvertExitInfo(Dir());
  RestoreExitInfo();
  Lines calls;
  for (const std::string& call : FileTrace()) {
    if (call.find("DEBUG001.QND") == std::string::npos) calls.push_back(call);
  }
  const std::string pid = std::to_string(getpid());
  const std::string new_backup = "EXITINFO.276.vok-new." + pid;
  const std::string new_board = "EXITINFO.BBS.vok-new." + pid;
  // The backup is made new: renamed to its name, never over a file there.
  const Lines replace_backup = {"create " + new_backup, "fsync " + new_backup,
                                "rename " + new_backup + " EXITINFO.276", "fsync " + dir};
  const Lines replace_board = {"create " + new_board, "fsync " + new_board,
                               "rename " + new_board + " EXITINFO.BBS", "fsync " + dir};
  Lines expected = Concat(Concat(replace_backup, replace_board), replace_board);
  expected.push_back("unlink EXITINFO.276");
  EXPECT_EQ(calls, expected);
}

TEST_F(ConvertTest, NothingIsLoggedWithTheLogOff) {
  Kit.DebugLog = false;
  FileLayout l = FileLayouts()[0];
  ASSERT_NO_FATAL_FAILURE(Convert(l, BoardRecord(l, 3)));
  RestoreExitInfo();
  struct stat st;
  EXPECT_NE(stat((program_dir_ + "/DEBUG001.QND").c_str(), &st), 0);
}

TEST_F(ConvertTest, PlainPasswordsReachNeitherTheLogNorTheNewRecord) {
  const std::string password = "Zq9Pw!xk";
  for (int index : {0, 4}) {
    FileLayout l = FileLayouts()[index];
    UseLayout(l);
    Bytes board = BoardRecord(l, 11);
    SetText(board, 303, password);
    if (index == 0) SetText(board, 459, password);
    ASSERT_NO_FATAL_FAILURE(Convert(l, board));
    Bytes record = ReadBoardFile("EXITINFO.BBS");
    std::string converted(record.begin(), record.end());
    EXPECT_EQ(converted.find(password), std::string::npos) << l.name;
    // The SuperBBS restore writes the password kept in memory back; 1.10
    // keeps the backup's.
    RestoreExitInfo();
    EXPECT_EQ(TextAt(ReadBoardFile("EXITINFO.BBS"), 303), password) << l.name;
    EXPECT_EQ(LogText().find(password), std::string::npos) << l.name;
  }
}

TEST_F(ConvertTest, BoardsLowerCaseNameIsFoundAndKept) {
  FileLayout l = FileLayouts()[2];
  Bytes board = BoardRecord(l, 21);
  ASSERT_NO_FATAL_FAILURE(Convert(l, board, "exitinfo.bbs"));
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"exitinfo.bbs", "EXITINFO.276"}));
  RestoreExitInfo();
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"exitinfo.bbs"}));
  Bytes back = ReadBoardFile("exitinfo.bbs");
  back[700] = board[700];
  EXPECT_EQ(back, board);
}

TEST_F(ConvertTest, DropDirectoryGetsItsBackslash) {
  WriteBoardFile("EXITINFO.BBS", Bytes(2363, 1));
  ConvertExitInfo(board_dir_.c_str());
  EXPECT_EQ(std::string(Converter.Directory.CStr()), board_dir_ + "\\");
  EXPECT_EQ(LogMessages()[1], "Converting : " + board_dir_ + "\\ExitInfo.BBS");
  EXPECT_EQ(Converter.Layout, BoardLayout::kRa200);

  // Empty: the current directory, and the lines show the bare names.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(board_dir_.c_str()), 0);
  FileLayout l = FileLayouts()[0];
  WriteBoardFile("EXITINFO.BBS", BoardRecord(l, 2));
  ConvertExitInfo(String());
  RestoreExitInfo();
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  Lines log = LogMessages();
  ASSERT_GE(log.size(), 10u);
  EXPECT_EQ(log[6], "Converting : ExitInfo.BBS");
  EXPECT_EQ(log[10], "Creating EXITINFO.110 (BackUp)");
  EXPECT_EQ(log.back(), "RA200 is true");  // RA200 from the first call stays set
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"}));
}

// ---- detection ----

struct Detection {
  const char* what;
  size_t size;
  const char* quick;
  const char* sbbs;
  bool hidden;
  int converts_as;  // index into FileLayouts(), or -1
};

TEST_F(ConvertTest, DetectionBySizeAndEnvironment) {
  const Detection cases[] = {
      {"RA 1.10", 1493, nullptr, nullptr, false, 0},
      {"2.76", 702, nullptr, nullptr, false, 2},
      {"2.80", 903, nullptr, nullptr, false, 3},
      {"644 with QUICK", 644, "1", nullptr, false, 1},
      {"644 with SBBS", 644, nullptr, "1", false, 4},
      {"644 with both: QUICK wins", 644, "1", "1", false, 1},
      {"644 with an empty QUICK", 644, "", "1", false, 4},
      {"644 with neither", 644, nullptr, nullptr, false, -1},
      {"644 with both empty", 644, "", "", false, -1},
      {"a hidden file has no size", 1493, nullptr, nullptr, true, -1},
      {"65536 + 644", 66180, "1", "1", false, -1},
      {"an unknown size", 700, nullptr, nullptr, false, -1},
      {"empty", 0, nullptr, nullptr, false, -1},
  };
  for (const Detection& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SetEnv("QUICK", c.quick);
    SetEnv("SBBS", c.sbbs);
    std::mt19937 rng(c.size);
    Bytes board = RandomRecord(c.size, {}, rng);
    WriteBoardFile("EXITINFO.BBS", board);
    if (c.hidden) SetDosAttributes("EXITINFO.BBS", kAttrHidden);
    ConvertExitInfo(Dir());
    if (c.converts_as < 0) {
      EXPECT_EQ(LogMessages(),
                (Lines{"ExitInfo.BBS Conversion Routines", "Converting : " + P() + "ExitInfo.BBS",
                       "RA200 is NOT true... hmmm"}));
      EXPECT_FALSE(Converter.Converted);
      EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board);
      EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"}));
      EXPECT_EQ(Converter.Layout, BoardLayout::kNone);
    } else {
      FileLayout l = FileLayouts()[c.converts_as];
      EXPECT_EQ(LogMessages(), ConversionLines(l));
      EXPECT_TRUE(Converter.Converted);
      EXPECT_EQ(Converter.Layout, l.layout);
      EXPECT_EQ(ReadBoardFile(l.backup), board);
    }
  }
}

TEST_F(ConvertTest, Ra200IsLeftAsItIs) {
  setenv("QUICK", "1", 1);
  std::mt19937 rng(9);
  Bytes board = RandomRecord(2363, {}, rng);
  WriteBoardFile("EXITINFO.BBS", board);
  ConvertExitInfo(Dir());
  EXPECT_EQ(LogMessages(),
            (Lines{"ExitInfo.BBS Conversion Routines", "Converting : " + P() + "ExitInfo.BBS",
                   "RA V2.00 Exitinfo.bbs - No Change Required", "Setting RA200 to TRUE",
                   "RA200 is true"}));
  EXPECT_EQ(Converter.Layout, BoardLayout::kRa200);
  EXPECT_FALSE(Converter.Converted);
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board);
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"}));
}

// ---- a backup left over from an earlier run ----

TEST_F(ConvertTest, StaleBackupsOfOtherLayoutsAreLeftAlone) {
  std::mt19937 rng(77);
  Bytes stale110 = RandomRecord(1493, {}, rng), stale117 = RandomRecord(644, {}, rng);
  WriteBoardFile("EXITINFO.110", stale110);
  WriteBoardFile("EXITINFO.117", stale117);
  FileLayout l = FileLayouts()[2];
  Bytes board = BoardRecord(l, 31);
  board[700] = 0;
  ASSERT_NO_FATAL_FAILURE(Convert(l, board));
  RestoreExitInfo();
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board) << "this run's record restored";
  EXPECT_EQ(ReadBoardFile("EXITINFO.110"), stale110);
  EXPECT_EQ(ReadBoardFile("EXITINFO.117"), stale117);
  EXPECT_FALSE(BoardFileExists("EXITINFO.276"));
  Lines conversion = ConversionLines(l);
  conversion.insert(conversion.begin() + 1,
                    {"Leaving " + P() + "Exitinfo.110 alone - EXITINFO.BBS is another record",
                     "Leaving " + P() + "Exitinfo.117 alone - EXITINFO.BBS is another record"});
  Lines restore = RestoreLines(l);
  restore.insert(restore.begin() + 1,
                 "Leaving " + P() + "Exitinfo.110 alone - not made by this run");
  restore.insert(restore.end() - 1, "Leaving " + P() + "Exitinfo.117 alone - not made by this run");
  EXPECT_EQ(LogMessages(), Concat(conversion, restore));
}

TEST_F(ConvertTest, StaleBackupOfTheSameLayoutIsReplaced) {
  FileLayout l = FileLayouts()[0];
  WriteBoardFile("EXITINFO.110", Bytes(1493, 0xEE));
  Bytes board = BoardRecord(l, 41);
  ASSERT_NO_FATAL_FAILURE(Convert(l, board));
  RestoreExitInfo();
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board);
}

// ---- failures ----

TEST_F(ConvertTest, MissingExitInfoStopsBeforeAnythingIsTouched) {
  EXPECT_EXIT(ConvertExitInfo(Dir()), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(LogMessages(),
            (Lines{"ExitInfo.BBS Conversion Routines", "Converting : " + P() + "ExitInfo.BBS",
                   P() + "ExitInfo.BBS Not Found!"}));
  EXPECT_TRUE(BoardEntries().empty());
}

TEST_F(ConvertTest, ReadOnlyExitInfoCannotBeOpened) {
  FileLayout l = FileLayouts()[2];
  Bytes board = BoardRecord(l, 51);
  WriteBoardFile("EXITINFO.BBS", board);
  SetDosAttributes("EXITINFO.BBS", kAttrReadOnly);
  EXPECT_EXIT(ConvertExitInfo(Dir()), ::testing::ExitedWithCode(5), "");
  Lines log = LogMessages();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3], "Opening QBBS 2.76 ExitInfo.Bbs");
  EXPECT_EQ(log[4], "Error 5 Trying To Open " + P() + "EXITINFO.BBS");
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board);
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"}));
}

// A backup file that cannot be made stops the conversion with the board's
// file untouched; a backup a run that died left under the name is kept
// aside before, never overwritten.
TEST_F(ConvertTest, BackupThatCannotBeCreatedStopsTheConversion) {
  struct Case {
    int layout;
    const char* error_line;
  };
  const Case cases[] = {
      {0, "Error 5 Trying To Create %sEXITINFO.110  (Temp File)"},
      {2, "Error 5 Trying To Open %sEXITINFO.276  (Temp File)"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    FileLayout l = FileLayouts()[c.layout];
    Bytes board = BoardRecord(l, 61), stale(l.size, 0x33);
    WriteBoardFile("EXITINFO.BBS", board);
    WriteBoardFile(l.backup, stale);
    SetDosAttributes(l.backup, kAttrReadOnly);
    FailCreates((std::string(l.backup) + ".vok-new.*").c_str(), 1, EACCES);
    EXPECT_EXIT(ConvertExitInfo(Dir()), ::testing::ExitedWithCode(5), "");
    char line[512];
    snprintf(line, sizeof line, c.error_line, P().c_str());
    const std::string aside = std::string("EXITOLD1") + (l.backup + 8);
    Lines expected = ConversionLines(l);
    expected.resize(6);
    expected.insert(expected.begin() + 1, "Leaving " + P() + "Exitinfo" + (l.backup + 8) +
                                              " alone - EXITINFO.BBS is another record");
    expected.insert(expected.end() - 1, "Moved " + P() + l.backup + " to " + P() + aside +
                                            " - left by a run that did not end");
    expected.push_back(line);
    EXPECT_EQ(LogMessages(), expected);
    EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board);
    EXPECT_EQ(ReadBoardFile(aside), stale);
    EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS", aside}));
  }
}

// The new record cannot be put in place (its file not made, or not
// renamed over the board's): the board's file is as it was and this run's
// backup, a copy of it, goes again.
TEST_F(ConvertTest, NewRecordThatCannotBePutInPlaceLeavesTheBoardsFile) {
  struct Case {
    const char* what;
    void (*fault)();
  };
  const Case cases[] = {
      {"create", [] { FailCreates("EXITINFO.BBS.vok-new.*", 1, EACCES); }},
      {"rename", [] { FailRenamesTo("EXITINFO.BBS", 1, EACCES); }},
  };
  for (const Case& c : cases) {
    for (int layout : {0, 4}) {
      TearDown();
      SetUp();
      FileLayout l = FileLayouts()[layout];
      UseLayout(l);
      Bytes board = BoardRecord(l, 71);
      WriteBoardFile("EXITINFO.BBS", board);
      c.fault();
      EXPECT_EXIT(ConvertExitInfo(Dir()), ::testing::ExitedWithCode(5), "");
      Lines expected = ConversionLines(l);
      expected.resize(expected.size() - (*l.flag_line ? 3 : 2));
      expected.push_back(std::string("Error 5") +
                         (layout == 0 ? " Trying To Create " : " Trying To Open ") + P() +
                         "EXITINFO.BBS  (RA 2.00)");
      expected.push_back("Deleting " + P() + l.backup);
      EXPECT_EQ(LogMessages(), expected) << l.name << " " << c.what;
      EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"})) << l.name << " " << c.what;
      EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board) << l.name << " " << c.what;
    }
  }
}

// A full disk or a failing disk while a file is written: a run-time error,
// and every name holds what it held before.
TEST_F(ConvertTest, WriteFailuresEndWithARunTimeErrorAndLeaveEveryFileWhole) {
  struct Case {
    const char* what;
    int error;
    const char* file;  // the new file whose write fails
    int exit_code;
    const char* last_line;
  };
  const Case cases[] = {
      {"backup, full disk", ENOSPC, "EXITINFO.276.vok-new.*", 101,
       "Creating %sEXITINFO.276 (BackUp)"},
      {"backup, I/O error", EIO, "EXITINFO.276.vok-new.*", 101, "Creating %sEXITINFO.276 (BackUp)"},
      {"new record, full disk", ENOSPC, "EXITINFO.BBS.vok-new.*", 101, "Deleting %sEXITINFO.276"},
      {"new record, I/O error", EIO, "EXITINFO.BBS.vok-new.*", 101, "Deleting %sEXITINFO.276"},
  };
  FileLayout l = FileLayouts()[2];
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Bytes board = BoardRecord(l, 91);
    WriteBoardFile("EXITINFO.BBS", board);
    FailWritesTo(c.file, c.error);
    EXPECT_EXIT(ConvertExitInfo(Dir()), ::testing::ExitedWithCode(c.exit_code), "") << c.what;
    EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"})) << c.what;
    EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), board) << c.what;
    char line[512];
    snprintf(line, sizeof line, c.last_line, P().c_str());
    EXPECT_EQ(LogMessages().back(), line) << c.what;
  }

  // The restore's write: the 2.00 record and the backup stay, both whole,
  // for the next start or the sysop's recovery.
  TearDown();
  SetUp();
  Bytes board = BoardRecord(l, 92);
  ASSERT_NO_FATAL_FAILURE(Convert(l, board));
  Bytes converted = ReadBoardFile("EXITINFO.BBS");
  FailWritesTo("EXITINFO.BBS.vok-new.*", ENOSPC);
  EXPECT_EXIT(RestoreExitInfo(), ::testing::ExitedWithCode(101), "Runtime error 101");
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS", "EXITINFO.276"}));
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), converted);
  EXPECT_EQ(ReadBoardFile("EXITINFO.276"), board);
}

TEST_F(ConvertTest, ShortBackupFailsToRead) {
  FileLayout l = FileLayouts()[2];
  Bytes board = BoardRecord(l, 101);
  ASSERT_NO_FATAL_FAILURE(Convert(l, board));
  Bytes converted = ReadBoardFile("EXITINFO.BBS");
  Bytes short_backup(board.begin(), board.begin() + 500);
  WriteBoardFile("EXITINFO.276", short_backup);
  EXPECT_EXIT(RestoreExitInfo(), ::testing::ExitedWithCode(5), "");
  Lines log = LogMessages();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2], "Reading...");
  EXPECT_EQ(log.back(), "Error 100 Trying To Read " + P() + "ExitInfo.276");
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), converted);
  EXPECT_EQ(ReadBoardFile("EXITINFO.276"), short_backup);
}

TEST_F(ConvertTest, RestoreNeedsTheWholeRa200Record) {
  FileLayout l = FileLayouts()[0];
  Bytes board = BoardRecord(l, 111);
  ASSERT_NO_FATAL_FAILURE(Convert(l, board));
  // Missing: an ordinary failure with its line.
  Bytes converted = ReadBoardFile("EXITINFO.BBS");
  unlink(BoardPath("EXITINFO.BBS").c_str());
  EXPECT_EXIT(RestoreExitInfo(), ::testing::ExitedWithCode(5), "");
  EXPECT_EQ(LogMessages().back(), "Error 2 Trying To Open " + P() + "EXITINFO.BBS  (RA 2.00)");
  EXPECT_EQ(ReadBoardFile("EXITINFO.110"), board);
  // Short: not caught, a run-time read error; nothing is deleted.
  Bytes cut(converted.begin(), converted.begin() + 1493);
  WriteBoardFile("EXITINFO.BBS", cut);
  EXPECT_EXIT(RestoreExitInfo(), ::testing::ExitedWithCode(100), "");
  EXPECT_EQ(LogMessages().back(), "Reading");
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), cut);
  EXPECT_EQ(ReadBoardFile("EXITINFO.110"), board);
}

TEST_F(ConvertTest, FailedCreateAtRestoreKeepsTheBackup) {
  struct Case {
    int layout;
    const char* label;
  };
  const Case cases[] = {{0, "EXITINFO.BBS  (RA 1.10)"},
                        {1, "EXITINFO.BBS  (QBBS 2.75)"},
                        {3, "EXITINFO.BBS  (QBBS 2.76)"},
                        {4, "EXITINFO.BBS  (QBBS 2.76)"}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    FileLayout l = FileLayouts()[c.layout];
    UseLayout(l);
    Bytes board = BoardRecord(l, 121);
    ASSERT_NO_FATAL_FAILURE(Convert(l, board));
    Bytes converted = ReadBoardFile("EXITINFO.BBS");
    FailRenamesTo("EXITINFO.BBS", 1, EACCES);
    EXPECT_EXIT(RestoreExitInfo(), ::testing::ExitedWithCode(5), "");
    // "Writing" comes before the file is made: the new file is made and
    // written in one step beside the old one.
    Lines expected = Concat(ConversionLines(l), RestoreLines(l));
    expected.resize(expected.size() - 3);
    expected.push_back("Error 5 Trying To Open " + P() + c.label);
    EXPECT_EQ(LogMessages(), expected) << l.name;
    EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS", l.backup})) << l.name;
    EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), converted) << l.name;
    EXPECT_EQ(ReadBoardFile(l.backup), board) << l.name;
  }
}

TEST_F(ConvertTest, RestoreFailingAtProgramEndLeavesExitCodeFive) {
  FileLayout l = FileLayouts()[2];
  ASSERT_NO_FATAL_FAILURE(Convert(l, BoardRecord(l, 131)));
  unlink(BoardPath("EXITINFO.276").c_str());
  WriteBoardFile("EXITINFO.276", Bytes(10, 0));
  EXPECT_EXIT(
      {
        ExitProc = [] { RestoreExitInfo(); };
        Halt(0);
      },
      ::testing::ExitedWithCode(5), "");
}

// A run that converted nothing writes, at its end, the lines of a second
// look at the file the sysop reads in the log, and touches no file.
TEST_F(ConvertTest, RunThatConvertedNothingLogsItsEndAsEveryEnd) {
  const struct {
    const char* what;
    size_t size;
    Lines after_the_look;
  } cases[] = {
      {"a 2.00 record",
       2363,
       {"RA V2.00 Exitinfo.bbs - No Change Required", "Setting RA200 to TRUE", "RA200 is true"}},
      {"a size of no layout", 100, {"RA200 is NOT true... hmmm"}},
      {"644 bytes with neither QUICK nor SBBS", 644, {"RA200 is NOT true... hmmm"}},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    const Lines at_exit =
        Concat({"ExitInfo.BBS Conversion Routines", "Converting : " + P() + "ExitInfo.BBS"},
               c.after_the_look);
    Bytes record(c.size, 0x41);
    WriteBoardFile("EXITINFO.BBS", record);
    ConvertExitInfo(Dir());
    ASSERT_FALSE(Converter.Converted) << c.what;
    unlink((program_dir_ + "/DEBUG001.QND").c_str());
    RestoreExitInfo();
    EXPECT_EQ(LogMessages(), at_exit) << c.what;
    EXPECT_EQ(ReadBoardFile("EXITINFO.BBS"), record) << c.what;
    EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"})) << c.what;
  }
}

// The restore put the board's record back but its backup cannot be
// deleted: the board's record is right, so the run goes on to its own
// exit code, and the sysop learns which file is left.
TEST_F(ConvertTest, BackupThatCannotBeDeletedAfterTheRestoreIsToldAndTheRunGoesOn) {
  FileLayout l = FileLayouts()[2];
  Bytes board = BoardRecord(l, 141);
  ASSERT_NO_FATAL_FAILURE(Convert(l, board));
  FailUnlinks(l.backup, 1, EACCES);
  EXPECT_EXIT(
      {
        RestoreExitInfo();
        exit(Converter.Converted ? 9 : 0);
      },
      ::testing::ExitedWithCode(0), "Exitinfo.276 could not be deleted");
  EXPECT_EQ(ReadBoardFile("EXITINFO.BBS").size(), l.size) << "the board's layout is back";
  EXPECT_EQ(ReadBoardFile(l.backup), board);
  Lines expected = RestoreLines(l);
  expected.insert(expected.end() - 2, "Error 5 Trying To Delete " + P() + l.backup_as_tested);
  Lines logged = LogMessages();
  ASSERT_GE(logged.size(), expected.size());
  EXPECT_EQ(Lines(logged.end() - expected.size(), logged.end()), expected);
}

// No descriptor left for the directory search: the file is there, and
// the sysop is told what failed, not that it is missing.
TEST_F(ConvertTest, SearchWithoutDescriptorsSaysSoAndNotThatTheFileIsMissing) {
  FileLayout l = FileLayouts()[2];
  WriteBoardFile("EXITINFO.BBS", BoardRecord(l, 151));
  Kit.DebugLog = false;
  EXPECT_EXIT(
      {
        int lowest_free = dup(0);
        close(lowest_free);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(lowest_free);
        setrlimit(RLIMIT_NOFILE, &limit);
        ConvertExitInfo(Dir());
      },
      ::testing::ExitedWithCode(5), "could not be looked for: too many open files");
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"EXITINFO.BBS"}));
}

}  // namespace
