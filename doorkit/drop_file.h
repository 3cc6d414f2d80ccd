// The drop-file reader.
#pragma once

#include "runtime.h"

void GetDorinfo(const String& directory);
// Hardware flow control on the door's port, unless output is buffered.
void PortSetUp();
