// Placeholder until the telnet driver lands: no driver.
#include "fossil_driver.h"

bool FossilTelnetLine(int, FossilLine*) {
  return false;
}
