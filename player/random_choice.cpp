#include "player/random_choice.h"

#include "clock.h"

namespace {
uint32_t seed;

uint32_t Next() {
  seed = seed * 134775813u + 1u;
  return seed;
}
}  // namespace

void RandomizeFromClock() {
  DosTime now = GetTime();
  seed = ((static_cast<uint32_t>(now.hour) << 24) | (static_cast<uint32_t>(now.minute) << 16) |
          (static_cast<uint32_t>(now.second) << 8) | now.hundredths);
}

uint16_t RandomBelow(uint16_t range) {
  // The high half of a 16 x 16 product spreads the draw evenly.
  uint32_t draw = Next() >> 16;
  return static_cast<uint16_t>((draw * range) >> 16);
}

uint32_t RandomWord() {
  return Next();
}
