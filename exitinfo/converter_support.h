// Small helpers of the exit-information converter: its debug lines, the
// number text of its error lines, and the file tests it makes.
#pragma once

#include <stdint.h>

#include "runtime.h"

// A debug-log line with the converter's marker " * " (when the log is on).
void ConverterDebug(const String& text);

// Decimal digits, no leading zeros or blanks, "-" in front of negatives.
String NumberText(int32_t value);

// Size of the ordinary file (read-only and archive allowed; hidden, system,
// volume-label and directory entries not matched) that a directory search
// finds for `name`; 0 when it finds none.
uint32_t FileSizeOf(const String& name);

// Deletes the file when FileExists finds it. A failed delete is not
// reported: the create of the same name that follows will fail instead.
void DeleteIfExists(const String& name);
