// Code page 437 on a UTF-8 line.
#include "fossil/utf8_codec.h"

#include "text/cp437.h"
#include "text/utf8_decoder.h"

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
  Utf8Char next = Utf8Decode(bytes, count, line_ended);
  if (next.length == 0) return Utf8Read{0, 0};
  if (!next.valid) return Utf8Read{kUnknown, next.length};
  if (next.code_point < 0x80) return Utf8Read{static_cast<uint8_t>(next.code_point), 1};
  return Utf8Read{PcCode(next.code_point), next.length};
}
