// The first megabyte through FS (GCC never uses FS): one segment load and
// one access per byte or word; block copies with ES or DS set for rep movsb.
#include "machine.h"

#include "dos_core.h"

// The last four bytes of the BIOS inter-application communication area
// (0040:00F0-00FF), which exists for messages between programs. 00FF:00FC
// lies inside DOS's own data on a real machine.
const FarAddress kKeeperMailbox = {kBiosDataSegment, kBiosInterApplicationArea + 12};

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

// A word at offset FFFFh (which a 386 refuses in one access) has its high
// byte at the next byte of the machine, offset 0 of the segment 64 KiB on.
uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  if (offset == 0xFFFF) {
    return static_cast<uint16_t>(PeekByte(segment, offset) | PeekByte(segment + 0x1000, 0x0000)
                                                                 << 8);
  }
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  if (offset == 0xFFFF) {
    PokeByte(segment, offset, static_cast<uint8_t>(value));
    PokeByte(segment + 0x1000, 0x0000, static_cast<uint8_t>(value >> 8));
    return;
  }
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

// Offsets wrap inside the segment, as a real-mode copy would.
void CopyFromMachine(void* to, uint16_t segment, uint16_t offset, uint16_t count) {
  uint32_t dst = NearOffset(to), src = offset, n = count;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w3, %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+D"(dst), "+S"(src), "+c"(n)
      : "r"(segment)
      : "memory");
}

void CopyToMachine(uint16_t segment, uint16_t offset, const void* from, uint16_t count) {
  uint32_t dst = offset, src = NearOffset(from), n = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(dst), "+S"(src), "+c"(n)
      : "r"(segment)
      : "memory");
}

// With interrupts off between the compare and the store, neither the timer
// interrupt nor any other program can come between them.
bool PokeByteIfEquals(uint16_t segment, uint16_t offset, uint8_t expected, uint8_t value) {
  uint16_t flags;
  asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
  bool equal = PeekByte(segment, offset) == expected;
  if (equal) PokeByte(segment, offset, value);
  if (flags & 0x0200) asm volatile("sti" ::: "memory");
  return equal;
}
