// The drop-file reader: "dorinfo1.def" fills the session record.
#include "doorkit/drop_file.h"

#include "doorkit/caller_line.h"
#include "doorkit/debug_log.h"
#include "doorkit/exit_codes.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "doorkit/text_utils.h"
#include "dos_files.h"
#include "exitinfo/convert.h"
#include "sysop_lines.h"
#include "text_codes.h"

namespace doorkit {

namespace {

// Loads the board's drop file into the session record and then sets up what depends on it.
// GetDorinfo has ReadLines fill the shared Lines array, trims each entry and only then lets
// SetFields convert them, because the tests for "0" and for an empty last name compare the trimmed
// text. PortSetUp has to follow SetFields, as it reads the local mode and port number set there. A
// missing file halts the program, and a DOS error goes to RunError.
constexpr uint8_t kLineCount = 12;
constexpr char kDropFileName[] = "dorinfo1.def";
constexpr uint8_t kEndOfFile = 26;  // Ctrl-Z ends a DOS text file

// The file's first lines, read afresh by each call.
struct DorinfoLines {
  String Line[kLineCount];
};

// Reads the first twelve lines. A line ends at CR LF, CR, LF or the end of
// the file; bytes past 255 are skipped; lines the file does not have stay
// empty.
void ReadLines(FileHandle file, DorinfoLines& lines) {
  for (uint8_t i = 0; i < kLineCount; ++i) lines.Line[i].Clear();
  uint8_t line = 0;
  bool after_cr = false;
  uint8_t buffer[128];
  for (;;) {
    uint16_t got = 0;
    uint16_t error = DosRead(file, buffer, sizeof buffer, &got);
    if (error != kDosOk) RunError(error);
    if (got == 0) return;
    for (uint16_t i = 0; i < got; ++i) {
      uint8_t c = buffer[i];
      if (c == kEndOfFile) return;
      if (c == kLineFeed && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == kCarriageReturn;
      if (c == kCarriageReturn || c == kLineFeed) {
        if (++line == kLineCount) return;
        continue;
      }
      lines.Line[line] += static_cast<char>(c);
    }
  }
}

void TrimBlanks(String& text) {
  while (!text.Empty() && text.Last() == ' ') text.Truncate(text.Length() - 1);
  size_t lead = 0;
  while (lead < text.Length() && text.At(lead) == ' ') ++lead;
  text.Erase(0, lead);
}

// Comparing i + n with the length, rather than subtracting, keeps the unsigned arithmetic from
// wrapping when the part is longer than the text.
bool Contains(const String& text, const char* part) {
  size_t n = TextLengthOf(part);
  for (size_t i = 0; i + n <= text.Length(); ++i) {
    if (MemCompare(text.CStr() + i, part, n) == 0) return true;
  }
  return false;
}

String FullName(const String& first, const String& last) {
  if (last.Empty()) return ProperCase(first);
  return ProperCase(first + " " + last);
}

// A number line that does not convert gives 0, as it always has; the
// sysop is told which line it was and what it held (after the trace, so
// the trace keeps its order).
void ReportNumberLine(uint8_t index, const String& text, const char* field) {
  if (ParseNumber(text).code == 0) return;
  String report = String(kDropFileName) + " line " + DecimalText(index + 1) + " (" + field +
                  (text.Empty() ? ") is empty" : ") holds \"" + text + "\", not a number");
  report += "; taken as 0";
  WriteDebug(report);
  SysopLine(report.CStr());
}

void ReportNumberLines(const DorinfoLines& lines) {
  if (!Session.LocalMode) {
    String number(lines.Line[3]);
    number.Erase(0, 3);
    TrimBlanks(number);
    ReportNumberLine(3, number, "port number after COM");
  }
  ReportNumberLine(10, lines.Line[10], "security level");
  ReportNumberLine(11, lines.Line[11], "minutes left");
}

// "COM0" anywhere in the line means a local session, and CommPort then keeps its former value.
// Otherwise the first three characters go and the rest is a port counted from 1: "COM2" leaves "2"
// and gives CommPort 1.
void SetPort(const String& line) {
  if (Contains(line, "COM0")) {
    Session.LocalMode = true;
    return;
  }
  String number(line);
  number.Erase(0, 3);
  TrimBlanks(number);
  // A line that does not convert gives 0, so port 255.
  Session.CommPort = static_cast<uint8_t>(ParseNumber(number).value - 1);
  Session.LocalMode = false;
}

void SetFields(const DorinfoLines& lines) {
  Session.BbsName = UpperCaseText(lines.Line[0]);
  Session.SysopFullName = FullName(lines.Line[1], lines.Line[2]);
  SetPort(lines.Line[3]);
  Session.BaudText = lines.Line[4];
  Session.UserFullName = FullName(lines.Line[6], lines.Line[7]);
  Session.UserLocation = lines.Line[8];
  Session.AnsiGraphics = lines.Line[9] == "0" ? 0 : 1;
  Session.SecurityLevel = static_cast<uint16_t>(ParseNumber(lines.Line[10]).value);
  Session.TimeLeft = static_cast<int16_t>(ParseNumber(lines.Line[11]).value);
}

const char* LayoutTrace() {
  return Converter.Ra200Seen ? "RA200 still true..." : "RA200 not true...";
}

// Kept: the trace names steps this reader never takes (GetSysDir, the
// message name); sysops' log readers expect these lines
// (tests/doorkit/drop_file_test.cpp, DropFileCaseTest.FillsTheSessionAndTracesIt).
void WriteClosingTrace() {
  WriteDebug("Calling GetSysDir");
  WriteDebug(LayoutTrace());
  WriteDebug("Back from GetSysDir");
  WriteDebug("Message name = ");
  WriteDebug(LayoutTrace());
  if (Session.LocalMode) {
    WriteDebug("Comm Port : LOCAL (0)");
  } else {
    WriteDebug("Comm Port : " + DecimalText(Session.CommPort + 1));
  }
  WriteDebug("GetDorinfo completed successfully!");
  WriteDebug(LayoutTrace());
}

}  // namespace

void GetDorinfo(const String& directory) {
  String name = kDropFileName;
  Session.DropFileDir.Clear();
  if (!directory.Empty()) {
    Session.DropFileDir = CheckDirectory(directory);
    name = Session.DropFileDir + kDropFileName;
  }
  WriteDebug("Searching For " + name);
  if (!FileExists(name)) {
    WriteDebug("Could not find " + name);
    SysopLine(("Could not find " + name).CStr());
    Halt(kExitDropFileMissing);
  }

  // Read-only, so a drop file the board marked read-only still reads.
  FileHandle file = 0;
  uint16_t error = DosOpen(name.CStr(), kOpenRead | kShareDenyNone, &file);
  if (error != kDosOk) RunError(error);
  WriteDebug("Reading Dorinfo");
  DorinfoLines lines;
  ReadLines(file, lines);
  error = DosClose(file);
  if (error != kDosOk) RunError(error);

  for (uint8_t i = 0; i < kLineCount; ++i) TrimBlanks(lines.Line[i]);
  SetFields(lines);
  WriteClosingTrace();
  PortSetUp();
  BuildStatusPages();
  if (Kit.StatusLineOn) DrawStatusLine();
  WriteDebug(LayoutTrace());
  ReportNumberLines(lines);
}

}  // namespace doorkit
