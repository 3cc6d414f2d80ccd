// The console's writing at the cursor, shared by every platform.
#include "platform/common/text_screen.h"

#include "console.h"
#include "machine.h"
#include "text_codes.h"

namespace {

uint8_t g_attribute = kNormalAttribute;

uint16_t TextSegmentOfVideoMode() {
  return PeekByte(kBiosDataSegment, kBiosVideoMode) == kVideoModeMonoText ? kMonoTextSegment
                                                                          : kColorTextSegment;
}

struct Cursor {
  uint8_t col;  // 0-based
  uint8_t row;
};

Cursor LoadCursor() {
  Cursor c{PeekByte(kBiosDataSegment, kBiosCursorPage0),
           PeekByte(kBiosDataSegment, kBiosCursorPage0 + 1)};
  if (c.col >= kScreenColumns) c.col = kScreenColumns - 1;
  if (c.row >= kScreenRows) c.row = kScreenRows - 1;
  return c;
}

void StoreCursor(Cursor c) {
  uint16_t position = static_cast<uint16_t>(c.row * 256u + c.col);
  PokeWord(kBiosDataSegment, kBiosCursorPage0, position);
  TextScreenCursorMoved(position);
}

uint16_t CellOffset(uint8_t col, uint8_t row) {
  return static_cast<uint16_t>((row * kScreenColumns + col) * 2);
}

void FillCells(uint16_t segment, uint16_t from, uint16_t cells) {
  uint16_t blank = static_cast<uint16_t>(' ' | g_attribute << 8);
  for (uint16_t i = 0; i < cells; ++i)
    PokeWord(segment, static_cast<uint16_t>(from + i * 2), blank);
}

// Row by row, so that only one row's bytes sit on the stack.
void ScrollUp(uint16_t segment) {
  constexpr uint16_t kRowBytes = kScreenColumns * 2;
  uint8_t row[kRowBytes];
  for (uint16_t at = kRowBytes; at < kScreenBytes; at += kRowBytes) {
    CopyFromMachine(row, segment, at, kRowBytes);
    CopyToMachine(segment, static_cast<uint16_t>(at - kRowBytes), row, kRowBytes);
  }
  FillCells(segment, kScreenBytes - kRowBytes, kScreenColumns);
}

void LineFeed(Cursor& c, uint16_t segment) {
  if (c.row + 1 < kScreenRows) {
    ++c.row;
  } else {
    ScrollUp(segment);
  }
}

}  // namespace

void TextScreenResetAttribute() {
  g_attribute = kNormalAttribute;
}

void ConsoleWrite(const char* bytes, size_t count) {
  TextScreenBeforeOutput();
  uint16_t segment = TextSegmentOfVideoMode();
  Cursor c = LoadCursor();
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    switch (b) {
      case kBell:
        TextScreenBell();
        break;
      case kBackspace:
        if (c.col > 0) --c.col;
        break;
      case kLineFeed:
        LineFeed(c, segment);
        break;
      case kCarriageReturn:
        c.col = 0;
        break;
      default:
        PokeWord(segment, CellOffset(c.col, c.row), static_cast<uint16_t>(b | g_attribute << 8));
        if (++c.col == kScreenColumns) {
          c.col = 0;
          LineFeed(c, segment);
        }
    }
  }
  StoreCursor(c);
  TextScreenAfterOutput();
}

void ConsoleWriteChar(char c) {
  ConsoleWrite(&c, 1);
}

void ConsoleWriteLine(const char* s) {
  ConsoleWrite(s, __builtin_strlen(s));
  ConsoleWrite("\r\n", 2);
}

void ConsoleSetForeground(uint8_t fore) {
  uint8_t blink = fore >= 16 ? kAttributeBlink : 0;
  g_attribute = static_cast<uint8_t>((g_attribute & kAttributeBackground) |
                                     (fore & kAttributeForeground) | blink);
}

void ConsoleSetBackground(uint8_t back) {
  g_attribute = static_cast<uint8_t>((g_attribute & (kAttributeBlink | kAttributeForeground)) |
                                     ((back & 0x07) << 4));
}

uint8_t ConsoleAttribute() {
  return g_attribute;
}
void ConsoleSetAttribute(uint8_t attribute) {
  g_attribute = attribute;
}

void ConsoleGotoXY(uint8_t col, uint8_t row) {
  if (col < 1 || col > kScreenColumns || row < 1 || row > kScreenRows) return;
  StoreCursor(Cursor{static_cast<uint8_t>(col - 1), static_cast<uint8_t>(row - 1)});
}

uint8_t ConsoleWhereX() {
  return static_cast<uint8_t>(LoadCursor().col + 1);
}
uint8_t ConsoleWhereY() {
  return static_cast<uint8_t>(LoadCursor().row + 1);
}

void ConsoleClearScreen() {
  TextScreenBeforeOutput();
  FillCells(TextSegmentOfVideoMode(), 0, kScreenColumns * kScreenRows);
  StoreCursor(Cursor{0, 0});
  TextScreenAfterOutput();
}

void ConsoleClearToEol() {
  TextScreenBeforeOutput();
  Cursor c = LoadCursor();
  FillCells(TextSegmentOfVideoMode(), CellOffset(c.col, c.row),
            static_cast<uint16_t>(kScreenColumns - c.col));
  TextScreenAfterOutput();
}
