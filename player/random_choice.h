// A small random generator seeded from the time of day, and the uniform
// choice among more directory entries than the candidate list can hold.
#pragma once

#include <stdint.h>

void RandomizeFromClock();
// A number from 0 to range - 1, uniformly; 0 when range is 0.
uint16_t RandomBelow(uint16_t range);

// Where the entry that follows `seen` earlier ones goes in a candidate
// list with room for `room`: the next place while there is room; after
// that a random place, or `room` when the entry is not kept, so that each
// entry seen so far is in the list with the same chance room / (seen + 1).
uint16_t CandidateSlot(uint32_t seen, uint16_t room);
