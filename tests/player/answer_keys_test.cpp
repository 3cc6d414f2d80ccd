// Keyboard-buffer stuffing: what the board finds after an answer.
#include "player/answer_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host_tools.h"
#include "machine.h"
#include "test_controls.h"

namespace {

uint16_t Word(uint16_t offset) {
  return PeekWord(kBiosDataSegment, offset);
}

// The expected tail is 0x1E plus two bytes per counted keystroke: a count of 6 gives 0x1E + 12 =
// 0x2A.
struct Stuffing {
  uint16_t keystroke;
  uint8_t count;
  uint16_t tail;
};

class Stuff : public ::testing::TestWithParam<Stuffing> {};

TEST_P(Stuff, OverwritesWhateverWasPending) {
  HostUseAnonymousImage();
  // Five keys are left unread first, so the checks below also prove that stale input is replaced,
  // not appended to.
  for (int i = 0; i < 5; i++) HostTypeKey('q', 0x10);
  PokeByte(kBiosDataSegment, kBiosKeyboardBufferEnd, 0xAA);  // guard behind the buffer
  StuffKeystrokes(GetParam().keystroke, GetParam().count);
  EXPECT_EQ(Word(kBiosKeyboardTail), GetParam().tail);
  EXPECT_EQ(Word(kBiosKeyboardHead), 0x1E);
  // All fifteen words from 0x1E to 0x3A hold the keystroke whatever the count; only the tail
  // limits how many are pending.
  for (uint16_t slot = 0x1E; slot <= 0x3A; slot += 2) EXPECT_EQ(Word(slot), GetParam().keystroke);
  // The sixteenth word differs: its low byte is the keystroke's high byte and its high byte is
  // zero.
  EXPECT_EQ(PeekByte(kBiosDataSegment, 0x3C), GetParam().keystroke >> 8);
  EXPECT_EQ(PeekByte(kBiosDataSegment, 0x3D), 0);
  EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosKeyboardBufferEnd), 0xAA);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Stuff,
    ::testing::Values(Stuffing{kKeystrokeEnter, 8, 0x2E}, Stuffing{kKeystrokeYes, 6, 0x2A},
                      Stuffing{kKeystrokeNo, 4, 0x26}, Stuffing{kKeystrokeEquals, 4, 0x26}),
    [](const auto& info) {
      char name[16];
      // Two rows share the count 4, so the keystroke keeps the test names unique. The longest
      // name, with a three-digit count, takes 12 bytes including the terminator.
      snprintf(name, sizeof name, "Key%04X_%u", info.param.keystroke, info.param.count);
      return std::string(name);
    });

}  // namespace
