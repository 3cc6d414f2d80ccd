// The door's postings to the resident keeper. The door never waits for an
// answer: the keeper serves the mailbox at its next timer tick.
#include "keeper/door_link.h"

#include "keeper/mailbox.h"

bool KeeperResident() {
  return ReadMailbox(kKeeperMarkOffset) == kKeeperResident;
}

void KeeperPostDoorRunning() {
  if (!KeeperResident()) return;
  // DoorState first: a tick between the two stores pauses the keeper, and
  // the restore follows at the next tick.
  WriteMailbox(kDoorStateOffset, kDoorRunning);
  WriteMailbox(kRestoreRequestOffset, kRestoreNow);
}

void KeeperPostDoorEnded() {
  if (KeeperResident()) WriteMailbox(kDoorStateOffset, kDoorEnded);
}
