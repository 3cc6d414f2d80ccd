// The door's side of the mailbox.
#pragma once

// True when the keeper's mark is set and its keeper still runs.
bool KeeperResident();
// DoorState := 1, then RestoreRequest := 4, when the keeper is resident;
// then waits until the keeper has served the request (RestoreRequest reads
// 1) or two timer ticks have passed, so that the restore lands before the
// door's next output.
void KeeperPostDoorRunning();
// DoorState := 0 when the keeper is resident.
void KeeperPostDoorEnded();
