// The sysop's status line on rows 24-25, written straight into text memory;
// output kept above it.
#pragma once

#include <stdint.h>

#include "runtime.h"

namespace doorkit {

constexpr uint8_t kStatusPageCount = 10;
// Page 10 switches the status line off.
constexpr uint8_t kStatusPageOff = 10;

using StatusLineText = Text<78>;

// The page shown and the templates of pages 1-10 (indices 0-9). A template
// holds placeholders filled at each drawing: ~R time left, ~S security,
// ~C clock, ~A "[ANSI]", ~B baud. Page 3 is rebuilt at each drawing.
struct StatusLineRecord {
  uint8_t Page;
  StatusLineText Top[kStatusPageCount];
  StatusLineText Bottom[kStatusPageCount];
};

extern StatusLineRecord StatusLine;

// Page 1, every template empty.
void ResetStatusLine();
// Draws the page shown on rows 24-25; the cursor stays where it was.
void DrawStatusLine();
// Shows `page` (kStatusPageOff clears both rows and switches it off).
void SetStatusPage(uint8_t page);
// Pages 1 and 2 from the session record (the drop file's values).
void BuildStatusPages();
// Scrolls rows 1-23 up when the cursor has gone below row 23, so that
// output never runs into the status line.
void KeepAboveStatus();

}  // namespace doorkit
