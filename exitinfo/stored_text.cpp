// Helpers the transfers share.
#include "exitinfo/password_crc.h"
#include "exitinfo/transfers.h"

// Holds the shared password and checksums length-prefixed text, capping its count at the capacity.
Text<15> StoredPassword;

uint32_t StoredTextCrc(const uint8_t* field, uint8_t capacity) {
  uint8_t count = field[0] > capacity ? capacity : field[0];
  return PasswordCrc32(field + 1, count);
}
