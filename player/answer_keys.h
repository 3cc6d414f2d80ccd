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
// The key of one poll of the player: as AnswerKey, but a run of typed-ahead
// bytes the door does nothing on goes in the same step (up to
// kTypedAheadRun), ending with the first key it acts on. So no key it acts
// on is taken before the one ahead of it was acted on, and everything
// behind that key stays in the line for the board, as one key a poll
// would leave it; a flood only no longer holds the node for hours.
void AnswerTypedAhead();
constexpr uint16_t kTypedAheadRun = 4096;
// Leaves `count` copies of `keystroke` pending, discarding what was there.
void StuffKeystrokes(uint16_t keystroke, uint8_t count);
