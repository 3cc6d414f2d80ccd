// A small random generator seeded from the time of day.
#pragma once

#include <stdint.h>

void RandomizeFromClock();
// A number from 0 to range - 1, uniformly; 0 when range is 0.
uint16_t RandomBelow(uint16_t range);
uint32_t RandomWord();
