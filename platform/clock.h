// Date and time of day from the DOS clock.
#pragma once

#include <stdint.h>

struct DosDate {
  uint16_t year;  // 1980-2099
  uint8_t month;  // 1-12
  uint8_t day;    // 1-31
  uint8_t day_of_week;  // 0 Sunday
};

struct DosTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t hundredths;
};

DosDate GetDate();
DosTime GetTime();
