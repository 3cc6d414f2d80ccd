// Caller output: every text goes to the caller through the FOSSIL driver
// and is echoed on the local screen.
#pragma once

#include <stdint.h>

#include "runtime.h"

extern bool SnoopOn;
extern uint8_t CurrentBack, CurrentFore, CurrentBlink;

// Puts the output state into its start values (InitQuendo).
void CallerOutputInit();

void SetColor(uint8_t back, uint8_t fore, uint8_t blink);
void WriteText(const String& text, const char* mode, uint8_t back, uint8_t fore, uint8_t blink);
void WriteNoCrLf(uint8_t back, uint8_t fore, uint8_t blink, const String& text);
void WriteCrLf(uint8_t back, uint8_t fore, uint8_t blink, const String& text);
void WriteLocalNoCrLf(uint8_t back, uint8_t fore, uint8_t blink, const String& text);
void WriteLocalCrLf(uint8_t back, uint8_t fore, uint8_t blink, const String& text);
void SetCursor(uint8_t row, uint8_t col);
void NewLine();
void SendChar(uint8_t ch);
void WriteRaw(const String& text);
void KeepAboveStatus();
