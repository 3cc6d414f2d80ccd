// The BIOS keyboard buffer's head and tail checked before the consoles use
// them. Shared by the host and the DOS console.
#pragma once

#include <stdint.h>

// Empties the buffer (head and tail both at its first slot, as the BIOS
// starts a fresh one) when the head or the tail is odd or outside the 16
// slots: walking from such a head never meets the tail, and every word of
// memory on the way would be handed out as a key. True when it emptied it.
bool KeyboardPointersRepair();
