// On DOS the local screen is where the sysop looks: nothing more to do.
#include "sysop_lines.h"

void SysopLine(const char*) {}
