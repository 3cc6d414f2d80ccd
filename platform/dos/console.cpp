// The PC text console: the screen through platform/common/text_screen.cpp,
// the cursor also moved on the display through the video BIOS, keys through
// the keyboard BIOS.
#include "console.h"

#include "dos_core.h"
#include "idle.h"
#include "machine.h"
#include "platform/common/keyboard_pointers.h"
#include "platform/common/text_screen.h"

namespace {

constexpr uint8_t kKeyboardBios = 0x16;
constexpr uint16_t kKeyboardRead = 0x0000;  // AH=00h: AL character, AH scan
constexpr uint16_t kKeyboardPeek = 0x0100;  // AH=01h: ZF clear when a key waits
constexpr uint16_t kVideoSetCursor = 0x0200;
constexpr uint16_t kVideoTeletypeBell = 0x0E07;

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

// The BIOS wait (int 15h, AH=86h) in microseconds; where it is missing,
// the timer ticks of the BIOS data area, rounded up to whole ticks.
void ConsoleDelay(uint16_t ms) {
  if (ms == 0) return;
  uint32_t us = static_cast<uint32_t>(ms) * 1000;
  DosRegisters r = DosRegistersForUs();
  r.ax = 0x8600;
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  DosInterrupt(kSystemServicesInterrupt, &r);
  if ((r.flags & kCarryFlag) == 0) return;
  uint32_t ticks = (static_cast<uint32_t>(ms) * 182 + 9999) / 10000;
  uint16_t last = PeekWord(kBiosDataSegment, kBiosTimerTicks);
  while (ticks > 0) {
    IdleWait();
    uint16_t now = PeekWord(kBiosDataSegment, kBiosTimerTicks);
    if (now != last) {
      --ticks;
      last = now;
    }
  }
}
