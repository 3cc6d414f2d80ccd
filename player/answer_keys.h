// The answer keys: one key read and acted on; the answer left as
// keystrokes in the BIOS keyboard buffer.
#pragma once

#include <stdint.h>

// A keystroke word: low byte character code, high byte scan code.
constexpr uint16_t kKeystrokeEnter = 0x1C0D;
constexpr uint16_t kKeystrokeYes = 0x1559;
constexpr uint16_t kKeystrokeNo = 0x314E;
constexpr uint16_t kKeystrokeEquals = 0x0D3D;

// Reads one key with GetKey and handles it.
void AnswerKey();
// Leaves `count` copies of `keystroke` pending, discarding what was there.
void StuffKeystrokes(uint16_t keystroke, uint8_t count);
