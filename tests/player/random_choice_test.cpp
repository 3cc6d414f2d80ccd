// The random choice of "/R": every prompt of a directory has the same
// chance, also when there are more than the candidate list holds. The
// draws go through the door's own choice over a real directory.
#include "player/random_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host_tools.h"
#include "player/player_state.h"
#include "player/prompt_selection.h"
#include "support/files.h"
#include "support/kit_state.h"
#include "support/temp_dir.h"
#include "test_controls.h"

using namespace doorkit;

namespace {

std::string PromptName(uint32_t index) {
  char name[16];
  snprintf(name, sizeof name, "P%05u.VOK", index);
  return name;
}

// A directory of `count` prompts named by their number, the door's command
// line "/R <directory>", and the current directory put back at the end (the
// choice changes to the prompt directory).
class PromptDirectory {
 public:
  explicit PromptDirectory(uint32_t count) : home_(std::filesystem::current_path()) {
    for (uint32_t i = 0; i < count; i++) support::WriteFile(dir_ / PromptName(i), "1\r\n");
    argument_ = dir_.str();
    const char* argv[] = {"vok", "/R", argument_.c_str()};
    HostSetCommandLine(3, argv);
  }
  ~PromptDirectory() { std::filesystem::current_path(home_); }

  // The number of the prompt the door chose (count or more: none of them).
  uint32_t Choose() {
    support::ResetPlayerState();
    if (!ChoosePromptFile() || !Player.PromptFile.assigned) return UINT32_MAX;
    unsigned index = 0;
    if (sscanf(Player.PromptFile.name.CStr(), "P%05u.VOK", &index) != 1) return UINT32_MAX;
    return index;
  }

 private:
  support::TempDir dir_{"choice"};
  std::filesystem::path home_;
  std::string argument_;
};

struct Spread {
  uint32_t entries;
  uint32_t groups;  // the entries in this many equal runs of name order
  int draws;        // each one a search of the whole directory
};

class RandomChoice : public ::testing::TestWithParam<Spread> {
 protected:
  void SetUp() override { support::StartPlayerMachine(); }
};

// Each draw is seeded from a different time of day, as runs of the door
// are. Every run of entries, the even and the odd positions, and the last
// entry must get their share of the draws.
TEST_P(RandomChoice, GivesEveryEntryItsShare) {
  const Spread spread = GetParam();
  PromptDirectory prompts(spread.entries);
  const int kDraws = spread.draws;
  std::vector<int> by_group(spread.groups), by_parity(2);
  int last = 0;
  for (int draw = 0; draw < kDraws; draw++) {
    DosTime t{static_cast<uint8_t>(9 + draw / 3600), static_cast<uint8_t>(draw / 60 % 60),
              static_cast<uint8_t>(draw % 60), static_cast<uint8_t>(draw * 37 % 100)};
    HostClockManual(DosDate{2026, 3, 14, 6}, t);
    uint32_t chosen = prompts.Choose();
    ASSERT_LT(chosen, spread.entries);
    by_group[chosen * spread.groups / spread.entries]++;
    by_parity[chosen % 2]++;
    if (chosen == spread.entries - 1) last++;
  }
  // A fair share, give or take about 4.5 standard deviations.
  const double share = static_cast<double>(kDraws) / spread.groups;
  for (uint32_t g = 0; g < spread.groups; g++) {
    EXPECT_NEAR(by_group[g], share, 4.5 * std::sqrt(share)) << "run " << g;
  }
  const double even_share =
      static_cast<double>(kDraws) * ((spread.entries + 1) / 2) / spread.entries;
  EXPECT_NEAR(by_parity[0], even_share, 4.5 * std::sqrt(kDraws / 4.0));
  // The last entry of the search is drawn too, where it should be often.
  const double last_share = static_cast<double>(kDraws) / spread.entries;
  if (last_share >= 20) {
    EXPECT_NEAR(last, last_share, 4.5 * std::sqrt(last_share));
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, RandomChoice,
                         ::testing::Values(Spread{1, 1, 100}, Spread{2, 2, 6000},
                                           Spread{7, 7, 6000}, Spread{600, 6, 600},
                                           Spread{601, 1, 300}, Spread{1200, 6, 600}),
                         [](const auto& info) {
                           return std::to_string(info.param.entries) + "In" +
                                  std::to_string(info.param.groups) + "Runs";
                         });

TEST(RandomChoiceList, FillsInOrderWhileThereIsRoom) {
  for (uint32_t seen = 0; seen < kMaxCandidates; seen++) {
    ASSERT_EQ(CandidateSlot(seen, kMaxCandidates), seen);
  }
}

struct Crowd {
  uint16_t room;
  uint32_t entries;
  uint32_t groups;  // the entries in this many equal runs of search order
  int searches;
};

class CandidateList : public ::testing::TestWithParam<Crowd> {};

// More entries than the list holds: each further entry replaces a random
// candidate with the chance that keeps every entry equally likely to be in
// the list, so over many searches every run of entries gets its share of
// places.
TEST_P(CandidateList, KeepsEveryEntryWithTheSameChance) {
  const Crowd crowd = GetParam();
  std::vector<int> kept(crowd.groups);
  for (int search = 0; search < crowd.searches; search++) {
    HostClockManual(
        DosDate{2026, 3, 14, 6},
        DosTime{static_cast<uint8_t>(search / 3600), static_cast<uint8_t>(search / 60 % 60),
                static_cast<uint8_t>(search % 60), static_cast<uint8_t>(search % 100)});
    RandomizeFromClock();
    std::vector<uint32_t> list(crowd.room);
    for (uint32_t seen = 0; seen < crowd.entries; seen++) {
      uint16_t slot = CandidateSlot(seen, crowd.room);
      ASSERT_LE(slot, crowd.room);
      if (slot < crowd.room) list[slot] = seen;
    }
    for (uint32_t entry : list) kept[entry * crowd.groups / crowd.entries]++;
  }
  const double share = static_cast<double>(crowd.searches) * crowd.room / crowd.groups;
  for (uint32_t g = 0; g < crowd.groups; g++) {
    EXPECT_NEAR(kept[g], share, 4.5 * std::sqrt(share)) << "run " << g;
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, CandidateList,
                         ::testing::Values(Crowd{10, 40, 40, 4000},
                                           Crowd{kMaxCandidates, 5000, 10, 300}),
                         [](const auto& info) {
                           return std::to_string(info.param.entries) + "In" +
                                  std::to_string(info.param.room);
                         });

}  // namespace
