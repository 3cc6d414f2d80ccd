// One owner per board directory: a door that changes the board's files
// holds its directory until it has put them back, so that a second program
// on the same directory keeps its hands off them. On the host the lock is
// an flock on the directory itself (no file is made in it) and ends with
// the process, however it ends; on DOS nothing is locked.
#pragma once

enum DirectoryLock : unsigned char {
  kDirectoryOwned,  // this program holds the directory now (or nothing locks)
  kDirectoryBusy,   // another running program holds it
};

// Takes the directory `dos_dir` (a DOS path; empty: the current directory)
// without waiting. One directory at a time: taking another releases the
// first. A directory that cannot be locked at all counts as owned.
DirectoryLock TakeDirectoryLock(const char* dos_dir);
void ReleaseDirectoryLock();
