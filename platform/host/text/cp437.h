// Code page 437 as Unicode, for showing the PC's screen on a terminal and
// for the UTF-8 line.
// Every one of the 256 codes has a visible glyph: the control codes 01h-1Fh
// and 7Fh are shown as the PC's video hardware draws them, 00h as a blank,
// so no byte of text memory ever reaches a terminal as a control code.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The Unicode code point of the glyph for a code.
char32_t Cp437ToUnicode(uint8_t code);

// The glyph as UTF-8, NUL-terminated (1 to 3 bytes).
const char* Cp437Utf8(uint8_t code);

// The code whose glyph is this code point, or -1 when code page 437 has
// none. Blank and U+0000 give 20h; the control glyphs give their codes.
int UnicodeToCp437(char32_t code_point);
