// Checksum of a password as the exit-information records store it.
#pragma once

#include <stdint.h>

// Reflected CRC-32 (polynomial EDB88320h), register preset to FFFFFFFFh and
// stored without the final complement. The characters count as they are,
// no case folding; no characters give FFFFFFFFh.
uint32_t PasswordCrc32(const uint8_t* chars, uint16_t count);
