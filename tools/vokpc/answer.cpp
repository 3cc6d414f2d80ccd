// vokpc answer: hands the keystrokes the door left in the keyboard buffer
// to the board, as the characters its prompt would read, and takes them
// out of the buffer so that no later call finds them.
#include <stdio.h>

#include <string>

#include "commands.h"
#include "host_tools.h"
#include "machine.h"
#include "platform/common/keyboard_pointers.h"

namespace {

// Exit code when nothing was pending (also for an image that is missing or
// whose buffer pointers were broken: there is no answer to hand over).
constexpr int kExitNothingPending = 1;
// How long a taker waits for another one to finish.
constexpr unsigned kAnswerPatience_s = 10;

}  // namespace

int AnswerCommand(const Arguments& args) {
  // --first: only the first keystroke, for a board whose next prompt reads
  // one key; the rest of the buffer goes all the same.
  const bool first_only = args.size() == 1 && args[0] == "--first";
  if (!args.empty() && !first_only) return Fail(kExitUsage, "answer: takes only --first");
  HostOpenImage(false);
  // Two takers at once would both print the same keys: one at a time.
  if (!HostHoldAnswerStep(kAnswerPatience_s)) {
    return Fail(kExitFailed, "answer: another program kept taking the answer; the keys stay");
  }
  uint16_t head = PeekWord(kBiosDataSegment, kBiosKeyboardHead);
  uint16_t tail = PeekWord(kBiosDataSegment, kBiosKeyboardTail);
  if (!IsKeyboardSlot(head) || !IsKeyboardSlot(tail)) {
    KeyboardBufferReset();
    char text[112];
    snprintf(text, sizeof text,
             "answer: keyboard buffer pointers out of range (head %04X, tail %04X); "
             "buffer emptied",
             head, tail);
    return Fail(kExitNothingPending, text);
  }
  // What DOS's character input gives a program reading the keyboard: the
  // character, and for an extended key (character 0) a 0 and then its scan
  // code.
  std::string answer;
  for (uint16_t slot = head; slot != tail; slot = NextKeyboardSlot(slot)) {
    uint16_t word = PeekWord(kBiosDataSegment, slot);
    answer += static_cast<char>(word & 0xFF);
    if ((word & 0xFF) == 0) answer += static_cast<char>(word >> 8);
    if (first_only) break;
  }
  if (answer.empty()) return kExitNothingPending;
  // The keys are taken only once the board has them; a key typed meanwhile
  // stays for the next reader.
  if (fwrite(answer.data(), 1, answer.size(), stdout) != answer.size() || fflush(stdout) != 0) {
    return Fail(kExitFailed, "answer: cannot write the answer; the keys stay in the buffer");
  }
  PokeWord(kBiosDataSegment, kBiosKeyboardHead, tail);
  return 0;
}
