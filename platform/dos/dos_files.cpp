// DOS file services on handles (int 21h). Every call returns DOS's error
// number in AX when the carry flag is set.
#include "dos_files.h"

#include "dos_core.h"
#include "pc_services.h"
#include "runtime.h"

namespace {

uint16_t Result(DosRegisters& r) {
  return DosCall(r) ? r.ax : uint16_t{kDosOk};
}

// Read (3Fh) or write (40h): the bytes moved, none on an error.
uint16_t Transfer(uint16_t ax, FileHandle handle, uint16_t buffer, uint16_t count, uint16_t* done) {
  DosRegisters r = DosRegistersForUs();
  r.ax = ax;
  r.bx = handle;
  r.cx = count;
  r.dx = buffer;
  uint16_t status = Result(r);
  *done = status == kDosOk ? r.ax : 0;
  return status;
}

}  // namespace

uint16_t DosOpen(const char* path, uint8_t mode, FileHandle* handle) {
  DosRegisters r = DosRegistersForUs();
  r.ax = static_cast<uint16_t>(kDosOpen | mode);
  r.dx = NearOffset(path);
  uint16_t status = Result(r);
  if (status == kDosOk) *handle = r.ax;
  return status;
}

uint16_t DosCreate(const char* path, uint8_t attributes, FileHandle* handle) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosCreate;
  r.cx = attributes;
  r.dx = NearOffset(path);
  uint16_t status = Result(r);
  if (status == kDosOk) *handle = r.ax;
  return status;
}

uint16_t DosRead(FileHandle handle, void* buffer, uint16_t count, uint16_t* done) {
  return Transfer(kDosRead, handle, NearOffset(buffer), count, done);
}

uint16_t DosWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t* done) {
  return Transfer(kDosWrite, handle, NearOffset(buffer), count, done);
}

uint16_t DosSeek(FileHandle handle, int32_t offset, uint8_t origin, uint32_t* position) {
  DosRegisters r = DosRegistersForUs();
  r.ax = static_cast<uint16_t>(kDosSeek | origin);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset);
  uint16_t status = Result(r);
  if (status == kDosOk && position) *position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return status;
}

// Function 68h needs DOS 3.3; older versions answer "invalid function",
// where closing a duplicate of the handle (45h, then 3Eh) flushes it.
uint16_t DosCommit(FileHandle handle) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosCommitFile;
  r.bx = handle;
  if (!DosCall(r)) return kDosOk;
  r = DosRegistersForUs();
  r.ax = kDosDuplicateHandle;
  r.bx = handle;
  uint16_t status = Result(r);
  if (status != kDosOk) return status;
  FileHandle duplicate = r.ax;
  return DosClose(duplicate);
}

uint16_t DosClose(FileHandle handle) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosClose;
  r.bx = handle;
  return Result(r);
}

uint16_t DosDelete(const char* path) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosDelete;
  r.dx = NearOffset(path);
  return Result(r);
}

uint16_t DosGetAttributes(const char* path, uint8_t* attributes) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosGetAttributes;
  r.dx = NearOffset(path);
  uint16_t status = Result(r);
  if (status == kDosOk) *attributes = static_cast<uint8_t>(r.cx);
  return status;
}

uint16_t DosSetAttributes(const char* path, uint8_t attributes) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosSetAttributes;
  r.cx = attributes;
  r.dx = NearOffset(path);
  return Result(r);
}

// DOS renames no file over another, so the old file goes first; the new
// one is committed before this returns.
namespace {

// Writes the whole of `data` into a file just created, commits and closes
// it: the write step of a replace and of a new file.
uint16_t WriteCreatedFile(FileHandle handle, const void* data, uint16_t count,
                          uint8_t* failed_step) {
  *failed_step = kReplaceWrite;
  uint16_t done = 0;
  uint16_t status = DosWrite(handle, data, count, &done);
  if (status == kDosOk && done != count) status = kRunDiskWriteError;
  if (status == kDosOk) status = DosCommit(handle);
  uint16_t closed = DosClose(handle);
  return status != kDosOk ? status : closed;
}

}  // namespace

uint16_t DosReplaceFile(const char* path, const void* data, uint16_t count, uint8_t* failed_step) {
  *failed_step = kReplaceCreate;
  DosDelete(path);  // a delete that fails makes the create fail
  FileHandle handle;
  uint16_t status = DosCreate(path, 0, &handle);
  if (status != kDosOk) return status;
  return WriteCreatedFile(handle, data, count, failed_step);
}

uint16_t DosWriteNewFile(const char* path, const void* data, uint16_t count, uint8_t* failed_step) {
  *failed_step = kReplaceCreate;
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosCreateNew;
  r.dx = NearOffset(path);
  uint16_t status = Result(r);
  if (status != kDosOk) return status;
  return WriteCreatedFile(r.ax, data, count, failed_step);
}

uint16_t DosRemoveReplaceLeftovers(const char*, uint16_t* removed) {
  *removed = 0;  // a replace in place leaves no file of its own
  return kDosOk;
}

// Function 56h refuses a new name that is taken.
uint16_t DosRename(const char* from, const char* to) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosRename;
  r.dx = NearOffset(from);
  r.di = NearOffset(to);
  return Result(r);
}

void DosSetSharingRetry(uint16_t retries, uint16_t delay_count) {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosSharingRetry;
  r.cx = delay_count;
  r.dx = retries;
  DosCall(r);
}
