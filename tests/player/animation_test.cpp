// The animation player on small prompt files, with the FOSSIL test double
// as the caller and the manual clock.
#include "player/animation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "doorkit/caller_output.h"
#include "doorkit/door.h"
#include "doorkit/environment.h"
#include "doorkit/key_input.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "fossil.h"
#include "fossil/fossil_double.h"
#include "player/player_state.h"
#include "support/kit_state.h"
#include "support/pc_view.h"
#include "support/temp_dir.h"

using namespace doorkit;

namespace {
namespace fs = std::filesystem;

const std::string kEsc = "\x1b";
std::string Sgr(const std::string& body) {
  return kEsc + "[" + body + "m";
}

using support::SentToCaller;

// Set by a test: called after every driver call; may make the caller answer.
std::function<void()> after_call;
void OnCall(const FossilCallRecord&) {
  if (after_call) after_call();
}

void Answer() {
  static const uint8_t kEnter = '\r';
  after_call = nullptr;
  FossilDoubleReceive(&kEnter, 1);
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    support::StartPlayerMachine();
    FossilDoubleOnCall(OnCall);
    after_call = nullptr;
  }
  void TearDown() override {
    PromptClose(::Player.PromptFile);
    FossilDoubleOnCall(nullptr);
    after_call = nullptr;
  }
  void UsePrompt(const std::string& bytes) {
    std::ofstream(dir / "P.VOK", std::ios::binary) << bytes;
    PromptAssign(::Player.PromptFile, String((dir / "P.VOK").c_str()));
  }
  // Plays until the caller has received `marker` (and `after` more block
  // writes), then answers with Enter.
  void PlayUntil(const std::string& marker, int extra_calls = 0) {
    after_call = [marker, extra_calls]() mutable {
      if (SentToCaller().find(marker) == std::string::npos) return;
      if (extra_calls-- > 0) return;
      Answer();
    };
    Play();
    EXPECT_TRUE(::Player.AnswerGiven);
  }
  support::TempDir temp{"player"};
  const fs::path& dir = temp.path();
};

// Colour and position codes, and origins off the screen: the golden
// cases of tests/golden/prompt_player.cases.

TEST_F(Player, LongTextIsCutTo255) {
  UsePrompt("1\r\n0\r\n1\r\n1\r\n" + std::string(300, 'x') + "\"\r\n");
  PlayUntil("xxx");
  std::string sent = SentToCaller();
  size_t first = sent.find('x');
  size_t run = sent.find_first_not_of('x', first);
  EXPECT_EQ((run == std::string::npos ? sent.size() : run) - first, 255u);
}

// Re-opening the file every cycle must not leave the last cycle's handle
// open: a prompt replays for hours.
TEST_F(Player, ReplayKeepsOneHandleOpen) {
  UsePrompt("1\r\n0\r\n1\r\n1\r\nC\"\r\n");
  auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = open_descriptors();
  after_call = []() {
    const std::string sent = SentToCaller();
    size_t cycles = 0;
    for (size_t at = sent.find('C'); at != std::string::npos; at = sent.find('C', at + 1)) cycles++;
    if (cycles == 40) Answer();
  };
  Play();
  ASSERT_TRUE(::Player.AnswerGiven);
  EXPECT_EQ(open_descriptors(), before + 1);
  PromptClose(::Player.PromptFile);
  EXPECT_EQ(open_descriptors(), before);
  PromptClose(::Player.PromptFile);  // closing again does nothing
}

TEST_F(Player, TextAfterTheClosingQuoteIsNeverShown) {
  UsePrompt("2\r\n0\r\n1\r\n1\r\nONE\"HIDDEN\r\nTWO\"\r\n");
  PlayUntil("TWO");
  EXPECT_EQ(SentToCaller().find("HIDDEN"), std::string::npos);
}

struct NoFrames {
  const char* name;
  const char* file;  // null: no prompt file at all
};

class PlayerWithoutFrames : public Player, public ::testing::WithParamInterface<NoFrames> {};

TEST_P(PlayerWithoutFrames, DrawsNothingButAnswersKeys) {
  if (GetParam().file) UsePrompt(GetParam().file);
  // The caller answers after the player has idled through some seconds.
  int idle_calls = 0;
  after_call = [&idle_calls]() {
    if (++idle_calls == 20) Answer();
  };
  DosTime before = GetTime();
  Play();
  EXPECT_TRUE(::Player.AnswerGiven);
  EXPECT_EQ(FossilDoubleSentCount(), 0u);
  // It waited in the idle procedure instead of spinning: the clock moved.
  DosTime after = GetTime();
  EXPECT_NE(before.second, after.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerWithoutFrames,
                         ::testing::Values(NoFrames{"ZeroFrames", "0\r\n0\r\n1\r\n1\r\nX\"\r\n"},
                                           NoFrames{"NegativeFrames",
                                                    "-3\r\n0\r\n1\r\n1\r\nX\"\r\n"},
                                           NoFrames{"NotANumber", "many\r\n0\r\n1\r\n1\r\nX\"\r\n"},
                                           NoFrames{"Missing", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Player, UnclosedLastFrameWritesNothingMoreButAnswers) {
  UsePrompt("1\r\n0\r\n1\r\n1\r\nOPEN@X07ENDLESS");
  int calls = 0;
  DosTime opened{};
  after_call = [&calls, &opened]() {
    if (SentToCaller().find("OPEN") == std::string::npos) return;
    if (calls++ == 0) opened = GetTime();
    if (calls == 30) Answer();
  };
  Play();
  EXPECT_TRUE(::Player.AnswerGiven);
  EXPECT_EQ(SentToCaller().find("ENDLESS"), std::string::npos);
  // Between its polls it waited in the idle procedure (the manual clock
  // moves on to the next second there) instead of spinning.
  DosTime answered = GetTime();
  EXPECT_GE((answered.minute * 60 + answered.second) - (opened.minute * 60 + opened.second), 3);
}

struct Stall {
  const char* name;
  const char* file;
};

class PlayerStalled : public Player, public ::testing::WithParamInterface<Stall> {};

// A cycle that draws nothing, or a frame that never closes, writes nothing
// that would check the carrier: the idle steps must, or a caller who hangs
// up would hold the node for good. (Should they not, the run is ended
// after a while without an exit; a key read would check it.)
TEST_P(PlayerStalled, EndsWhenTheCarrierDrops) {
  UsePrompt(GetParam().file);
  EXPECT_EXIT(
      {
        int calls = 0;
        after_call = [&calls]() {
          if (++calls == 20) FossilDoubleSetCarrier(false);
          if (calls == 400) ::Player.AnswerGiven = true;  // ends Play without reading a key
        };
        Play();
      },
      ::testing::ExitedWithCode(1), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerStalled,
                         ::testing::Values(Stall{"NoFrames", "0\r\n0\r\n1\r\n1\r\n"},
                                           Stall{"UnclosedFrame", "1\r\n0\r\n1\r\n1\r\nOPEN"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Player, HeaderIsReadAgainEveryCycle) {
  UsePrompt("1\r\n0\r\n3\r\n4\r\nF\"\r\n");
  fs::path file = dir / "P.VOK";
  after_call = [file]() {
    if (SentToCaller().find(kEsc + "[3;4H") != std::string::npos &&
        SentToCaller().find("F") != std::string::npos) {
      std::ofstream(file, std::ios::binary) << "1\r\n0\r\n7\r\n8\r\nG\"\r\n";
      after_call = []() {
        if (SentToCaller().find("G") != std::string::npos) Answer();
      };
    }
  };
  Play();
  EXPECT_NE(SentToCaller().find(kEsc + "[7;8H"), std::string::npos);
  EXPECT_EQ(::Player.FrameRow, 7);
  EXPECT_EQ(::Player.FrameCol, 8);
}

TEST_F(Player, ColourCarriesOverIntoTheNextCycle) {
  UsePrompt("1\r\n0\r\n1\r\n1\r\n@X1CRED\"\r\n");
  PlayUntil(Sgr("0;1;31;44") + "RED" + Sgr("0;1;31;44") + kEsc + "[1;1H");
  EXPECT_EQ(::Player.TextColor.Back, 1);
  EXPECT_EQ(::Player.TextColor.Fore, 12);
}

struct Pause {
  int16_t speed;
  bool local;
  uint16_t ms;
};

class FramePause : public ::testing::TestWithParam<Pause> {};

TEST_P(FramePause, IsWorkedOutIn16Bits) {
  EXPECT_EQ(FramePause_ms(GetParam().speed, GetParam().local), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Speeds, FramePause,
                         ::testing::Values(Pause{0, true, 20}, Pause{0, false, 100},
                                           Pause{10, true, 70}, Pause{10, false, 150},
                                           Pause{-4, false, 80}, Pause{-30, true, 65406},
                                           Pause{20000, false, 34564}),
                         [](const auto& info) {
                           int speed = info.param.speed;
                           return (speed < 0 ? "Minus" + std::to_string(-speed)
                                             : std::to_string(speed)) +
                                  (info.param.local ? "Local" : "Remote");
                         });

TEST_F(Player, RemoteFramesArePacedBySpeed) {
  UsePrompt("2\r\n10\r\n1\r\n1\r\nA\"\r\nB\"\r\n");
  auto ms_of = [](DosTime t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
  };
  int a_at = -1, b_at = -1;
  after_call = [&]() {
    std::string s = SentToCaller();
    if (a_at < 0 && s.find('A') != std::string::npos) a_at = ms_of(GetTime());
    if (b_at < 0 && s.find('B') != std::string::npos) {
      b_at = ms_of(GetTime());
      Answer();
    }
  };
  Play();
  // 150 ms pause after A, then at most the retrace wait before B.
  EXPECT_GE(b_at - a_at, 150);
  EXPECT_LE(b_at - a_at, 150 + 30);
}

// A caller's flood of typed-ahead bytes the door does nothing on is taken
// in runs, not one byte a poll, so it no longer holds the node; the key
// that ends the run is acted on as ever, and every byte behind the answer
// stays in the line for the board.
TEST_F(Player, TypedAheadFloodIsTakenInRunsAndLeavesTheRestForTheBoard) {
  const std::string flood(6000, 'a');
  const struct {
    const char* what;
    bool yes_no;
    std::string typed;
    std::string left;  // in the line after the answer
    const char* note;  // a note the caller must have seen, or null
  } cases[] = {
      {"a flood, then Enter", false, flood + "\r" + "next prompt", "next prompt", nullptr},
      {"Y is no key of a press-Enter prompt", false, flood + "Y" + flood + "\rY", "Y", nullptr},
      {"a flood, Y, then Enter in a yes/no prompt", true, flood + "Y\r", "\r", nullptr},
      {"Tab in the flood shows its note", false, flood + "\t" + flood + "\rN", "N",
       "Some Special Keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    UsePrompt("2\r\n0\r\n1\r\n1\r\nA\"\r\nB\"\r\n");
    ::Player.YesNoPrompt = c.yes_no;
    FossilDoubleReceive(reinterpret_cast<const uint8_t*>(c.typed.data()), c.typed.size());
    Play();
    EXPECT_TRUE(::Player.AnswerGiven);
    const std::string sent = SentToCaller();
    // One byte a poll would have played hundreds of cycles first.
    EXPECT_LE(std::count(sent.begin(), sent.end(), 'B'), 2) << "cycles played";
    if (c.note) EXPECT_NE(sent.find(c.note), std::string::npos);
    // Straight from the driver: the keyboard holds the stuffed answer.
    std::string left;
    while (CharWaiting())
      left += static_cast<char>(FossilFunction(kFossilReceiveWait, Session.CommPort) & 0xFF);
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
