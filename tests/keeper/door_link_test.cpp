// The mailbox's place in the machine and the door's postings to the keeper.
#include "keeper/door_link.h"

#include <gtest/gtest.h>

#include <array>

#include "host_tools.h"
#include "keeper/mailbox.h"
#include "support/pc_map.h"
#include "test_controls.h"

namespace {

class MailboxTest : public ::testing::Test {
 protected:
  void SetUp() override { HostUseAnonymousImage(); }

  // RefreshTicks, DoorState, RestoreRequest, KeeperMark, and one guard
  // byte on either side.
  std::array<uint8_t, 6> Bytes() {
    std::array<uint8_t, 6> b;
    for (size_t i = 0; i < b.size(); ++i) b[i] = HostImage()[pc::kMailbox - 1 + i];
    return b;
  }
  void Fill(std::array<uint8_t, 6> b) {
    for (size_t i = 0; i < b.size(); ++i) HostImage()[pc::kMailbox - 1 + i] = b[i];
  }
};

TEST_F(MailboxTest, EachByteLivesAtItsPhysicalAddress) {
  Fill({0xEE, 0, 0, 0, 0, 0xEE});
  WriteMailbox(kRefreshTicksOffset, 10);
  WriteMailbox(kDoorStateOffset, 1);
  WriteMailbox(kRestoreRequestOffset, 4);
  WriteMailbox(kKeeperMarkOffset, 12);
  EXPECT_EQ(Bytes(), (std::array<uint8_t, 6>{0xEE, 10, 1, 4, 12, 0xEE}));

  Fill({0, 21, 22, 23, 24, 0});
  EXPECT_EQ(ReadMailbox(kRefreshTicksOffset), 21);
  EXPECT_EQ(ReadMailbox(kDoorStateOffset), 22);
  EXPECT_EQ(ReadMailbox(kRestoreRequestOffset), 23);
  EXPECT_EQ(ReadMailbox(kKeeperMarkOffset), 24);
}

TEST_F(MailboxTest, ResidentOnlyForExactlyTwelve) {
  struct Case {
    uint8_t mark;
    bool resident;
  };
  for (Case c : {Case{0, false}, Case{11, false}, Case{12, true}, Case{13, false},
                 Case{0x8C, false}, Case{0xFF, false}}) {
    HostImage()[pc::kKeeperMark] = c.mark;
    EXPECT_EQ(KeeperResident(), c.resident) << "mark " << int(c.mark);
  }
}

TEST_F(MailboxTest, PostingsWithTheKeeperResident) {
  Fill({0xEE, 5, 3, 1, 12, 0xEE});
  KeeperPostDoorRunning();
  EXPECT_EQ(Bytes(), (std::array<uint8_t, 6>{0xEE, 5, 1, 4, 12, 0xEE}));

  Fill({0xEE, 5, 1, 1, 12, 0xEE});  // the keeper served the request
  KeeperPostDoorEnded();
  EXPECT_EQ(Bytes(), (std::array<uint8_t, 6>{0xEE, 5, 0, 1, 12, 0xEE}));
}

TEST_F(MailboxTest, NoKeeperNoWrites) {
  for (uint8_t mark : {0, 11, 13}) {
    std::array<uint8_t, 6> before{0xEE, 5, 3, 1, mark, 0xEE};
    Fill(before);
    KeeperPostDoorRunning();
    KeeperPostDoorEnded();
    EXPECT_EQ(Bytes(), before) << "mark " << int(mark);
  }
}

// A mark left by a keeper that is gone: no tick is counted and nobody
// serves the request. The door waits two ticks' time for it, then goes on.
TEST_F(MailboxTest, AnUnservedRestoreIsWaitedForTwoTicksAtMost) {
  HostClockManual(DosDate{2026, 12, 24, 4}, DosTime{12, 0, 0, 0});
  Fill({0xEE, 0, 3, 1, 12, 0xEE});
  KeeperPostDoorRunning();
  DosTime after = GetTime();
  HostClockReal();
  EXPECT_EQ(Bytes(), (std::array<uint8_t, 6>{0xEE, 0, 1, 4, 12, 0xEE}));
  int waited_ms = after.second * 1000 + after.hundredths * 10;
  EXPECT_GE(waited_ms, 100);  // it did wait for the keeper
  EXPECT_LE(waited_ms, 120);  // and not longer than two ticks
}

}  // namespace
