// Directory search with the program's own transfer area (the default one
// at PSP:80h holds the command tail), current directory and drive.
#include "dos_dirs.h"

#include "dos_core.h"
#include "runtime.h"

namespace {

// DOS's find record: 21 bytes of search state, attribute, time, date,
// size, the 8.3 name.
struct FindArea {
  uint8_t reserved[21];
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
} __attribute__((packed));
static_assert(sizeof(FindArea) == 43, "DOS's find record");

FindArea g_area;

void SetTransferArea() {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosSetTransferArea;
  r.dx = NearOffset(&g_area);
  DosCall(r);
}

void CopyOut(SearchRecord* record) {
  MemCopy(record->reserved, g_area.reserved, sizeof record->reserved);
  record->attributes = g_area.attributes;
  record->time = g_area.time;
  record->date = g_area.date;
  record->size = g_area.size;
  MemCopy(record->name, g_area.name, sizeof g_area.name);
  record->name[sizeof g_area.name] = 0;
}

// No files are left: DOS says 18 or, for a pattern that matches nothing
// at all, 2 or 3.
uint16_t SearchResult(DosRegisters& r, SearchRecord* record) {
  if (DosCall(r)) return r.ax;
  CopyOut(record);
  return kDosOk;
}

void SelectDrive(uint8_t drive) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosSelectDrive;
  r.dx = drive;
  DosCall(r);
}

}  // namespace

uint16_t DosFindFirst(const char* pattern, uint8_t attributes, SearchRecord* record) {
  SetTransferArea();
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosFindFirst;
  r.cx = attributes;
  r.dx = NearOffset(pattern);
  return SearchResult(r, record);
}

// The state of the search travels in the record: it goes back into the
// transfer area first, so searches may interleave.
uint16_t DosFindNext(SearchRecord* record) {
  SetTransferArea();
  MemCopy(g_area.reserved, record->reserved, sizeof g_area.reserved);
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosFindNext;
  return SearchResult(r, record);
}

// A directory that cannot be entered leaves the current drive as it was.
uint16_t DosChangeDir(const char* path) {
  uint8_t previous = DosGetCurrentDrive();
  if (path[0] != 0 && path[1] == ':') {
    uint8_t letter = static_cast<uint8_t>(path[0]) & 0xDF;
    if (letter < 'A' || letter > 'Z') return kDosInvalidDrive;
    SelectDrive(static_cast<uint8_t>(letter - 'A'));
    if (DosGetCurrentDrive() != letter - 'A') return kDosInvalidDrive;
    if (path[2] == 0) return kDosOk;
  }
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosChangeDir;
  r.dx = NearOffset(path);
  if (!DosCall(r)) return kDosOk;
  SelectDrive(previous);
  return r.ax;
}

uint16_t DosGetCurrentDir(uint8_t drive, char* path, uint16_t capacity) {
  char tail[64];
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosGetCurrentDir;
  r.dx = drive;
  r.si = NearOffset(tail);
  if (DosCall(r)) return r.ax;
  uint8_t number = drive == 0 ? DosGetCurrentDrive() : static_cast<uint8_t>(drive - 1);
  uint8_t letter = static_cast<uint8_t>('A' + number);
  String full;
  full.Append(static_cast<char>(letter));
  full.Append(":\\");
  full.Append(tail);
  // A cut path would name another directory: refuse instead.
  size_t n = full.Length();
  if (n >= capacity) return kDosPathNotFound;
  MemCopy(path, full.CStr(), n + 1);
  return kDosOk;
}

uint8_t DosGetCurrentDrive() {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosGetDrive;
  DosCall(r);
  return static_cast<uint8_t>(r.ax);
}
