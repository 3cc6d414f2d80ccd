// The clock, for the backend's other pieces. Times are virtual:
// nanoseconds since the epoch as the program's clock shows them (manual,
// started at VOK_CLOCK_START, or sped up by VOK_CLOCK_RATE).
#pragma once

#include <stdint.h>

bool HostClockIsManual();
uint32_t HostClockRate();
int64_t HostClockNowNs();
int64_t HostMonotonicNs();
// Real nanoseconds until the clock's second next changes.
int64_t HostRealNsUntilNextSecond();
// Manual clock only: on to the next change of the second.
void HostClockAdvanceToNextSecond();
