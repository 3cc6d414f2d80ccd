// The animation player: plays PromptFile frame after frame on both screens
// and replays it until an answer key ends the pass.
#pragma once

#include <stdint.h>

// Returns when a poll finds AnswerGiven or NewPrompt.
void Play();

// Cursor on both screens: SetCursor for the caller, then the local cursor.
// A place off the screen moves neither, however large the numbers (header
// values are 16-bit).
void PlaceCursor(int row, int col);
// The pause after a frame, worked out in 16-bit arithmetic.
uint16_t FramePause_ms(int16_t speed, bool local_mode);
