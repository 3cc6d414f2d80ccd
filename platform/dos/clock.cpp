// Date and time of day from DOS (int 21h, 2Ah and 2Ch).
#include "clock.h"

#include "dos_core.h"
#include "pc_services.h"

DosDate GetDate() {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosGetDate;
  DosCall(r);
  return DosDate{r.cx, static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx),
                 static_cast<uint8_t>(r.ax)};
}

DosTime GetTime() {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosGetTime;
  DosCall(r);
  return DosTime{static_cast<uint8_t>(r.cx >> 8), static_cast<uint8_t>(r.cx),
                 static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx)};
}
