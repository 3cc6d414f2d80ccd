// Code page 437 on a UTF-8 line.
#include "fossil/utf8_codec.h"

#include "view/cp437.h"

namespace {

constexpr uint8_t kUnknown = '?';

// Only the glyphs of 80h-FFh count: the PC writes control codes raw, so a
// glyph such as U+263A or U+2302 typed by the caller must not turn into
// the control code 01h or 7Fh.
uint8_t PcCode(char32_t code_point) {
  int code = UnicodeToCp437(code_point);
  return code >= 0x80 ? static_cast<uint8_t>(code) : kUnknown;
}

}  // namespace

size_t Utf8LineForm(uint8_t code, uint8_t* out) {
  if (code < 0x80) {
    out[0] = code;
    return 1;
  }
  const char* glyph = Cp437Utf8(code);
  size_t n = 0;
  while (glyph[n]) {
    out[n] = static_cast<uint8_t>(glyph[n]);
    ++n;
  }
  return n;
}

Utf8Read Utf8ReadCode(const uint8_t* bytes, size_t count, bool line_ended) {
  if (count == 0) return Utf8Read{0, 0};
  uint8_t lead = bytes[0];
  if (lead < 0x80) return Utf8Read{lead, 1};
  // The continuation bytes a lead byte wants, and the range its first one
  // must fall in so that the form is neither overlong, a surrogate nor
  // beyond U+10FFFF.
  size_t wanted;
  uint8_t low = 0x80, high = 0xBF;
  char32_t code_point;
  if (lead >= 0xC2 && lead <= 0xDF) {
    wanted = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    wanted = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    wanted = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Utf8Read{kUnknown, 1};  // a continuation byte or one no form uses
  }
  for (size_t i = 1; i <= wanted; ++i) {
    if (i >= count) {
      if (!line_ended) return Utf8Read{0, 0};
      return Utf8Read{kUnknown, static_cast<uint8_t>(count)};
    }
    uint8_t next = bytes[i];
    if (next < low || next > high) return Utf8Read{kUnknown, static_cast<uint8_t>(i)};
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return Utf8Read{PcCode(code_point), static_cast<uint8_t>(wanted + 1)};
}
