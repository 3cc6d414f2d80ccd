// The PC's text screen as a terminal shows it: plain UTF-8 text, ANSI
// colour, and the differential redraw of the live view.
#pragma once

#include <stdint.h>

#include <string>

#include "machine.h"

// A copy of the screen: text memory (character, attribute per cell, row by
// row) and the cursor of page 0.
struct ScreenImage {
  uint8_t cells[kScreenBytes];
  uint8_t cursor_col;  // 0-based
  uint8_t cursor_row;  // 0-based
  bool monochrome;     // attributes mean intensity, underline, reverse
};

// Reads the machine's screen: text memory at B000h when the equipment word
// says monochrome, else at B800h.
ScreenImage CaptureScreen();

// Bright foregrounds as SGR 1 (bold: what DOS ANSI drivers understand) or as
// the colours 90-97 (what terminals show without a bold font).
enum class BrightForm { kBold, kHighColour };

// One complete SGR sequence (starting with a reset) for an attribute byte:
// PC colour n as ANSI digit 0,4,2,6,1,5,3,7; bit 3 bright; bits 4-6 the
// background; bit 7 blink.
std::string SgrForAttribute(uint8_t attribute, bool monochrome, BrightForm bright);

// 25 lines, each ending in LF, trailing blanks left out.
std::string ScreenAsText(const ScreenImage& screen);
// 25 lines in colour (bright as bold), each ending with a reset and LF;
// trailing blanks that show as nothing left out.
std::string ScreenAsAnsi(const ScreenImage& screen);

// What a terminal shows of the screen, so that only changed cells are sent.
class TerminalScreen {
 public:
  // The next update draws every cell (after start, a resize or a redraw
  // request).
  void Invalidate() { valid_ = false; }
  // The bytes that bring the terminal from what it shows to `screen`,
  // ending with the cursor at the PC's cursor; empty when nothing changed.
  std::string Update(const ScreenImage& screen);

 private:
  uint8_t shown_[kScreenBytes] = {};
  bool shown_monochrome_ = false;
  bool valid_ = false;
  int cursor_col_ = -1;  // terminal cursor, 0-based; -1 when not known
  int cursor_row_ = -1;
};
