// The answer keys: one key read and acted on, the answer left as
// keystrokes in the BIOS keyboard buffer for the board's prompt.
#include "player/answer_keys.h"

#include "console.h"
#include "doorkit/door.h"
#include "keeper/door_link.h"
#include "machine.h"
#include "platform/common/keyboard_pointers.h"
#include "player/player_state.h"
#include "runtime.h"
#include "text_codes.h"

using namespace doorkit;

namespace {

// Keys as GetKey reads them.
constexpr uint8_t kEnter = kCarriageReturn;
constexpr uint8_t kCtrlEnter = kLineFeed;
constexpr uint8_t kCtrlBackspace = 127;
constexpr uint8_t kEnterCount = 8;
constexpr uint8_t kNoteTopRow = 22;
constexpr uint8_t kNoteBottomRow = 23;
constexpr uint16_t kNoteAPause_ms = 1000;

void NoteLine(uint8_t row, const String& text) {
  SetCursor(row, 1);
  ConsoleGotoXY(1, row);
  Write(Color{kBlack, kBrightWhite, 0}, text);
}

void ShowNoteA() {
  String top("Vok v2.00");
  top.Append('\xE1');
  top.Append(" Made By Tarn-V");
  top.Append(Spaces(41));
  NoteLine(kNoteTopRow, top);
  NoteLine(kNoteBottomRow,
           String("Some Special Keys Are ctrl-backspace,tab,ctrl-enter") + Spaces(23));
}

// Note B.
// Kept: the old spelling of its second line
// (tests/vok/old_spelling_texts_test.cpp holds every such text).
void ShowNoteB() {
  NoteLine(kNoteTopRow,
           String("Other prompt doors just sit there; their coder must be fast asleep"));
  NoteLine(kNoteBottomRow,
           String("This is Vok Made By Tarn-V, if You Want anatha Prompt press ctrl-backspace"));
}

// 6 with the screen keeper resident, 4 without.
uint8_t YesNoCount() {
  return KeeperResident() ? 6 : 4;
}

}  // namespace

void StuffKeystrokes(uint16_t keystroke, uint8_t count) {
  // Tail, head, then the slots, with interrupts left on: a key the keyboard
  // interrupt adds meanwhile lands in a slot that is overwritten next.
  PokeWord(kBiosDataSegment, kBiosKeyboardTail, KeyboardSlot(count));
  PokeWord(kBiosDataSegment, kBiosKeyboardHead, KeyboardSlot(0));
  constexpr uint8_t kLast = kKeyboardSlots - 1;
  for (uint8_t slot = 0; slot < kLast; ++slot) {
    PokeWord(kBiosDataSegment, KeyboardSlot(slot), keystroke);
  }
  // Kept: the last slot gets the scan code as its character and 0 as its
  // scan code, as the board has always found it
  // (tests/player/answer_keys_test.cpp, Stuff.OverwritesWhateverWasPending).
  PokeByte(kBiosDataSegment, KeyboardSlot(kLast), static_cast<uint8_t>(keystroke >> 8));
  PokeByte(kBiosDataSegment, static_cast<uint16_t>(KeyboardSlot(kLast) + 1), 0);
}

namespace {

// Whether the door does anything on key `k` in the prompt that plays.
bool DoorReactsTo(uint8_t k) {
  if (k == kEnter || k == kCtrlBackspace || k == kTab || k == kCtrlEnter) return true;
  return Player.YesNoPrompt &&
         (k == 'Y' || k == 'y' || k == 'J' || k == 'j' || k == 'N' || k == 'n' || k == '=');
}

void ActOnKey(uint8_t k) {
  if (k == kEnter) {
    if (Player.StuffEnters) StuffKeystrokes(kKeystrokeEnter, kEnterCount);
    Player.AnswerGiven = true;
  }
  if (Player.YesNoPrompt) {
    uint16_t answer = 0;
    if (k == kEnter) answer = kKeystrokeEnter;
    if (k == 'Y' || k == 'y' || k == 'J' || k == 'j') answer = kKeystrokeYes;
    if (k == 'N' || k == 'n') answer = kKeystrokeNo;
    if (k == '=') answer = kKeystrokeEquals;
    if (answer != 0) {
      StuffKeystrokes(answer, YesNoCount());
      Player.AnswerGiven = true;
    }
  }
  if (k == kCtrlBackspace) Player.NewPrompt = true;
  if (k == kTab) {
    ShowNoteA();
    Player.NoteShown = true;
    ConsoleDelay(kNoteAPause_ms);
  }
  if (k == kCtrlEnter) {
    ShowNoteB();
    Player.NoteShown = true;
  }
}

}  // namespace

void AnswerKey() {
  ActOnKey(GetKey());
}

void AnswerTypedAhead() {
  for (uint16_t taken = 0; taken < kTypedAheadRun; ++taken) {
    uint8_t k = GetKey();
    ActOnKey(k);
    if (DoorReactsTo(k) || !(CharWaiting() || ConsoleKeyPressed())) return;
  }
}
