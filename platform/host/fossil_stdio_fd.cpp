// Placeholder until the descriptor drivers land: no driver.
#include "fossil_driver.h"

bool FossilStdioLine(FossilLine*) {
  return false;
}
bool FossilFdLine(int, FossilLine*) {
  return false;
}
