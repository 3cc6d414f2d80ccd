// The controls an in-process test sets: an anonymous machine image, a
// clock under the test's control, probe answers, a short heap and a halt
// hook. Never included by the system's own sources; in the backend only by
// the files that keep these controls and the waits that advance the manual
// clock.
#pragma once

#include <stdint.h>

#include "clock.h"

// Replaces the machine image by a freshly booted colour PC in anonymous
// memory (mode 3, 80x25, empty keyboard buffer, blank screen in 07h,
// mailbox zero). May be called again to start over.
void HostUseAnonymousImage();
// Manual clock: time stands at `start` on `date` until the test advances
// it; the idle wait and delays advance it instead of sleeping (the idle
// wait to the next change of the second, a delay by its length).
void HostClockManual(DosDate date, DosTime start);
void HostClockAdvance(uint32_t ms);
// Back to the real clock (with VOK_CLOCK_START / VOK_CLOCK_RATE).
void HostClockReal();

// Probe answers, as VOK_PROBE gives them ("mono", "cga", "ega", "mcga",
// "vga", "dos=M.N", "os2", "desqview=SSSS:OOOO", "netware", "share").
void HostSetProbes(const char* settings);

// Caps the heap's largest free block (0xFFFFFFFF: no cap).
void HostHeapLimit(uint32_t bytes);

// In-process runners (fuzzers): once the exit chain has run, Halt calls
// `hook` with the exit code instead of ending the process. The hook must
// not return (it jumps back into the runner with longjmp). Null: Halt ends
// the process again.
void HostSetHaltHook(void (*hook)(uint8_t code));
