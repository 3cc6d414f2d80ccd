// The four-byte mailbox shared by the door and the resident screen keeper.
#pragma once

#include <stdint.h>

#include "machine.h"

// Byte offsets from kKeeperMailbox.
constexpr uint16_t kRefreshTicksOffset = 0;    // copy period in ticks, 0 = 3
constexpr uint16_t kDoorStateOffset = 1;       // 1 door runs, 0 ended, 3 seen
constexpr uint16_t kRestoreRequestOffset = 2;  // 4 restore now, 1 served
constexpr uint16_t kKeeperMarkOffset = 3;      // 12: keeper resident

constexpr uint8_t kKeeperResident = 12;
constexpr uint8_t kRestoreNow = 4;
constexpr uint8_t kRestoreServed = 1;
constexpr uint8_t kDoorRunning = 1;
constexpr uint8_t kDoorEnded = 0;
constexpr uint8_t kDoorEndSeen = 3;

uint8_t ReadMailbox(uint16_t offset);
void WriteMailbox(uint16_t offset, uint8_t value);
// Writes `value` only while the byte still holds `expected`: a door's post
// that comes in between is not lost.
bool ReplaceMailbox(uint16_t offset, uint8_t expected, uint8_t value);
