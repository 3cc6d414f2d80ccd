// The drop-file readers and the DORINFO writer: files as boards write
// them into the neutral record, the faults a sysop is told, the form a
// name or contents names, and a written dorinfo1.def read back by the
// door's own reader.
#include "doorkit/drop_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "doorkit/drop_file.h"
#include "support/temp_dir.h"

namespace {

// Puts the end behind the last line too. Cases that need a file without it, or with Ctrl-Z in it,
// spell out their bytes instead.
std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

DropFileLines Split(const std::string& bytes) {
  DropFileLines lines;
  SplitDropFileLines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &lines);
  return lines;
}

// Builds the string from the stored length, so a stray zero byte inside the text would show up in
// a comparison instead of ending it early.
std::string Str(const DropText& text) {
  return std::string(text.CStr(), text.Length());
}

// A DOOR.SYS of the 52-line form; `changes` replace lines (1-based).
std::string DoorSys(const std::vector<std::pair<int, std::string>>& changes = {},
                    size_t count = 52) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM2:";
  lines[1] = "19200";
  lines[2] = "8";
  lines[3] = "3";
  lines[9] = "JANE CALLER";
  lines[10] = "Testville";
  lines[14] = "100";
  lines[17] = "3600";
  lines[18] = "60";
  lines[19] = "GR";
  lines[34] = "Sam Sysop";
  lines[35] = "JC";
  // Done before the cut, so any line from 1 to 52 may be named even when `count` is smaller.
  for (const auto& [number, text] : changes) lines[number - 1] = text;
  lines.resize(count);
  return Lines(lines, "\r\n");
}

// The rows fill this by position. Seven strings stand side by side, so a field moved here without
// moving it in the rows would still compile and compare the wrong texts.
struct ReadCase {
  const char* name;
  DropFileForm form;
  std::string bytes;
  // The record as the door needs it.
  std::string caller_first, caller_last, alias, location, bbs, sysop_first, baud;
  DropLineKind line;
  // The COM number itself, unlike Session.CommPort, which is one less. It is 0 for a local call
  // and 1 for telnet, where no real port exists.
  uint8_t port;
  int32_t handle;
  bool ansi;
  uint16_t security;
  int16_t minutes;
  uint16_t node;
};

// Found by GoogleTest through the namespace of the type. Without it a failure would print the raw
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

// Names keep the case the file has; proper-casing is left to GetDorinfo. A full name is split at
// its first blank, so "Jane Mary Caller" gives "Jane" and "Mary Caller". In the Ctrl-Z row the
// minutes are 7, not 799. The rows also feed the round trip through WriteDorinfo below, so a new
// row has to survive that as well.
const ReadCase kReadCases[] = {
    // A DOS board: CR LF, the rate with its settings.
    {"DosBoardDorinfo", kDropFormDorinfo,
     Lines({"THE BOARD", "SAM", "SYSOP", "COM2", "38400 BAUD,N,8,1", "0", "JANE", "CALLER",
            "Testville", "1", "100", "60"},
           "\r\n"),
     "JANE", "CALLER", "", "Testville", "THE BOARD", "SAM", "38400 BAUD,N,8,1", kDropLineSerial, 2,
     -1, true, 100, 60, 0},
    // ENiGMA: DORINFO<node>.DEF with COM1 and the bare rate, names in
    // either case.
    {"EnigmaDorinfo", kDropFormDorinfo,
     Lines({"enigma board", "sam", "sysop", "COM1", "115200", "0", "jane", "caller", "testville",
            "1", "10", "546"},
           "\r\n"),
     "jane", "caller", "", "testville", "enigma board", "sam", "115200", kDropLineSerial, 1, -1,
     true, 10, 546, 0},
    // Synchronet: upper case, LF line ends, COM0 for a caller at the
    // board's own console, plain text.
    {"SynchronetLocalDorinfo", kDropFormDorinfo,
     Lines({"SYNC BOARD", "SAM", "SYSOP", "COM0", "0 BAUD,N,8,1", "0", "JANE", "CALLER",
            "TESTVILLE", "0", "50", "30"},
           "\n"),
     "JANE", "CALLER", "", "TESTVILLE", "SYNC BOARD", "SAM", "0 BAUD,N,8,1", kDropLineLocal, 0, -1,
     false, 50, 30, 0},
    // Blanks around the lines, a last line without its end, Ctrl-Z behind.
    {"DorinfoTrimmedAndCutAtCtrlZ", kDropFormDorinfo,
     "B\r\nS\r\nO\r\n  COM3  \r\n2400\r\n0\r\n J \r\nD\r\nX\r\n 0 \r\n5\r\n7\x1a"
     "99\r\n",
     "J", "D", "", "X", "B", "S", "2400", kDropLineSerial, 3, -1, false, 5, 7, 0},
    // ENiGMA's door32.sys: telnet, but no socket handed over (-1), and
    // 546 minutes whatever the caller has.
    {"EnigmaDoor32", kDropFormDoor32,
     Lines({"2", "-1", "115200", "ENiGMA 0.5.0", "1", "jane caller", "jc", "10", "546", "1", "2"},
           "\r\n"),
     "jane", "caller", "jc", "", "ENiGMA 0.5.0", "", "115200", kDropLineTelnet, 1, -1, true, 10,
     546, 2},
    // A telnet socket as descriptor 7, ASCII only, without the node line.
    {"Door32SocketAscii", kDropFormDoor32,
     Lines({"2", "7", "38400", "Board 1.0", "12", "Jane Mary Caller", "JC", "100", "60", "0"},
           "\n"),
     "Jane", "Mary Caller", "JC", "", "Board 1.0", "", "38400", kDropLineTelnet, 1, 7, false, 100,
     60, 0},
    // A local log-on; no real name: the handle is the name.
    {"Door32LocalWithHandleOnly", kDropFormDoor32,
     Lines({"0", "0", "0", "Board", "1", "", "Sysop", "255", "1440", "1", "1"}, "\r\n"), "Sysop",
     "", "Sysop", "", "Board", "", "0", kDropLineLocal, 0, 0, true, 255, 1440, 1},
    {"DoorSys52Lines", kDropFormDoorSys, DoorSys(), "JANE", "CALLER", "JC", "Testville", "", "Sam",
     "19200", kDropLineSerial, 2, -1, true, 100, 60, 3},
    // A local call in plain text; an older board's 31 lines say enough.
    {"DoorSysLocalShortForm", kDropFormDoorSys, DoorSys({{1, "COM0:"}, {20, "NG"}}, 31), "JANE",
     "CALLER", "", "Testville", "", "", "19200", kDropLineLocal, 0, -1, false, 100, 60, 3},
};

class ReadDropFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDropFileTest, FillsTheRecord) {
  const ReadCase& c = GetParam();
  DropFileRecord r;
  DropFileFault fault = {};
  // An assertion, because the record means nothing after a failed read; the fault's own text says
  // which line was refused.
  ASSERT_TRUE(ReadDropFile(c.form, Split(c.bytes), &r, &fault)) << DropFaultText(fault).CStr();
  EXPECT_EQ(r.Form, c.form);
  EXPECT_EQ(Str(r.CallerFirstName), c.caller_first);
  EXPECT_EQ(Str(r.CallerLastName), c.caller_last);
  EXPECT_EQ(Str(r.CallerAlias), c.alias);
  EXPECT_EQ(Str(r.Location), c.location);
  EXPECT_EQ(Str(r.BbsName), c.bbs);
  EXPECT_EQ(Str(r.SysopFirstName), c.sysop_first);
  EXPECT_EQ(Str(r.BaudText), c.baud);
  EXPECT_EQ(r.Line, c.line);
  EXPECT_EQ(r.ComPort, c.port);
  EXPECT_EQ(r.Handle, c.handle);
  EXPECT_EQ(r.Ansi, c.ansi);
  EXPECT_EQ(r.Security, c.security);
  EXPECT_EQ(r.MinutesLeft, c.minutes);
  EXPECT_EQ(r.Node, c.node);
}

INSTANTIATE_TEST_SUITE_P(Boards, ReadDropFileTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.name);
                         });

struct FaultCase {
  const char* name;
  DropFileForm form;
  std::string bytes;
  // The bare sentence about the line, without a file name. The debug log puts the name in front of
  // such a text and "; taken as 0" behind it.
  std::string said;  // what the sysop is told
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

// The shortest valid contents, one for each of the twelve lines, so that a changed line is the
// only possible cause of a fault.
const std::vector<std::string> kDorinfo = {"B", "S", "O", "COM1", "2400", "0",
                                           "J", "D", "X", "1",    "100",  "60"};

// Replaces one line, numbered from 1 as in the messages, and leaves the other eleven valid.
std::string DorinfoWith(int number, const std::string& text) {
  std::vector<std::string> lines = kDorinfo;
  lines[number - 1] = text;
  return Lines(lines, "\r\n");
}

const FaultCase kFaultCases[] = {
    {"GarbledMinutes", kDropFormDorinfo, DorinfoWith(12, "6O"),
     "line 12 (minutes left) holds \"6O\", not a number"},
    {"EmptyMinutes", kDropFormDorinfo, DorinfoWith(12, ""), "line 12 (minutes left) is empty"},
    {"WordForSecurity", kDropFormDorinfo, DorinfoWith(11, "lots"),
     "line 11 (security level) holds \"lots\", not a number"},
    {"BarePortNumber", kDropFormDorinfo, DorinfoWith(4, "0"),
     "line 4 (port) holds \"0\", not a port (COMn, or COM0 for a local call)"},
    {"PortWithoutNumber", kDropFormDorinfo, DorinfoWith(4, "COM"),
     "line 4 (port) holds \"COM\", not a port (COMn, or COM0 for a local call)"},
    {"DorinfoCutShort", kDropFormDorinfo,
     Lines(std::vector<std::string>(kDorinfo.begin(), kDorinfo.begin() + 11), "\r\n"),
     "line 12 (minutes left) is missing: the file ends before it"},
    {"Door32UnknownCommType", kDropFormDoor32,
     Lines({"3", "7", "0", "B", "1", "J D", "JD", "1", "60", "1"}, "\r\n"),
     "line 1 (comm type) holds \"3\", not 0 (local), 1 (serial) or 2 (telnet)"},
    {"Door32HandleNotANumber", kDropFormDoor32,
     Lines({"2", "sock", "0", "B", "1", "J D", "JD", "1", "60", "1"}, "\r\n"),
     "line 2 (comm or socket handle) holds \"sock\", not a number"},
    {"Door32WithoutEmulation", kDropFormDoor32,
     Lines({"2", "7", "0", "B", "1", "J D", "JD", "1", "60"}, "\r\n"),
     "line 10 (emulation) is missing: the file ends before it"},
    {"DoorSysGarbledMinutes", kDropFormDoorSys, DoorSys({{19, "n/a"}}),
     "line 19 (minutes left) holds \"n/a\", not a number"},
    {"DoorSysCutShort", kDropFormDoorSys, DoorSys({}, 12),
     "line 15 (security level) is missing: the file ends before it"},
    {"DoorSysPortWithoutCom", kDropFormDoorSys, DoorSys({{1, "TCP"}}),
     "line 1 (port) holds \"TCP\", not a port (COMn, or COM0 for a local call)"},
};

class DropFileFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DropFileFaultTest, NamesTheLineAndWhatItHeld) {
  const FaultCase& c = GetParam();
  DropFileRecord r;
  DropFileFault fault = {};
  // The reader must return false and also fill the fault, from which the sentence below is made.
  EXPECT_FALSE(ReadDropFile(c.form, Split(c.bytes), &r, &fault));
  EXPECT_EQ(std::string(DropFaultText(fault).CStr()), c.said);
}

INSTANTIATE_TEST_SUITE_P(Faults, DropFileFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// Exactly one letter or digit may stand between DORINFO and .DEF, so none, two, or a hyphen is
// unknown. The whole name has to match: door32.sys.bak is not taken for a door32.sys.
TEST(DropFileForms, ByNameWithoutRegardToCase) {
  const std::pair<const char*, DropFileForm> cases[] = {
      {"DORINFO1.DEF", kDropFormDorinfo},  {"dorinfo2.def", kDropFormDorinfo},
      {"DORINFOa.DEF", kDropFormDorinfo},  {"DORINFO0.DEF", kDropFormDorinfo},
      {"door32.sys", kDropFormDoor32},     {"DOOR32.SYS", kDropFormDoor32},
      {"Door.Sys", kDropFormDoorSys},      {"DORINFO.DEF", kDropFormUnknown},
      {"DORINFO12.DEF", kDropFormUnknown}, {"DORINFO-.DEF", kDropFormUnknown},
      {"EXITINFO.BBS", kDropFormUnknown},  {"door32.sys.bak", kDropFormUnknown},
  };
  for (const auto& [name, form] : cases) EXPECT_EQ(DropFormOfName(name), form) << name;
}

// Covers files whose name gives no form. Ten lines with a comm type first are a DOOR32.SYS, 52
// lines with a COM port first are a DOOR.SYS, and the DORINFO lines are recognised with bare LF
// ends too.
TEST(DropFileForms, ByContentsForANameThatSaysNothing) {
  EXPECT_EQ(
      DropFormOfContents(Split(Lines({"2", "7", "0", "B", "1", "J", "J", "1", "60", "1"}, "\r\n"))),
      kDropFormDoor32);
  EXPECT_EQ(DropFormOfContents(Split(DoorSys())), kDropFormDoorSys);
  EXPECT_EQ(DropFormOfContents(Split(Lines(kDorinfo, "\n"))), kDropFormDorinfo);
  // A one-digit board name is no DOOR32.SYS when the file is as long as a
  // DOOR.SYS.
  EXPECT_EQ(DropFormOfContents(Split(DoorSys({{1, "0"}}))), kDropFormDorinfo);
}

DropFileRecord Door32Record(const std::string& bytes) {
  DropFileRecord r;
  DropFileFault fault = {};
  // EXPECT, not ASSERT: the latter returns without a value and does not compile in a function that
  // returns one. A failed read is reported and the test goes on with whatever the record holds.
  EXPECT_TRUE(ReadDoor32(Split(bytes), &r, &fault)) << DropFaultText(fault).CStr();
  return r;
}

TEST(DorinfoWriter, WritesTwelveCrLfLinesFromTheRecord) {
  DropFileRecord r = Door32Record(
      Lines({"2", "7", "38400", "Board", "1", "Jane Caller", "jc", "100", "60", "0"}, "\n"));
  char out[512];
  size_t size = WriteDorinfo(r, out, sizeof out);
  EXPECT_EQ(std::string(out, size),
            "Board\r\n\r\n\r\nCOM1\r\n38400\r\n0\r\nJane\r\nCaller\r\n\r\n0\r\n100\r\n60\r\n");
}

TEST(DorinfoWriter, LocalCallIsCom0AndTooSmallABufferGivesNothing) {
  DropFileRecord r = Door32Record(
      Lines({"0", "0", "0", "Board", "1", "Sam Sysop", "", "255", "1440", "1"}, "\r\n"));
  char out[512];
  size_t size = WriteDorinfo(r, out, sizeof out);
  ASSERT_GT(size, 0u);
  DropFileLines lines = Split(std::string(out, size));
  EXPECT_EQ(Str(lines.Line[3]), "COM0");
  // One byte less than the text needs gives 0 and no shortened file, so a caller can tell failure
  // by the size alone.
  EXPECT_EQ(WriteDorinfo(r, out, size - 1), 0u);
}

// Reads each row, writes it as DORINFO and reads that back. Only what the form can carry is
// compared; alias, node and handle have no line in it.
TEST(DorinfoWriter, EveryFormComesBackThroughTheDorinfoReader) {
  for (const ReadCase& c : kReadCases) {
    // Names the row in failure messages, as one test body runs through all of them.
    SCOPED_TRACE(c.name);
    DropFileRecord from;
    DropFileFault fault = {};
    ASSERT_TRUE(ReadDropFile(c.form, Split(c.bytes), &from, &fault));
    char out[1024];
    size_t size = WriteDorinfo(from, out, sizeof out);
    DropFileRecord back;
    ASSERT_TRUE(ReadDorinfo(Split(std::string(out, size)), &back, &fault))
        << DropFaultText(fault).CStr();
    EXPECT_EQ(Str(back.CallerFirstName), Str(from.CallerFirstName));
    EXPECT_EQ(Str(back.CallerLastName), Str(from.CallerLastName));
    // Compares only local or not: a telnet call is written as COM1 and comes back as a serial
    // line.
    EXPECT_EQ(back.Line == kDropLineLocal, from.Line == kDropLineLocal);
    EXPECT_EQ(back.Ansi, from.Ansi);
    EXPECT_EQ(back.Security, from.Security);
    EXPECT_EQ(back.MinutesLeft, from.MinutesLeft);
    EXPECT_EQ(Str(back.BaudText), Str(from.BaudText));
  }
}

// The door's own reader takes what the writer wrote: the caller's name,
// the minutes and the line as DOOR32.SYS said them.
class WrittenDorinfoTest : public KitTest {};

// The whole path from a DOOR32.SYS to the session: read into the record, written as DORINFO,
// stored as a file and read by GetDorinfo. It needs KitTest because GetDorinfo works on the kit's
// global state.
TEST_F(WrittenDorinfoTest, TheDoorsReaderTakesIt) {
  DropFileRecord r = Door32Record(Lines(
      {"2", "-1", "115200", "ENiGMA", "1", "jane caller", "jc", "10", "546", "1", "2"}, "\r\n"));
  char out[512];
  size_t size = WriteDorinfo(r, out, sizeof out);
  support::TempDir dir("written-dorinfo");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before GetDorinfo opens it.
  std::ofstream(dir.str() + "/dorinfo1.def", std::ios::binary) << std::string(out, size);
  GetDorinfo(dir.str().c_str());
  // The record holds "jane" and "caller" as the board wrote them; the capitals come from
  // GetDorinfo.
  EXPECT_EQ(Session.UserFullName, "Jane Caller");
  EXPECT_EQ(Session.TimeLeft, 546);
  EXPECT_EQ(Session.SecurityLevel, 10);
  EXPECT_FALSE(Session.LocalMode);
  // The writer's COM1 for the telnet line becomes port 0, as the session counts from 0.
  EXPECT_EQ(Session.CommPort, 0);
  EXPECT_EQ(Session.BaudText, "115200");
  EXPECT_EQ(Session.AnsiGraphics, 1);
}

}  // namespace
