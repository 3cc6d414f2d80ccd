// Host-only controls for in-process tests: an anonymous machine image, a
// clock under the test's control, probe answers and a short heap. Never
// included by the system's own sources.
#pragma once

#include <stdint.h>

#include "clock.h"

// Replaces the machine image by a freshly booted colour PC in anonymous
// memory (mode 3, 80x25, empty keyboard buffer, blank screen in 07h,
// mailbox zero). May be called again to start over.
void HostUseAnonymousImage();
// The machine's first megabyte: byte k is physical address k.
uint8_t* HostImage();

// Puts a key word (low byte character, high byte scan code) at the tail of
// the BIOS keyboard buffer as the keyboard interrupt does. False when full.
bool HostTypeKey(uint8_t character, uint8_t scan_code);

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

// The arguments and program path that ParamCount / ParamStr / ProgramPath
// report (argv[0] is the program).
void HostSetCommandLine(int argc, const char* const* argv);

// In-process runners (fuzzers): once the exit chain has run, Halt calls
// `hook` with the exit code instead of ending the process. The hook must
// not return (it jumps back into the runner with longjmp). Null: Halt ends
// the process again.
void HostSetHaltHook(void (*hook)(uint8_t code));
