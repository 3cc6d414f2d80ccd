// Table-driven password checksum.
#include "exitinfo/password_crc.h"

namespace {

struct CrcTable {
  uint32_t entry[256];
};

constexpr CrcTable MakeCrcTable() {
  CrcTable t = {};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // The byte is shifted out low bit first, so entry[128] becomes 1 after seven steps and
    // EDB88320h after the eighth.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    t.entry[i] = c;
  }
  return t;
}

constexpr CrcTable kCrcTable = MakeCrcTable();

}  // namespace

uint32_t PasswordCrc32(const uint8_t* chars, uint16_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint16_t i = 0; i < count; ++i) {
    // The index folds the next character into the register's low byte; the shift then drops that
    // byte.
    crc = kCrcTable.entry[(crc ^ chars[i]) & 0xFFu] ^ (crc >> 8);
  }
  return crc;
}
