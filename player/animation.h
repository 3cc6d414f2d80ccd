// The animation player: plays PromptFile frame after frame on both screens
// and replays it until an answer key ends the pass.
#pragma once

#include <stdint.h>

// Returns when a poll finds AnswerGiven or NewPrompt.
void Play();

// Cursor on both screens: SetCursor for the caller, then the local cursor.
void Position(uint8_t row, uint8_t col);
// Waits for the beginning of the next vertical retrace of the local
// display.
void WaitForRetrace();
// The pause after a frame, worked out in 16-bit arithmetic.
uint16_t FramePause_ms(int16_t speed, bool local_mode);
