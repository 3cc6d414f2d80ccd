// The idle wait and the sleeps under it, and what of the caller's line it
// watches.
#pragma once

#include <stdint.h>

// Sleeps up to `real_ns` or until one of `fds` (-1 entries skipped) has
// input or a termination signal arrives. Returns the index of the first
// ready descriptor, -1 on timeout or signal.
int HostSleep(int64_t real_ns, const int* fds, int fd_count);

// The idle wait's sleep; the caller's line is watched when `watch_line`.
void HostIdle(bool watch_line);

// The idle wait also wakes when this descriptor has input (the caller's
// line); -1 for none.
void HostIdleWatchLine(int fd);
// The caller's line took less than it was given: the idle wait also wakes
// when this descriptor can take bytes again; -1 when the line took all.
void HostIdleWatchOutput(int fd);
// The last look at the line found bytes still queued for the caller, which
// no descriptor event announces: the idle wait then sleeps in short steps.
void HostIdleNoteOutputPending(bool pending);
