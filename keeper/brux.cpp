// The keeper's resident part. Everything here runs inside the timer
// interrupt with interrupts disabled, except the start and installation.
#include "keeper/brux.h"

#include "console.h"
#include "heap.h"
#include "interrupts.h"
#include "keeper/mailbox.h"
#include "pc_services.h"
#include "runtime.h"

KeeperData Keeper;

namespace {

// Copy period when RefreshTicks is 0.
constexpr uint8_t kDefaultRefreshTicks = 3;

ExitProcedure previousExitProc;

// Cursor of page 0, 1-based. It is read from the BIOS data area, where the
// video BIOS keeps it (what AH=03h would answer), and set there and through
// the video BIOS, which also moves the cursor on the display.
void ReadCursorColRow(uint8_t& col, uint8_t& row) {
  uint16_t cursor = PeekWord(kBiosDataSegment, kBiosCursorPage0);
  col = static_cast<uint8_t>((cursor & 0xFF) + 1);
  row = static_cast<uint8_t>((cursor >> 8) + 1);
}

void SetCursorColRow(uint8_t col, uint8_t row) {
  uint16_t cursor = static_cast<uint16_t>(((row - 1) << 8) | (col - 1));
  PokeWord(kBiosDataSegment, kBiosCursorPage0, cursor);
  CpuRegisters regs = {};
  regs.ax = kVideoSetCursor;
  regs.dx = cursor;
  CallInterrupt(kVideoBiosInterrupt, regs);
}

uint16_t TextSegmentOfEquipment() {
  uint16_t equipment = PeekWord(kBiosDataSegment, kBiosEquipmentWord);
  return (equipment & kEquipmentVideoMask) == kEquipmentMonochrome ? kMonoTextSegment
                                                                   : kColorTextSegment;
}

// The machine's restart: the keeper is gone, so is its mark.
void ClearMarkAtExit() {
  ExitProc = previousExitProc;
  WriteMailbox(kKeeperMarkOffset, 0);
}

}  // namespace

void KeeperClearScreen() {
  ConsoleClearScreen();
  Keeper.HomeRow = ConsoleWhereY();
}

bool KeeperInstall() {
  Keeper.ScreenCopy = static_cast<uint8_t*>(HeapTake(kScreenBytes));
  if (Keeper.ScreenCopy == nullptr) return false;
  Keeper.KeeperState = kKeeperCopyNow;
  Keeper.TickCount = 0;
  Keeper.CopyHeld = false;

  WriteMailbox(kKeeperMarkOffset, kKeeperResident);
  WriteMailbox(kRefreshTicksOffset, 0);
  previousExitProc = ExitProc;
  ExitProc = ClearMarkAtExit;
  Keeper.OldTimer = GetInterruptVector(kTimerInterrupt);
  HookTimerInterrupt(KeeperTick);
  return true;
}

void KeeperTick() {
  // A restore request is served in any state, also before any copy.
  if (ReadMailbox(kRestoreRequestOffset) == kRestoreNow) {
    WriteMailbox(kRestoreRequestOffset, kRestoreServed);
    if (Keeper.CopyHeld) {
      CopyToMachine(Keeper.CopySegment, 0, Keeper.ScreenCopy, kScreenBytes);
      SetCursorColRow(Keeper.CopyCol, Keeper.CopyRow);
    }
  }

  // The door runs: pause, also in a tick that would have copied.
  if (ReadMailbox(kDoorStateOffset) == kDoorRunning) Keeper.KeeperState = kKeeperPaused;

  // Refresh, unless the cursor sits on HomeRow (a screen just cleared).
  if (Keeper.KeeperState == kKeeperCopyNow) {
    uint8_t col, row;
    ReadCursorColRow(col, row);
    if (row != Keeper.HomeRow) {
      Keeper.CopyCol = col;
      Keeper.CopyRow = row;
      Keeper.CopySegment = TextSegmentOfEquipment();
      CopyFromMachine(Keeper.ScreenCopy, Keeper.CopySegment, 0, kScreenBytes);
      Keeper.CopyHeld = true;
    }
  }

  // The door has ended: resume, and say so. The end-seen value replaces the
  // ended one only while that is still there, so a door starting in between
  // keeps its running value.
  if (ReadMailbox(kDoorStateOffset) == kDoorEnded &&
      ReplaceMailbox(kDoorStateOffset, kDoorEnded, kDoorEndSeen)) {
    Keeper.KeeperState = kKeeperCopyNow;
    Keeper.TickCount = 0;
  }

  // Count the period. The count may pass the period when another
  // program lowers RefreshTicks meanwhile; it then ends at once.
  if (Keeper.KeeperState == kKeeperCopyNow) Keeper.KeeperState = kKeeperCounting;
  if (Keeper.KeeperState == kKeeperCounting) ++Keeper.TickCount;
  uint8_t period = ReadMailbox(kRefreshTicksOffset);
  if (period == 0) period = kDefaultRefreshTicks;
  if (Keeper.TickCount >= period) {
    Keeper.KeeperState = kKeeperCopyNow;
    Keeper.TickCount = 0;
  }

  // The previous handler (the BIOS's) counts the tick and ends the interrupt.
  ChainInterrupt(Keeper.OldTimer);
}
