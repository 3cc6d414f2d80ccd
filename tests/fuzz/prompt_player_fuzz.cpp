// The animation player on arbitrary prompt files. A frame that never
// closes plays on without end by design, so the caller answers Enter after
// a bounded number of driver calls or 30 clock seconds (a local run makes
// no driver calls); the player must then stop.
#include "fuzz_support.h"
#include "player/animation.h"
#include "player/player_state.h"

using namespace doorkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshKit();
  // First byte: local or remote caller, ANSI or plain.
  uint8_t mode = size ? data[0] : 0;
  Session.LocalMode = (mode & 1) != 0;
  Session.AnsiGraphics = (mode & 2) ? 0 : 1;
  if (size) ++data, --size;
  fuzz::WriteScratch("P.VOK", data, size);
  support::ResetPlayerState();
  fuzz::AnswerEnterAfter({400, 6, "Enter did not stop the player"});
  PromptAssign(Player.PromptFile, String((fuzz::ScratchDir() + "P.VOK").c_str()));
  int halted = fuzz::Guarded([] { Play(); });
  FossilDoubleOnCall(nullptr);
  PromptClose(Player.PromptFile);
  if (halted < 0 && !Player.AnswerGiven && !Player.NewPrompt) {
    fprintf(stderr, "Play returned without an answer\n");
    abort();
  }
  fuzz::CheckCursor();
  return 0;
}
