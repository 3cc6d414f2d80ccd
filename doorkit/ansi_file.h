// Showing a text or ANSI file to the caller and on the local screen.
#pragma once

#include "runtime.h"

namespace doorkit {

// Sends the file's bytes as they are (up to a Ctrl-Z) to the caller and
// echoes them locally, escape sequences and all. False, and nothing sent,
// when the file cannot be opened; a failing read stops the showing there.
// Like every write, it watches the call and can end the program.
bool ShowAnsiFile(const String& name);

}  // namespace doorkit
