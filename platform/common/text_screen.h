// The console's screen side, the same on every platform: cells written at
// the cursor into text memory (B000h in BIOS mode 7, else B800h), the cursor
// kept in the BIOS data area, colours as Turbo Pascal's CRT unit has them.
// Each platform's console.cpp supplies the hooks below and the keyboard.
#pragma once

#include <stdint.h>

// The cursor was stored at this position (column in the low byte, row in
// the high byte, both from 0): moves the cursor the display shows.
void TextScreenCursorMoved(uint16_t position);
// A bell (7) was written.
void TextScreenBell();
// Around every change of the screen's cells.
void TextScreenBeforeOutput();
void TextScreenAfterOutput();

// Back to light grey on black, for a machine started afresh.
void TextScreenResetAttribute();
