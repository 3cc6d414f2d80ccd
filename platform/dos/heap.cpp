// The heap: a fixed arena inside the program's memory block (it stays
// resident with the keeper), handed out first fit from a short table of
// free blocks. Blocks are rounded to four bytes.
#include "heap.h"

namespace {

// As large as the keeper's heap, which holds one screen copy.
constexpr uint16_t kArenaBytes = 10000;
constexpr int kMaxFreeBlocks = 16;

alignas(4) uint8_t g_arena[kArenaBytes];

struct FreeBlock {
  uint16_t offset;
  uint16_t size;  // 0: unused entry
};
FreeBlock g_free[kMaxFreeBlocks];
bool g_ready = false;

uint16_t Rounded(uint16_t size) {
  return static_cast<uint16_t>((size + 3u) & ~3u);
}

void Prepare() {
  if (g_ready) return;
  g_free[0] = FreeBlock{0, kArenaBytes};
  g_ready = true;
}

}  // namespace

uint32_t HeapLargestFree() {
  Prepare();
  uint16_t largest = 0;
  for (const FreeBlock& b : g_free)
    if (b.size > largest) largest = b.size;
  return largest;
}

void* HeapTake(uint16_t size) {
  Prepare();
  if (size == 0 || size > kArenaBytes) return nullptr;
  size = Rounded(size);
  for (FreeBlock& b : g_free) {
    if (b.size >= size) {
      void* block = g_arena + b.offset;
      b.offset = static_cast<uint16_t>(b.offset + size);
      b.size = static_cast<uint16_t>(b.size - size);
      return block;
    }
  }
  return nullptr;
}

// Gives the block back and joins it with free neighbours. When the table
// is full the block stays taken: memory is lost, never handed out twice.
void HeapRelease(void* block, uint16_t size) {
  if (block == nullptr || size == 0) return;
  Prepare();
  size = Rounded(size);
  uint16_t offset = static_cast<uint16_t>(static_cast<uint8_t*>(block) - g_arena);
  for (FreeBlock& b : g_free) {
    if (b.size != 0 && b.offset + b.size == offset) {
      b.size = static_cast<uint16_t>(b.size + size);
      offset = b.offset;
      size = b.size;
      b.size = 0;
      break;
    }
  }
  for (FreeBlock& b : g_free) {
    if (b.size != 0 && offset + size == b.offset) {
      size = static_cast<uint16_t>(size + b.size);
      b.size = 0;
      break;
    }
  }
  for (FreeBlock& b : g_free) {
    if (b.size == 0) {
      b = FreeBlock{offset, size};
      return;
    }
  }
}
