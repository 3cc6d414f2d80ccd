// The flags and values the player's files share.
#include "player/player_state.h"

bool AnswerGiven;
bool NewPrompt;
bool NoteShown;
bool StuffEnters;
bool YesNoPrompt;
bool BottomLineDrawn;

PromptReader PromptFile;

uint8_t Back, Fore, Blink;
Text<255> TextBuffer;

int16_t FrameCount, Speed, FrameRow, FrameCol;

void ResetPlayerFlags() {
  AnswerGiven = false;
  NewPrompt = false;
  NoteShown = false;
  StuffEnters = false;
  // ChoosePromptFile sets this only for a .VYK prompt and never clears it, so a reset must come
  // before that choice, not after it.
  YesNoPrompt = false;
  BottomLineDrawn = false;
}
