// DOS path resolution on the host: drives, per-drive current directories,
// component look-up without regard to case, and the spellings of deleted
// files kept for files created again under the same name.
#include "dos_services/dos_paths.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <tuple>
#include <vector>

#include "runtime.h"

namespace {

int g_current_drive = kHostTreeDrive;
// Current directory of each mapped drive: components below its root, as
// spelled on disk.
std::vector<std::string> g_drive_dir[kHostTreeDrive];

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct ParsedPath {
  int drive = -1;  // -1: no drive named
  bool absolute = false;
  std::vector<std::string> parts;
};

ParsedPath Parse(const char* s) {
  ParsedPath p;
  char c = s[0];
  if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && s[1] == ':') {
    p.drive = (c >= 'a' ? c - 'a' : c - 'A');
    s += 2;
  }
  p.absolute = IsSeparator(s[0]);
  std::string part;
  for (;; s++) {
    if (*s == 0 || IsSeparator(*s)) {
      if (!part.empty()) p.parts.push_back(part);
      part.clear();
      if (*s == 0) break;
    } else {
      part += *s;
    }
  }
  return p;
}

// The host directory that drive X is mapped to, or empty when unmapped.
std::string DriveRoot(int drive) {
  std::string name = "DOSDRIVE_";
  name += static_cast<char>('A' + drive);
  const char* value = getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A walk through the tree: a root (a drive's directory, "/" or "" for the
// process's current directory) and the components below it.
struct Walk {
  int drive = kHostTreeDrive;
  std::string root;
  std::vector<std::string> parts;

  std::string HostPath() const {
    if (root.empty() && parts.empty()) return ".";
    std::string path = root;
    for (const std::string& part : parts) {
      if (!path.empty() && path.back() != '/') path += '/';
      path += part;
    }
    return path;
  }
};

uint16_t StartWalk(const ParsedPath& p, Walk* walk) {
  int drive = p.drive >= 0 ? p.drive : (p.absolute ? kHostTreeDrive : g_current_drive);
  walk->drive = drive;
  walk->parts.clear();
  if (drive == kHostTreeDrive) {
    walk->root = p.absolute ? "/" : "";
    return kDosOk;
  }
  walk->root = DriveRoot(drive);
  if (walk->root.empty() || !IsDirectory(walk->root)) return kDosPathNotFound;
  if (!p.absolute) walk->parts = g_drive_dir[drive];
  return kDosOk;
}

// A directory as the file system knows it; the birth time tells a new
// directory apart from a removed one whose inode number it reuses.
struct DirectoryKey {
  uint64_t device;
  uint64_t inode;
  int64_t born_s;
  uint32_t born_ns;
  bool operator<(const DirectoryKey& o) const {
    return std::tie(device, inode, born_s, born_ns) <
           std::tie(o.device, o.inode, o.born_s, o.born_ns);
  }
};

// When a directory's entries last changed (create, delete, rename).
struct EntriesChanged {
  int64_t s = 0;
  uint32_t ns = 0;
  bool operator==(const EntriesChanged& o) const { return s == o.s && ns == o.ns; }
};

bool KeyOf(const std::string& dir, DirectoryKey* key, EntriesChanged* changed = nullptr) {
  struct statx sx;
  if (statx(AT_FDCWD, dir.c_str(), 0, STATX_INO | STATX_BTIME | STATX_MTIME, &sx) != 0)
    return false;
  key->device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  key->inode = sx.stx_ino;
  bool born = (sx.stx_mask & STATX_BTIME) != 0;
  key->born_s = born ? sx.stx_btime.tv_sec : 0;
  key->born_ns = born ? sx.stx_btime.tv_nsec : 0;
  if (changed) *changed = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  return true;
}

// A spelling found by reading a directory. It is reused while the
// directory's entries are unchanged and it still names the same file, so a
// prompt re-opened every cycle under another case reads the directory once,
// and a rename or delete is seen at the next open.
struct SpellingKey {
  DirectoryKey dir;
  std::string folded;  // the name asked for, in lower case
  bool operator<(const SpellingKey& o) const {
    return std::tie(dir, folded) < std::tie(o.dir, o.folded);
  }
};
struct Spelling {
  EntriesChanged entries;
  std::string actual;
  dev_t device;
  ino_t inode;
};
constexpr size_t kSpellingsKept = 256;
std::map<SpellingKey, Spelling> g_spellings;

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = AsciiLower(c);
  return folded;
}

bool SameFile(const struct stat& a, dev_t device, ino_t inode) {
  return a.st_dev == device && a.st_ino == inode;
}

// Finds `name` in directory `dir`: the exact spelling first, else the
// first of the names equal without regard to case (in byte order, so the
// choice does not depend on the directory's order). Only files and
// directories are entries: FIFOs, sockets and devices are not DOS files (an
// open of one would block or talk to the device).
bool Lookup(const std::string& dir, const std::string& name, std::string* actual, struct stat* st) {
  std::string base = dir;
  if (base.back() != '/') base += '/';
  if (stat((base + name).c_str(), st) == 0 && DosIsFileOrDirectory(*st)) {
    *actual = name;
    return true;
  }
  SpellingKey key;
  EntriesChanged entries;
  bool keyed = KeyOf(dir, &key.dir, &entries);
  if (keyed) {
    key.folded = Folded(name);
    auto kept = g_spellings.find(key);
    if (kept != g_spellings.end()) {
      const Spelling& s = kept->second;
      if (s.entries == entries && stat((base + s.actual).c_str(), st) == 0 &&
          SameFile(*st, s.device, s.inode)) {
        *actual = s.actual;
        return true;
      }
      g_spellings.erase(kept);
    }
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string candidate = e->d_name;
    if (candidate == "." || candidate == ".." || !DosSameName(candidate, name)) continue;
    if (found && candidate >= *actual) continue;
    struct stat cst;
    if (stat((base + candidate).c_str(), &cst) != 0 || !DosIsFileOrDirectory(cst)) continue;
    *actual = candidate;
    *st = cst;
    found = true;
  }
  closedir(d);
  if (found && keyed) {
    if (g_spellings.size() >= kSpellingsKept) g_spellings.clear();
    g_spellings[key] = Spelling{entries, *actual, st->st_dev, st->st_ino};
  }
  return found;
}

// Applies "." or "..": never above a drive's root (path not found there);
// the host's "/" is its own parent.
uint16_t StepDots(const std::string& part, Walk* walk) {
  if (part == ".") return kDosOk;
  if (!walk->parts.empty() && walk->parts.back() != "..") {
    walk->parts.pop_back();
  } else if (walk->drive != kHostTreeDrive) {
    return kDosPathNotFound;
  } else if (walk->root.empty()) {
    walk->parts.push_back("..");
  }
  return kDosOk;
}

// Walks `count` components of `p` as directories.
uint16_t WalkDirectories(const ParsedPath& p, size_t count, Walk* walk) {
  uint16_t status = StartWalk(p, walk);
  if (status != kDosOk) return status;
  for (size_t i = 0; i < count; i++) {
    const std::string& part = p.parts[i];
    if (part == "." || part == "..") {
      status = StepDots(part, walk);
      if (status != kDosOk) return status;
      continue;
    }
    std::string actual;
    struct stat st;
    if (!Lookup(walk->HostPath(), part, &actual, &st) || !S_ISDIR(st.st_mode)) {
      return kDosPathNotFound;
    }
    walk->parts.push_back(actual);
  }
  return kDosOk;
}

// Spellings of files deleted by this process, per directory.
std::map<DirectoryKey, std::vector<std::string>> g_deleted;

}  // namespace

bool DosIsFileOrDirectory(const struct stat& st) {
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

bool DosSameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

uint16_t DosResolvePath(const char* dos_path, bool allow_missing, ResolvedPath* out) {
  ParsedPath p = Parse(dos_path);
  if (p.parts.empty()) return kDosPathNotFound;
  Walk walk;
  uint16_t status = WalkDirectories(p, p.parts.size() - 1, &walk);
  if (status != kDosOk) return status;
  const std::string& last = p.parts.back();
  if (last == "." || last == "..") {
    // The entry is a directory reached by the dots.
    status = StepDots(last, &walk);
    if (status != kDosOk) return status;
    out->host = walk.HostPath();
    out->name = walk.parts.empty() ? std::string() : walk.parts.back();
    if (!walk.parts.empty()) walk.parts.pop_back();
    out->dir = walk.HostPath();
    out->exists = stat(out->host.c_str(), &out->st) == 0;
    return out->exists ? kDosOk : kDosPathNotFound;
  }
  out->dir = walk.HostPath();
  out->exists = Lookup(out->dir, last, &out->name, &out->st);
  if (!out->exists) {
    if (!allow_missing) return kDosFileNotFound;
    out->name = last;
    out->st = {};
  }
  out->host = out->dir;
  if (out->host.back() != '/') out->host += '/';
  out->host += out->name;
  return kDosOk;
}

uint16_t DosResolveDirectory(const char* dos_path, std::string* host, int* drive) {
  ParsedPath p = Parse(dos_path);
  Walk walk;
  uint16_t status = WalkDirectories(p, p.parts.size(), &walk);
  if (status != kDosOk) return status;
  *host = walk.HostPath();
  if (drive) *drive = walk.drive;
  return kDosOk;
}

uint16_t DosSplitLast(const char* dos_path, std::string* host_dir, std::string* last) {
  std::string s = dos_path;
  size_t cut = 0;  // length of the directory part
  if (s.size() >= 2 && s[1] == ':') cut = 2;
  for (size_t i = cut; i < s.size(); i++) {
    if (IsSeparator(s[i])) cut = i + 1;
  }
  *last = s.substr(cut);
  return DosResolveDirectory(s.substr(0, cut).c_str(), host_dir, nullptr);
}

std::string DosKeptSpelling(const std::string& dir, const std::string& name) {
  DirectoryKey key;
  if (!KeyOf(dir, &key)) return name;
  auto it = g_deleted.find(key);
  if (it == g_deleted.end()) return name;
  for (const std::string& spelling : it->second) {
    if (DosSameName(spelling, name)) return spelling;
  }
  return name;
}

void DosRememberDeleted(const std::string& dir, const std::string& name) {
  DirectoryKey key;
  if (!KeyOf(dir, &key)) return;
  std::vector<std::string>& names = g_deleted[key];
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (DosSameName(*it, name)) {
      names.erase(it);
      break;
    }
  }
  names.insert(names.begin(), name);  // the latest spelling wins
}

uint16_t DosSelectDrive(int drive) {
  if (drive == kHostTreeDrive) {
    g_current_drive = drive;
    return kDosOk;
  }
  if (drive < 0 || drive >= kHostTreeDrive) return kDosInvalidDrive;
  std::string root = DriveRoot(drive);
  if (root.empty() || !IsDirectory(root)) return kDosInvalidDrive;
  g_current_drive = drive;
  return kDosOk;
}

uint16_t DosSetCurrentDirectory(const char* dos_path) {
  if (dos_path[0] == 0) return kDosOk;  // nothing to change
  ParsedPath p = Parse(dos_path);
  if (p.drive >= 0 && !p.absolute && p.parts.empty()) return DosSelectDrive(p.drive);
  Walk walk;
  uint16_t status = WalkDirectories(p, p.parts.size(), &walk);
  if (status != kDosOk) return status;
  if (walk.drive == kHostTreeDrive) {
    if (chdir(walk.HostPath().c_str()) != 0) return kDosPathNotFound;
  } else {
    g_drive_dir[walk.drive] = walk.parts;
  }
  g_current_drive = walk.drive;
  return kDosOk;
}

int DosCurrentDrive() {
  return g_current_drive;
}

uint16_t DosCurrentDirectoryText(int drive, std::string* text) {
  if (drive == kHostTreeDrive) {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return kDosPathNotFound;
    *text = buffer;
    return kDosOk;
  }
  if (drive < 0 || drive > kHostTreeDrive || DriveRoot(drive).empty()) return kDosInvalidDrive;
  *text = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  for (size_t i = 0; i < g_drive_dir[drive].size(); i++) {
    if (i) *text += '\\';
    *text += g_drive_dir[drive][i];
  }
  return kDosOk;
}

std::string DosCurrentHostDirectory() {
  if (g_current_drive == kHostTreeDrive) {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
  }
  Walk walk;
  walk.drive = g_current_drive;
  walk.root = DriveRoot(g_current_drive);
  walk.parts = g_drive_dir[g_current_drive];
  return walk.HostPath();
}
