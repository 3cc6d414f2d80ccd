/*
 * Writes text and hexadecimal words to DOS handle 1, parses hexadecimal text, sets interrupt
 * vectors through DOS and picks the text-memory segment from the BIOS video mode.
 */
#include "tool_io.h"

#include "dos_core.h"
#include "dos_files.h"
#include "machine.h"

void WriteOut(const char* text) {
  uint16_t done;
  DosWrite(1, text, static_cast<uint16_t>(__builtin_strlen(text)), &done);
}

void WriteHexWord(uint16_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  char digits[5];
  // The highest nibble comes first: 0x1A2F is shifted by 12, 8, 4 and 0.
  for (int i = 0; i < 4; ++i) digits[i] = kHex[(value >> (12 - 4 * i)) & 0xF];
  digits[4] = 0;
  WriteOut(digits);
}

bool ParseHex(const String& text, uint8_t from, uint16_t* value) {
  // A start at or past the end fails, so an empty text is no number.
  if (from >= text.Length()) return false;
  uint16_t v = 0;
  for (size_t i = from; i < text.Length(); ++i) {
    uint8_t c = text.At(i);
    uint8_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint8_t>(c - '0');
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = static_cast<uint8_t>((c | 0x20) - 'a' + 10);
    } else {
      return false;
    }
    // Longer input keeps its last four digits: 12345 ends as 0x2345.
    v = static_cast<uint16_t>(v << 4 | digit);
  }
  *value = v;
  return true;
}

void SetVector(uint8_t vector, uint16_t segment, uint16_t offset) {
  DosRegisters r = DosRegistersForUs();
  // AH = 25h sets a vector, with DS:DX the handler.
  r.ax = static_cast<uint16_t>(0x2500 | vector);
  r.ds = segment;
  r.dx = offset;
  DosCall(r);
}

void SetCodeVector(uint8_t vector, void (*handler)()) {
  SetVector(vector, DosOwnSegment(), NearOffset(reinterpret_cast<const void*>(handler)));
}

uint16_t DisplayTextSegment() {
  constexpr uint8_t kMonochromeTextMode = 7;
  return PeekByte(kBiosDataSegment, kBiosVideoMode) == kMonochromeTextMode ? kMonoTextSegment
                                                                           : kColorTextSegment;
}
