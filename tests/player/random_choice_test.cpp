// The random choice among the entries of a directory search: every entry
// has the same chance, also when there are more than the candidate list
// holds.
#include "player/random_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "player/prompt_selection.h"
#include "test_controls.h"

namespace {

// One search of `entries` names as the selection runs it: seeded from the
// clock, candidates kept through CandidateSlot, then one drawn from the
// list. Returns the search position of the chosen entry.
uint32_t Choose(uint32_t entries) {
  std::vector<uint32_t> list(kMaxCandidates);
  RandomizeFromClock();
  for (uint32_t seen = 0; seen < entries; seen++) {
    uint16_t slot = CandidateSlot(seen, kMaxCandidates);
    if (slot < kMaxCandidates) list[slot] = seen;
  }
  uint16_t held = entries < kMaxCandidates ? entries : kMaxCandidates;
  return list[RandomBelow(held)];
}

struct Spread {
  uint32_t entries;
  uint32_t groups;  // the entries in this many equal runs of search order
};

class RandomChoice : public ::testing::TestWithParam<Spread> {};

// Each draw is seeded from a different time of day, as runs of the door
// are. Every run of entries, and the even and the odd positions, must get
// their share of the draws.
TEST_P(RandomChoice, GivesEveryEntryItsShare) {
  const Spread spread = GetParam();
  constexpr int kDraws = 6000;
  std::vector<int> by_group(spread.groups), by_parity(2);
  for (int draw = 0; draw < kDraws; draw++) {
    DosTime t{static_cast<uint8_t>(9 + draw / 3600), static_cast<uint8_t>(draw / 60 % 60),
              static_cast<uint8_t>(draw % 60), static_cast<uint8_t>(draw * 37 % 100)};
    HostClockManual(DosDate{2026, 3, 14, 6}, t);
    uint32_t chosen = Choose(spread.entries);
    ASSERT_LT(chosen, spread.entries);
    by_group[chosen * spread.groups / spread.entries]++;
    by_parity[chosen % 2]++;
  }
  // A fair share, give or take about 4.5 standard deviations.
  const double share = static_cast<double>(kDraws) / spread.groups;
  for (uint32_t g = 0; g < spread.groups; g++) {
    EXPECT_NEAR(by_group[g], share, 4.5 * std::sqrt(share)) << "run " << g;
  }
  const double even_share =
      static_cast<double>(kDraws) * ((spread.entries + 1) / 2) / spread.entries;
  EXPECT_NEAR(by_parity[0], even_share, 4.5 * std::sqrt(kDraws / 4.0));
}

INSTANTIATE_TEST_SUITE_P(Entries, RandomChoice,
                         ::testing::Values(Spread{1, 1}, Spread{7, 7}, Spread{600, 6},
                                           Spread{601, 1}, Spread{1200, 6}, Spread{5000, 10}),
                         [](const auto& info) {
                           return std::to_string(info.param.entries) + "In" +
                                  std::to_string(info.param.groups) + "Runs";
                         });

TEST(RandomChoiceList, FillsInOrderWhileThereIsRoom) {
  for (uint32_t seen = 0; seen < kMaxCandidates; seen++) {
    ASSERT_EQ(CandidateSlot(seen, kMaxCandidates), seen);
  }
}

}  // namespace
