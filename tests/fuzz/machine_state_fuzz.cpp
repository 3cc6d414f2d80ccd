// A door on a machine whose BIOS data area and keeper mailbox hold whatever
// another program left there: keyboard head and tail, the slots, video
// mode, equipment word and the four mailbox bytes. The door probes the
// display, posts to the keeper and plays a prompt; the Enter of the caller
// (or, in local mode, of the local keyboard) must still end the run within
// a few seconds — a run that never lets the clock move is a time-out — and
// the cursor stays on the screen.
#include <string.h>

#include "doorkit/door.h"
#include "doorkit/environment.h"
#include "fuzz_support.h"
#include "host_tools.h"
#include "keeper/door_link.h"
#include "player/animation.h"
#include "player/player_state.h"

using namespace doorkit;

namespace {

constexpr uint32_t kBda = 0x400;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // keyboard head, tail (2 + 2), 32 slot bytes, video mode, equipment word
  // (2), mailbox (4), local mode
  if (size < 44) return 0;
  fuzz::FreshKit();
  uint8_t* image = HostImage();
  memcpy(image + kBda + 0x1A, data, 36);
  image[kBda + 0x49] = data[36];
  image[kBda + 0x10] = data[37];
  image[kBda + 0x11] = data[38];
  uint32_t mailbox = kKeeperMailbox.segment * 16u + kKeeperMailbox.offset;
  memcpy(image + mailbox, data + 39, 4);
  Session.LocalMode = data[43] & 1;
  ConsoleStart();  // the door starts on that machine
  static const char kPrompt[] = "2\r\n1\r\n10\r\n5\r\nOne\"\r\nTwo\"\r\n";
  fuzz::WriteScratch("P.VOK", reinterpret_cast<const uint8_t*>(kPrompt), sizeof kPrompt - 1);
  support::ResetPlayerState();
  fuzz::AnswerEnterAfter({50, 2, "the caller's Enter did not end the run"});
  int halted = fuzz::Guarded([] {
    if (KeeperResident()) KeeperPostDoorRunning();
    InitVideo();
    PromptAssign(Player.PromptFile, String((fuzz::ScratchDir() + "P.VOK").c_str()));
    Play();
    PromptClose(Player.PromptFile);
  });
  FossilDoubleOnCall(nullptr);
  if (halted >= 0) {
    fprintf(stderr, "the run ended with exit code %d\n", halted);
    abort();
  }
  if (!Player.AnswerGiven && !Player.NewPrompt) {
    fprintf(stderr, "the player returned without an answer\n");
    abort();
  }
  fuzz::CheckCursor();
  return 0;
}
