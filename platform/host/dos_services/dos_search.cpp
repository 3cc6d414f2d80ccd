// DOS directory search, current directory and drive on the host.
// A search takes a snapshot of the matching entries at find-first; the
// record's reserved bytes name the snapshot and the position in it, so a
// copied record goes on from where it was copied.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos_dirs.h"
#include "dos_files.h"
#include "dos_services/dos_paths.h"
#include "runtime.h"

namespace {

struct Found {
  std::string name;
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
};

struct Snapshot {
  uint32_t serial = 0;  // 0: free
  std::vector<Found> entries;
};

// Searches left unfinished by their callers are dropped oldest first.
constexpr int kSnapshotSlots = 32;
Snapshot g_snapshots[kSnapshotSlots];
uint32_t g_next_serial = 1;

// Layout of SearchRecord::reserved.
constexpr uint8_t kMagic0 = 'V';
constexpr uint8_t kMagic1 = 's';
struct SearchState {
  uint8_t slot;
  uint32_t serial;
  uint32_t next;
};

void PutState(SearchRecord* record, const SearchState& state) {
  memset(record->reserved, 0, sizeof record->reserved);
  record->reserved[0] = kMagic0;
  record->reserved[1] = kMagic1;
  record->reserved[2] = state.slot;
  memcpy(record->reserved + 3, &state.serial, 4);
  memcpy(record->reserved + 7, &state.next, 4);
}

bool GetState(const SearchRecord* record, SearchState* state) {
  if (record->reserved[0] != kMagic0 || record->reserved[1] != kMagic1) return false;
  state->slot = record->reserved[2];
  memcpy(&state->serial, record->reserved + 3, 4);
  memcpy(&state->next, record->reserved + 7, 4);
  return state->slot < kSnapshotSlots && state->serial != 0 &&
         g_snapshots[state->slot].serial == state->serial;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One part (name or extension) as DOS compares them: "?" takes any one
// character or the end of the name, "*" takes the rest of the part (so
// whatever follows it in the pattern is not looked at).
bool PartMatches(const std::string& pattern, const std::string& name) {
  size_t length = std::max(pattern.size(), name.size());
  for (size_t i = 0; i < length; i++) {
    if (i >= pattern.size()) return false;  // the name is longer
    char p = pattern[i];  // cppcheck-suppress containerOutOfBounds ; i < size, checked above
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= name.size() || Upper(p) != Upper(name[i])) return false;
  }
  return true;
}

// Name and extension meet at the last dot; no dot, no extension.
void SplitExtension(const std::string& s, std::string* base, std::string* extension) {
  size_t dot = s.rfind('.');
  if (dot == std::string::npos) {
    *base = s;
    extension->clear();
  } else {
    *base = s.substr(0, dot);
    *extension = s.substr(dot + 1);
  }
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  std::string pattern_base, pattern_extension, name_base, name_extension;
  SplitExtension(pattern, &pattern_base, &pattern_extension);
  SplitExtension(name, &name_base, &name_extension);
  return PartMatches(pattern_base, name_base) && PartMatches(pattern_extension, name_extension);
}

// Hidden, system and directory entries only when the search asks for
// each bit they carry; ordinary files, read-only and archive included,
// always.
bool AttributesAdmitted(uint8_t entry, uint8_t asked) {
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (entry & kSpecial & ~asked) == 0;
}

void DosStamp(time_t when, uint16_t* time_word, uint16_t* date_word) {
  struct tm t;
  localtime_r(&when, &t);
  int year = t.tm_year + 1900;
  if (year < 1980) {
    *time_word = 0;
    *date_word = (1 << 5) | 1;  // 1 January 1980
    return;
  }
  if (year > 2107) {
    *time_word = (23 << 11) | (59 << 5) | 29;
    *date_word = (127 << 9) | (12 << 5) | 31;
    return;
  }
  *time_word = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  *date_word = static_cast<uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

void Fill(SearchRecord* record, const Found& found) {
  record->attributes = found.attributes;
  record->time = found.time;
  record->date = found.date;
  record->size = found.size;
  size_t n = std::min(found.name.size(), sizeof record->name - 1);
  memcpy(record->name, found.name.data(), n);
  record->name[n] = 0;
}

int TakeSlot() {
  int chosen = 0;
  for (int i = 0; i < kSnapshotSlots; i++) {
    if (g_snapshots[i].serial == 0) return i;
    if (g_snapshots[i].serial < g_snapshots[chosen].serial) chosen = i;
  }
  return chosen;
}

}  // namespace

uint16_t DosFindFirst(const char* pattern, uint8_t attributes, SearchRecord* record) {
  PutState(record, SearchState{0, 0, 0});
  std::string dir, name_pattern;
  uint16_t status = DosSplitLast(pattern, &dir, &name_pattern);
  if (status != kDosOk) return status;
  // A search for volume labels alone finds none: there are none.
  if (attributes == kAttrVolumeLabel || name_pattern.empty()) return kDosNoMoreFiles;

  DIR* d = opendir(dir.c_str());
  if (!d) {
    // A directory that is there but cannot be read is no missing path.
    if (errno == EMFILE || errno == ENFILE) return kDosTooManyOpenFiles;
    if (errno == EACCES) return kDosAccessDenied;
    return kDosPathNotFound;
  }
  std::vector<Found> entries;
  std::string base = dir.back() == '/' ? dir : dir + "/";
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !NameMatches(name_pattern, name)) continue;
    struct stat st;
    if (stat((base + name).c_str(), &st) != 0 || !DosIsFileOrDirectory(st)) continue;
    Found found;
    found.name = name;
    found.attributes = DosAttributesOf(base + name, name, st);
    if (!AttributesAdmitted(found.attributes, attributes)) continue;
    DosStamp(st.st_mtime, &found.time, &found.date);
    found.size = S_ISDIR(st.st_mode)         ? 0
                 : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                             : static_cast<uint32_t>(st.st_size);
    entries.push_back(found);
  }
  closedir(d);
  if (entries.empty()) return kDosNoMoreFiles;
  std::sort(entries.begin(), entries.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });

  Fill(record, entries[0]);
  if (entries.size() > 1) {
    int slot = TakeSlot();
    g_snapshots[slot].serial = g_next_serial++;
    g_snapshots[slot].entries = std::move(entries);
    PutState(record, SearchState{static_cast<uint8_t>(slot), g_snapshots[slot].serial, 1});
  }
  return kDosOk;
}

uint16_t DosFindNext(SearchRecord* record) {
  SearchState state;
  if (!GetState(record, &state)) return kDosNoMoreFiles;
  Snapshot& snapshot = g_snapshots[state.slot];
  if (state.next >= snapshot.entries.size()) return kDosNoMoreFiles;
  Fill(record, snapshot.entries[state.next]);
  state.next++;
  PutState(record, state);
  return kDosOk;
}

uint16_t DosChangeDir(const char* path) {
  return DosSetCurrentDirectory(path);
}

uint16_t DosGetCurrentDir(uint8_t drive, char* path, uint16_t capacity) {
  std::string text;
  uint16_t status = DosCurrentDirectoryText(drive == 0 ? DosCurrentDrive() : drive - 1, &text);
  if (status != kDosOk) return status;
  // A cut path would name another directory: refuse instead.
  if (text.size() + 1 > capacity) return kDosPathNotFound;
  memcpy(path, text.c_str(), text.size() + 1);
  return kDosOk;
}

uint8_t DosGetCurrentDrive() {
  return static_cast<uint8_t>(DosCurrentDrive());
}
