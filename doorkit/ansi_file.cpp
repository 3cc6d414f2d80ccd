// Showing a text or ANSI file: read in pieces a text holds, each written
// raw to the caller and echoed.
#include "doorkit/ansi_file.h"

#include "doorkit/caller_output.h"
#include "dos_files.h"

namespace doorkit {

namespace {

constexpr uint8_t kEndOfFile = 26;  // Ctrl-Z ends a DOS text file

}  // namespace

bool ShowAnsiFile(const String& name) {
  FileHandle file = 0;
  if (DosOpen(name.CStr(), kOpenRead | kShareDenyNone, &file) != kDosOk) return false;
  uint8_t buffer[String::kCapacity];
  for (;;) {
    uint16_t got = 0;
    if (DosRead(file, buffer, sizeof buffer, &got) != kDosOk || got == 0) break;
    uint16_t used = 0;
    while (used < got && buffer[used] != kEndOfFile) ++used;
    String piece;
    piece.Assign(reinterpret_cast<const char*>(buffer), used);
    WriteRaw(piece);
    if (used < got) break;
  }
  DosClose(file);
  return true;
}

}  // namespace doorkit
