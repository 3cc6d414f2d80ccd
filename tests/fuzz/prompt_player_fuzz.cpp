// The animation player on arbitrary prompt files. A frame that never
// closes plays on without end by design, so the caller answers Enter after
// a bounded number of driver calls or 30 clock seconds (a local run makes
// no driver calls); the player must then stop.
#include "fuzz_support.h"
#include "player/animation.h"
#include "player/player_state.h"

namespace {

constexpr size_t kCallsBeforeAnswer = 400;
constexpr size_t kFiveSecondsBeforeAnswer = 6;
// Five-second steps the player may take to see the key once it waits.
constexpr size_t kFiveSecondsToAnswer = 4;
size_t calls = 0;
size_t five_seconds = 0;
size_t answered_at = 0;  // five-second count when Enter was given; 0: not yet

void Answer() {
  if (answered_at) return;
  answered_at = five_seconds + 1;
  if (Session.LocalMode) {
    HostTypeKey('\r', 0x1C);
  } else {
    static const uint8_t kEnter = '\r';
    FossilDoubleReceive(&kEnter, 1);
  }
}

void CallerAnswers(const FossilCallRecord&) {
  if (++calls == kCallsBeforeAnswer) Answer();
}

void FiveSeconds() {
  ++five_seconds;
  if (five_seconds == kFiveSecondsBeforeAnswer) Answer();
  if (answered_at && five_seconds > answered_at + kFiveSecondsToAnswer) {
    fprintf(stderr, "Enter did not stop the player\n");
    abort();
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
  support::ResetPlayerState();
  calls = 0;
  five_seconds = 0;
  answered_at = 0;
  Hooks.OnFiveSeconds = FiveSeconds;
  FossilDoubleOnCall(CallerAnswers);
  PromptAssign(PromptFile, String((fuzz::ScratchDir() + "P.VOK").c_str()));
  int halted = fuzz::Guarded([] { Play(); });
  FossilDoubleOnCall(nullptr);
  PromptClose(PromptFile);
  if (halted < 0 && !AnswerGiven && !NewPrompt) {
    fprintf(stderr, "Play returned without an answer\n");
    abort();
  }
  fuzz::CheckCursor();
  return 0;
}
