// The sysop's status line on rows 24-25, written straight into text memory.
#include "doorkit/status_line.h"

#include "clock.h"
#include "console.h"
#include "doorkit/direct_video.h"
#include "doorkit/session.h"
#include "doorkit/text_utils.h"
#include "text_codes.h"

namespace doorkit {

// Zeroed until the kit's start-up resets it (page 1): a record with a value
// in it would be carried whole in the DOS program's file.
StatusLineRecord StatusLine;

namespace {

using Line = StatusLineText;

constexpr uint8_t kPageCount = kStatusPageCount;
constexpr uint8_t kTopRow = 24;
constexpr uint8_t kBottomRow = 25;
constexpr uint8_t kLastOutputRow = 23;
// 78 characters from column 2 end at column 79, leaving one blank column on each side.
constexpr uint8_t kTextColumn = 2;
constexpr uint8_t kStatusAttr = 0x70;  // black on light grey

// The values the placeholders stand for, computed at each drawing.
struct Fields {
  String time_left;  // ~R
  String security;   // ~S
  String clock;      // ~C
  String ansi;       // ~A
  String baud;       // ~B
};

// Blanks added on the right, or the text cut, to exactly `width`.
String FixedWidth(const String& text, uint8_t width) {
  String r(text);
  r.Truncate(width);
  while (r.Length() < width) r += ' ';
  return r;
}

// Stops at the first blank, so "38400 BAUD" gives "38400"; text that is empty or starts with a
// blank gives an empty word.
String FirstWord(const String& text) {
  String r;
  for (size_t i = 0; i < text.Length() && text.At(i) != ' '; ++i)
    r += static_cast<char>(text.At(i));
  return r;
}

// Each field has a fixed width, so text to its right stays put as values change: 45 minutes
// becomes "45 Min" plus two blanks.
Fields ComputeFields() {
  Fields f;
  f.time_left = FixedWidth(DecimalText(Session.TimeLeft) + " Min", 8);
  f.security = FixedWidth(DecimalText(Session.SecurityLevel), 5);
  DosTime now = GetTime();
  f.clock = ZeroPadded(now.hour, 2) + ":" + ZeroPadded(now.minute, 2);
  f.ansi = Session.AnsiGraphics == 1 ? "[ANSI]" : "      ";
  f.baud = FixedWidth(ProperCase(FirstWord(Session.BaudText)) + " Bps", 10);
  return f;
}

// The two characters at `p` give way to `field`; the line keeps 78.
void ReplaceAt(Line& line, size_t p, const String& field) {
  String r;
  r.Append(line.CStr(), p);
  r.Append(field);
  if (p + 2 < line.Length()) r.Append(line.CStr() + p + 2, line.Length() - p - 2);
  line = r;
}

// Gives 0 for a "~" that ends the line; no code letter matches that, so the "~" becomes "?".
uint8_t CharAfter(const Line& line, size_t p) {
  return p + 1 < line.Length() ? line.At(p + 1) : 0;
}

void ReplacePlaceholders(Line& line, const Fields& f) {
  // Each pass turns the first "~" into a field or a "?"; a field holds no
  // placeholder of its own, so this ends. The bound is only a guard.
  for (int pass = 0; pass < 4 * 78; ++pass) {
    size_t p = 0;
    while (p < line.Length() && line.At(p) != '~') ++p;
    if (p == line.Length()) return;
    if (CharAfter(line, p) == 'R') ReplaceAt(line, p, f.time_left);
    if (CharAfter(line, p) == 'S') ReplaceAt(line, p, f.security);
    if (CharAfter(line, p) == 'C') ReplaceAt(line, p, f.clock);
    if (CharAfter(line, p) == 'A') ReplaceAt(line, p, f.ansi);
    if (CharAfter(line, p) == 'B') ReplaceAt(line, p, f.baud);
    // Kept: a "~" that starts no known placeholder shows as "?"
    // (tests/doorkit/status_line_test.cpp, PlaceholderTest "TildeBeforeX").
    if (p < line.Length() && line.At(p) == '~') line.chars[p] = '?';
  }
}

String SnoopText() {
  return Kit.SnoopOn ? String("ON") : String("OFF");
}

void BuildTimePage() {
  Line& top = StatusLine.Top[2];
  Line& bottom = StatusLine.Bottom[2];
  Text<5> started(Session.StartTime);
  top = "Program started on: " + Session.StartDate + " at " + started +
        "   Current Time : ~C   ~R Left";
  if (Kit.ReadExitInfo) {
    bottom = "Flags:  A:[" + Session.FlagsA + "]  B:[" + Session.FlagsB + "]  C:[" +
             Session.FlagsC + "]  D:[" + Session.FlagsD + "]   [Snoop " + SnoopText() + "]";
  } else {
    bottom = "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop " +
             SnoopText() + "]";
  }
}

void ClearRow(uint8_t row) {
  ConsoleGotoXY(1, row);
  ConsoleClearToEol();
}

}  // namespace

void ResetStatusLine() {
  StatusLine.Page = 1;
  for (uint8_t i = 0; i < kPageCount; ++i) {
    StatusLine.Top[i].Clear();
    StatusLine.Bottom[i].Clear();
  }
}

void DrawStatusLine() {
  uint8_t col = ConsoleWhereX();
  uint8_t row = ConsoleWhereY();
  while (ConsoleWhereY() > kLastOutputRow) KeepAboveStatus();
  PaintBox(1, kTopRow, 80, kBottomRow, kBlack, kLightGrey);
  Fields fields = ComputeFields();
  BuildTimePage();
  Line top, bottom;
  if (StatusLine.Page >= 1 && StatusLine.Page <= kPageCount) {
    top = StatusLine.Top[StatusLine.Page - 1];
    bottom = StatusLine.Bottom[StatusLine.Page - 1];
  }
  ReplacePlaceholders(top, fields);
  ReplacePlaceholders(bottom, fields);
  FastWrite(kTextColumn, kTopRow, kStatusAttr, top);
  FastWrite(kTextColumn, kBottomRow, kStatusAttr, bottom);
  ConsoleGotoXY(col, row);
}

void SetStatusPage(uint8_t page) {
  Kit.StatusLineOn = true;
  StatusLine.Page = page;
  if (page == kStatusPageOff) {
    Kit.StatusLineOn = false;
    uint8_t col = ConsoleWhereX();
    uint8_t row = ConsoleWhereY();
    ClearRow(kTopRow);
    ClearRow(kBottomRow);
    ConsoleGotoXY(col, row);
  }
  if (Kit.StatusLineOn) DrawStatusLine();
}

void BuildStatusPages() {
  String name = ProperCase(Session.UserFullName);
  String location = ProperCase(Session.UserLocation);
  String top = name + " of " + location + " at ~B";
  // Kept: the blanks count leaves no room for the baud field, so a long name
  // and location push "[Line NNN]" off the row (tests/doorkit/status_line_test.cpp,
  // LongNameAndLocationPushTheLineNumberOffTheRow).
  int16_t blanks = static_cast<int16_t>(
      50 - static_cast<int16_t>(Session.UserFullName.Length() + Session.UserLocation.Length()));
  for (int16_t i = 0; i < blanks; ++i) top += ' ';
  top += "[Line ";
  top += Session.NodeNumber;
  top += "]";
  StatusLine.Top[0] = top;

  String status(Session.StatusText);
  status.Truncate(20);
  while (!status.Empty() && status.Last() == ' ') status.Truncate(status.Length() - 1);
  String bottom = "Security: ~S  Time : ~R     ~A              ";
  for (size_t i = status.Length(); i < 20; ++i) bottom += ' ';
  bottom += status;
  StatusLine.Bottom[0] = bottom;

  StatusLine.Top[1] = "BBS Name:   " + ProperCase(Session.BbsName);
  StatusLine.Bottom[1] = "Sysop Name: " + ProperCase(Session.SysopFullName);
}

void KeepAboveStatus() {
  uint8_t col = ConsoleWhereX();
  if (ConsoleWhereY() > kLastOutputRow) {
    ScrollUp(1, 1, 80, kLastOutputRow);
    ConsoleGotoXY(col, kLastOutputRow);
  }
}

}  // namespace doorkit
