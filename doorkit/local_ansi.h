// The local ANSI interpreter: applies one escape sequence (without its ESC)
// to the local console.
#pragma once

#include <stdint.h>

#include "runtime.h"

extern uint8_t AnsiFore, AnsiBack;
extern bool AnsiBold, AnsiBlink;
// Cursor saved by the "s" command; row 0 while none was saved.
extern uint8_t AnsiSavedCol, AnsiSavedRow;

void AnsiInterpret(const String& sequence);
void AnsiReset();
uint8_t AnsiNumber(const char* chars, uint8_t count);
