// The BIOS keyboard buffer: 16 word slots from 001Eh to 003Dh in segment
// 0040h, handed out from head to tail. It is full when one more key would
// make the tail reach the head. Whoever moves the tail wakes the programs
// sleeping on it (a futex on the tail's word of the shared image).
#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "host_tools.h"
#include "machine.h"
#include "machine/host_keyboard.h"
#include "platform/common/keyboard_pointers.h"

namespace {

constexpr uint32_t kTailAddress = 0x400 + kBiosKeyboardTail;  // 4-byte aligned

uint32_t* FutexWord() {
  return HostKeyboardFutexWord();
}

}  // namespace

uint32_t* HostKeyboardFutexWord() {
  return reinterpret_cast<uint32_t*>(HostImage() + kTailAddress);
}

bool HostKeyboardWaiting() {
  KeyboardPointersRepair();
  return PeekWord(kBiosDataSegment, kBiosKeyboardHead) !=
         PeekWord(kBiosDataSegment, kBiosKeyboardTail);
}

bool HostKeyboardTake(uint16_t* key) {
  KeyboardPointersRepair();
  uint16_t head = PeekWord(kBiosDataSegment, kBiosKeyboardHead);
  if (head == PeekWord(kBiosDataSegment, kBiosKeyboardTail)) return false;
  *key = PeekWord(kBiosDataSegment, head);
  PokeWord(kBiosDataSegment, kBiosKeyboardHead, NextKeyboardSlot(head));
  return true;
}

bool HostTypeKey(uint8_t character, uint8_t scan_code) {
  KeyboardPointersRepair();  // the key must land in a slot, not anywhere
  uint16_t tail = PeekWord(kBiosDataSegment, kBiosKeyboardTail);
  uint16_t next = NextKeyboardSlot(tail);
  if (next == PeekWord(kBiosDataSegment, kBiosKeyboardHead)) return false;
  PokeWord(kBiosDataSegment, tail, static_cast<uint16_t>(character | scan_code << 8));
  PokeWord(kBiosDataSegment, kBiosKeyboardTail, next);  // wakes the waiters
  return true;
}

uint32_t HostKeyboardFutexValue() {
  return __atomic_load_n(FutexWord(), __ATOMIC_RELAXED);
}

void HostWakeKeyboardWaiters() {
  syscall(SYS_futex, FutexWord(), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool HostSleepOnKeyboard(uint32_t seen, int64_t real_ns) {
  if (real_ns <= 0) return HostKeyboardFutexValue() != seen;
  timespec timeout = {static_cast<time_t>(real_ns / 1000000000),
                      static_cast<long>(real_ns % 1000000000)};
  long r = syscall(SYS_futex, FutexWord(), FUTEX_WAIT, seen, &timeout, nullptr, 0);
  if (r == 0) return true;  // woken
  return HostKeyboardFutexValue() != seen;
}
