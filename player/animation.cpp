// The animation player: the prompt file's frames drawn on the caller's and
// the local screen, keys polled between frames, the frames paced.
#include "player/animation.h"

#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/debug_log.h"
#include "doorkit/key_input.h"
#include "doorkit/session.h"
#include "doorkit/text_utils.h"
#include "interrupts.h"
#include "player/answer_keys.h"
#include "player/player_state.h"
#include "player/prompt_reader.h"
#include "sysop_lines.h"
#include "text_codes.h"

namespace {

constexpr uint8_t kFrameEnd = '"';
constexpr uint8_t kCodeStart = '@';

// Leaving the player is a jump back to the driver; the player returns
// through this flag from wherever the poll found the pass over.
bool leave;

// A key is read with GetKey only when one is waiting, so GetKey waits (and
// counts the caller's minutes without a key) only after a sysop's function
// key: a caller who lets the prompt play is not counted inactive while it
// plays. Left so on purpose. The time limit, the carrier and the signals
// are still watched by every write and by the idle steps below.
void Poll() {
  if (leave) return;
  if (CharWaiting() || ConsoleKeyPressed()) AnswerTypedAhead();
  if (AnswerGiven || NewPrompt) {
    leave = true;
    return;
  }
  if (NoteShown) {
    Position(FrameRow, FrameCol);
    NoteShown = false;
  }
}

// A step that writes nothing: the clock, carrier and signals are still
// watched, and the processor is given away until something happens.
void IdleStep() {
  CheckTime();
  KitIdle();
}

// The prompt that played is gone (deleted, or its directory): nothing is
// left to show, so the door ends as with no prompt file, and says why.
void SayPromptGone() {
  String text = String("prompt ") + PromptFile.name;
  if (PromptFile.open_status == kDosFileNotFound || PromptFile.open_status == kDosPathNotFound) {
    text += " vanished while it played";
  } else {
    text += String(" could not be opened again (DOS error ") + DecimalText(PromptFile.open_status) +
            ")";
  }
  text += ": the door ends without an answer";
  SysopLine(text.CStr());
  WriteDebug(text);
}

void Flush() {
  WriteNoCrLf(Back, Fore, Blink, TextBuffer);
  TextBuffer.Clear();
}

void ApplyColourCode(uint8_t b, uint8_t f) {
  if (b >= '0' && b <= '7') Back = static_cast<uint8_t>(b - '0');
  if (f >= '0' && f <= '9') Fore = static_cast<uint8_t>(f - '0');
  if (f >= 'A' && f <= 'F') Fore = static_cast<uint8_t>(f - 'A' + 10);
}

// One frame up to its closing double quote. Past the end of the file it
// never closes; a poll still leaves it.
void PlayFrameText() {
  uint8_t c = 0;
  while (c != kFrameEnd) {
    c = PromptReadChar(PromptFile);
    Poll();
    if (leave) return;
    if (c == kCodeStart) {
      Flush();
      c = PromptReadChar(PromptFile);
      if (c == 'X') {
        uint8_t b = PromptReadChar(PromptFile);
        uint8_t f = PromptReadChar(PromptFile);
        ApplyColourCode(b, f);
        Poll();
        if (leave) return;
        c = ' ';
      } else if (c == 'S') {
        uint8_t r = PromptReadChar(PromptFile);
        uint8_t c2 = PromptReadChar(PromptFile);
        Position(r, c2);
        c = ' ';
      }
    } else if (c != kFrameEnd) {
      TextBuffer.Append(static_cast<char>(c));  // dropped beyond 255
    } else {
      Flush();
    }
    Poll();
    if (leave) return;
    // A last frame without its closing quote reads code 26 for ever: it
    // writes nothing more, so give the processor away between polls.
    if (PromptPastEnd(PromptFile)) IdleStep();
  }
}

}  // namespace

uint16_t FramePause_ms(int16_t speed, bool local_mode) {
  uint16_t base = local_mode ? 20 : 100;
  return static_cast<uint16_t>(static_cast<uint16_t>(speed) * 5u + base);
}

void Position(int row, int col) {
  // Cut to a byte, row 266 would become row 10.
  if (row < 0 || row > 0xFF || col < 0 || col > 0xFF) return;
  SetCursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
  ConsoleGotoXY(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

void Play() {
  leave = false;
  for (;;) {
    if (NewPrompt) {
      Position(FrameRow, 1);
      WriteNoCrLf(kBlack, kBlack, 0, Spaces(79));
    }
    PromptOpen(PromptFile);
    if (PromptGone(PromptFile)) {
      SayPromptGone();
      leave = true;
      return;
    }
    FrameCount = PromptReadNumberLine(PromptFile);
    Speed = PromptReadNumberLine(PromptFile);
    FrameRow = PromptReadNumberLine(PromptFile);
    FrameCol = PromptReadNumberLine(PromptFile);
    NewPrompt = false;

    for (int32_t frame = 1; frame <= FrameCount; frame++) {  // 32767 frames must end too
      Poll();
      if (leave) return;
      Position(FrameRow, FrameCol);
      WaitVerticalRetrace();
      if (Session.LocalMode) ConsoleDelay(FramePause_ms(Speed, true));
      PlayFrameText();
      if (leave) return;
      if (Session.LocalMode) {
        Poll();
      } else {
        ConsoleDelay(FramePause_ms(Speed, false));
      }
      if (leave) return;
      Poll();
      if (leave) return;
      PromptSkipLine(PromptFile);
    }
    Poll();
    if (leave) return;
    // A cycle that showed no frame wrote nothing: keep watching the clock
    // and carrier, and do not spin.
    if (FrameCount <= 0) IdleStep();
  }
}
