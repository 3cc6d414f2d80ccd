// Descriptors the kernel watches for this program, so that "has anything
// happened on it since I last looked?" is a look at memory, not a system
// call. A wake-up of a watched descriptor (bytes arriving, a hang-up) is
// marked in memory shared with the kernel by the waker itself, before the
// writer's system call returns, so a look that begins after a change
// always sees the mark. Where the kernel offers no such watch, every ask
// answers "look".
#pragma once

#include <stdint.h>

// Watches `fd` for `events` (poll bits; hang-ups and errors always); the
// watch's number, or -1 when the kernel keeps no watches for us.
int HostEventWatch(int fd, uint32_t events);
// Ends a watch; the kernel lets go of the descriptor at once.
void HostEventUnwatch(int watch);
// What the kernel reported of the watched descriptor since the last call
// for this watch: the poll bits it showed at its wakes, 0 for none, and
// kHostEventsUnknown when anything may have changed (the first call, a
// lost report, a broken watch or none).
constexpr uint32_t kHostEventsUnknown = ~0u;
uint32_t HostEventTake(int watch);

// Whether the watch stands: the kernel keeps it for this program.
bool HostEventWatching(int watch);
