// The drop-file reader: "dorinfo1.def" in `directory` (empty: the current
// one) fills the session record, sets the port's flow control and builds
// the status pages. Ends the program with kExitDropFileMissing when there is
// no drop file, kExitDirectoryMissing when the directory does not exist.
#pragma once

#include "runtime.h"

namespace doorkit {

void GetDorinfo(const String& directory);

}  // namespace doorkit
