// Capacities of the session texts that hold directories and names: what
// DOS paths can hold.
#pragma once

#include <stddef.h>

constexpr size_t kProgramDirCapacity = 67;
constexpr size_t kDropFileDirCapacity = 79;
constexpr size_t kSemaphoreDirCapacity = 45;
// Longest file name a kit operation builds from a directory and a name.
constexpr size_t kFileNameCapacity = 79;
// Room for one name returned by a directory search: 8.3 and a NUL.
constexpr size_t kSearchNameCapacity = 13;
