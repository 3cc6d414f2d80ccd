// Debug lines, number texts and file tests of the converter.
#include "exitinfo/converter_support.h"

#include "dos_dirs.h"
#include "dos_files.h"
#include "exitinfo/convert.h"
#include "path_limits.h"

void ConverterDebug(const String& text) {
  if (Converter.Log && !Converter.LogMuted) Converter.Log(text);
}

void MuteConverterDebug(bool mute) {
  Converter.LogMuted = mute;
}

uint16_t LookForFile(const String& name) {
  // On DOS the copy cuts the name to the longest path DOS takes.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization) see above
  Text<kFileNameCapacity> wanted(name);
  SearchRecord found;
  return DosFindFirst(wanted.CStr(), kAttrAnyFile, &found);
}

bool FileThere(const String& name) {
  return LookForFile(name) == kDosOk;
}

String NumberText(int32_t value) {
  // The largest magnitude, 2147483648, has ten digits, so the buffer never fills.
  char digits[11];
  uint8_t count = 0;
  // The magnitude as unsigned, so the most negative value has one too.
  uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10u);
    rest /= 10u;
  } while (rest != 0);
  String text;
  // The digits were stored lowest first and are read back from the end: -120 leaves 0, 2, 1 and
  // becomes "-120".
  if (value < 0) text += '-';
  while (count > 0) text += digits[--count];
  return text;
}

uint32_t FileSizeOf(const String& name) {
  SearchRecord found;
  // An empty file gives 0 as well, so ConvertExitInfoFile tests for the file before it asks for
  // the size.
  if (DosFindFirst(name.CStr(), kAttrReadOnly | kAttrArchive, &found) != kDosOk) return 0;
  return found.size;
}

void DeleteIfExists(const String& name) {
  if (FileThere(name)) DosDelete(name.CStr());
}

uint16_t ReadWholeFile(const String& name, uint8_t* buffer, uint16_t capacity, uint16_t* size,
                       bool* longer) {
  *size = 0;
  *longer = false;
  FileHandle handle;
  uint16_t status = DosOpen(name.CStr(), kOpenRead | kShareDenyNone, &handle);
  if (status != kDosOk) return status;
  status = DosRead(handle, buffer, capacity, size);
  // Only a full buffer leaves it open whether the file goes on, so one more byte is tried. A file
  // of 702 bytes read with capacity 644 gives size 644 and longer true.
  if (status == kDosOk && *size == capacity) {
    uint8_t more = 0;
    uint16_t extra = 0;
    status = DosRead(handle, &more, 1, &extra);
    *longer = extra != 0;
  }
  uint16_t closed = DosClose(handle);
  // An earlier read error wins over that of the close.
  return status != kDosOk ? status : closed;
}

bool FileHolds(const String& name, const uint8_t* bytes, uint16_t size, uint8_t* scratch) {
  uint16_t count = 0;
  bool longer = false;
  if (ReadWholeFile(name, scratch, size, &count, &longer) != kDosOk) return false;
  return count == size && !longer && MemCompare(scratch, bytes, size) == 0;
}
