// The local ANSI interpreter on arbitrary sequences: every piece between
// two ESC bytes is one sequence, as the local echo hands them over. The
// cursor and the colours must stay within the screen's range.
#include "fuzz_support.h"

using namespace doorkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshKit();
  int halted = fuzz::Guarded([&] {
    size_t at = 0;
    while (at < size) {
      size_t end = at;
      while (end < size && data[end] != 27) ++end;
      String seq;
      seq.Assign(reinterpret_cast<const char*>(data + at), end - at);
      AnsiInterpret(seq);
      fuzz::CheckCursor();
      if (LocalAnsi.Fore > 31 || LocalAnsi.Back > 7) {  // 16 and above: blinking
        fprintf(stderr, "colour out of range: fore %u back %u\n", LocalAnsi.Fore, LocalAnsi.Back);
        abort();
      }
      at = end + 1;
    }
  });
  if (halted >= 0) {
    fprintf(stderr, "the interpreter ended the program (%d)\n", halted);
    abort();
  }
  return 0;
}
