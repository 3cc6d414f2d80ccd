// The keeper's tick handler driven tick by tick on an anonymous machine.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "console.h"
#include "heap.h"
#include "host_tools.h"
#include "interrupts.h"
#include "keeper/brux.h"
#include "keeper/mailbox.h"
#include "machine.h"
#include "runtime.h"
#include "support/pc_view.h"
#include "test_controls.h"

namespace {

// A freshly booted machine with the console started and the machine's own
// timer handler on the vector.
class KeeperMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOK_LOCAL", "off", 1);
    HostUseAnonymousImage();
    // A null handler puts the machine's own timer handler on the vector, so every test starts
    // without a keeper in the chain.
    HookTimerInterrupt(nullptr);
    ConsoleStart();
    savedExit_ = ExitProc;
  }
  // The timer is unhooked before the copy is released, and the copy is released before Keeper is
  // reset, because the reset drops the only pointer to it. The size given back must be the size
  // that was allocated.
  void TearDown() override {
    HookTimerInterrupt(nullptr);
    ExitProc = savedExit_;
    if (Keeper.ScreenCopy) HeapRelease(Keeper.ScreenCopy, kScreenBytes);
    Keeper = KeeperData{};
  }

  uint8_t& At(uint32_t physical) { return HostImage()[physical]; }

  // Fills the 4000 bytes of text memory at `base` with a pattern seeded by
  // `seed`, every cell different from its neighbours.
  std::vector<uint8_t> Paint(uint32_t base, uint8_t seed) {
    std::vector<uint8_t> cells(pc::kScreenBytes);
    for (size_t i = 0; i < pc::kScreenBytes; ++i)
      cells[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    memcpy(HostImage() + base, cells.data(), pc::kScreenBytes);
    return cells;
  }
  std::vector<uint8_t> Screen(uint32_t base) {
    return std::vector<uint8_t>(HostImage() + base, HostImage() + base + pc::kScreenBytes);
  }
  // Valid only after a successful KeeperInstall, which provides the buffer.
  std::vector<uint8_t> Copy() {
    return std::vector<uint8_t>(Keeper.ScreenCopy, Keeper.ScreenCopy + pc::kScreenBytes);
  }
  // 1-based, straight into the BIOS data area as the BIOS keeps it.
  void PutCursor(int row, int col) {
    // Row comes first here, as in support::Place. The BIOS bytes count from 0, so row 5 is stored
    // as 4.
    At(pc::kCursorRow) = static_cast<uint8_t>(row - 1);
    At(pc::kCursorColumn) = static_cast<uint8_t>(col - 1);
  }
  support::Place Cursor() { return support::HostPc().Cursor(); }

  // Calls the handler directly and not through the interrupt vector. Each call still counts one
  // machine tick, because KeeperTick ends in the handler it replaced.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) KeeperTick();
  }

  // Runs `n` ticks with a fresh screen before each and returns a picture of
  // the rhythm: 'C' where the tick took a copy, '.' where it did not.
  std::string Rhythm(int n) {
    std::string seen;
    for (int i = 0; i < n; ++i) {
      // A new seed for each tick makes the pictures differ, so the copy equals the screen only if
      // this very tick took it. With an unchanged screen an older copy would look like a new one.
      std::vector<uint8_t> painted = Paint(pc::kColorText, static_cast<uint8_t>(seed_++));
      KeeperTick();
      seen += Copy() == painted ? 'C' : '.';
    }
    return seen;
  }

  ExitProcedure savedExit_ = nullptr;
  // Kept between calls to Rhythm, so a second call does not repeat the pictures of the first.
  // Seeds come round again only after 256 ticks.
  int seed_ = 1;
};

// The keeper installed, as brux leaves it before going resident.
class KeeperTickTest : public KeeperMachineTest {
 protected:
  // The clear comes first because it sets HomeRow, the row on which the ticks take no copy. If the
  // installation fails, the assertion here keeps the test body from running.
  void SetUp() override {
    KeeperMachineTest::SetUp();
    KeeperClearScreen();
    ASSERT_TRUE(KeeperInstall());
  }
};

// Uses the plain machine fixture, since the mailbox has to be filled and the old vector read
// before the installation.
TEST_F(KeeperMachineTest, InstallationSetsMarkAndPeriodOnlyAndChainsToTheMachinesHandler) {
  // The bytes get values other than their defaults, so that one reset by mistake shows up. Of
  // these three only RefreshTicks may change.
  At(pc::kRefreshTicks) = 7;
  At(pc::kDoorState) = 1;
  At(pc::kRestoreRequest) = 4;
  FarAddress machine_timer = GetInterruptVector(kTimerInterrupt);
  ASSERT_TRUE(KeeperInstall());

  EXPECT_EQ(At(pc::kKeeperMark), 12);
  EXPECT_EQ(At(pc::kRefreshTicks), 0);
  EXPECT_EQ(At(pc::kDoorState), 1);
  EXPECT_EQ(At(pc::kRestoreRequest), 4);
  EXPECT_EQ(Keeper.OldTimer.segment, machine_timer.segment);
  EXPECT_EQ(Keeper.OldTimer.offset, machine_timer.offset);
  EXPECT_FALSE(Keeper.CopyHeld);

  // The timer now runs the keeper, which ends every tick in the machine's
  // own handler: a tick serves a request and is counted once.
  uint32_t before;
  memcpy(&before, HostImage() + pc::kTimerTicks, 4);
  At(pc::kRestoreRequest) = 4;
  // Goes through the vector, which shows that the installation really put the keeper there; the
  // Ticks call below would work without that.
  ChainInterrupt(GetInterruptVector(kTimerInterrupt));
  EXPECT_EQ(At(pc::kRestoreRequest), 1);
  Ticks(4);
  uint32_t after;
  memcpy(&after, HostImage() + pc::kTimerTicks, 4);
  // One tick through the vector and four direct calls. A keeper that did not chain would give 0,
  // and one that chained twice would give 10.
  EXPECT_EQ(after - before, 5u);
}

TEST_F(KeeperMachineTest, HomeRowIsTheRowAfterTheClear) {
  // Starts away from the top, so the value 1 must come from the cursor after the clear and not
  // from where it stood before.
  PutCursor(12, 30);
  KeeperClearScreen();
  EXPECT_EQ(Keeper.HomeRow, 1);
  EXPECT_EQ(Cursor(), (support::Place{1, 1}));
}

TEST_F(KeeperMachineTest, InstallWithoutRoomForTheCopyLeavesTheMachineAlone) {
  // One byte less than the copy needs, the closest case that must still fail.
  HostHeapLimit(pc::kScreenBytes - 1);
  bool installed = KeeperInstall();
  // Lifted before the checks, so the small heap does not outlast the call it is meant for.
  HostHeapLimit(0xFFFFFFFF);
  EXPECT_FALSE(installed);
  // With a mark of 12 a door would post requests and wait for a keeper that is not there.
  EXPECT_EQ(At(pc::kKeeperMark), 0);
  EXPECT_EQ(ExitProc, savedExit_);
}

// One character per tick: the length of the picture is also the number of ticks that are run.
struct RhythmCase {
  uint8_t refresh_ticks;
  const char* rhythm;
};

class KeeperRhythmTest : public KeeperTickTest, public ::testing::WithParamInterface<RhythmCase> {};

TEST_P(KeeperRhythmTest, CopiesOncePerPeriodStartingAtTheFirstTick) {
  // Away from HomeRow, otherwise no tick would copy and every picture would be dots.
  PutCursor(5, 10);
  At(pc::kRefreshTicks) = GetParam().refresh_ticks;
  std::string expected = GetParam().rhythm;
  EXPECT_EQ(Rhythm(static_cast<int>(expected.size())), expected);
}

// A RefreshTicks of 0 stands for the default of 3, so the first two cases share a picture. With 10
// the copies fall on ticks 1, 11 and 21.
INSTANTIATE_TEST_SUITE_P(Periods, KeeperRhythmTest,
                         ::testing::Values(RhythmCase{0, "C..C..C..C.."},
                                           RhythmCase{3, "C..C..C..C.."}, RhythmCase{1, "CCCCCCCC"},
                                           RhythmCase{2, "C.C.C.C."},
                                           RhythmCase{10, "C.........C.........C.."}),
                         [](const ::testing::TestParamInfo<RhythmCase>& info) {
                           return "RefreshTicks" + std::to_string(info.param.refresh_ticks);
                         });

TEST_F(KeeperTickTest, PeriodLoweredWhileCountingStillEnds) {
  PutCursor(5, 10);
  At(pc::kRefreshTicks) = 10;
  EXPECT_EQ(Rhythm(6), "C.....");  // counted 6 of 10
  At(pc::kRefreshTicks) = 3;
  // The count of 6 is already past the new period of 3. The first tick ends the overdue period
  // without a copy, the second copies, and the rhythm of three goes on from there. A check for the
  // exact value 3 would miss the end.
  EXPECT_EQ(Rhythm(7), ".C..C..");
}

struct RestoreCase {
  const char* name;
  int ticks_before;   // after the tick that took the copy
  bool door_running;  // DoorState 1 posted with the request
};

class KeeperRestoreTest : public KeeperTickTest,
                          public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(KeeperRestoreTest, PutsTheLastCopyBackAndAcknowledges) {
  PutCursor(5, 7);
  std::vector<uint8_t> kept = Paint(pc::kColorText, 40);
  // The first tick takes the copy. With the default period the next copy is due on tick 4, so a
  // ticks_before of 2 puts the request on just that tick.
  Ticks(1 + GetParam().ticks_before);
  // Stands for what a door leaves behind: another picture and another cursor place, both of which
  // the restore must undo.
  Paint(pc::kColorText, 90);
  PutCursor(12, 20);

  // The keeper sees the door state and the request in the same tick, so the new pause must not
  // keep it from serving the restore.
  if (GetParam().door_running) At(pc::kDoorState) = 1;
  At(pc::kRestoreRequest) = 4;
  Ticks(1);

  EXPECT_EQ(At(pc::kRestoreRequest), 1);
  EXPECT_EQ(Screen(pc::kColorText), kept);
  EXPECT_EQ(Cursor(), (support::Place{5, 7}));
}

INSTANTIATE_TEST_SUITE_P(
    States, KeeperRestoreTest,
    ::testing::Values(RestoreCase{"Counting", 0, false}, RestoreCase{"CountingLater", 1, false},
                      // The request falls on the tick that copies: the
                      // restore comes first, so the board's screen is kept.
                      RestoreCase{"CopyTick", 2, false}, RestoreCase{"Paused", 0, true},
                      RestoreCase{"PausedOnCopyTick", 2, true}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.name; });

TEST_F(KeeperTickTest, RequestBeforeAnyCopyIsAcknowledgedWithoutTouchingTheScreen) {
  // Cursor on HomeRow: the refreshes take no copy.
  PutCursor(1, 33);
  std::vector<uint8_t> screen = Paint(pc::kColorText, 5);
  // More than a full period, so at least one refresh has come due and been passed over because of
  // the cursor's row.
  Ticks(4);
  At(pc::kRestoreRequest) = 4;
  Ticks(1);
  EXPECT_EQ(At(pc::kRestoreRequest), 1);
  EXPECT_EQ(Screen(pc::kColorText), screen);
  EXPECT_EQ(Cursor(), (support::Place{1, 33}));
  // This flag separates an allocated buffer from a filled one. A restore that ignored it would put
  // meaningless bytes on the screen.
  EXPECT_FALSE(Keeper.CopyHeld);
}

// The first tick is also a copying tick. The request is handled before the refresh, at a moment
// when nothing is held, so it is acknowledged and the screen stays.
TEST_F(KeeperTickTest, RequestAtTheVeryFirstTickIsAcknowledgedAndTheScreenKept) {
  PutCursor(9, 8);
  std::vector<uint8_t> screen = Paint(pc::kColorText, 5);
  At(pc::kRestoreRequest) = 4;
  Ticks(1);
  EXPECT_EQ(At(pc::kRestoreRequest), 1);
  EXPECT_EQ(Screen(pc::kColorText), screen);
  EXPECT_EQ(Cursor(), (support::Place{9, 8}));
}

TEST_F(KeeperTickTest, OtherRequestValuesAreLeftAlone) {
  PutCursor(5, 7);
  Paint(pc::kColorText, 40);
  Ticks(1);
  // Includes both neighbours of 4 and the acknowledgement value 1. The seeds are 1, 2, 4, 6 and,
  // for 255, 0 after the cast; none is 40, so a restore by mistake would show.
  for (uint8_t value : {0, 1, 3, 5, 255}) {
    std::vector<uint8_t> scribbled = Paint(pc::kColorText, static_cast<uint8_t>(value + 1));
    At(pc::kRestoreRequest) = value;
    Ticks(1);
    EXPECT_EQ(At(pc::kRestoreRequest), value);
    EXPECT_EQ(Screen(pc::kColorText), scribbled) << "request " << int(value);
  }
}

TEST_F(KeeperTickTest, DoorRunningPausesAlsoInTheTickThatWouldCopy) {
  PutCursor(5, 10);
  // Uses up exactly one period, which makes the next tick a copying one.
  EXPECT_EQ(Rhythm(3), "C..");
  At(pc::kDoorState) = 1;  // the next tick would copy
  EXPECT_EQ(Rhythm(20), std::string(20, '.'));
  // The keeper leaves the 1 standing; only the end of the door, a 0, gets an answer.
  EXPECT_EQ(At(pc::kDoorState), 1);
  EXPECT_EQ(Keeper.KeeperState, kKeeperPaused);
}

TEST_F(KeeperTickTest, DoorEndedResumesWithTheNextCopyOneFullPeriodLater) {
  for (uint8_t refresh : {0, 1, 10}) {
    SCOPED_TRACE(int(refresh));
    // Mirrors the keeper's default, under which 0 means three ticks.
    int period = refresh == 0 ? 3 : refresh;
    At(pc::kRefreshTicks) = refresh;
    PutCursor(5, 10);
    At(pc::kDoorState) = 1;
    // Dots from the first tick on, also in the first round, where a copy would otherwise be due at
    // once. Later rounds pause the same keeper again.
    EXPECT_EQ(Rhythm(4), "....");

    At(pc::kDoorState) = 0;
    std::string seen = Rhythm(1);
    EXPECT_EQ(At(pc::kDoorState), 3);
    seen += Rhythm(2 * period);
    // The first dot is the tick that sees the door's end. For a period of 3 the whole picture is
    // "...C..C", and for a period of 1 it is ".CC".
    std::string expected = std::string(1, '.') + std::string(period - 1, '.') + 'C' +
                           std::string(period - 1, '.') + 'C';
    EXPECT_EQ(seen, expected);
    // The end is seen once: 3 is not 0.
    EXPECT_EQ(At(pc::kDoorState), 3);
  }
}

TEST_F(KeeperTickTest, NoCopyWhileTheCursorIsOnHomeRow) {
  PutCursor(5, 7);
  std::vector<uint8_t> kept = Paint(pc::kColorText, 40);
  Ticks(1);
  // The board clears its screen: cursor home, blanks written.
  ConsoleClearScreen();
  // Only the row counts: column 50 of row 1 still holds the copying back.
  PutCursor(1, 50);
  // Twelve ticks are four default periods, each of which would otherwise have replaced the copy.
  EXPECT_EQ(Rhythm(12), std::string(12, '.'));

  At(pc::kRestoreRequest) = 4;
  Ticks(1);
  // This is what the rule is for: the picture from before the clear survives, and the cursor
  // returns to its place in it.
  EXPECT_EQ(Screen(pc::kColorText), kept);
  EXPECT_EQ(Cursor(), (support::Place{5, 7}));
}

struct AdapterCase {
  uint16_t equipment;
  uint32_t copied;  // text memory the keeper follows
  uint32_t other;
};

class KeeperAdapterTest : public KeeperTickTest,
                          public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(KeeperAdapterTest, CopiesAndRestoresTheSegmentTheEquipmentWordNames) {
  memcpy(HostImage() + pc::kEquipmentWord, &GetParam().equipment, 2);
  PutCursor(4, 3);
  std::vector<uint8_t> kept = Paint(GetParam().copied, 11);
  // The other text memory holds a different picture, so a copy taken from the wrong one cannot
  // pass.
  Paint(GetParam().other, 77);
  Ticks(1);
  // The keeper stores a segment, which is the physical address divided by 16: 0xB8000 becomes
  // 0xB800.
  EXPECT_EQ(Keeper.CopySegment, GetParam().copied / 16);
  EXPECT_EQ(Copy(), kept);

  Paint(GetParam().copied, 120);
  std::vector<uint8_t> other = Paint(GetParam().other, 200);
  At(pc::kRestoreRequest) = 4;
  Ticks(1);
  EXPECT_EQ(Screen(GetParam().copied), kept);
  EXPECT_EQ(Screen(GetParam().other), other);
}

// Bits 4 and 5 of the equipment word decide: both set means monochrome, anything else colour.
// 0x4271 has other bits set as well, but masked with 0x30 it gives 0x30.
INSTANTIATE_TEST_SUITE_P(Equipment, KeeperAdapterTest,
                         ::testing::Values(AdapterCase{0x0030, pc::kMonoText, pc::kColorText},
                                           AdapterCase{0x4271, pc::kMonoText, pc::kColorText},
                                           AdapterCase{0x0020, pc::kColorText, pc::kMonoText},
                                           AdapterCase{0x0010, pc::kColorText, pc::kMonoText},
                                           AdapterCase{0x0000, pc::kColorText, pc::kMonoText}),
                         [](const ::testing::TestParamInfo<AdapterCase>& info) {
                           char name[16];
                           // Four hex digits after the nine letters, plus the final NUL, take 14
                           // of the 16 bytes.
                           snprintf(name, sizeof name, "Equipment%04X", info.param.equipment);
                           return std::string(name);
                         });

TEST_F(KeeperTickTest, RestoreGoesBackToTheSegmentTheCopyCameFrom) {
  // Copied on a colour screen; the adapter reads monochrome afterwards.
  PutCursor(4, 3);
  std::vector<uint8_t> kept = Paint(pc::kColorText, 11);
  Ticks(1);
  uint16_t mono = 0x0030;
  memcpy(HostImage() + pc::kEquipmentWord, &mono, 2);
  // With the door running no refresh can replace the colour copy by one of the monochrome screen.
  At(pc::kDoorState) = 1;
  Paint(pc::kColorText, 99);
  std::vector<uint8_t> mono_screen = Paint(pc::kMonoText, 55);
  At(pc::kRestoreRequest) = 4;
  Ticks(1);
  EXPECT_EQ(Screen(pc::kColorText), kept);
  // The restore must use the segment saved with the copy. Reading the equipment word again would
  // have sent the colour picture here.
  EXPECT_EQ(Screen(pc::kMonoText), mono_screen);
}

}  // namespace
