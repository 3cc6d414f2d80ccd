// The interrupt vectors and the timer tick, for the backend's other pieces.
#pragma once

// One timer interrupt: runs the hooked handler.
void HostRunTimerTick();
bool HostTimerHooked();
// A machine booted afresh: the vectors are the BIOS's again.
void HostInterruptsReset();
