/*
 * Builds two byte-exact fixtures in memory, one binary record and one CR LF text; it writes no
 * files.
 */
#include "support/board_files.h"

namespace support {

std::string QuickBbs276Record() {
  std::string record(702, '\0');
  // Values wrap past 255: byte 36 holds 253, byte 37 holds 4.
  for (int i = 2; i <= 169; ++i) record[i] = static_cast<char>(i * 7 + 1);
  return record;
}

std::string DropFile(const DropFileCaller& caller) {
  return "THE TEST BOARD\r\nSam\r\nSysop\r\n" + caller.port +
         "\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nCALLER\r\nTestville\r\n" +
         (caller.ansi ? "1" : "0") + "\r\n100\r\n" + std::to_string(caller.minutes) + "\r\n";
}

}  // namespace support
