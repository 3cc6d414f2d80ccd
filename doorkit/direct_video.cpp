// Direct video access: characters and attributes straight into text memory
// at the environment's video buffer, and rectangular blocks of it moved. On
// a CGA every store waits for a retrace so the screen shows no snow.
#include "doorkit/direct_video.h"

#include "doorkit/environment.h"
#include "heap.h"
#include "interrupts.h"

namespace doorkit {

namespace {

constexpr uint16_t kRowBytes = 160;
constexpr uint8_t kLastColumn = 80;
constexpr uint8_t kRepeatLimit = 80;
// Reads of the status port before a retrace wait gives up. A CGA shows a
// horizontal retrace every 64 microseconds, far sooner; the bound only
// ends the wait on a display whose port never changes.
constexpr uint16_t kRetracePollLimit = 0x4000;

FarAddress Cell(uint8_t col, uint8_t row) {
  uint16_t offset =
      static_cast<uint16_t>(Environment.VideoBuffer.offset + (row - 1) * kRowBytes + (col - 1) * 2);
  return FarAddress{Environment.VideoBuffer.segment, offset};
}

FarAddress Advance(FarAddress at, uint16_t bytes) {
  return FarAddress{at.segment, static_cast<uint16_t>(at.offset + bytes)};
}

// With interrupts off: at once in a vertical retrace, else after the end of
// a horizontal retrace under way and at the start of the next one.
void WaitForRetrace() {
  if (ReadPort(kCrtStatusPort) & kCrtVerticalRetrace) return;
  uint16_t polls = 0;
  while ((ReadPort(kCrtStatusPort) & kCrtHorizontalRetrace) && ++polls < kRetracePollLimit) {
  }
  polls = 0;
  while (!(ReadPort(kCrtStatusPort) & kCrtHorizontalRetrace) && ++polls < kRetracePollLimit) {
  }
}

// On a CGA a store waits for the retrace with interrupts off, so that it
// does not show as snow; elsewhere it is done at once.
template <typename Store>
void SnowFree(Store store) {
  if (!Environment.CgaSnow) {
    store();
    return;
  }
  DisableInterrupts();
  WaitForRetrace();
  store();
  EnableInterrupts();
}

void StoreWord(FarAddress at, uint16_t word) {
  SnowFree([&] { PokeWord(at.segment, at.offset, word); });
}

void StoreByte(FarAddress at, uint8_t value) {
  SnowFree([&] { PokeByte(at.segment, at.offset, value); });
}

uint16_t LoadWord(FarAddress at) {
  if (!Environment.CgaSnow) return PeekWord(at.segment, at.offset);
  DisableInterrupts();
  WaitForRetrace();
  uint16_t word = PeekWord(at.segment, at.offset);
  EnableInterrupts();
  return word;
}

}  // namespace

uint8_t MakeAttr(uint8_t fore, uint8_t back) {
  return static_cast<uint8_t>(fore + 16 * back);
}

String RepeatChar(uint8_t count, char ch) {
  if (count > kRepeatLimit) count = 1;
  String r;
  for (uint8_t i = 0; i < count; ++i) r += ch;
  return r;
}

void FastWrite(uint8_t col, uint8_t row, uint8_t attr, const String& text) {
  FarAddress at = Cell(col, row);
  for (size_t i = 0; i < text.Length(); ++i) {
    StoreWord(at, static_cast<uint16_t>(text.At(i) | attr << 8));
    at = Advance(at, 2);
  }
}

void FastWriteChars(uint8_t col, uint8_t row, const String& text) {
  FarAddress at = Cell(col, row);
  for (size_t i = 0; i < text.Length(); ++i) {
    StoreByte(at, text.At(i));
    at = Advance(at, 2);
  }
}

void ScreenToBuffer(FarAddress screen, uint8_t* buffer, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t word = LoadWord(screen);
    buffer[2 * i] = static_cast<uint8_t>(word);
    buffer[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    screen = Advance(screen, 2);
  }
}

void BufferToScreen(const uint8_t* buffer, FarAddress screen, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t word = static_cast<uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
    StoreWord(screen, word);
    screen = Advance(screen, 2);
  }
}

void CopyBlock(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t to_x, uint8_t to_y) {
  if (x2 < x1 || y2 < y1) return;  // an empty rectangle
  uint16_t width = static_cast<uint16_t>(x2 - x1 + 1);
  uint16_t height = static_cast<uint16_t>(y2 - y1 + 1);
  // Counted in 32 bits: a block of more than 64 KiB fits no heap block,
  // and a 16-bit size would wrap and the copy overrun the buffer.
  uint32_t size = static_cast<uint32_t>(width) * height * 2;
  uint16_t row_bytes = static_cast<uint16_t>(width * 2);
  if (size > 0xFFFF || HeapLargestFree() < size) return;  // nothing is copied
  uint8_t* buffer = static_cast<uint8_t*>(HeapTake(static_cast<uint16_t>(size)));
  if (!buffer) return;
  // All of the block is saved before any of it is written back, so source
  // and target may overlap.
  for (uint16_t y = 0; y < height; ++y) {
    ScreenToBuffer(Cell(x1, static_cast<uint8_t>(y1 + y)), buffer + y * row_bytes, width);
  }
  for (uint16_t y = 0; y < height; ++y) {
    BufferToScreen(buffer + y * row_bytes, Cell(to_x, static_cast<uint8_t>(to_y + y)), width);
  }
  HeapRelease(buffer, static_cast<uint16_t>(size));
}

void ScrollUp(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  CopyBlock(x1, static_cast<uint8_t>(y1 + 1), x2, y2, x1, y1);
  // The bottom row's characters become blanks; its attributes stay.
  FastWriteChars(x1, y2, RepeatChar(static_cast<uint8_t>(x2 - x1 + 1), ' '));
}

void PaintBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back) {
  uint8_t attr = MakeAttr(fore, back);
  uint8_t inner = x2 > x1 ? static_cast<uint8_t>(x2 - x1 - 1) : 0;
  String blank(" ");
  String inner_row = RepeatChar(inner, ' ');
  auto edge_row = [&](uint8_t y) {
    FastWrite(x1, y, attr, blank);
    FastWrite(static_cast<uint8_t>(x1 + 1), y, attr, inner_row);
    FastWrite(x2, y, attr, blank);
  };
  edge_row(y1);
  for (int y = y1 + 1; y < y2; ++y) {
    FastWrite(x1, static_cast<uint8_t>(y), attr, blank);
    FastWrite(x2, static_cast<uint8_t>(y), attr, blank);
  }
  edge_row(y2);
  // The interior, its right end cut at column 80.
  int from = x1 + 1;
  int to = x2 - 1 > kLastColumn ? kLastColumn : x2 - 1;
  if (from <= to) {
    String fill = RepeatChar(static_cast<uint8_t>(to - from + 1), ' ');
    for (int y = y1 + 1; y < y2; ++y)
      FastWrite(static_cast<uint8_t>(from), static_cast<uint8_t>(y), attr, fill);
  }
}

}  // namespace doorkit
