// Rendering text memory for terminals.
#include "view/screen_render.h"

#include "text/cp437.h"

namespace {

// PC colour number (0-7) to ANSI colour digit.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// Blank by character alone: NUL, space and FFh, the no-break space of code page 437. ScreenAsText
// trims on this test only, so there a coloured blank at the end of a line goes too.
bool IsBlank(uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// A blank that shows as nothing on a terminal's default background.
bool ShowsAsNothing(uint8_t character, uint8_t attribute, bool monochrome) {
  if (!IsBlank(character)) return false;
  // Bits 4-6 hold the background: a space with 07h shows nothing, one with 17h is a visible blue
  // cell and must stay.
  if (!monochrome) return (attribute & 0x70) == 0;
  // Monochrome: reverse video and underline are visible even on a blank.
  uint8_t fore = attribute & 0x07;
  uint8_t back = (attribute >> 4) & 0x07;
  return back == 0 && fore != 1;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// Takes 0-based positions; the terminal counts from 1 and wants the row first, so column 0 of row
// 2 becomes ESC [3;1H.
void AppendCursorMove(std::string& out, int col, int row) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, col + 1);
  out += 'H';
}

}  // namespace

ScreenImage CaptureScreen() {
  ScreenImage screen;
  uint16_t equipment = PeekWord(kBiosDataSegment, kBiosEquipmentWord);
  screen.monochrome = (equipment & kEquipmentVideoMask) == kEquipmentMonochrome;
  CopyFromMachine(screen.cells, screen.monochrome ? kMonoTextSegment : kColorTextSegment, 0,
                  kScreenBytes);
  // The BIOS keeps the column in the low byte and the row in the next one.
  screen.cursor_col = PeekByte(kBiosDataSegment, kBiosCursorPage0);
  screen.cursor_row = PeekByte(kBiosDataSegment, kBiosCursorPage0 + 1);
  return screen;
}

// The leading 0 clears whatever was set before, so callers need no memory of earlier attributes
// beyond "same or not". In colour, 1Eh (intense, 6 on 1) gives ESC [0;1;33;44m as kBold and ESC
// [0;93;44m as kHighColour.
std::string SgrForAttribute(uint8_t attribute, bool monochrome, BrightForm bright) {
  int fore = attribute & 0x07;
  int back = (attribute >> 4) & 0x07;
  bool intense = (attribute & 0x08) != 0;
  bool blink = (attribute & 0x80) != 0;
  bool underline = false;
  if (monochrome) {
    // The monochrome adapter knows light grey on black, reverse (black on
    // light grey), underline (foreground 1) and invisible (all black).
    if (fore == 0 && back == 0) {
      // Without this, 08h would come out as bright black, which many terminals show as dark grey.
      intense = false;
    } else if (fore == 0 && back == 7) {
      // reverse
    } else {
      // Every other combination falls back to light grey on black, keeping intensity and blink:
      // 09h becomes bright and underlined.
      underline = fore == 1;
      fore = 7;
      back = 0;
    }
  }
  std::string sgr = "\x1b[0";
  if (intense && bright == BrightForm::kBold) sgr += ";1";
  if (underline) sgr += ";4";
  if (blink) sgr += ";5";
  sgr += ';';
  sgr += (intense && bright == BrightForm::kHighColour) ? '9' : '3';
  sgr += kAnsiDigit[fore];
  sgr += ";4";
  sgr += kAnsiDigit[back];
  sgr += 'm';
  return sgr;
}

std::string ScreenAsText(const ScreenImage& screen) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    const uint8_t* line = screen.cells + row * kScreenColumns * 2;
    int end = kScreenColumns;
    while (end > 0 && IsBlank(line[(end - 1) * 2])) --end;
    for (int col = 0; col < end; ++col) out += Cp437Utf8(line[col * 2]);
    out += '\n';
  }
  return out;
}

std::string ScreenAsAnsi(const ScreenImage& screen) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    const uint8_t* line = screen.cells + row * kScreenColumns * 2;
    int end = kScreenColumns;
    while (end > 0 &&
           ShowsAsNothing(line[(end - 1) * 2], line[(end - 1) * 2 + 1], screen.monochrome)) {
      --end;
    }
    // No byte equals -1, so the first cell written on each line sends its colours; the reset that
    // ended the previous line made them unknown.
    int attribute = -1;
    for (int col = 0; col < end; ++col) {
      if (line[col * 2 + 1] != attribute) {
        attribute = line[col * 2 + 1];
        out +=
            SgrForAttribute(static_cast<uint8_t>(attribute), screen.monochrome, BrightForm::kBold);
      }
      out += Cp437Utf8(line[col * 2]);
    }
    // The reset comes before the LF so that a coloured background cannot spill into the next line.
    out += "\x1b[0m\n";
  }
  return out;
}

// Compares each cell with shown_ and records it there as it is encoded, so the caller must deliver
// the returned bytes or call Invalidate; otherwise later updates skip cells the terminal never
// got.
std::string TerminalScreen::Update(const ScreenImage& screen) {
  std::string out;
  if (!valid_ || shown_monochrome_ != screen.monochrome) {
    // The reset goes first because many terminals erase with the current background colour.
    out += "\x1b[0m\x1b[2J";
    cursor_col_ = -1;
    cursor_row_ = -1;
  }
  // Must be read before the loop appends to `out`: at this point only the clear sequence can have
  // made it non-empty.
  bool full = !out.empty();
  bool drew = false;
  int attribute = -1;  // the terminal's current SGR is not known yet
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenColumns; ++col) {
      int at = (row * kScreenColumns + col) * 2;
      uint8_t character = screen.cells[at];
      uint8_t cell_attribute = screen.cells[at + 1];
      if (!full && shown_[at] == character && shown_[at + 1] == cell_attribute) continue;
      if (!drew) out += "\x1b[?25l";  // no cursor flicker while drawing
      drew = true;
      // Neighbouring changed cells need no move: for columns 10, 11 and 13 only 10 and 13 get one.
      if (cursor_col_ != col || cursor_row_ != row) AppendCursorMove(out, col, row);
      if (cell_attribute != attribute) {
        attribute = cell_attribute;
        out += SgrForAttribute(cell_attribute, screen.monochrome, BrightForm::kHighColour);
      }
      out += Cp437Utf8(character);
      shown_[at] = character;
      shown_[at + 1] = cell_attribute;
      // After the last column the terminal waits to wrap: place it anew.
      cursor_row_ = row;
      cursor_col_ = col + 1 < kScreenColumns ? col + 1 : -1;
    }
  }
  // Programs may park the cursor outside the screen to hide it; it is then held at the last column
  // or row.
  int want_col = screen.cursor_col < kScreenColumns ? screen.cursor_col : kScreenColumns - 1;
  int want_row = screen.cursor_row < kScreenRows ? screen.cursor_row : kScreenRows - 1;
  // A cursor that moved over unchanged cells costs just one move, without the hide and show around
  // it.
  if (drew || want_col != cursor_col_ || want_row != cursor_row_) {
    if (drew) out += "\x1b[0m";
    AppendCursorMove(out, want_col, want_row);
    if (drew) out += "\x1b[?25h";
    cursor_col_ = want_col;
    cursor_row_ = want_row;
  }
  shown_monochrome_ = screen.monochrome;
  valid_ = true;
  return out;
}
