// Reading the image's colour text screen and cursor in tests.
#pragma once

#include <stdint.h>

#include <string>

#include "host_tools.h"

inline const uint8_t* ScreenCell(int col, int row) {
  return HostImage() + 0xB8000 + ((row - 1) * 80 + (col - 1)) * 2;
}
inline char CharAt(int col, int row) {
  return static_cast<char>(ScreenCell(col, row)[0]);
}
inline uint8_t AttrAt(int col, int row) {
  return ScreenCell(col, row)[1];
}
// Characters of one row from `col`, `count` of them.
inline std::string RowText(int row, int col = 1, int count = 80) {
  std::string s;
  for (int c = col; c < col + count; c++) s += CharAt(c, row);
  return s;
}
inline std::string Screen() {
  return std::string(reinterpret_cast<const char*>(ScreenCell(1, 1)), 4000);
}
inline int CursorCol() {
  return HostImage()[0x450] + 1;
}
inline int CursorRow() {
  return HostImage()[0x451] + 1;
}
