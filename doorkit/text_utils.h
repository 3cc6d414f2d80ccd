// Code page 437 case mapping and small file helpers of the kit.
#pragma once

#include "runtime.h"

namespace doorkit {

uint8_t UpperCaseChar(uint8_t c);
uint8_t LowerCaseChar(uint8_t c);
String UpperCaseText(const String& text);
String ProperCase(const String& text);
String Spaces(uint8_t count);  // that many blanks
// The directory with exactly one trailing "\"; stops the program with exit
// code 6 when it does not exist.
String CheckDirectory(const String& path);
bool FileExists(const String& name);

}  // namespace doorkit
