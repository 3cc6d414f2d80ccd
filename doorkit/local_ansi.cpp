// The local ANSI interpreter: colours, clearing, cursor moves and the saved
// cursor of one escape sequence (without its ESC), applied to the console.
#include "doorkit/local_ansi.h"

#include "console.h"
#include "text_codes.h"

namespace doorkit {

LocalAnsiRecord LocalAnsi = {kBlack, kBlack, false, false, 0, 0};

namespace {

constexpr uint8_t kColumns = 80;
constexpr uint8_t kRows = 25;
constexpr uint8_t kBrightOffset = 8;
constexpr uint8_t kBlinkOffset = 16;  // the console reads 16 and above as blinking

// AnsiNumber of the (at most) two characters behind 0-based position `at`.
uint8_t NumberAfter(const String& seq, size_t at) {
  size_t from = at + 1;
  if (from >= seq.Length()) return 0;
  return AnsiNumber(seq.CStr() + from, static_cast<uint8_t>(seq.Length() - from));
}

void SelectGraphicRendition(const String& seq) {
  for (size_t i = 0; i < seq.Length(); ++i) {
    if (i != 0 && seq.At(i) != ';') continue;
    uint8_t v = NumberAfter(seq, i);
    if (v >= 30 && v <= 37) {
      LocalAnsi.Fore =
          static_cast<uint8_t>(kAnsiToPcColor[v - 30] + (LocalAnsi.Bold ? kBrightOffset : 0));
    } else if (v >= 40 && v <= 47) {
      LocalAnsi.Back = kAnsiToPcColor[v - 40];
    } else if (v == 0) {
      LocalAnsi.Bold = false;
      LocalAnsi.Blink = false;
      LocalAnsi.Fore = kLightGrey;
      LocalAnsi.Back = kBlack;
    } else if (v == 1) {
      LocalAnsi.Bold = true;
    } else if (v == 5) {
      LocalAnsi.Blink = true;
    }
  }
  if (LocalAnsi.Bold && LocalAnsi.Fore < kBrightOffset)
    LocalAnsi.Fore = static_cast<uint8_t>(LocalAnsi.Fore + kBrightOffset);
  if (LocalAnsi.Blink && LocalAnsi.Fore < kBlinkOffset)
    LocalAnsi.Fore = static_cast<uint8_t>(LocalAnsi.Fore + kBlinkOffset);
  ConsoleSetBackground(LocalAnsi.Back);
  ConsoleSetForeground(LocalAnsi.Fore);
}

// Cursor up, down, right or left; a move off the window is not made, up
// and left stop at the edge.
void MoveCursor(const String& seq, uint8_t letter) {
  int n = seq.Length() == 2 ? 1 : NumberAfter(seq, 0);
  int col = ConsoleWhereX();
  int row = ConsoleWhereY();
  switch (letter) {
    case 'A':
      row = row - n < 1 ? 1 : row - n;
      break;
    case 'D':
      col = col - n < 1 ? 1 : col - n;
      break;
    case 'B':
      if (row + n > kRows) return;
      row += n;
      break;
    case 'C':
      if (col + n > kColumns) return;
      col += n;
      break;
  }
  ConsoleGotoXY(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

void PositionCursor(const String& seq) {
  uint8_t row = NumberAfter(seq, 0);
  if (row == 0) row = 1;
  uint8_t col = 1;
  for (size_t i = 0; i < seq.Length(); ++i) {
    if (seq.At(i) == ';') {
      col = NumberAfter(seq, i);
      if (col == 0) col = 1;
      break;
    }
  }
  ConsoleGotoXY(col, row);  // the console ignores a place off its window
}

}  // namespace

uint8_t AnsiNumber(const char* chars, uint8_t count) {
  if (count > 2) count = 2;
  uint8_t i = 0;
  while (i < count && chars[i] == ' ') ++i;
  uint8_t value = 0;
  for (; i < count && chars[i] >= '0' && chars[i] <= '9'; ++i) {
    value = static_cast<uint8_t>(value * 10 + (chars[i] - '0'));
  }
  return value;
}

void AnsiInterpret(const String& seq) {
  if (seq.Empty()) return;
  uint8_t letter = seq.Last();
  switch (letter) {
    case 'm':
      SelectGraphicRendition(seq);
      break;
    case 'J':
      ConsoleClearScreen();
      break;
    case 'K':
      ConsoleClearToEol();
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      MoveCursor(seq, letter);
      break;
    case 'H':
    case 'f':
      PositionCursor(seq);
      break;
    case 's':
      LocalAnsi.SavedCol = ConsoleWhereX();
      LocalAnsi.SavedRow = ConsoleWhereY();
      break;
    case 'u':
      // Without an "s" before it the cursor stays where it is.
      if (LocalAnsi.SavedRow != 0) ConsoleGotoXY(LocalAnsi.SavedCol, LocalAnsi.SavedRow);
      break;
    default:
      break;
  }
}

void ResetLocalAnsi() {
  LocalAnsi = LocalAnsiRecord{kBlack, kBlack, false, false, 0, 0};
}

}  // namespace doorkit
