// Strict UTF-8 decoding.
#include "text/utf8_decoder.h"

namespace {

Utf8Char Invalid(size_t length) {
  return Utf8Char{0, static_cast<uint8_t>(length), false};
}

}  // namespace

Utf8Char Utf8Decode(const uint8_t* bytes, size_t count, bool ended) {
  if (count == 0) return Utf8Char{0, 0, false};
  uint8_t lead = bytes[0];
  if (lead < 0x80) return Utf8Char{lead, 1, true};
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
    return Invalid(1);  // a continuation byte or one no form uses
  }
  for (size_t i = 1; i <= wanted; ++i) {
    if (i >= count) return ended ? Invalid(count) : Utf8Char{0, 0, false};
    uint8_t next = bytes[i];
    if (next < low || next > high) return Invalid(i);
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return Utf8Char{code_point, static_cast<uint8_t>(wanted + 1), true};
}
