// The door's postings to the resident keeper. After each restore request
// the door waits, briefly and bounded, for the keeper to serve it: a
// restore that landed after the door's first output would wipe the bottom
// line and move the cursor away from the frame about to be drawn.
#include "keeper/door_link.h"

#include "console.h"
#include "interrupts.h"
#include "keeper/mailbox.h"
#include "machine.h"

namespace {

// The keeper serves a request at its first tick; two ticks of the BIOS
// count mean it missed one. The time bound covers a machine where no tick
// is counted (a mark left behind by a keeper that is gone): two ticks of
// 54.9 ms.
constexpr uint16_t kRestoreWaitTicks = 2;
constexpr uint16_t kRestoreWaitLimit_ms = 110;
constexpr uint16_t kRestorePoll_ms = 2;

void AwaitRestore() {
  uint16_t start = PeekWord(kBiosDataSegment, kBiosTimerTicks);
  for (uint16_t waited_ms = 0; waited_ms < kRestoreWaitLimit_ms; waited_ms += kRestorePoll_ms) {
    if (ReadMailbox(kRestoreRequestOffset) == kRestoreServed) return;
    uint16_t ticks = static_cast<uint16_t>(PeekWord(kBiosDataSegment, kBiosTimerTicks) - start);
    if (ticks >= kRestoreWaitTicks) return;
    ConsoleDelay(kRestorePoll_ms);
  }
}

}  // namespace

// A mark whose keeper no longer runs (killed, where that can happen) counts
// as no keeper: the door then leaves the mailbox alone and chooses its
// variants for a machine without one.
bool KeeperResident() {
  return ReadMailbox(kKeeperMarkOffset) == kKeeperResident && ResidentPartRuns();
}

void KeeperPostDoorRunning() {
  if (!KeeperResident()) return;
  // DoorState first: a tick between the two stores pauses the keeper, and
  // the restore follows at the next tick.
  WriteMailbox(kDoorStateOffset, kDoorRunning);
  WriteMailbox(kRestoreRequestOffset, kRestoreNow);
  AwaitRestore();
}

void KeeperPostDoorEnded() {
  if (KeeperResident()) WriteMailbox(kDoorStateOffset, kDoorEnded);
}
