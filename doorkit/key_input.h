// Key input from caller and local keyboard; the time, inactivity and
// carrier watch.
#pragma once

#include <stdint.h>

extern uint8_t InactivityLimit, InactivityLeft;
extern bool WaitingForKey;
extern uint16_t LastMinute, LastFiveSeconds;

void KeyInputInit();  // start values (InitQuendo)
uint8_t GetKey();
bool CharWaiting();
bool Carrier();
void CheckTime();
void MinuteTick();
void DoNothing();
