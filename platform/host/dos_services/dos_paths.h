// DOS paths on the host: "\" and "/" both separate, "X:" names a drive
// mapped to a host directory by DOSDRIVE_X, no drive means the host's tree.
// Every component is found without regard to case. Host-internal.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <string>

// Drive numbers as DOS counts them from 0 = A; the host's own tree, which
// has no letter, is the drive after Z.
constexpr int kHostTreeDrive = 26;

struct ResolvedPath {
  std::string host;  // host path of the entry (as on disk when it exists)
  std::string dir;   // host path of the directory holding it
  std::string name;  // the last component, as on disk when it exists
  bool exists = false;
  struct stat st = {};
};

// Resolves a DOS path. Every directory on the way must exist (else 3, or 3
// for an unmapped drive). The last component is looked up too: when it is
// missing and `allow_missing` is false the result is 2; when it is allowed
// to be missing, `name` keeps the spelling given (see DosKeptSpelling).
uint16_t DosResolvePath(const char* dos_path, bool allow_missing, ResolvedPath* out);

// Resolves a DOS path naming a directory (3 when it does not exist or is
// not a directory). An empty path is the current directory of the current
// drive; so is "X:" for drive X. `drive` receives the drive it lies on.
uint16_t DosResolveDirectory(const char* dos_path, std::string* host, int* drive);

// Splits a DOS path at its last separator (or behind "X:"): the directory
// part, resolved as DosResolveDirectory does, and the last component.
uint16_t DosSplitLast(const char* dos_path, std::string* host_dir, std::string* last);

// The spelling a new file named `name` gets in `dir`: the spelling of a
// file of the same name (without regard to case) deleted there earlier in
// this process, else `name` itself.
std::string DosKeptSpelling(const std::string& dir, const std::string& name);
// Remembers the spelling of a file deleted from `dir`.
void DosRememberDeleted(const std::string& dir, const std::string& name);

// Current drive and directories. Changing to a directory on a drive also
// selects that drive; the host tree's current directory is the process's.
uint16_t DosSetCurrentDirectory(const char* dos_path);
uint16_t DosSelectDrive(int drive);
int DosCurrentDrive();
// The current directory of `drive` in DOS form ("X:\PATH"; the host tree
// gives its host path). 15 for a drive that does not exist.
uint16_t DosCurrentDirectoryText(int drive, std::string* text);
// Host path of the current directory of the current drive.
std::string DosCurrentHostDirectory();

// Whether a host entry (its target, for a link) is something DOS knows:
// a regular file or a directory. FIFOs, sockets and devices are not.
bool DosIsFileOrDirectory(const struct stat& st);

// ASCII comparison without regard to case.
bool DosSameName(const std::string& a, const std::string& b);

// The DOS attribute byte of an entry found on the host: directory, or
// archive for an ordinary file; read-only, hidden and system from the
// extended attribute user.DOSATTRIB ("0x22", as Samba keeps it); hidden
// also for a name starting with "."; read-only also for a file its owner
// cannot write.
uint8_t DosAttributesOf(const std::string& host, const std::string& name, const struct stat& st);
