// The door's side of the mailbox.
#pragma once

// True when the keeper's mark is set.
bool KeeperResident();
// DoorState := 1, then RestoreRequest := 4, when the keeper is resident.
void KeeperPostDoorRunning();
// DoorState := 0 when the keeper is resident.
void KeeperPostDoorEnded();
