// Faults injected into the host's file calls, for the moments a test
// cannot reach from outside: the create of a file after the converter
// deleted it, a write that meets a full disk. Test-only: the test program
// puts its own open() and write() in front of the C library's.
#pragma once

#include <string>
#include <vector>

// The next `times` creates (open with O_CREAT) of a file named `name`, in
// any directory and any case, after the first `skip` of them, fail with
// `error`. A name that ends in "*" names every file whose name begins so
// (the new file a replace writes carries its process's number).
void FailCreates(const char* name, int times, int error, int skip = 0);
// Writes to the next file created under `name` (after `skip` creates of
// it) fail with `error`.
void FailWritesTo(const char* name, int error, int skip = 0);
// The next `times` renames onto a file named `name` fail with `error`.
void FailRenamesTo(const char* name, int times, int error);
// The next `times` unlinks of a file named `name` fail with `error`.
void FailUnlinks(const char* name, int times, int error);
void ClearFileFaults();

// A trace of the calls that decide what survives a crash, by the last
// component of the name: "create X", "fsync X" (a file, or the directory
// X), "unlink X", "rename X Y", "link X Y". Tracing runs from StartFileTrace until ClearFileFaults.
void StartFileTrace();
std::vector<std::string> FileTrace();
