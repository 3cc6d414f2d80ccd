// The program's heap. Used only where a screen block is copied and for
// the keeper's screen copy.
#pragma once

#include <stdint.h>

uint32_t HeapLargestFree();
// Takes `size` bytes; null when no block that large is free.
void* HeapTake(uint16_t size);
void HeapRelease(void* block, uint16_t size);
