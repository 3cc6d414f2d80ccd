// Pauses that give the processor away while they wait. The BIOS event wait
// (int 15h, AH=83h) counts the microseconds on the real-time clock's periodic
// interrupt (1024 Hz) and sets bit 7 of a flag byte of ours when the time is
// up; meanwhile the processor halts, and every interrupt (the clock's, the
// timer's, a serial byte's) ends the halt to look at the flag. A multitasker
// or emulator sees an idle machine, not a busy loop. Where the event wait is
// missing or already in use, whole timer ticks, rounded up, also halted. The
// 18.2 Hz timer is never reprogrammed: the keeper and the BIOS count it.
#include "console.h"
#include "dos_core.h"
#include "machine.h"

namespace {

constexpr uint16_t kEventWaitSet = 0x8300;     // CX:DX microseconds, ES:BX flag byte
constexpr uint16_t kEventWaitCancel = 0x8301;
constexpr uint8_t kEventWaitElapsed = 0x80;    // bit the BIOS sets in the flag byte
constexpr uint32_t kMicrosecondsPerTick = 54925;

// Written by the BIOS's clock interrupt through the far pointer it was given.
volatile uint8_t g_event_flag;

void HaltUntilInterrupt() {
  asm volatile("sti\n\thlt" ::: "memory");
}

uint16_t TimerTicks() {
  return PeekWord(kBiosDataSegment, kBiosTimerTicks);
}

// Halts until `ticks` changes of the BIOS tick count have been seen.
void HaltForTicks(uint32_t ticks) {
  uint16_t last = TimerTicks();
  while (ticks > 0) {
    HaltUntilInterrupt();
    uint16_t now = TimerTicks();
    if (now != last) {
      --ticks;
      last = now;
    }
  }
}

bool EventWaitStart(uint32_t us) {
  g_event_flag = 0;
  DosRegisters r = DosRegistersForUs();  // ES is our data segment
  r.ax = kEventWaitSet;
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  r.bx = NearOffset(const_cast<uint8_t*>(&g_event_flag));
  DosInterrupt(kSystemServicesInterrupt, &r);
  return (r.flags & kCarryFlag) == 0;
}

void EventWaitCancel() {
  DosRegisters r = DosRegistersForUs();
  r.ax = kEventWaitCancel;
  DosInterrupt(kSystemServicesInterrupt, &r);
}

}  // namespace

void ConsoleDelay(uint16_t ms) {
  if (ms == 0) return;
  uint32_t us = static_cast<uint32_t>(ms) * 1000;
  if (EventWaitStart(us)) {
    // A clock that never interrupts must not hold the door for ever: two
    // ticks past the pause's length, the wait is called off.
    uint32_t tick_bound = us / kMicrosecondsPerTick + 2;
    uint16_t last = TimerTicks();
    while ((g_event_flag & kEventWaitElapsed) == 0) {
      HaltUntilInterrupt();
      uint16_t now = TimerTicks();
      if (now != last) {
        last = now;
        if (--tick_bound == 0) {
          EventWaitCancel();
          break;
        }
      }
    }
    return;
  }
  HaltForTicks((static_cast<uint32_t>(ms) * 182 + 9999) / 10000);
}
