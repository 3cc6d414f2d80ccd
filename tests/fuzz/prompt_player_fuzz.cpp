// The animation player on arbitrary prompt files. A frame that never
// closes plays on without end by design, so the caller answers Enter after
// a bounded number of driver calls; the player must then stop.
#include "fuzz_support.h"
#include "player/animation.h"
#include "player/player_state.h"

namespace {

constexpr size_t kCallsBeforeAnswer = 400;
size_t calls = 0;

void CallerAnswers(const FossilCallRecord&) {
  if (++calls == kCallsBeforeAnswer) {
    static const uint8_t kEnter = '\r';
    FossilDoubleReceive(&kEnter, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshKit();
  // First byte: local or remote caller, ANSI or plain.
  uint8_t mode = size ? data[0] : 0;
  Session.LocalMode = (mode & 1) != 0;
  Session.AnsiGraphics = (mode & 2) ? 0 : 1;
  if (size) ++data, --size;
  fuzz::WriteScratch("P.VOK", data, size);
  ResetPlayerFlags();
  PromptFile = PromptReader{};
  Back = 0;
  Fore = 7;
  Blink = 0;
  TextBuffer.Clear();
  calls = 0;
  FossilDoubleOnCall(CallerAnswers);
  PromptAssign(PromptFile, String((fuzz::ScratchDir() + "P.VOK").c_str()));
  int halted = fuzz::Guarded([] { Play(); });
  FossilDoubleOnCall(nullptr);
  PromptClose(PromptFile);
  if (halted < 0 && !AnswerGiven && !NewPrompt) {
    fprintf(stderr, "Play returned without an answer\n");
    abort();
  }
  if (halted < 0 && calls > kCallsBeforeAnswer + 50) {
    fprintf(stderr, "Enter did not stop the player: %zu calls\n", calls);
    abort();
  }
  fuzz::CheckCursor();
  return 0;
}
