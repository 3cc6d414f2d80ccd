// The animation player: the prompt file's frames drawn on the caller's and
// the local screen, keys polled between frames, the frames paced.
#include "player/animation.h"

#include "console.h"
#include "doorkit/door.h"
#include "interrupts.h"
#include "player/answer_keys.h"
#include "player/player_state.h"
#include "player/prompt_reader.h"
#include "sysop_lines.h"
#include "text_codes.h"

using namespace doorkit;

namespace {

constexpr uint8_t kFrameEnd = '"';
constexpr uint8_t kCodeStart = '@';

// Leaving the player is a jump back to the driver; the player returns
// through Player.LeavingPass from wherever the poll found the pass over.

// A key is read with GetKey only when one is waiting, so GetKey waits (and
// counts the caller's minutes without a key) only after a sysop's function
// key: a caller who lets the prompt play is not counted inactive while it
// plays. The time limit, the carrier and the signals are still watched by
// every write and by the idle steps below.
// Kept: inactivity counts only after a sysop key
// (tests/vok/door_mode_test.cpp, DoorMode.InactiveCallerAfterASysopKeyEndsWithThree).
void Poll() {
  if (Player.LeavingPass) return;
  if (CharWaiting() || ConsoleKeyPressed()) AnswerTypedAhead();
  if (Player.AnswerGiven || Player.NewPrompt) {
    Player.LeavingPass = true;
    return;
  }
  if (Player.NoteShown) {
    PlaceCursor(Player.FrameRow, Player.FrameCol);
    Player.NoteShown = false;
  }
}

// A step that writes nothing: the clock, carrier and signals are still
// watched, and the processor is given away until something happens.
void IdleStep() {
  WatchCall();
  KitIdle();
}

// The prompt that played is gone (deleted, or its directory): nothing is
// left to show, so the door ends as with no prompt file, and says why.
void SayPromptGone() {
  String text = String("prompt ") + Player.PromptFile.name;
  if (Player.PromptFile.open_status == kDosFileNotFound || Player.PromptFile.open_status == kDosPathNotFound) {
    text += " vanished while it played";
  } else {
    text += String(" could not be opened again (DOS error ") + DecimalText(Player.PromptFile.open_status) +
            ")";
  }
  text += ": the door ends without an answer";
  SysopLine(text.CStr());
  WriteDebug(text);
}

void Flush() {
  Write(Player.TextColor, Player.TextBuffer);
  Player.TextBuffer.Clear();
}

void ApplyColourCode(uint8_t b, uint8_t f) {
  if (b >= '0' && b <= '7') Player.TextColor.Back = static_cast<uint8_t>(b - '0');
  if (f >= '0' && f <= '9') Player.TextColor.Fore = static_cast<uint8_t>(f - '0');
  if (f >= 'A' && f <= 'F') Player.TextColor.Fore = static_cast<uint8_t>(f - 'A' + 10);
}

// One frame up to its closing double quote. Past the end of the file it
// never closes; a poll still leaves it.
void PlayFrameText() {
  uint8_t c = 0;
  while (c != kFrameEnd) {
    c = PromptReadChar(Player.PromptFile);
    Poll();
    if (Player.LeavingPass) return;
    if (c == kCodeStart) {
      Flush();
      c = PromptReadChar(Player.PromptFile);
      if (c == 'X') {
        uint8_t b = PromptReadChar(Player.PromptFile);
        uint8_t f = PromptReadChar(Player.PromptFile);
        ApplyColourCode(b, f);
        Poll();
        if (Player.LeavingPass) return;
        c = ' ';
      } else if (c == 'S') {
        uint8_t r = PromptReadChar(Player.PromptFile);
        uint8_t c2 = PromptReadChar(Player.PromptFile);
        PlaceCursor(r, c2);
        c = ' ';
      }
    } else if (c != kFrameEnd) {
      Player.TextBuffer.Append(static_cast<char>(c));  // dropped beyond 255
    } else {
      Flush();
    }
    Poll();
    if (Player.LeavingPass) return;
    // A last frame without its closing quote reads code 26 for ever: it
    // writes nothing more, so give the processor away between polls.
    if (PromptPastEnd(Player.PromptFile)) IdleStep();
  }
}

}  // namespace

uint16_t FramePause_ms(int16_t speed, bool local_mode) {
  uint16_t base = local_mode ? 20 : 100;
  return static_cast<uint16_t>(static_cast<uint16_t>(speed) * 5u + base);
}

void PlaceCursor(int row, int col) {
  // Cut to a byte, row 266 would become row 10.
  if (row < 0 || row > 0xFF || col < 0 || col > 0xFF) return;
  SetCursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
  ConsoleGotoXY(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

void Play() {
  Player.LeavingPass = false;
  for (;;) {
    if (Player.NewPrompt) {
      PlaceCursor(Player.FrameRow, 1);
      Write(Color{kBlack, kBlack, 0}, Spaces(79));
    }
    PromptOpen(Player.PromptFile);
    if (PromptGone(Player.PromptFile)) {
      SayPromptGone();
      Player.LeavingPass = true;
      return;
    }
    Player.FrameCount = PromptReadNumberLine(Player.PromptFile);
    Player.Speed = PromptReadNumberLine(Player.PromptFile);
    Player.FrameRow = PromptReadNumberLine(Player.PromptFile);
    Player.FrameCol = PromptReadNumberLine(Player.PromptFile);
    Player.NewPrompt = false;

    for (int32_t frame = 1; frame <= Player.FrameCount; frame++) {  // 32767 frames must end too
      Poll();
      if (Player.LeavingPass) return;
      PlaceCursor(Player.FrameRow, Player.FrameCol);
      WaitVerticalRetrace();
      if (Session.LocalMode) ConsoleDelay(FramePause_ms(Player.Speed, true));
      PlayFrameText();
      if (Player.LeavingPass) return;
      if (Session.LocalMode) {
        Poll();
      } else {
        ConsoleDelay(FramePause_ms(Player.Speed, false));
      }
      if (Player.LeavingPass) return;
      Poll();
      if (Player.LeavingPass) return;
      PromptSkipLine(Player.PromptFile);
    }
    Poll();
    if (Player.LeavingPass) return;
    // A cycle that showed no frame wrote nothing: keep watching the clock
    // and carrier, and do not spin.
    if (Player.FrameCount <= 0) IdleStep();
  }
}
