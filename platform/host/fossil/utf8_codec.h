// Code page 437 on a UTF-8 line: the line form of each byte the PC writes,
// and the PC code of each character the caller's terminal sends. Bytes
// below 80h are the same on both sides, so control codes and escape
// sequences pass unchanged.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The longest line form of one PC byte, and the longest UTF-8 sequence.
constexpr size_t kUtf8MaxLineForm = 3;
constexpr size_t kUtf8MaxSequence = 4;

// The line form of a PC byte: the byte itself below 80h, else its glyph
// as UTF-8 (the live view's table). Returns its length (1 to 3).
size_t Utf8LineForm(uint8_t code, uint8_t* out);

// What the bytes at the front of the line give the PC: `length` line bytes
// make the code `code`; length 0 means the sequence is not whole yet.
struct Utf8Read {
  uint8_t code;
  uint8_t length;
};

// Reads the next character from `count` line bytes. A character without a
// code page 437 form 80h-FFh, and every malformed piece (a stray
// continuation byte, an overlong form, a surrogate, a code beyond
// U+10FFFF, a sequence broken off by another byte) gives one "?" per
// maximal broken piece. When `line_ended`, no more bytes can come: a cut
// sequence is one "?" as well.
Utf8Read Utf8ReadCode(const uint8_t* bytes, size_t count, bool line_ended);
