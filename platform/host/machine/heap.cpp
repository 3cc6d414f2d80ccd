// The program's heap, backed by malloc. A test may make it small to see
// what the programs do when a block does not fit.
#include "heap.h"

#include <stdlib.h>

#include "test_controls.h"

namespace {

uint32_t g_limit = 0xFFFFFFFFu;  // bytes the heap holds in all
uint32_t g_taken = 0;

}  // namespace

uint32_t HeapLargestFree() {
  return g_taken >= g_limit ? 0 : g_limit - g_taken;
}

void* HeapTake(uint16_t size) {
  if (size > HeapLargestFree()) return nullptr;
  void* block = malloc(size ? size : 1);
  if (block) g_taken += size;
  return block;
}

void HeapRelease(void* block, uint16_t size) {
  if (!block) return;
  free(block);
  g_taken = size > g_taken ? 0 : g_taken - size;
}

void HostHeapLimit(uint32_t bytes) {
  g_limit = bytes;
}
