// The BIOS keyboard buffer as vokpc walks it: 16 word slots from 001Eh to
// 003Dh of segment 0040h, handed out from head to tail.
#pragma once

#include <stdint.h>

#include "machine.h"

// Whether a head or tail pointer names a slot (even, inside the buffer).
inline bool IsKeyboardSlot(uint16_t offset) {
  return offset >= kBiosKeyboardBufferStart && offset < kBiosKeyboardBufferEnd &&
         (offset - kBiosKeyboardBufferStart) % 2 == 0;
}

inline uint16_t NextKeyboardSlot(uint16_t slot) {
  slot = static_cast<uint16_t>(slot + 2);
  return slot >= kBiosKeyboardBufferEnd ? kBiosKeyboardBufferStart : slot;
}

// Starts the buffer over, as the BIOS sets it up at boot.
inline void ResetKeyboardBuffer() {
  PokeWord(kBiosDataSegment, kBiosKeyboardHead, kBiosKeyboardBufferStart);
  PokeWord(kBiosDataSegment, kBiosKeyboardTail, kBiosKeyboardBufferStart);
}
