// The local ANSI interpreter: applies one escape sequence (without its ESC)
// to the local console.
#pragma once

#include <stdint.h>

#include "runtime.h"

namespace doorkit {

struct LocalAnsiRecord {
  uint8_t Fore, Back;  // PC colours as the console takes them (16 and up blink)
  bool Bold, Blink;
  // Cursor saved by the "s" command; row 0 while none was saved.
  uint8_t SavedCol, SavedRow;
};

extern LocalAnsiRecord LocalAnsi;

// Black on black, no bold, no blink, nothing saved.
void ResetLocalAnsi();
void AnsiInterpret(const String& sequence);
uint8_t AnsiNumber(const char* chars, uint8_t count);

}  // namespace doorkit
