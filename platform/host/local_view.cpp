// Placeholder until the live view lands: no view.
#include "host_internal.h"

void HostLocalViewStart() {}
void HostLocalViewPump() {}
int HostLocalViewInputFd() { return -1; }
