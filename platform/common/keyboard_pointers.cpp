// Keyboard buffer pointers put back when a PC could not have them.
#include "platform/common/keyboard_pointers.h"

#include "console.h"
#include "machine.h"

namespace {

bool g_repaired = false;  // not yet reported
uint16_t g_found_head = 0;
uint16_t g_found_tail = 0;

}  // namespace

void KeyboardBufferReset() {
  // Tail first, as the keyboard interrupt moves it: a reader never sees a
  // head past a tail it has not reached.
  PokeWord(kBiosDataSegment, kBiosKeyboardTail, kBiosKeyboardBufferStart);
  PokeWord(kBiosDataSegment, kBiosKeyboardHead, kBiosKeyboardBufferStart);
}

bool KeyboardPointersRepair() {
  uint16_t head = PeekWord(kBiosDataSegment, kBiosKeyboardHead);
  uint16_t tail = PeekWord(kBiosDataSegment, kBiosKeyboardTail);
  if (IsKeyboardSlot(head) && IsKeyboardSlot(tail)) return false;
  KeyboardBufferReset();
  g_repaired = true;
  g_found_head = head;
  g_found_tail = tail;
  return true;
}

bool ConsoleKeyboardRepaired(uint16_t* head, uint16_t* tail) {
  if (!g_repaired) return false;
  g_repaired = false;
  *head = g_found_head;
  *tail = g_found_tail;
  return true;
}
