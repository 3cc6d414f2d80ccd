// The PC text console on the machine image: cells in text memory (B000h in
// BIOS mode 7, else B800h), the cursor in the BIOS data area, keys from the
// BIOS keyboard buffer. Colours work as Turbo Pascal's CRT unit does.
#include "console.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_core.h"
#include "host_internal.h"
#include "machine.h"
#include "test_support.h"

namespace {

constexpr uint8_t kNormalAttribute = 0x07;
constexpr uint8_t kBlinkBit = 0x80;

// Low four bits are the foreground, bits 4-6 the background, bit 7 blink. It is kept here rather
// than in the machine image, unlike the cursor.
uint8_t g_attribute = kNormalAttribute;
// An int, so that -1 (none pending) differs from every scan code 0-255.
int g_pending_scan = -1;  // scan code of an extended key whose 0 was read

uint16_t TextSegment() {
  // The mode is read afresh on each call, so a change of video mode takes effect with the next
  // write.
  return PeekByte(kBiosDataSegment, kBiosVideoMode) == 7 ? kMonoTextSegment : kColorTextSegment;
}

struct Cursor {
  uint8_t col;  // 0-based
  uint8_t row;
};

Cursor LoadCursor() {
  Cursor c{PeekByte(kBiosDataSegment, kBiosCursorPage0),
           PeekByte(kBiosDataSegment, kBiosCursorPage0 + 1)};
  // The BIOS bytes may hold a position outside the screen; clamping here keeps CellOffset within
  // the cells of the screen.
  if (c.col >= kScreenColumns) c.col = kScreenColumns - 1;
  if (c.row >= kScreenRows) c.row = kScreenRows - 1;
  return c;
}

void StoreCursor(Cursor c) {
  // Column in the low byte, row in the high one: column 5, row 2 is stored as 0205h.
  PokeWord(kBiosDataSegment, kBiosCursorPage0, static_cast<uint16_t>(c.col | c.row << 8));
}

uint16_t CellOffset(uint8_t col, uint8_t row) {
  return static_cast<uint16_t>((row * kScreenColumns + col) * 2);
}

// `from` is a byte offset, `cells` a count of two-byte cells. Blanks take the current attribute,
// so clearing and scrolling paint the current background.
void FillCells(uint16_t segment, uint16_t from, uint16_t cells) {
  uint16_t blank = static_cast<uint16_t>(' ' | g_attribute << 8);
  for (uint16_t i = 0; i < cells; ++i)
    PokeWord(segment, static_cast<uint16_t>(from + i * 2), blank);
}

void ScrollUp(uint16_t segment) {
  // Source and target overlap by all but one row, so the rows pass through a buffer.
  uint8_t rows[kScreenBytes];
  const uint16_t row_bytes = kScreenColumns * 2;
  CopyFromMachine(rows, segment, row_bytes, kScreenBytes - row_bytes);
  CopyToMachine(segment, 0, rows, kScreenBytes - row_bytes);
  FillCells(segment, kScreenBytes - row_bytes, kScreenColumns);
}

// The column stays as it is; on the bottom row the text moves up and the cursor does not.
void LineFeed(Cursor& c, uint16_t segment) {
  if (c.row + 1 < kScreenRows) {
    ++c.row;
  } else {
    ScrollUp(segment);
  }
}

// Whether standard input or output is the caller's line, as FOSSIL names it.
bool StdioIsCallersLine() {
  const char* line = getenv("FOSSIL");
  if (!line || !*line) return false;
  if (strcmp(line, "stdio") == 0) return true;
  struct stat in, out, other;
  if (fstat(0, &in) != 0 || fstat(1, &out) != 0) return false;
  // `other` is captured by reference and filled below, before the first call. The second test
  // matches one character device reached through two different nodes.
  auto same = [&](const struct stat& a) {
    return (a.st_dev == other.st_dev && a.st_ino == other.st_ino) ||
           (S_ISCHR(a.st_mode) && S_ISCHR(other.st_mode) && a.st_rdev == other.st_rdev);
  };
  const char* number = nullptr;
  if (strncmp(line, "fd:", 3) == 0) number = line + 3;
  if (strncmp(line, "telnet:", 7) == 0) number = line + 7;
  if (number) {
    if (fstat(atoi(number), &other) != 0) return false;
  } else if (strncmp(line, "serial:", 7) == 0) {
    if (stat(line + 7, &other) != 0) return false;
  } else {
    return false;
  }
  return same(in) || same(out);
}

}  // namespace

void HostConsoleReset() {
  g_attribute = kNormalAttribute;
  g_pending_scan = -1;
}

void ConsoleStart() {
  const char* local = getenv("VOK_LOCAL");
  bool off = local && strcmp(local, "off") == 0;
  // With standard input or output on the caller's line, a local view would share that line with
  // the session.
  if (!off && isatty(0) && isatty(1) && !StdioIsCallersLine()) HostLocalViewStart();
}

void ConsoleWrite(const char* bytes, size_t count) {
  HostCheckTermination();
  uint16_t segment = TextSegment();
  // The cursor is worked on as a local copy and reaches the BIOS data area only after the last
  // byte.
  Cursor c = LoadCursor();
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    switch (b) {
      case 7:  // bell: nothing on the screen
        break;
      case 8:
        // Moves back without erasing, and stops at the left edge.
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
        // The wrap comes at once, not with the next character: filling the bottom right cell
        // scrolls the screen.
        if (++c.col == kScreenColumns) {
          c.col = 0;
          LineFeed(c, segment);
        }
    }
  }
  StoreCursor(c);
  HostLocalViewPump();
}

void ConsoleWriteChar(char c) {
  ConsoleWrite(&c, 1);
}

void ConsoleWriteLine(const char* s) {
  ConsoleWrite(s, strlen(s));
  ConsoleWrite("\r\n", 2);
}

void ConsoleSetForeground(uint8_t fore) {
  uint8_t blink = fore >= 16 ? kBlinkBit : 0;
  // The old blink bit is dropped too, so a colour below 16 ends blinking. With attribute 17h,
  // colour 20 gives 94h: background 1, foreground 4, blink.
  g_attribute = static_cast<uint8_t>((g_attribute & 0x70) | (fore & 0x0F) | blink);
}

void ConsoleSetBackground(uint8_t back) {
  // Foreground and blink stay; only three bits of `back` count, so 9 acts as 1.
  g_attribute = static_cast<uint8_t>((g_attribute & 0x8F) | ((back & 0x07) << 4));
}

uint8_t ConsoleAttribute() {
  return g_attribute;
}
void ConsoleSetAttribute(uint8_t attribute) {
  g_attribute = attribute;
}

void ConsoleGotoXY(uint8_t col, uint8_t row) {
  // A position off the screen is ignored, not clamped: the cursor stays where it was.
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
  HostCheckTermination();
  FillCells(TextSegment(), 0, kScreenColumns * kScreenRows);
  StoreCursor(Cursor{0, 0});
  HostLocalViewPump();
}

void ConsoleClearToEol() {
  HostCheckTermination();
  Cursor c = LoadCursor();
  // Clears from the cursor's own cell to the right edge and leaves the cursor in place.
  FillCells(TextSegment(), CellOffset(c.col, c.row), static_cast<uint16_t>(kScreenColumns - c.col));
  HostLocalViewPump();
}

bool ConsoleKeyPressed() {
  HostCheckTermination();
  HostLocalViewPump();
  // The second half of an extended key counts as a key, so a caller that polls first still fetches
  // it.
  return g_pending_scan >= 0 || HostKeyboardWaiting();
}

uint8_t ConsoleReadKey() {
  if (g_pending_scan >= 0) {
    uint8_t scan = static_cast<uint8_t>(g_pending_scan);
    g_pending_scan = -1;
    return scan;
  }
  uint16_t key;
  for (;;) {
    HostCheckTermination();
    HostLocalViewPump();
    if (HostKeyboardTake(&key)) break;
    HostIdle(false);  // a local key is awaited, not the caller's line
  }
  uint8_t character = static_cast<uint8_t>(key);
  // The character is in the low byte, the scan code in the high one: 3B00h returns 0 now and 3Bh
  // on the next call.
  if (character == 0) g_pending_scan = key >> 8;
  return character;
}

void ConsoleDelay(uint16_t ms) {
  HostCheckTermination();
  // A manual clock is moved on by the whole pause, with no real waiting.
  if (HostClockIsManual()) {
    HostClockAdvance(ms);
    HostLocalViewPump();
    return;
  }
  // A faster clock shortens the real wait: 500 ms at rate 10 takes 50 ms. The deadline is fixed
  // once, so time spent on the view does not lengthen the pause.
  int64_t deadline = HostMonotonicNs() + static_cast<int64_t>(ms) * 1000000 / HostClockRate();
  for (;;) {
    int64_t left = deadline - HostMonotonicNs();
    if (left <= 0) break;
    int view = HostLocalViewInputFd();
    // A sleep that ends early does not cut the pause short, as the time left is worked out again
    // on each round.
    if (HostSleep(left, &view, 1) == 0) HostLocalViewPump();
    HostCheckTermination();
  }
  HostLocalViewPump();
}
