// Memory copy, fill and compare for freestanding code. The compiler's
// builtins become inline code or calls of the C names, which every target
// of the project provides.
#pragma once

#include <stddef.h>

inline void MemCopy(void* to, const void* from, size_t count) { __builtin_memcpy(to, from, count); }
inline void MemMove(void* to, const void* from, size_t count) { __builtin_memmove(to, from, count); }
inline void MemFill(void* to, unsigned char value, size_t count) { __builtin_memset(to, value, count); }
inline int MemCompare(const void* a, const void* b, size_t count) { return __builtin_memcmp(a, b, count); }
inline size_t TextLengthOf(const char* s) { return __builtin_strlen(s); }
