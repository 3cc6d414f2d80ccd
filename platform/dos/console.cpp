// The PC text console: cells written straight into text memory (B000h in
// BIOS mode 7, else B800h), the cursor kept in the BIOS data area and moved
// on the display through the video BIOS, keys through the keyboard BIOS.
// Colours work as Turbo Pascal's CRT unit does.
#include "console.h"

#include "dos_core.h"
#include "idle.h"
#include "machine.h"

namespace {

constexpr uint8_t kNormalAttribute = 0x07;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kKeyboardBios = 0x16;
constexpr uint16_t kKeyboardRead = 0x0000;  // AH=00h: AL character, AH scan
constexpr uint16_t kKeyboardPeek = 0x0100;  // AH=01h: ZF clear when a key waits
constexpr uint16_t kVideoSetCursor = 0x0200;
constexpr uint16_t kVideoTeletypeBell = 0x0E07;

uint8_t g_attribute = kNormalAttribute;
int g_pending_scan = -1;  // scan code of an extended key whose 0 was read

uint16_t TextSegment() {
  return PeekByte(kBiosDataSegment, kBiosVideoMode) == 7 ? kMonoTextSegment : kColorTextSegment;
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

void VideoBios(uint16_t ax, uint16_t dx) {
  DosRegisters r = DosRegistersForUs();
  r.ax = ax;
  r.bx = 0;  // page 0
  r.dx = dx;
  DosInterrupt(kVideoBiosInterrupt, &r);
}

void StoreCursor(Cursor c) {
  uint16_t position = static_cast<uint16_t>(c.col | c.row << 8);
  PokeWord(kBiosDataSegment, kBiosCursorPage0, position);
  VideoBios(kVideoSetCursor, position);
}

uint16_t CellOffset(uint8_t col, uint8_t row) {
  return static_cast<uint16_t>((row * kScreenColumns + col) * 2);
}

void FillCells(uint16_t segment, uint16_t from, uint16_t cells) {
  uint16_t blank = static_cast<uint16_t>(' ' | g_attribute << 8);
  for (uint16_t i = 0; i < cells; ++i)
    PokeWord(segment, static_cast<uint16_t>(from + i * 2), blank);
}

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

void ConsoleStart() {}

void ConsoleWrite(const char* bytes, size_t count) {
  uint16_t segment = TextSegment();
  Cursor c = LoadCursor();
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    switch (b) {
      case 7:
        VideoBios(kVideoTeletypeBell, 0);
        break;
      case 8:
        if (c.col > 0) --c.col;
        break;
      case 10:
        LineFeed(c, segment);
        break;
      case 13:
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
}

void ConsoleWriteChar(char c) {
  ConsoleWrite(&c, 1);
}

void ConsoleWriteLine(const char* s) {
  ConsoleWrite(s, __builtin_strlen(s));
  ConsoleWrite("\r\n", 2);
}

void ConsoleSetForeground(uint8_t fore) {
  uint8_t blink = fore >= 16 ? kBlinkBit : 0;
  g_attribute = static_cast<uint8_t>((g_attribute & 0x70) | (fore & 0x0F) | blink);
}

void ConsoleSetBackground(uint8_t back) {
  g_attribute = static_cast<uint8_t>((g_attribute & 0x8F) | ((back & 0x07) << 4));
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
  FillCells(TextSegment(), 0, kScreenColumns * kScreenRows);
  StoreCursor(Cursor{0, 0});
}

void ConsoleClearToEol() {
  Cursor c = LoadCursor();
  FillCells(TextSegment(), CellOffset(c.col, c.row), static_cast<uint16_t>(kScreenColumns - c.col));
}

bool ConsoleKeyPressed() {
  if (g_pending_scan >= 0) return true;
  DosRegisters r = DosRegistersForUs();
  r.ax = kKeyboardPeek;
  DosInterrupt(kKeyboardBios, &r);
  return (r.flags & kZeroFlag) == 0;
}

uint8_t ConsoleReadKey() {
  if (g_pending_scan >= 0) {
    uint8_t scan = static_cast<uint8_t>(g_pending_scan);
    g_pending_scan = -1;
    return scan;
  }
  while (!ConsoleKeyPressed()) IdleWait();
  DosRegisters r = DosRegistersForUs();
  r.ax = kKeyboardRead;
  DosInterrupt(kKeyboardBios, &r);
  uint8_t character = static_cast<uint8_t>(r.ax);
  if (character == 0) g_pending_scan = r.ax >> 8;
  return character;
}

// The BIOS wait (int 15h, AH=86h) in microseconds; where it is missing,
// the timer ticks of the BIOS data area, rounded up to whole ticks.
void ConsoleDelay(uint16_t ms) {
  if (ms == 0) return;
  uint32_t us = static_cast<uint32_t>(ms) * 1000;
  DosRegisters r = DosRegistersForUs();
  r.ax = 0x8600;
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  DosInterrupt(kSystemServicesInterrupt, &r);
  if ((r.flags & kCarryFlag) == 0) return;
  uint32_t ticks = (static_cast<uint32_t>(ms) * 182 + 9999) / 10000;
  uint16_t last = PeekWord(kBiosDataSegment, kBiosTimerTicks);
  while (ticks > 0) {
    IdleWait();
    uint16_t now = PeekWord(kBiosDataSegment, kBiosTimerTicks);
    if (now != last) {
      --ticks;
      last = now;
    }
  }
}
