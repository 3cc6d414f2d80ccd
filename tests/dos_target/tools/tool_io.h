// Small helpers the DOSBox test tools share: output to standard output
// (so the batch file can redirect it) and hexadecimal numbers.
#pragma once

#include <stdint.h>

#include "runtime.h"

void WriteOut(const char* text);
void WriteHexWord(uint16_t value);
// Hexadecimal digits of `text` from `from`; false on anything else.
bool ParseHex(const String& text, uint8_t from, uint16_t* value);
// Interrupt vectors set with a handler in the program's code segment.
void SetCodeVector(uint8_t vector, void (*handler)());
void SetVector(uint8_t vector, uint16_t segment, uint16_t offset);
// Text memory of the display in use: B000 in the monochrome mode 7, else B800.
uint16_t DisplayTextSegment();
