// Caller output with inline colour codes (Ctrl-K "[" background
// foreground) in arbitrary texts. No code may reach the caller unexpanded,
// and the local echo must keep the cursor on the screen.
#include "fuzz_support.h"

using namespace doorkit;

namespace {

// What one text sent must not hold: an inline code left unexpanded.
void CheckSent() {
  const uint8_t* sent = FossilDoubleSent();
  size_t count = FossilDoubleSentCount();
  for (size_t i = 0; i + 1 < count; ++i) {
    if (sent[i] == 11 && sent[i + 1] == '[') {
      fprintf(stderr, "an inline code reached the caller at %zu\n", i);
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshKit();
  // First byte: ANSI or plain caller, line end or not, colour of the text.
  uint8_t mode = size ? data[0] : 0;
  Session.AnsiGraphics = (mode & 1) ? 0 : 1;
  LineEnding ending = (mode & 2) ? LineEnding::kCrLf : LineEnding::kNone;
  uint8_t fore = (mode >> 2) & 15;
  uint8_t blink = (mode >> 6) & 1;
  if (size) ++data, --size;
  int halted = fuzz::Guarded([&] {
    size_t at = 0;
    do {
      size_t n = size - at > 255 ? 255 : size - at;
      String text;
      text.Assign(reinterpret_cast<const char*>(data + at), n);
      // Each piece is expanded on its own: a code is only whole inside one.
      FossilDoubleClearRecord();
      WriteText(Color{0, fore, blink}, text, ending);
      fuzz::CheckCursor();
      CheckSent();
      at += n;
    } while (at < size);
  });
  if (halted >= 0) {
    fprintf(stderr, "caller output ended the program (%d)\n", halted);
    abort();
  }
  return 0;
}
