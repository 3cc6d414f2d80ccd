// DOS directory search, current directory and drive.
#pragma once

#include <stdint.h>

// One entry found by a search. `reserved` belongs to DOS (the state of the
// search between first and next).
struct SearchRecord {
  uint8_t reserved[21];
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[256];  // ASCIIZ
};

// Finds the first entry matching a DOS wildcard pattern ("*", "?", name
// and extension parts, no regard to case). Ordinary files (read-only and
// archive included) always match; hidden, system and directory entries
// only when their bit is in `attributes`. kDosNoMoreFiles at the end.
uint16_t DosFindFirst(const char* pattern, uint8_t attributes, SearchRecord* record);
uint16_t DosFindNext(SearchRecord* record);

// Changes the current directory; a path that names a drive ("D:\X" or "D:")
// also selects that drive. Stays in force after the program ends.
uint16_t DosChangeDir(const char* path);
// The current directory of `drive` (0 = current, 1 = A, ...), as
// "X:\PATH" with no trailing "\" except at the root.
uint16_t DosGetCurrentDir(uint8_t drive, char* path, uint16_t capacity);
uint8_t DosGetCurrentDrive();  // 0 = A
