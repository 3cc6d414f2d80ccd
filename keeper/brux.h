// The resident screen keeper: installation on the timer interrupt and the
// tick handler that keeps, and on request puts back, a copy of the text
// screen.
#pragma once

#include <stdint.h>

#include "machine.h"

// KeeperState values.
constexpr uint8_t kKeeperCopyNow = 0;
constexpr uint8_t kKeeperCounting = 1;
constexpr uint8_t kKeeperPaused = 2;  // while the door runs

struct KeeperData {
  uint8_t* ScreenCopy;  // kScreenBytes from the heap: character, attribute
  uint8_t CopyCol;      // cursor when the copy was taken, 1-based
  uint8_t CopyRow;
  uint16_t CopySegment;  // text memory the copy came from
  bool CopyHeld;         // a copy was taken since installation
  uint8_t HomeRow;       // cursor row right after the start's screen clear
  uint8_t KeeperState;
  uint32_t TickCount;   // ticks counted while KeeperState is 1
  FarAddress OldTimer;  // timer handler found at installation
};
extern KeeperData Keeper;

// Clears the screen and records HomeRow; done at every start.
void KeeperClearScreen();

// Takes the screen copy from the heap, sets KeeperMark and RefreshTicks,
// saves OldTimer and points the timer interrupt at KeeperTick, and installs
// the exit procedure that clears KeeperMark when the machine restarts.
// False, with nothing changed in the machine, when the heap has no room.
bool KeeperInstall();

// The timer-interrupt handler: serves a restore request, follows the
// door's state, refreshes the copy every period, then chains to OldTimer.
void KeeperTick();
