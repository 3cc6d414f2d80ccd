// Capacities of the session texts that hold directories: the longest path
// the host's programs are given.
#pragma once

#include <stddef.h>

constexpr size_t kProgramDirCapacity = 255;
constexpr size_t kDropFileDirCapacity = 255;
constexpr size_t kSemaphoreDirCapacity = 255;
// Longest file name a kit operation builds from a directory and a name.
constexpr size_t kFileNameCapacity = 255;
// Room for one name returned by a directory search.
constexpr size_t kSearchNameCapacity = 256;
