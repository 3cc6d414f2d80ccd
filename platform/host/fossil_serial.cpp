// Placeholder until the serial driver lands: no driver.
#include "fossil_driver.h"

bool FossilSerialLine(const char*, FossilLine*) {
  return false;
}
