// The debug log "DEBUG" + node + ".QND" in the program's directory.
#pragma once

#include "runtime.h"

namespace doorkit {

// Appends " % " + date + "  " + time + "   " + text (cut to 255) when the
// log is on.
void WriteDebug(const String& text);
// The same with another marker (the converter writes " * ").
void WriteDebugMarked(const char* marker, const String& text);
// The converter's log sink: its lines with its marker " * ".
void WriteConverterDebug(const String& text);
String DebugDateText();  // MM-DD-YY
String DebugTimeText();  // HH:MM:SS.hh

}  // namespace doorkit
