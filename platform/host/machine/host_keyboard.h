// The BIOS keyboard buffer and its futex word, for the backend's other
// pieces.
#pragma once

#include <stdint.h>

// Sleeps up to `real_ns` on the keyboard-tail futex while the word there
// still holds `seen`. True when woken or the word changed.
bool HostSleepOnKeyboard(uint32_t seen, int64_t real_ns);
// The 32-bit word holding the keyboard tail (the futex word), and its value.
uint32_t* HostKeyboardFutexWord();
uint32_t HostKeyboardFutexValue();
void HostWakeKeyboardWaiters();

// The keyboard buffer as the BIOS keeps it.
bool HostKeyboardWaiting();
// Takes the word at the head; false when the buffer is empty.
bool HostKeyboardTake(uint16_t* key);
