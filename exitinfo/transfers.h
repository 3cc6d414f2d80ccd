// The field transfers between each older layout and the RemoteAccess 2.00
// record: the forward transfer fills a zeroed 2.00 record from the board's
// record; the restore writes the 2.00 fields back into the board's record
// as the backup kept it, every byte it does not write keeping its value.
#pragma once

#include <stdint.h>

#include "exitinfo/field_transfer.h"
#include "runtime.h"

// The caller's plain password, kept in memory only by the RemoteAccess
// 1.10 and SuperBBS conversions, for the SuperBBS restore. Never logged,
// shown, or written anywhere but into the board's own record.
extern Text<15> StoredPassword;

using ForwardTransfer = void (*)(const uint8_t* board, uint8_t* ra200);
using RestoreTransfer = void (*)(const uint8_t* ra200, uint8_t* board);

void Ra110Forward(const uint8_t* board, uint8_t* ra200);
void Ra110Restore(const uint8_t* ra200, uint8_t* board);

void Qbbs275Forward(const uint8_t* board, uint8_t* ra200);
void Qbbs275Restore(const uint8_t* ra200, uint8_t* board);
void Qbbs276Forward(const uint8_t* board, uint8_t* ra200);
void Qbbs276Restore(const uint8_t* ra200, uint8_t* board);
void Qbbs280Forward(const uint8_t* board, uint8_t* ra200);
void Qbbs280Restore(const uint8_t* ra200, uint8_t* board);

void Sbbs117Forward(const uint8_t* board, uint8_t* ra200);
void Sbbs117Restore(const uint8_t* ra200, uint8_t* board);

// Shared by the transfers: a text field of the records into memory, and a
// text from memory into a record's text field of capacity `capacity`
// (filler behind it kept).
template <size_t N>
void TakeStoredText(const uint8_t* field, uint8_t capacity, Text<N>* text) {
  uint8_t count = field[0] > capacity ? capacity : field[0];
  text->Assign(reinterpret_cast<const char*>(field + 1), count);
}
// QuickBBS and SuperBBS keep the caller's sex in bit 6 of Attribute: set
// for female. The 2.00 Sex byte: 0 not given, 1 male, 2 female.
constexpr uint8_t kFemaleBit = 0x40;
constexpr uint8_t kSexMale = 1;
constexpr uint8_t kSexFemale = 2;
// A Sex of 1 or 2 into the bit; any other leaves Attribute as it is.
void SexIntoAttribute(uint8_t sex, uint8_t* attribute);

// The password checksum of a text field's characters.
uint32_t StoredTextCrc(const uint8_t* field, uint8_t capacity);
template <size_t N>
void PutStoredText(const Text<N>& text, uint8_t* field) {
  MemCopy(field + 1, text.chars, text.length);
  field[0] = text.length;
}
