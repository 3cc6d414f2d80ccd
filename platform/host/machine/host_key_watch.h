// The keyboard-futex watcher thread that lets the idle wait's poll wake on
// local keys.
#pragma once

#include <stdint.h>

// The keyboard futex watched for the idle wait's poll: a descriptor that
// becomes readable once the futex word no longer holds `seen` or a writer
// woke it; -1 when no watcher runs (the wait is then bounded by the clock).
int HostKeyWatchArm(uint32_t seen);
// Takes the readiness of that descriptor after a wake; the watcher is armed
// again at the next HostKeyWatchArm.
void HostKeyWatchTake();
// The image is going away: the next arm watches the new one.
void HostKeyWatchForget();
