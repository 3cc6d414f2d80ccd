// Arbitrary keys from the caller and the local keyboard while a prompt
// plays: the answer keys and the kit's key input (sysop keys, extended
// keys, bytes above 7Fh, control codes). Whatever the keys, a run that
// stuffs (every yes/no prompt, an ordinary one with /!) leaves the keyboard
// buffer the board reads as a whole stuffing of one answer keystroke the
// prompt allows (Enter, and Y, N, = on a yes/no prompt) with the count the
// prompt gives; and an Enter at the end always ends the run within a few
// seconds. No key is typed once the answer is given.
#include <string.h>

#include "fuzz_support.h"
#include "host_tools.h"
#include "player/animation.h"
#include "player/player_state.h"

using namespace doorkit;

namespace {

constexpr uint16_t kBufferStart = 0x1E, kSlots = 16;
constexpr uint32_t kBda = 0x400;
constexpr size_t kFiveSecondsToAnswer = 4;

const uint8_t* keys;
size_t key_count, key_at;
size_t five_seconds, answered_at;
size_t tabs;  // Tab keys handed over: each one's note pauses a second

void Answer() {
  if (answered_at) return;
  answered_at = five_seconds + 1;
  static const uint8_t kEnter = '\r';
  FossilDoubleReceive(&kEnter, 1);
}

// Each driver call hands over the next key: a caller's byte, or a local key
// (character and scan code) when its first byte says so.
void NextKey(const FossilCallRecord&) {
  if (Player.AnswerGiven) return;
  if (key_at >= key_count) {
    Answer();
    return;
  }
  uint8_t kind = keys[key_at++];
  if (key_at >= key_count) return;
  uint8_t value = keys[key_at++];
  if (kind & 1) {
    FossilDoubleReceive(&value, 1);
    tabs += value == '\t';
  } else if (key_at < key_count) {
    uint8_t scan = keys[key_at++];
    uint8_t character = (kind & 2) ? 0 : value;
    HostTypeKey(character, scan);
    tabs += character == '\t';
  }
}

void FiveSeconds() {
  ++five_seconds;
  if (five_seconds == 40) Answer();  // keys that stall the driver calls
  // The Enter waits behind the keys handed over before it.
  if (answered_at && five_seconds > answered_at + kFiveSecondsToAnswer + tabs / 5 + 1) {
    fprintf(stderr, "Enter did not end the run\n");
    abort();
  }
}

uint16_t Word(const uint8_t* image, uint16_t offset) {
  return static_cast<uint16_t>(image[kBda + offset] | image[kBda + offset + 1] << 8);
}

void Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

// The buffer as the board finds it after a stuffing: n copies of one
// allowed answer keystroke.
void CheckStuffing(bool yes_no, bool stuff_enters) {
  const uint8_t* image = HostImage();
  uint16_t head = Word(image, 0x1A), tail = Word(image, 0x1C);
  uint16_t w = Word(image, kBufferStart);
  if (head != kBufferStart) Fail("stuffing left the head elsewhere");
  uint16_t count = static_cast<uint16_t>((tail - kBufferStart) / 2);
  bool allowed = yes_no ? (w == 0x1C0D || w == 0x1559 || w == 0x314E || w == 0x0D3D)
                        : (w == 0x1C0D && stuff_enters);
  if (!allowed) Fail("a keystroke the prompt does not answer with");
  if (count != (yes_no ? 4 : 8)) Fail("a keystroke count the prompt does not give");
  for (uint16_t slot = 0; slot < kSlots - 1; ++slot) {
    if (Word(image, kBufferStart + 2 * slot) != w) Fail("the slots hold different keystrokes");
  }
  if (image[kBda + 0x3C] != (w >> 8) || image[kBda + 0x3D] != 0) Fail("the last slot is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  fuzz::FreshKit();
  bool yes_no = data[0] & 1;
  bool stuff_enters = data[0] & 2;
  Session.LocalMode = false;
  keys = data + 1;
  key_count = size - 1;
  key_at = 0;
  five_seconds = 0;
  answered_at = 0;
  tabs = 0;
  static const char kPrompt[] = "3\r\n1\r\n10\r\n5\r\nOne\"\r\n@X1ETwo\"\r\nThree\"\r\n";
  fuzz::WriteScratch("P.VOK", reinterpret_cast<const uint8_t*>(kPrompt), sizeof kPrompt - 1);
  support::ResetPlayerState();
  Player.YesNoPrompt = yes_no;
  Player.StuffEnters = stuff_enters;
  Hooks.OnFiveSeconds = FiveSeconds;
  FossilDoubleOnCall(NextKey);
  int halted = fuzz::Guarded([] {
    for (int pass = 0; pass < 1000 && !Player.AnswerGiven; ++pass) {
      Player.NewPrompt = false;
      Player.PromptFile = PromptReader{};
      Player.TextColor.Back = 0;
      Player.TextColor.Fore = 7;
      Player.TextColor.Blink = 0;
      Player.TextBuffer.Clear();
      PromptAssign(Player.PromptFile, String((fuzz::ScratchDir() + "P.VOK").c_str()));
      Play();
      PromptClose(Player.PromptFile);
    }
  });
  FossilDoubleOnCall(nullptr);
  if (halted < 0 && !Player.AnswerGiven) Fail("a thousand new prompts and no answer");
  if (halted > 7) {
    fprintf(stderr, "keys ended the run with exit code %d\n", halted);
    abort();
  }
  if (halted < 0 && (yes_no || stuff_enters)) CheckStuffing(yes_no, stuff_enters);
  fuzz::CheckCursor();
  return 0;
}
