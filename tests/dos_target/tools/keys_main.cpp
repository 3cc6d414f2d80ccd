// KEYS: prints the keystrokes pending in the BIOS keyboard buffer, head to
// tail, one key word (scan code, character) in hex per line, and leaves
// them there. "KEYS /D" also takes them out of the buffer.
#include "dos_process.h"
#include "machine.h"
#include "platform/common/keyboard_pointers.h"
#include "runtime.h"
#include "tool_io.h"

void ProgramMain() {
  uint16_t head = PeekWord(kBiosDataSegment, kBiosKeyboardHead);
  uint16_t tail = PeekWord(kBiosDataSegment, kBiosKeyboardTail);
  int guard = 0;
  while (head != tail && ++guard <= 16) {
    WriteHexWord(PeekWord(kBiosDataSegment, head));
    WriteOut("\r\n");
    head = NextKeyboardSlot(head);
  }
  if (ParamStr(1) == "/D" || ParamStr(1) == "/d")
    PokeWord(kBiosDataSegment, kBiosKeyboardHead, tail);
}
