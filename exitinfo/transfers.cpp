// What the transfers share: the password kept in memory, checksums of text
// fields, the sex bit.
#include "exitinfo/transfers.h"

#include "exitinfo/password_crc.h"

Text<15> StoredPassword;

uint32_t StoredTextCrc(const uint8_t* field, uint8_t capacity) {
  uint8_t count = field[0] > capacity ? capacity : field[0];
  return PasswordCrc32(field + 1, count);
}

void SexIntoAttribute(uint8_t sex, uint8_t* attribute) {
  if (sex == kSexMale) *attribute &= static_cast<uint8_t>(~kFemaleBit);
  if (sex == kSexFemale) *attribute |= kFemaleBit;
}
