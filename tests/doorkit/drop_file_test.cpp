// The drop-file reader: lines to session fields, the debug-log trace, the
// failures, and the port set-up it ends with.
#include "doorkit/drop_file.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "doorkit/door.h"
#include "dos_dirs.h"
#include "dos_files.h"
#include "support/temp_dir.h"

using namespace doorkit;

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kBaseLines = {"the great board", "JANE",     "SYSOP", "COM2",
                                             "2400 BAUD,N,8,1", "not used", "JOHN",  "DOE",
                                             "Springfield, IL", "1",        "100",   "45"};

class DropFileTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The debug log is written to the program directory, so it lands beside the drop file, where
    // LogMessages looks for it.
    Session.ProgramDir = (dir_ + "/").c_str();
    // Port 3 and local mode differ from what the base lines give (port 1, remote), so a field the
    // reader failed to set would show. The COM0 cases rely on the 3 as well, since a local call
    // leaves the port alone.
    Session.CommPort = 3;
    Session.LocalMode = true;
    Kit.DebugLog = true;
  }

  // Binary mode keeps the line ends just as the case gives them, CR alone and Ctrl-Z included.
  void WriteFile(const std::string& bytes, const std::string& name = "dorinfo1.def") {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  static std::string Join(const std::vector<std::string>& lines, const std::string& end,
                          bool end_on_last) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
      bytes += lines[i];
      // The last line gets its end only when asked for, which allows a file that stops right
      // behind its last character.
      if (i + 1 < lines.size() || end_on_last) bytes += end;
    }
    return bytes;
  }

  // The messages of the debug log, without marker and stamps.
  std::vector<std::string> LogMessages() const {
    std::ifstream in(dir_ + "/DEBUG001.QND", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> messages;
    std::string text = all.str();
    // A last line without CR LF still counts, and a CR LF at the very end adds no empty message,
    // because `at` then equals the size and the loop stops.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      // Marker and stamps fill the first 27 characters of a log line. A line no longer than that
      // has no message and gives an empty string, which keeps the entries in step with the lines.
      messages.push_back(line.size() > 27 ? line.substr(27) : "");
      at = end + 2;
    }
    return messages;
  }
  // GetDorinfo is given the directory without a separator and adds a backslash itself, so the
  // expected name mixes the host's slashes with one backslash.
  std::string DirText() const { return dir_ + "\\"; }
  std::string ExpectedName() const { return DirText() + "dorinfo1.def"; }

  // Must stay declared before dir_, whose initialiser reads it; members are initialised in order
  // of declaration.
  support::TempDir temp_{"dropfile"};
  std::string dir_ = temp_.str();
};

// The whole log of a successful read, in order. The layout line appears four times, and `comm` is
// the one line that depends on the port. Tests compare the complete list, so a log line added to
// or dropped from the reader has to be changed here too.
std::vector<std::string> Trace(const std::string& name, const std::string& comm,
                               const std::string& layout) {
  return {"Searching For " + name,
          "Reading Dorinfo",
          "Calling GetSysDir",
          layout,
          "Back from GetSysDir",
          "Message name = ",
          layout,
          comm,
          "GetDorinfo completed successfully!",
          layout,
          layout};
}

// The defaults describe kBaseLines read without changes, so a case names only what it alters and
// what comes out differently. Designated initialisers must follow the order of declaration, which
// matters when a field is added or moved.
struct DropCase {
  const char* name;
  std::map<int, std::string> lines = {};  // 1-based line number to its text
  size_t line_count = 12;
  const char* end = "\r\n";
  bool end_on_last = true;
  std::string tail = "";  // bytes behind the last line
  // Expected fields.
  std::string bbs = "THE GREAT BOARD";
  // First and last name are joined with a blank and proper-cased, also behind a hyphen but not
  // behind an apostrophe: "mary-ann" and "o'HARA" give "Mary-Ann O'hara". An empty last name
  // leaves no trailing blank.
  std::string sysop = "Jane Sysop";
  bool local = false;
  // One less than the COM number, so COM2 is 1. A number that is missing or does not convert
  // counts as 0, and 0 - 1 wraps to 255 in the byte.
  uint8_t port = 1;
  std::string baud = "2400 BAUD,N,8,1";
  // At most 35 characters: 26 letters, the blank and 8 more letters in the long-name case.
  std::string user = "John Doe";
  // Keeps its case and at most 255 characters. Blanks around it are trimmed, tabs are not.
  std::string location = "Springfield, IL";
  // Only a line that is "0" after trimming turns graphics off. "00", "2" and an empty line all
  // give 1.
  uint8_t ansi = 1;
  // Numbers may be hexadecimal with a leading $, as in $1F for 31. Text that does not convert as a
  // whole gives 0, so "10 minutes" is 0 and not 10.
  uint16_t security = 100;
  // Signed, and a negative count is kept as it stands.
  int16_t time_left = 45;
  // Shows the port plus one, computed wider than a byte: port 255 is logged as 256, not as 0.
  std::string comm_log = "Comm Port : 2";
  // What the sysop is told after the trace: number lines that did not
  // convert, with what they held.
  std::vector<std::string> reports = {};
};

class DropFileCaseTest : public DropFileTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropFileCaseTest, FillsTheSessionAndTracesIt) {
  const DropCase& c = GetParam();
  std::vector<std::string> lines = kBaseLines;
  for (const auto& [number, text] : c.lines) lines[number - 1] = text;
  // Cuts after the changes, so a change to a line behind the cut has no effect.
  lines.resize(c.line_count);
  WriteFile(Join(lines, c.end, c.end_on_last) + c.tail);

  GetDorinfo(dir_.c_str());

  EXPECT_EQ(Session.DropFileDir.CStr(), DirText());
  EXPECT_EQ(Session.BbsName.CStr(), c.bbs);
  EXPECT_EQ(Session.SysopFullName.CStr(), c.sysop);
  EXPECT_EQ(Session.LocalMode, c.local);
  EXPECT_EQ(Session.CommPort, c.port);
  EXPECT_EQ(Session.BaudText.CStr(), c.baud);
  EXPECT_EQ(Session.UserFullName.CStr(), c.user);
  EXPECT_EQ(Session.UserLocation.CStr(), c.location);
  EXPECT_EQ(Session.AnsiGraphics, c.ansi);
  EXPECT_EQ(Session.SecurityLevel, c.security);
  EXPECT_EQ(Session.TimeLeft, c.time_left);
  std::vector<std::string> expected = Trace(ExpectedName(), c.comm_log, "RA200 not true...");
  // The reports follow the complete trace; they are not mixed in at the point where the line was
  // read.
  expected.insert(expected.end(), c.reports.begin(), c.reports.end());
  EXPECT_EQ(LogMessages(), expected);
}

const std::string k300(300, 'w');

// Some literals are split in two because a hex escape takes in every hex digit that follows:
// "\x1a" directly before "200" would read as one longer escape. Ctrl-Z ends the file even when
// more lines come behind it, so the numbers after it are reported as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropFileCaseTest,
    ::testing::Values(
        DropCase{.name = "CrLf"}, DropCase{.name = "LfOnly", .end = "\n"},
        DropCase{.name = "CrOnly", .end = "\r"},
        DropCase{.name = "NoEndOnLastLine", .end_on_last = false},
        DropCase{.name = "LfOnlyNoEndOnLastLine", .end = "\n", .end_on_last = false},
        DropCase{.name = "CtrlZBehindTheLastLine", .end_on_last = false, .tail = "\x1a"},
        DropCase{.name = "LinesBeyondTwelveIgnored", .tail = "thirteen\r\nfourteen\r\n"},
        DropCase{.name = "Com0IsLocalAndKeepsThePort",
                 .lines = {{4, "COM0"}},
                 .local = true,
                 .port = 3,
                 .comm_log = "Comm Port : LOCAL (0)"},
        DropCase{.name = "Com0AnywhereInTheLine",
                 .lines = {{4, "LOCAL COM0 LINE"}},
                 .local = true,
                 .port = 3,
                 .comm_log = "Comm Port : LOCAL (0)"},
        DropCase{.name = "Com10", .lines = {{4, "COM10"}}, .port = 9, .comm_log = "Comm Port : 10"},
        DropCase{.name = "ComWithBlanks",
                 .lines = {{4, "  COM3  "}},
                 .port = 2,
                 .comm_log = "Comm Port : 3"},
        DropCase{.name = "ComWithColon",
                 .lines = {{4, "COM2:"}},
                 .port = 255,
                 .comm_log = "Comm Port : 256",
                 .reports = {"dorinfo1.def line 4 (port number after COM) holds \"2:\", not a "
                             "number; taken as 0"}},
        DropCase{.name = "ComEmpty",
                 .lines = {{4, ""}},
                 .port = 255,
                 .comm_log = "Comm Port : 256",
                 .reports = {"dorinfo1.def line 4 (port number after COM) is empty; taken as 0"}},
        DropCase{.name = "GraphicsZero", .lines = {{10, "0"}}, .ansi = 0},
        DropCase{.name = "GraphicsZeroInBlanks", .lines = {{10, "  0 "}}, .ansi = 0},
        DropCase{.name = "GraphicsTwo", .lines = {{10, "2"}}, .ansi = 1},
        DropCase{.name = "GraphicsDoubleZero", .lines = {{10, "00"}}, .ansi = 1},
        DropCase{.name = "GraphicsEmpty", .lines = {{10, ""}}, .ansi = 1},
        DropCase{.name = "NamesWithoutLastNames",
                 .lines = {{3, ""}, {8, ""}},
                 .sysop = "Jane",
                 .user = "John"},
        DropCase{.name = "NamesProperCased",
                 .lines = {{2, "mary-ann"}, {3, "o'HARA"}, {7, "jOHN"}, {8, "VAN DER BERG"}},
                 .sysop = "Mary-Ann O'hara",
                 .user = "John Van Der Berg"},
        DropCase{.name = "LongNameCutTo35",
                 .lines = {{7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, {8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}},
                 .user = "Abcdefghijklmnopqrstuvwxyz Abcdefgh"},
        DropCase{.name = "BoardNameUpperCasedWithAccents",
                 .lines = {{1,
                            "caf\x82 \xa4"
                            "and\xa3 \x94"}},
                 .bbs = "CAF\x90 \xa5"
                        "ANDU \x99"},
        DropCase{.name = "BlanksTrimmedTabsKept",
                 .lines = {{5, "  9600 BAUD  "}, {9, "\tTown "}},
                 .baud = "9600 BAUD",
                 .location = "\tTown"},
        DropCase{.name = "LongLocationCutAndNextLineStillLineTen",
                 .lines = {{9, k300}, {10, "0"}},
                 .location = std::string(255, 'w'),
                 .ansi = 0},
        DropCase{.name = "NumbersThatDoNotConvert",
                 .lines = {{11, "lots"}, {12, "10 minutes"}},
                 .security = 0,
                 .time_left = 0,
                 .reports = {"dorinfo1.def line 11 (security level) holds \"lots\", not a number; "
                             "taken as 0",
                             "dorinfo1.def line 12 (minutes left) holds \"10 minutes\", not a "
                             "number; taken as 0"}},
        DropCase{.name = "NumbersWithSignAndHex",
                 .lines = {{11, "$1F"}, {12, "-5"}},
                 .security = 31,
                 .time_left = -5},
        DropCase{.name = "OnlyFourLines",
                 .line_count = 4,
                 .baud = "",
                 .user = "",
                 .location = "",
                 .ansi = 1,
                 .security = 0,
                 .time_left = 0,
                 .reports = {"dorinfo1.def line 11 (security level) is empty; taken as 0",
                             "dorinfo1.def line 12 (minutes left) is empty; taken as 0"}},
        DropCase{.name = "OnlyThreeLines",
                 .line_count = 3,
                 .port = 255,
                 .baud = "",
                 .user = "",
                 .location = "",
                 .security = 0,
                 .time_left = 0,
                 .comm_log = "Comm Port : 256",
                 .reports = {"dorinfo1.def line 4 (port number after COM) is empty; taken as 0",
                             "dorinfo1.def line 11 (security level) is empty; taken as 0",
                             "dorinfo1.def line 12 (minutes left) is empty; taken as 0"}},
        DropCase{.name = "CtrlZEndsTheFile",
                 .line_count = 10,
                 .tail = "\x1a"
                         "200\r\n30\r\n",
                 .security = 0,
                 .time_left = 0,
                 .reports = {"dorinfo1.def line 11 (security level) is empty; taken as 0",
                             "dorinfo1.def line 12 (minutes left) is empty; taken as 0"}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// The read succeeds without a single line. The port goes from 3 to 255 and local mode from true to
// false, which shows that both were set and not just left over from SetUp.
TEST_F(DropFileTest, EmptyFileGivesEmptyFieldsAndPort255) {
  WriteFile("");
  GetDorinfo(dir_.c_str());
  EXPECT_EQ(Session.BbsName, "");
  EXPECT_EQ(Session.UserFullName, "");
  EXPECT_FALSE(Session.LocalMode);
  EXPECT_EQ(Session.CommPort, 255);
  EXPECT_EQ(Session.AnsiGraphics, 1);
  EXPECT_EQ(Session.TimeLeft, 0);
}

TEST_F(DropFileTest, TraceShowsTheLayoutFlag) {
  WriteFile(Join(kBaseLines, "\r\n", true));
  // Set before the read, as the flag is looked at while the trace is written. Each of the four
  // layout lines changes and nothing else does.
  Converter.Ra200Seen = true;
  GetDorinfo(dir_.c_str());
  EXPECT_EQ(LogMessages(), Trace(ExpectedName(), "Comm Port : 2", "RA200 still true..."));
}

TEST_F(DropFileTest, StatusPagesAreBuiltFromTheFile) {
  WriteFile(Join(kBaseLines, "\r\n", true));
  GetDorinfo(dir_.c_str());
  // Only the first 33 characters are compared, up to and including "~B"; the rest of the page line
  // is left open. The page shows "Il" although Session.UserLocation keeps "IL", so the
  // proper-casing is done for the page alone.
  EXPECT_EQ(std::string(StatusLine.Top[0].CStr()).substr(0, 33),
            "John Doe of Springfield, Il at ~B");
  // Session.BbsName holds the name in upper case; the page proper-cases it again.
  EXPECT_EQ(StatusLine.Top[1], "BBS Name:   The Great Board");
  EXPECT_EQ(StatusLine.Bottom[1], "Sysop Name: Jane Sysop");
}

TEST_F(DropFileTest, ReadOnlyDropFileStillReads) {
  WriteFile(Join(kBaseLines, "\r\n", true));
  // An assertion, because without the attribute in place the read below would prove nothing. The
  // reader must not ask for write access when it opens the file.
  ASSERT_EQ(DosSetAttributes((dir_ + "/dorinfo1.def").c_str(), kAttrReadOnly), kDosOk);
  GetDorinfo(dir_.c_str());
  EXPECT_EQ(Session.UserFullName, "John Doe");
  EXPECT_EQ(Session.TimeLeft, 45);
}

TEST_F(DropFileTest, NameIsFoundWithoutRegardToCase) {
  // The reader looks for the lower-case name, so the match has to hold on a host whose file names
  // differ by case.
  WriteFile(Join(kBaseLines, "\r\n", true), "DORINFO1.DEF");
  GetDorinfo(dir_.c_str());
  EXPECT_EQ(Session.TimeLeft, 45);
}

struct DirectoryForm {
  const char* name;
  const char* argument;
  const char* drop_dir;
};

class DropFileDirectoryTest : public DropFileTest,
                              public ::testing::WithParamInterface<DirectoryForm> {};

TEST_P(DropFileDirectoryTest, GivesTheDirectoryWithOneTrailingBackslash) {
  const DirectoryForm& f = GetParam();
  // The host directory is in lower case while two of the forms say RA, so the path has to be
  // matched without regard to case as well.
  fs::create_directory(dir_ + "/ra");
  std::ofstream(dir_ + "/ra/dorinfo1.def", std::ios::binary) << Join(kBaseLines, "\n", true);
  // Lets Q: stand for the temporary directory. It is removed straight after the call, ahead of the
  // checks, so that it does not reach other tests.
  setenv("DOSDRIVE_Q", dir_.c_str(), 1);
  GetDorinfo(f.argument);
  unsetenv("DOSDRIVE_Q");
  // A backslash already there is not doubled, and the letters stay as the caller typed them:
  // "q:\ra" gives "q:\ra\".
  EXPECT_EQ(Session.DropFileDir.CStr(), std::string(f.drop_dir));
  EXPECT_EQ(LogMessages().at(0), std::string("Searching For ") + f.drop_dir + "dorinfo1.def");
  EXPECT_EQ(Session.TimeLeft, 45);
}

INSTANTIATE_TEST_SUITE_P(Forms, DropFileDirectoryTest,
                         ::testing::Values(DirectoryForm{"DriveAndPath", "Q:\\RA", "Q:\\RA\\"},
                                           DirectoryForm{"TrailingBackslash", "Q:\\RA\\",
                                                         "Q:\\RA\\"},
                                           DirectoryForm{"LowerCase", "q:\\ra", "q:\\ra\\"}),
                         [](const ::testing::TestParamInfo<DirectoryForm>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DropFileTest, EmptyDirectoryMeansTheCurrentOne) {
  WriteFile(Join(kBaseLines, "\r\n", true));
  char before[256];
  ASSERT_EQ(DosGetCurrentDir(0, before, sizeof before), kDosOk);
  ASSERT_EQ(DosChangeDir(dir_.c_str()), kDosOk);
  GetDorinfo("");
  // Changed back ahead of the checks, so later tests start in the old directory whatever the
  // outcome here.
  DosChangeDir(before);
  // No backslash is added to an empty directory; "\dorinfo1.def" would name the root instead of
  // the current directory.
  EXPECT_EQ(Session.DropFileDir, "");
  EXPECT_EQ(LogMessages().at(0), "Searching For dorinfo1.def");
  EXPECT_EQ(Session.TimeLeft, 45);
}

// Compares characters only, so a change of colour on an otherwise blank screen does not count as
// written.
bool ScreenIsBlank() {
  for (uint8_t row = 1; row <= 25; ++row) {
    if (Pc().Row(row) != std::string(80, ' ')) return false;
  }
  return true;
}
ExitProcedure previous_exit = nullptr;
// Runs as an exit procedure. It puts the previous one back first so that the rest of the exit
// chain still runs, then prints its finding to standard error, the stream a death test matches.
void ReportScreen() {
  ExitProc = previous_exit;
  fprintf(stderr, "screen %s\n", ScreenIsBlank() ? "blank" : "written");
}

// Nothing on the local screen; the sysop reads why on standard error.
TEST_F(DropFileTest, MissingFileEndsWithCodeFourALogLineAndASysopLine) {
  // Installed before EXPECT_EXIT so that the child process has it when it ends. The parent keeps
  // the hook until KitTest::TearDown restores the saved one.
  previous_exit = ExitProc;
  ExitProc = ReportScreen;
  // The pattern is anchored at both ends: the program's name, one message line and the screen
  // report are all that may appear on standard error.
  EXPECT_EXIT(GetDorinfo(dir_.c_str()), ::testing::ExitedWithCode(4),
              "^[a-z_]+: Could not find [^\n]*dorinfo1.def\nscreen blank\n$");
  // The child's memory is gone, but the log file it wrote remains, so the parent can read what
  // happened.
  std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Searching For " + ExpectedName());
  EXPECT_EQ(log[1], "Could not find " + ExpectedName());
}

TEST_F(DropFileTest, MissingDirectoryEndsWithCodeSix) {
  std::string missing = dir_ + "/nowhere";
  // The empty pattern matches anything; only the exit code, 6 instead of the 4 for a missing file,
  // is checked here.
  EXPECT_EXIT(GetDorinfo(missing.c_str()), ::testing::ExitedWithCode(6), "");
  std::vector<std::string> log = LogMessages();
  // No "Searching For" line comes first: the directory is checked before the file is looked for,
  // and the message shows it as given, without the added backslash.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Error Locating : " + missing);
}

// `port` is the number expected in DX, one less than the COM number. It is looked at only when
// flow_control is true; the other rows hold 0 as a filler.
struct PortCase {
  const char* name;
  const char* line4;
  bool buffered;
  bool flow_control;
  uint16_t port;
};

class PortSetUpTest : public DropFileTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortSetUpTest, SetsHardwareFlowControlOnlyOnAnUnbufferedRemotePort) {
  const PortCase& c = GetParam();
  std::vector<std::string> lines = kBaseLines;
  lines[3] = c.line4;
  WriteFile(Join(lines, "\r\n", true));
  // Must be set before GetDorinfo, which ends with the port set-up and decides there.
  Kit.OutputBuffered = c.buffered;
  GetDorinfo(dir_.c_str());
  // An assertion, since the lines below read call 0. The exact count also shows that reading the
  // file makes no other FOSSIL call.
  ASSERT_EQ(FossilDoubleCallCount(), c.flow_control ? 1u : 0u);
  if (c.flow_control) {
    const FossilRegisters& regs = FossilDoubleCall(0).regs;
    EXPECT_EQ(regs.ah, kFossilFlowControl);
    EXPECT_EQ(regs.al, kFossilFlowCtsRts);
    EXPECT_EQ(regs.dx, c.port);
  }
  // The same rules when called on its own.
  FossilDoubleClearRecord();
  // Works from the session fields GetDorinfo left behind. With the record cleared the count covers
  // this call alone.
  PortSetUp();
  EXPECT_EQ(FossilDoubleCallCount(), c.flow_control ? 1u : 0u);
}

// "COM" without a number gives port 255, which is still a remote port and gets its flow control
// call. Local mode and buffered output each suffice to prevent it.
INSTANTIATE_TEST_SUITE_P(Ports, PortSetUpTest,
                         ::testing::Values(PortCase{"RemoteCom3", "COM3", false, true, 2},
                                           PortCase{"RemoteBuffered", "COM3", true, false, 0},
                                           PortCase{"Local", "COM0", false, false, 0},
                                           PortCase{"Port255", "COM", false, true, 255}),
                         [](const ::testing::TestParamInfo<PortCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
