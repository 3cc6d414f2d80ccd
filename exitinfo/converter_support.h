// Small helpers of the exit-information converter: its debug lines, the
// number text of its error lines, and the file tests it makes.
#pragma once

#include <stdint.h>

#include "runtime.h"

// A line to the converter's log sink (Converter.Log), unless muted.
void ConverterDebug(const String& text);
// While muted, ConverterDebug writes nothing: the trial conversions of a
// recovery, which compare records, are no steps of a sequence.
void MuteConverterDebug(bool muted);

// The directory search for `name` (any entry), its DOS status kept: a
// search that could not be made (no descriptor left, say) is no missing
// file.
uint16_t LookForFile(const String& name);
// LookForFile found it.
bool FileThere(const String& name);

// Decimal digits, no leading zeros or blanks, "-" in front of negatives.
String NumberText(int32_t value);

// Size of the ordinary file (read-only and archive allowed; hidden, system,
// volume-label and directory entries not matched) that a directory search
// finds for `name`; 0 when it finds none.
uint32_t FileSizeOf(const String& name);

// Deletes the file when FileThere finds it. A failed delete is not
// reported: the create of the same name that follows will fail instead.
void DeleteIfExists(const String& name);

// Reads the file `name` into `buffer`: its first `capacity` bytes, their
// count in `size`. More than `capacity` bytes in the file gives `size` =
// capacity and `longer` true. DOS error of the open or read, else kDosOk.
uint16_t ReadWholeFile(const String& name, uint8_t* buffer, uint16_t capacity, uint16_t* size,
                       bool* longer);

// Whether the file `name` holds exactly the `size` bytes of `bytes`, read
// into `scratch` (`size` bytes); a file that cannot be read holds none.
bool FileHolds(const String& name, const uint8_t* bytes, uint16_t size, uint8_t* scratch);
