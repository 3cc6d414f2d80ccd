// Conversion and restore file sequences.
#include "exitinfo/conversion_sequence.h"

#include "doorkit/exit_codes.h"
#include "doorkit/session.h"
#include "dos_files.h"
#include "exitinfo/converter_support.h"
#include "runtime.h"

namespace {

// The board's record (or the backup) and the 2.00 record of this run.
uint8_t board_record[kLargestOldSize];
uint8_t ra200_record[kRa200Size];

// Error code of the last file step that was tested.
uint8_t last_status = 0;

String InDropDir(const char* name) {
  return Session.DropFileDir + name;
}

void ErrorLine(uint16_t status, const char* text, const String& name) {
  last_status = static_cast<uint8_t>(status);
  ConverterDebug("Error " + NumberText(last_status) + text + InDropDir(name.CStr()));
}

[[noreturn]] void StopWith(uint16_t status, const char* text, const String& name) {
  ErrorLine(status, text, name);
  Halt(kExitExitInfoFailed);
}

// The error of the read, or a read error when the file held less.
uint16_t ReadRecord(FileHandle handle, uint8_t* record, uint16_t size) {
  uint16_t done = 0;
  uint16_t status = DosRead(handle, record, size, &done);
  if (status == kDosOk && done != size) status = kRunDiskReadError;
  return status;
}

void CloseOrRunError(FileHandle handle) {
  uint16_t status = DosClose(handle);
  if (status != kDosOk) RunError(status);
}

// Writes the whole record, on the disk before the close when `flush`.
uint16_t WriteRecord(FileHandle handle, const uint8_t* record, uint16_t size, bool flush) {
  uint16_t done = 0;
  uint16_t status = DosWrite(handle, record, size, &done);
  if (status == kDosOk && done != size) status = kRunDiskWriteError;
  if (status == kDosOk && flush) status = DosCommit(handle);
  if (status != kDosOk) {
    DosClose(handle);
    return status;
  }
  return DosClose(handle);
}

// After the board's EXITINFO.BBS was deleted and its replacement could not
// be made: the board's record back under its own name, as far as the disk
// lets us. The backup stays either way.
void PutBoardRecordBack(uint16_t size) {
  String name = InDropDir("EXITINFO.BBS");
  ConverterDebug("Putting the board's record back into " + name);
  FileHandle handle;
  uint16_t status = DosCreate(name.CStr(), 0, &handle);
  if (status == kDosOk) status = WriteRecord(handle, board_record, size, true);
  if (status != kDosOk) {
    ErrorLine(status, " Trying To Put Back ", "EXITINFO.BBS");
  }
}

}  // namespace

void RunConversionSequence(const ExitInfoLayout& layout) {
  const String board_name = InDropDir("EXITINFO.BBS");
  ConverterDebug(layout.ConvertOpeningLine);

  FileHandle handle;
  uint16_t status = DosOpen(board_name.CStr(), kOpenKitMode, &handle);
  if (status != kDosOk) StopWith(status, " Trying To Open ", "EXITINFO.BBS");
  ConverterDebug("Reading...");
  status = ReadRecord(handle, board_record, layout.Size);
  if (status != kDosOk) {
    DosClose(handle);
    StopWith(status, " Trying To Read ", "EXITINFO.BBS");
  }
  CloseOrRunError(handle);

  const String backup = InDropDir(layout.Backup);
  ConverterDebug("Creating " + backup + " (BackUp)");
  status = DosCreate(backup.CStr(), 0, &handle);
  if (status != kDosOk)
    StopWith(status, layout.CreateErrorText, layout.Backup + String("  (Temp File)"));
  // The copy is on the disk, file and directory, before the board's file
  // goes: whatever happens next, one of the two holds the record whole.
  status = WriteRecord(handle, board_record, layout.Size, true);
  if (status != kDosOk) RunError(status);

  ConverterDebug("Deleting " + board_name);
  DeleteIfExists(board_name);

  ConverterDebug(layout.ConvertTransferLine);
  MemFill(ra200_record, 0, kRa200Size);
  layout.Forward(board_record, ra200_record);

  ConverterDebug("Creating " + board_name);
  status = DosCreate(board_name.CStr(), 0, &handle);
  if (status != kDosOk) {
    ErrorLine(status, layout.CreateErrorText, "EXITINFO.BBS  (RA 2.00)");
    PutBoardRecordBack(layout.Size);
    Halt(kExitExitInfoFailed);
  }
  status = WriteRecord(handle, ra200_record, kRa200Size, false);
  if (status != kDosOk) {
    // A half-written 2.00 record would be read by the board as its own.
    PutBoardRecordBack(layout.Size);
    RunError(status);
  }
  ConverterDebug("Finished");
}

void RunRestoreSequence(const ExitInfoLayout& layout) {
  const String board_name = InDropDir("EXITINFO.BBS");
  ConverterDebug(layout.RestoreOpeningLine);

  FileHandle handle;
  uint16_t status = DosOpen(InDropDir(layout.BackupOpenName).CStr(), kOpenKitMode, &handle);
  if (status != kDosOk) StopWith(status, " Trying To Open ", layout.BackupOpenName);
  ConverterDebug("Reading...");
  status = ReadRecord(handle, board_record, layout.Size);
  if (status != kDosOk) {
    DosClose(handle);
    StopWith(status, " Trying To Read ", layout.BackupOpenName);
  }
  CloseOrRunError(handle);

  ConverterDebug("Opening " + board_name);
  status = DosOpen(board_name.CStr(), kOpenKitMode, &handle);
  if (status != kDosOk) StopWith(status, " Trying To Open ", "EXITINFO.BBS  (RA 2.00)");
  ConverterDebug("Reading");
  status = ReadRecord(handle, ra200_record, kRa200Size);
  if (status != kDosOk) {
    DosClose(handle);
    RunError(status);
  }
  CloseOrRunError(handle);

  ConverterDebug("Deleting " + board_name);
  DeleteIfExists(board_name);

  ConverterDebug(layout.RestoreTransferLine);
  layout.Restore(ra200_record, board_record);

  ConverterDebug("Creating " + board_name);
  status = DosCreate(board_name.CStr(), 0, &handle);
  if (status != kDosOk) StopWith(status, " Trying To Open ", layout.RestoredLabel);
  ConverterDebug("Writing");
  // On the disk before the backup goes.
  status = WriteRecord(handle, board_record, layout.Size, true);
  if (status != kDosOk) RunError(status);

  const String backup = InDropDir(layout.BackupTestName);
  ConverterDebug("Deleting " + backup);
  DeleteIfExists(backup);
  ConverterDebug("Finished");
}
