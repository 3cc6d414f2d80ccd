// Locks on the machine image its users agree on (image_locks.cpp): one
// door runs on an image at a time, one program takes its answer at a time,
// one keeper is resident. Each goes with the process that held it.
#pragma once

// The image file's descriptor, kept open while the image is mapped (the
// locks are held through it); -1 for an anonymous image.
int HostImageFd();

enum class HostImageLock { kDoor, kAnswer, kResident };
// Takes the lock; false when another program holds it. True at once on an
// anonymous image.
bool HostTryLockImage(HostImageLock which);
// Takes the lock, waiting up to `patience_s` seconds for its holder to
// let go; false when the wait ran out or a termination signal came.
bool HostLockImageWaiting(HostImageLock which, unsigned patience_s);
void HostUnlockImage(HostImageLock which);
// Whether another program holds the lock now (false on an anonymous image).
bool HostImageLockedByAnother(HostImageLock which);
