// The random generator the prompt choice draws from, seeded from the clock.
#include "player/random_choice.h"

#include "clock.h"
#include "player/player_state.h"

namespace {

uint32_t Next() {
  Player.RandomSeed = Player.RandomSeed * 134775813u + 1u;
  return Player.RandomSeed;
}

// The low bits of this generator repeat with short periods (the lowest
// one alternates), so only the high half of each step is used.
uint16_t Next16() {
  return static_cast<uint16_t>(Next() >> 16);
}
}  // namespace

void RandomizeFromClock() {
  DosTime now = GetTime();
  Player.RandomSeed =
      ((static_cast<uint32_t>(now.hour) << 24) | (static_cast<uint32_t>(now.minute) << 16) |
       (static_cast<uint32_t>(now.second) << 8) | now.hundredths);
}

uint16_t RandomBelow(uint16_t range) {
  // The high half of a 16 x 16 product spreads the draw evenly.
  uint32_t draw = Next16();
  return static_cast<uint16_t>((draw * range) >> 16);
}

uint16_t CandidateSlot(uint32_t seen, uint16_t room) {
  if (seen < room) return static_cast<uint16_t>(seen);
  uint32_t draw = (static_cast<uint32_t>(Next16()) << 16) | Next16();
  uint32_t slot = draw % (seen + 1);
  return slot < room ? static_cast<uint16_t>(slot) : room;
}
