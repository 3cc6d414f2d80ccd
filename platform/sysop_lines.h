// Lines for the sysop beyond the local screen: why a program ended early
// or what went wrong. On the host they go to standard error as well, since
// a board runs the door without a terminal; on DOS the local screen is the
// sysop's and they go nowhere else.
#pragma once

// One line, without its line end.
void SysopLine(const char* text);
