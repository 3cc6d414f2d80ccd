// The PC text console: the screen through platform/common/text_screen.cpp,
// the cursor also moved on the display through the video BIOS, keys through
// the keyboard BIOS.
#include "console.h"

#include "dos_core.h"
#include "idle.h"
#include "machine.h"
#include "pc_services.h"
#include "platform/common/keyboard_pointers.h"
#include "platform/common/text_screen.h"
#include "text_codes.h"

namespace {

constexpr uint8_t kKeyboardBios = 0x16;
constexpr uint16_t kKeyboardRead = 0x0000;  // AH=00h: AL character, AH scan
constexpr uint16_t kKeyboardPeek = 0x0100;  // AH=01h: ZF clear when a key waits
constexpr uint16_t kVideoTeletypeBell = kVideoTeletype | kBell;

int g_pending_scan = -1;  // scan code of an extended key whose 0 was read

void VideoBios(uint16_t ax, uint16_t dx) {
  DosRegisters r = DosRegistersForUs();
  r.ax = ax;
  r.bx = 0;  // page 0
  r.dx = dx;
  DosInterrupt(kVideoBiosInterrupt, &r);
}

}  // namespace

void TextScreenCursorMoved(uint16_t position) {
  VideoBios(kVideoSetCursor, position);
}
void TextScreenBell() {
  VideoBios(kVideoTeletypeBell, 0);
}
void TextScreenBeforeOutput() {}
void TextScreenAfterOutput() {}

void ConsoleStart() {}

bool ConsoleKeyPressed() {
  if (g_pending_scan >= 0) return true;
  KeyboardPointersRepair();  // before the BIOS walks from a wild head
  DosRegisters r = DosRegistersForUs();
  r.ax = kKeyboardPeek;
  DosInterrupt(kKeyboardBios, &r);
  return (r.flags & kZeroFlag) == 0;
}

uint8_t ConsoleReadKey() {
  if (g_pending_scan >= 0) {
    uint8_t scan = static_cast<uint8_t>(g_pending_scan);
    g_pending_scan = -1;
    return scan;
  }
  while (!ConsoleKeyPressed()) IdleWait();
  DosRegisters r = DosRegistersForUs();
  r.ax = kKeyboardRead;
  DosInterrupt(kKeyboardBios, &r);
  uint8_t character = static_cast<uint8_t>(r.ax);
  if (character == 0) g_pending_scan = r.ax >> 8;
  return character;
}
