// The sysop's status line on rows 24-25, written straight into text memory.
#pragma once

#include <stdint.h>

#include "runtime.h"

// Page 10 switches the status line off.
constexpr uint8_t kStatusPageOff = 10;

extern uint8_t StatusPage;
extern Text<78> StatusTop[10];  // pages 1-10 at indices 0-9
extern Text<78> StatusBottom[10];

void StatusLineInit();  // start values (InitQuendo)
void StatusLine();
void SetStatusPage(uint8_t page);
void BuildStatusPages();
