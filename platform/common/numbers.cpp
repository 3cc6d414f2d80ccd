// The kit's number rule and number texts: the same on every platform.
#include "runtime.h"

NumberResult ParseNumber(const char* s, size_t count) {
  size_t i = 0;
  while (i < count && s[i] == ' ') ++i;
  bool negative = false;
  if (i < count && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  uint32_t base = 10;
  if (i < count && s[i] == '$') {
    base = 16;
    ++i;
  }
  // Nothing left to convert: fails behind the end.
  if (i >= count) return {0, static_cast<uint16_t>(count + 1)};
  uint32_t value = 0;
  for (; i < count; ++i) {
    char c = s[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return {0, static_cast<uint16_t>(i + 1)};
    }
    value = value * base + digit;
  }
  if (negative) value = 0u - value;
  return {static_cast<int32_t>(value), 0};
}

namespace {

void AppendDigits(String& text, uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) text.Append(digits[--n]);
}

}  // namespace

String DecimalText(int32_t value) {
  String text;
  if (value < 0) text.Append('-');
  AppendDigits(text, value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
  return text;
}

String ZeroPadded(uint32_t value, uint8_t width) {
  String digits;
  AppendDigits(digits, value);
  String text;
  for (size_t i = digits.Length(); i < width; ++i) text.Append('0');
  text.Append(digits);
  return text;
}
