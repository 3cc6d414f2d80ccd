// Key input from caller and local keyboard; the time, inactivity and
// carrier watch.
#include "doorkit/key_input.h"

uint8_t InactivityLimit = 5, InactivityLeft = 5;
bool WaitingForKey = false;
uint16_t LastMinute = 0xFFFF, LastFiveSeconds = 0xFFFF;

void KeyInputInit() {
  InactivityLimit = 5;
  InactivityLeft = 5;
  WaitingForKey = false;
  LastMinute = 0xFFFF;
  LastFiveSeconds = 0xFFFF;
}

uint8_t GetKey() { return 0; }
bool CharWaiting() { return false; }
bool Carrier() { return true; }
void CheckTime() {}
void MinuteTick() {}
void DoNothing() {}
