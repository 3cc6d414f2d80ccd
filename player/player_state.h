// The prompt player's program-wide state, shared by the driver, the
// animation player and the answer keys.
#pragma once

#include <stdint.h>

#include "player/prompt_reader.h"
#include "runtime.h"

extern bool AnswerGiven;
extern bool NewPrompt;
extern bool NoteShown;
extern bool StuffEnters;
extern bool YesNoPrompt;
extern bool BottomLineDrawn;

extern PromptReader PromptFile;

extern uint8_t Back, Fore, Blink;
extern Text<255> TextBuffer;

extern int16_t FrameCount, Speed, FrameRow, FrameCol;

// Every flag false, colours and header values at their start.
void ResetPlayerFlags();
