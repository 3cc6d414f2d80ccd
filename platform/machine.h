// The PC's first megabyte, addressed as segment:offset, and the named
// places in it that the programs use. Physical address = segment * 16 +
// offset, wrapping at 1 MiB.
#pragma once

#include <stdint.h>

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
// Stores into the BIOS data area and the mailbox are seen at once by every
// program on the machine (the timer interrupt, the resident keeper).
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
// Stores `value` only if the byte still holds `expected`, in one step that
// no other program of the machine can come between; true when stored.
bool PokeByteIfEquals(uint16_t segment, uint16_t offset, uint8_t expected, uint8_t value);
// Block copies between the machine's memory and the program's own data.
void CopyFromMachine(void* to, uint16_t segment, uint16_t offset, uint16_t count);
void CopyToMachine(uint16_t segment, uint16_t offset, const void* from, uint16_t count);

// BIOS data area: the fields the programs use, by offset in its segment,
// in address order.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBiosEquipmentWord = 0x0010;
constexpr uint16_t kBiosKeyboardHead = 0x001A;
constexpr uint16_t kBiosKeyboardTail = 0x001C;
constexpr uint16_t kBiosKeyboardBufferStart = 0x001E;  // 16 slots of one word
constexpr uint16_t kBiosKeyboardBufferEnd = 0x003E;    // one past the last slot
constexpr uint16_t kBiosVideoMode = 0x0049;
constexpr uint16_t kBiosVideoColumns = 0x004A;
constexpr uint16_t kBiosVideoPageBytes = 0x004C;
constexpr uint16_t kBiosCursorPage0 = 0x0050;  // column, then row; 0-based
constexpr uint16_t kBiosCursorShape = 0x0060;  // end line, then start line
constexpr uint16_t kBiosCrtControllerPort = 0x0063;
constexpr uint16_t kBiosTimerTicks = 0x006C;  // 32-bit count since midnight
// Where the keyboard buffer lies: its first slot and one past its last.
constexpr uint16_t kBiosKeyboardStartPointer = 0x0080;
constexpr uint16_t kBiosKeyboardEndPointer = 0x0082;
constexpr uint16_t kBiosVideoRowsLess1 = 0x0084;
constexpr uint16_t kBiosCharacterHeight = 0x0085;  // scan lines per character
// 16 bytes for messages between programs, which the BIOS never touches.
constexpr uint16_t kBiosInterApplicationArea = 0x00F0;

// Equipment word bits 4-5: the display at start (10b colour 80 columns,
// 11b monochrome).
constexpr uint16_t kEquipmentVideoMask = 0x0030;
constexpr uint16_t kEquipmentColor80 = 0x0020;
constexpr uint16_t kEquipmentMonochrome = 0x0030;

// Video modes of the two text displays.
constexpr uint8_t kVideoModeColorText = 3;  // 80x25, 16 colours
constexpr uint8_t kVideoModeMonoText = 7;   // 80x25 monochrome

// Text memory.
constexpr uint16_t kMonoTextSegment = 0xB000;
constexpr uint16_t kColorTextSegment = 0xB800;
constexpr uint16_t kScreenColumns = 80;
constexpr uint16_t kScreenRows = 25;
constexpr uint16_t kScreenBytes = kScreenColumns * kScreenRows * 2;

// The screen-keeper mailbox: four bytes whose place the platform chooses
// (a spot no other software of the machine uses).
extern const FarAddress kKeeperMailbox;

// Interrupt numbers.
constexpr uint8_t kTimerInterrupt = 0x08;
constexpr uint8_t kVideoBiosInterrupt = 0x10;
constexpr uint8_t kFossilInterrupt = 0x14;
constexpr uint8_t kSystemServicesInterrupt = 0x15;
constexpr uint8_t kDosInterrupt = 0x21;
constexpr uint8_t kMultiplexInterrupt = 0x2F;

// CRT controller index ports of the two displays.
constexpr uint16_t kMonoCrtControllerPort = 0x03B4;
constexpr uint16_t kColorCrtControllerPort = 0x03D4;
// CRT status port: bit 3 vertical retrace, bit 0 display disabled
// (horizontal or vertical retrace).
constexpr uint16_t kCrtStatusPort = 0x03DA;
constexpr uint8_t kCrtVerticalRetrace = 0x08;
constexpr uint8_t kCrtHorizontalRetrace = 0x01;
