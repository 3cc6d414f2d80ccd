// DOS file services on handles. Names are DOS paths: "\" or "/" separate,
// "X:" names a drive, and names are compared without regard to case.
// Every call returns a DOS error number, kDosOk on success.
#pragma once

#include <stdint.h>

using FileHandle = uint16_t;

// Open modes: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t kOpenRead = 0x00;
constexpr uint8_t kOpenWrite = 0x01;
constexpr uint8_t kOpenReadWrite = 0x02;
constexpr uint8_t kShareDenyNone = 0x40;
// The kit's mode for data files.
constexpr uint8_t kOpenKitMode = kOpenReadWrite | kShareDenyNone;

// File attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrAnyFile = 0x3F;

constexpr uint8_t kSeekFromStart = 0;
constexpr uint8_t kSeekFromCurrent = 1;
constexpr uint8_t kSeekFromEnd = 2;

uint16_t DosOpen(const char* path, uint8_t mode, FileHandle* handle);
// Creates the file, or truncates it to zero length when it exists.
uint16_t DosCreate(const char* path, uint8_t attributes, FileHandle* handle);
uint16_t DosRead(FileHandle handle, void* buffer, uint16_t count, uint16_t* done);
uint16_t DosWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t* done);
uint16_t DosSeek(FileHandle handle, int32_t offset, uint8_t origin, uint32_t* position);
// Puts the file's data, and its directory entry, on the disk.
uint16_t DosCommit(FileHandle handle);
uint16_t DosClose(FileHandle handle);
uint16_t DosDelete(const char* path);
uint16_t DosGetAttributes(const char* path, uint8_t* attributes);
uint16_t DosSetAttributes(const char* path, uint8_t attributes);

// Replaces the file at `path` (or creates it) by `count` bytes of `data`,
// on the disk when this returns kDosOk. On the host the bytes go into a new
// file beside it, named as `path` followed by ".vok-new." and the process
// number (see DosRemoveReplaceLeftovers), which is flushed and then renamed
// over the old one: the name holds the old file whole or the new one whole
// at every moment, and a failure removes the new file again. On DOS the old
// file is deleted and the new one created, written and committed, in that
// order. On a failure `failed_step` tells whether making the file
// (kReplaceCreate: create, rename) or writing it (kReplaceWrite: write,
// flush) failed.
enum ReplaceStep : uint8_t { kReplaceCreate = 1, kReplaceWrite = 2 };
uint16_t DosReplaceFile(const char* path, const void* data, uint16_t count, uint8_t* failed_step);
// Makes the file at `path`, which must not be there yet, of `count` bytes
// of `data`, on the disk when this returns kDosOk. A name that is taken is
// not touched: kDosFileExists. On the host the bytes go into a new file
// beside it, as for DosReplaceFile, that is renamed to the name once on
// the disk, by a rename that never replaces; on DOS the file is created
// new (function 5Bh), written and committed. `failed_step` as for DosReplaceFile.
constexpr uint16_t kDosFileExists = 80;
uint16_t DosWriteNewFile(const char* path, const void* data, uint16_t count, uint8_t* failed_step);
// Removes the new files that replacements of `path` by runs of this
// program that died left beside it (on the host: named for a process that
// is gone, a regular file of our own user); a file of that kind's name but
// anyone else's is never touched. `removed` counts them. DOS replaces in
// place and leaves none.
uint16_t DosRemoveReplaceLeftovers(const char* path, uint16_t* removed);

// Renames a file, never over another: a name that is taken refuses (5).
// On the host the new name's directory entry is on the disk on return.
uint16_t DosRename(const char* from, const char* to);

// Sharing retries (function 440Bh): how often and how long DOS retries an
// open that meets a sharing conflict.
void DosSetSharingRetry(uint16_t retries, uint16_t delay_count);
