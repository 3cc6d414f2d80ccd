// Debug lines, number texts and file tests of the converter.
#include "exitinfo/converter_support.h"

#include "doorkit/debug_log.h"
#include "doorkit/text_utils.h"
#include "dos_dirs.h"
#include "dos_files.h"

void ConverterDebug(const String& text) {
  WriteDebugMarked(" * ", text);
}

String NumberText(int32_t value) {
  char digits[11];
  uint8_t count = 0;
  // The magnitude as unsigned, so the most negative value has one too.
  uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10u);
    rest /= 10u;
  } while (rest != 0);
  String text;
  if (value < 0) text += '-';
  while (count > 0) text += digits[--count];
  return text;
}

uint32_t FileSizeOf(const String& name) {
  SearchRecord found;
  if (DosFindFirst(name.CStr(), kAttrReadOnly | kAttrArchive, &found) != kDosOk) return 0;
  return found.size;
}

void DeleteIfExists(const String& name) {
  if (FileExists(name)) DosDelete(name.CStr());
}
