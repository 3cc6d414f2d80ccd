// The local ANSI interpreter: applies one escape sequence (without its ESC)
// to the local console.
#pragma once

#include <stdint.h>

#include "runtime.h"

extern uint8_t AnsiFore, AnsiBack;
extern bool AnsiBold, AnsiBlink;

void AnsiInterpret(const String& sequence);
void AnsiReset();
uint8_t AnsiNumber(const char* chars, uint8_t count);
