// vokpc keys: what the board would read next from the keyboard buffer.
#include <stdio.h>

#include "commands.h"
#include "host_tools.h"
#include "machine.h"
#include "platform/common/keyboard_pointers.h"
#include "view/terminal_keys.h"

int KeysCommand(const Arguments& args) {
  bool drain = false;
  for (const std::string& arg : args) {
    if (arg != "--drain") return Fail(kExitUsage, "keys: unknown argument \"" + arg + "\"");
    drain = true;
  }
  HostOpenImage(false);
  uint16_t head = PeekWord(kBiosDataSegment, kBiosKeyboardHead);
  uint16_t tail = PeekWord(kBiosDataSegment, kBiosKeyboardTail);
  if (!IsKeyboardSlot(head) || !IsKeyboardSlot(tail)) {
    char text[96];
    snprintf(text, sizeof text, "keyboard buffer pointers out of range: head %04X, tail %04X%s",
             head, tail, drain ? "; buffer emptied" : "");
    if (drain) KeyboardBufferReset();
    return Fail(kExitFailed, text);
  }
  for (uint16_t slot = head; slot != tail; slot = NextKeyboardSlot(slot)) {
    uint16_t word = PeekWord(kBiosDataSegment, slot);
    PcKey key{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    printf("%02X %02X  %s\n", key.character, key.scan_code, PcKeyName(key).c_str());
  }
  // Only what was listed is taken: a key typed meanwhile stays.
  if (drain) PokeWord(kBiosDataSegment, kBiosKeyboardHead, tail);
  return 0;
}
