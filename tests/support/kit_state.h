// In-process runs of the system: a fresh machine under the test's control
// and the door kit's state put back to one known start, so that no test
// inherits what the one before it left.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "clock.h"

namespace support {

constexpr DosDate kTestDate = {1994, 7, 27, 3};
constexpr DosTime kTestTime = {14, 5, 9, 33};

// A freshly booted colour VGA PC in anonymous memory (whatever VOK_PROBE
// says), the local view off, the clock standing at `date` `time`, the
// console started, the FOSSIL test double installed with no call hook and
// an empty record.
void StartTestMachine(DosDate date, DosTime time);

// The kit as the door's start leaves it for a remote caller: session and
// switches cleared, an hour left, node 001, hooks that do nothing (the idle
// hook gives up the time slice), colour text memory without snow, the ANSI
// state cleared, no exit procedure chained, and caller output, key input
// and status line started; the converter with nothing converted, its lines
// into the debug log.
void ResetKitState();

// A test machine (kTestDate, kTestTime) and the kit as KitStartup leaves
// it (log off), then a remote caller: driver present, carrier on, an hour
// left. The time watch has already seen the clock, so writes do not take a
// minute or redraw anything on their own; the FOSSIL record is empty.
void StartKitAsDoor();

// A test machine and the kit reset for the player: a remote ANSI caller,
// the player's state as it starts a prompt.
void StartPlayerMachine();

// The player as it starts a prompt: flags cleared, no prompt file, grey on
// black, no text waiting.
void ResetPlayerState();

// The bytes the FOSSIL test double has sent to the caller so far.
std::string SentToCaller();
// The byte counts offered by the block writes the double recorded.
std::vector<uint16_t> BlockWritesOffered();

}  // namespace support
