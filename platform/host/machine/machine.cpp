// Byte and word access to the machine image. Stores are relaxed atomic so
// that programs sharing the image see them whole, as the timer interrupt
// and the door do on a PC.
#include "machine.h"

#include <string.h>

#include "host_tools.h"
#include "machine/host_keyboard.h"

// Reads and writes the mapped machine image at the physical address of a segment and offset; what
// runs past the image's end goes on at its first byte. Storing methods put the bytes in place and
// then give their range to NoteStore, so callers that move the keyboard tail through them need no
// wake-up of their own.
const FarAddress kKeeperMailbox = {0x00FF, 0x00FC};

namespace {

constexpr uint32_t kKeyboardTailAddress = 0x400 + kBiosKeyboardTail;

// Whoever moves the keyboard tail wakes the programs waiting for a key.
inline void NoteStore(uint32_t address, uint32_t count) {
  // True when the stored range overlaps the tail's two bytes: one byte stored just below the tail
  // wakes nobody, two bytes from the same address reach its low byte and do.
  if (address <= kKeyboardTailAddress + 1 && address + count > kKeyboardTailAddress) {
    HostWakeKeyboardWaiters();
  }
}

}  // namespace

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  return __atomic_load_n(HostImage() + PhysicalAddress(segment, offset), __ATOMIC_RELAXED);
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint32_t at = PhysicalAddress(segment, offset);
  uint8_t* image = HostImage();
  if ((at & 1) == 0) {
    return __atomic_load_n(reinterpret_cast<uint16_t*>(image + at), __ATOMIC_RELAXED);
  }
  // An odd address takes two loads, so a word that others must see whole belongs on an even one.
  // At FFFFFh the high byte comes from address 0.
  uint8_t low = __atomic_load_n(image + at, __ATOMIC_RELAXED);
  uint8_t high = __atomic_load_n(image + ((at + 1) & (kImageBytes - 1)), __ATOMIC_RELAXED);
  return static_cast<uint16_t>(low | (high << 8));
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t at = PhysicalAddress(segment, offset);
  __atomic_store_n(HostImage() + at, value, __ATOMIC_RELAXED);
  NoteStore(at, 1);
}

bool PokeByteIfEquals(uint16_t segment, uint16_t offset, uint8_t expected, uint8_t value) {
  uint32_t at = PhysicalAddress(segment, offset);
  // On a mismatch the byte found goes into this call's own copy of expected; the caller gets only
  // false.
  bool stored = __atomic_compare_exchange_n(HostImage() + at, &expected, value, false,
                                            __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  if (stored) NoteStore(at, 1);
  return stored;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  uint32_t at = PhysicalAddress(segment, offset);
  uint8_t* image = HostImage();
  if ((at & 1) == 0) {
    __atomic_store_n(reinterpret_cast<uint16_t*>(image + at), value, __ATOMIC_RELAXED);
  } else {
    __atomic_store_n(image + at, static_cast<uint8_t>(value), __ATOMIC_RELAXED);
    __atomic_store_n(image + ((at + 1) & (kImageBytes - 1)), static_cast<uint8_t>(value >> 8),
                     __ATOMIC_RELAXED);
  }
  // Only after the store: a program woken earlier could still find the old tail and sleep again.
  NoteStore(at, 2);
}

void CopyFromMachine(void* to, uint16_t segment, uint16_t offset, uint16_t count) {
  uint32_t at = PhysicalAddress(segment, offset);
  uint8_t* out = static_cast<uint8_t*>(to);
  const uint8_t* image = HostImage();
  uint32_t first = count;
  if (at + first > kImageBytes) first = kImageBytes - at;
  memcpy(out, image + at, first);
  memcpy(out + first, image, count - first);
}

void CopyToMachine(uint16_t segment, uint16_t offset, const void* from, uint16_t count) {
  uint32_t at = PhysicalAddress(segment, offset);
  const uint8_t* in = static_cast<const uint8_t*>(from);
  uint8_t* image = HostImage();
  // For 20h bytes at FFFF0h, first becomes 10h and the other 10h bytes go to address 0.
  uint32_t first = count;
  if (at + first > kImageBytes) first = kImageBytes - at;
  memcpy(image + at, in, first);
  memcpy(image, in + first, count - first);
  NoteStore(at, first);
  if (first < count) NoteStore(0, count - first);
}
