// The caller's line in UTF-8 (VOK_CHARSET=utf8): a layer above whichever
// driver serves the line. The PC's bytes 80h-FFh go out as their code page
// 437 glyphs in UTF-8, and each character the caller types comes in as its
// PC code. Counts and status stay in the PC's bytes: a block write reports
// the PC bytes it took, status says a byte waits only when a whole
// character is in the line, and receive takes that whole character.
#pragma once

#include "fossil/fossil_driver.h"

// Puts the layer in front of `line` (which keeps serving underneath).
void FossilUtf8Wrap(FossilLine* line);

// Applies VOK_CHARSET to the line just chosen: "utf8" wraps it; unset,
// empty or "cp437" leave it; anything else leaves it too, with a warning
// for the sysop.
void FossilApplyCharset(FossilLine* line);
