// The prompt player's program-wide state, shared by the driver, the
// animation player and the answer keys: one record.
#pragma once

#include <stdint.h>

#include "doorkit/door.h"
#include "player/prompt_reader.h"
#include "runtime.h"

struct PlayerRecord {
  // How the pass ends.
  bool AnswerGiven;  // an answer key was read
  bool NewPrompt;    // Ctrl-Backspace: another prompt
  bool NoteShown;    // a note covers rows 22-23 until the next frame
  bool StuffEnters;  // "/!": Enters for the board with the answer
  bool YesNoPrompt;  // a ".VYK" prompt: Y, N, = and Enter answer it
  bool BottomLineDrawn;

  PromptReader PromptFile;

  doorkit::Color TextColor;  // the colour the frame's text is written in
  Text<255> TextBuffer;      // the frame's text not yet written

  // The prompt file's header and the frame's place.
  int16_t FrameCount, Speed, FrameRow, FrameCol;

  bool LeavingPass;       // a poll found the pass over: the player unwinds
  bool RecordRestored;    // the board's record was put back (once a run)
  bool NoPromptReported;  // "no prompt file" told once a run
  uint32_t RandomSeed;    // the prompt choice's generator
};

extern PlayerRecord Player;

// Every flag false, colours and header values at their start.
void ResetPlayerFlags();
// The whole record at its start values: the flags, no prompt file, light
// grey on black, an empty text, the header values 0.
void ResetPlayer();
