// The BIOS keyboard buffer's slots and its head and tail pointers: 16 word
// slots from 001Eh to 003Dh of segment 0040h, handed out from head to
// tail. Shared by the host and the DOS console, the tools and the tests.
#pragma once

#include <stdint.h>

#include "machine.h"

constexpr uint8_t kKeyboardSlots = (kBiosKeyboardBufferEnd - kBiosKeyboardBufferStart) / 2;

// Whether a head or tail pointer names a slot (even, inside the buffer).
constexpr bool IsKeyboardSlot(uint16_t pointer) {
  return pointer >= kBiosKeyboardBufferStart && pointer < kBiosKeyboardBufferEnd &&
         (pointer - kBiosKeyboardBufferStart) % 2 == 0;
}

// The slot after `slot`, the first again after the last.
constexpr uint16_t NextKeyboardSlot(uint16_t slot) {
  return slot + 2 >= kBiosKeyboardBufferEnd ? kBiosKeyboardBufferStart
                                            : static_cast<uint16_t>(slot + 2);
}

// The pointer to slot `index` (0 the first, kKeyboardSlots - 1 the last).
constexpr uint16_t KeyboardSlot(uint8_t index) {
  return static_cast<uint16_t>(kBiosKeyboardBufferStart + 2 * index);
}

// Empties the buffer: head and tail both at its first slot, as the BIOS
// starts a fresh one.
void KeyboardBufferReset();

// Empties the buffer (head and tail both at its first slot, as the BIOS
// starts a fresh one) when the head or the tail is odd or outside the 16
// slots: walking from such a head never meets the tail, and every word of
// memory on the way would be handed out as a key. True when it emptied it.
bool KeyboardPointersRepair();
