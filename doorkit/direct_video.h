// Direct video access: characters and attributes straight into text memory.
#pragma once

#include <stdint.h>

#include "machine.h"
#include "runtime.h"

namespace doorkit {

// Puts text, attributes and blocks on the text screen by column and row, and copies between screen
// memory and a caller's buffer. Colour comes either as one attribute byte, which MakeAttr forms,
// or as PaintBox's separate fore and back.
void FastWrite(uint8_t col, uint8_t row, uint8_t attr, const String& text);
void FastWriteChars(uint8_t col, uint8_t row, const String& text);
void ScreenToBuffer(FarAddress screen, uint8_t* buffer, uint16_t count);
void BufferToScreen(const uint8_t* buffer, FarAddress screen, uint16_t count);
void CopyBlock(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t to_x, uint8_t to_y);
void ScrollUp(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void PaintBox(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fore, uint8_t back);
String RepeatChar(uint8_t count, char ch);
uint8_t MakeAttr(uint8_t fore, uint8_t back);

}  // namespace doorkit
