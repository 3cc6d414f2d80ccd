// The DOS console's ANSI driver (what typed files and the output of "/#"
// children go through) on arbitrary bytes: the screen, the cursor and the
// colour it leaves must not depend on how the bytes were split across
// writes, and the cursor stays on the screen.
#include <string.h>

#include "dos_services/ansi_console.h"
#include "fuzz_support.h"
#include "host_tools.h"
#include "support/pc_map.h"

using namespace doorkit;

namespace {

struct Result {
  uint8_t cells[pc::kScreenBytes];
  uint8_t cursor_col, cursor_row;
  uint8_t attribute;
};

Result Run(const uint8_t* data, size_t size, size_t piece) {
  fuzz::FreshKit();
  AnsiConsoleReset();
  int halted = fuzz::Guarded([&] {
    for (size_t at = 0; at < size; at += piece) {
      size_t n = piece < size - at ? piece : size - at;
      AnsiConsoleFeed(reinterpret_cast<const char*>(data + at), n);
      fuzz::CheckCursor();
    }
  });
  if (halted >= 0) {
    fprintf(stderr, "the console ended the program (%d)\n", halted);
    abort();
  }
  Result r;
  const uint8_t* image = HostImage();
  memcpy(r.cells, image + pc::kColorText, pc::kScreenBytes);
  r.cursor_col = image[pc::kCursorColumn];
  r.cursor_row = image[pc::kCursorRow];
  r.attribute = ConsoleAttribute();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // longer inputs find nothing new, only slower
  Result whole = Run(data, size, size ? size : 1);
  Result split = Run(data, size, 1);
  if (memcmp(&whole, &split, sizeof whole) != 0) {
    fprintf(stderr, "the screen depends on how the bytes were split\n");
    abort();
  }
  return 0;
}
