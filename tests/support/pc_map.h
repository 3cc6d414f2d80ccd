// The places of the PC that tests read and write, as physical addresses
// (byte k of a machine image is physical address k). Written out here on
// purpose, apart from the system's own headers, so that a wrong number
// there shows as a failing test instead of agreeing with itself.
#pragma once

#include <stdint.h>

namespace pc {

constexpr uint32_t kImageBytes = 1u << 20;

// segment:offset as a physical address, wrapping at 1 MiB as the PC does.
constexpr uint32_t Physical(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & (kImageBytes - 1);
}

// BIOS data area (segment 0040h).
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint32_t kBiosData = 0x400;
constexpr uint32_t kEquipmentWord = 0x410;  // bits 4-5 = 3: monochrome
constexpr uint32_t kKeyboardFlags = 0x417;
constexpr uint32_t kKeyHead = 0x41A;  // word: offset of the next key in segment 0040h
constexpr uint32_t kKeyTail = 0x41C;  // word: offset of the next free slot
constexpr int kKeyBufferSlots = 16;   // one always stays free
constexpr uint32_t kVideoMode = 0x449;
constexpr uint32_t kScreenColumns = 0x44A;  // word
constexpr uint32_t kCursorColumn = 0x450;   // page 0, 0-based
constexpr uint32_t kCursorRow = 0x451;      // page 0, 0-based
constexpr uint32_t kTimerTicks = 0x46C;     // dword, 18.2 a second
constexpr uint32_t kTimerOverflow = 0x470;
constexpr uint32_t kScreenLastRow = 0x484;  // rows less one

// The mailbox of door and keeper, 00FF:00FC..00FF.
constexpr uint32_t kMailbox = Physical(0x00FF, 0x00FC);  // 10ECh
constexpr uint32_t kRefreshTicks = kMailbox + 0;
constexpr uint32_t kDoorState = kMailbox + 1;
constexpr uint32_t kRestoreRequest = kMailbox + 2;
constexpr uint32_t kKeeperMark = kMailbox + 3;

// Bytes of the image file its users lock (open-file-description locks,
// one byte each; the bytes themselves stay as they are): held by the door
// running on the image, by a program taking the answer, by the resident
// keeper.
constexpr uint32_t kDoorLock = 0xFE010;
constexpr uint32_t kAnswerLock = 0xFE011;
constexpr uint32_t kKeeperLock = 0xFE012;

// Text memory.
constexpr uint32_t kColorText = 0xB8000;
constexpr uint32_t kMonoText = 0xB0000;
constexpr uint8_t kColorMode = 3;
constexpr uint8_t kMonoMode = 7;
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint32_t kScreenBytes = kColumns * kRows * 2;

}  // namespace pc
