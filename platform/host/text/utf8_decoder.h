// Strict UTF-8, for what a terminal or a caller's line sends: the live
// view's keys and the UTF-8 line read characters with the same rules.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The character at the front of some bytes. `length` bytes make it, 0 when
// the sequence is not whole yet. An invalid piece has no code point.
struct Utf8Char {
  char32_t code_point;
  uint8_t length;
  bool valid;
};

// Reads the character at the front of `count` bytes. Invalid, each as one
// piece: a stray continuation byte, a byte no form uses, an overlong form,
// a surrogate, a value beyond U+10FFFF (each of these found at the first
// byte that cannot belong, which is left for the next read), and a
// sequence broken off by another byte (the bytes before it). When `ended`,
// no more bytes come: a sequence cut short is an invalid piece of what
// there is.
Utf8Char Utf8Decode(const uint8_t* bytes, size_t count, bool ended);
