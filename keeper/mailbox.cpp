// The mailbox bytes, read and written one at a time where the platform
// placed them.
#include "keeper/mailbox.h"

uint8_t ReadMailbox(uint16_t offset) {
  return PeekByte(kKeeperMailbox.segment, static_cast<uint16_t>(kKeeperMailbox.offset + offset));
}

void WriteMailbox(uint16_t offset, uint8_t value) {
  PokeByte(kKeeperMailbox.segment, static_cast<uint16_t>(kKeeperMailbox.offset + offset), value);
}

bool ReplaceMailbox(uint16_t offset, uint8_t expected, uint8_t value) {
  return PokeByteIfEquals(kKeeperMailbox.segment,
                          static_cast<uint16_t>(kKeeperMailbox.offset + offset), expected, value);
}
