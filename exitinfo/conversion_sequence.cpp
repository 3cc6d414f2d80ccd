// Conversion and restore file sequences.
#include "exitinfo/conversion_sequence.h"

#include "dos_files.h"
#include "exitinfo/converter_support.h"
#include "runtime.h"
#include "sysop_lines.h"

uint8_t ConverterBoardRecord[kLargestOldSize];
uint8_t ConverterRa200Record[kRa200Size];

namespace {

// The board's record (or the backup) and the 2.00 record of this run.
uint8_t* const board_record = ConverterBoardRecord;
uint8_t* const ra200_record = ConverterRa200Record;

// Error code of the last file step that was tested.
uint8_t last_status = 0;

String InDropDir(const char* name) {
  return Converter.Directory + name;
}

void ErrorLine(uint16_t status, const char* text, const String& name) {
  last_status = static_cast<uint8_t>(status);
  ConverterDebug("Error " + NumberText(last_status) + text + InDropDir(name.CStr()));
}

void SayError(uint16_t status, const char* text, const String& name) {
  ErrorLine(status, text, name);
  SysopLine(("Error " + NumberText(last_status) + text + InDropDir(name.CStr())).CStr());
}

[[noreturn]] void StopWith(uint16_t status, const char* text, const String& name) {
  SayError(status, text, name);
  Halt(kConversionFailedExit);
}

// A restore that stops leaves the 2.00 record and the backup, both whole:
// the sysop learns where the board's record is and how to put it back.
void SayRestoreFailed(const ExitInfoLayout& layout) {
  SysopLine(("the board's record was not put back: it is kept in " + InDropDir(layout.Backup) +
             "; run vokpc recover on the board directory")
                .CStr());
}

[[noreturn]] void StopRestore(uint16_t status, const char* text, const String& name,
                              const ExitInfoLayout& layout) {
  SayError(status, text, name);
  SayRestoreFailed(layout);
  Halt(kConversionFailedExit);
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

void CloseOrStop(FileHandle handle, const ExitInfoLayout& layout) {
  uint16_t status = DosClose(handle);
  if (status == kDosOk) return;
  SayRestoreFailed(layout);
  RunError(status);
}

// The new contents of a file, whole: on the host EXITINFO.BBS is never
// missing nor half-written, since the bytes go into a file beside it that
// is renamed over it once on the disk.
uint16_t Replace(const String& name, const uint8_t* record, uint16_t size, uint8_t* failed_step) {
  return DosReplaceFile(name.CStr(), record, size, failed_step);
}

// A conversion that could not put its 2.00 record in place: the board's
// record goes back under its own name where the board's file went first
// (DOS deletes before it creates), and then this run's backup, a copy of
// it, is removed. Should the put-back fail, the backup stays.
void UndoConversion(const ExitInfoLayout& layout) {
  const String board_name = InDropDir("EXITINFO.BBS");
  // The 2.00 record is not needed any more: room to read the file into.
  if (!FileHolds(board_name, board_record, layout.Size, ra200_record)) {
    ConverterDebug("Putting the board's record back into " + board_name);
    uint8_t failed_step = 0;
    uint16_t status = Replace(board_name, board_record, layout.Size, &failed_step);
    if (status != kDosOk) {
      ErrorLine(status, " Trying To Put Back ", "EXITINFO.BBS");
      return;
    }
  }
  const String backup = InDropDir(layout.Backup);
  ConverterDebug("Deleting " + backup);
  DeleteIfExists(backup);
}

// A backup under this run's name that this run did not write is what a
// run that died left: the board's record of that call. It is never
// overwritten. When it holds the very bytes this run backs up it is that
// copy already; anything else moves aside to the first free name of
// EXITOLD1 to EXITOLD9 with its extension (EXITOLD1.276). Where it cannot
// move, nothing is converted. True when the backup is there already.
bool KeepLeftBackup(const ExitInfoLayout& layout) {
  const String backup = InDropDir(layout.Backup);
  if (!FileThere(backup)) return false;
  // The 2.00 record is not made yet: room to read the file into.
  if (FileHolds(backup, board_record, layout.Size, ra200_record)) return true;
  const char* extension = layout.Backup + sizeof "EXITINFO." - 1;
  for (char n = '1'; n <= '9'; ++n) {
    const String aside = InDropDir("EXITOLD") + n + "." + extension;
    if (FileThere(aside)) continue;
    uint16_t status = DosRename(backup.CStr(), aside.CStr());
    if (status == kDosOk) {
      ConverterDebug("Moved " + backup + " to " + aside + " - left by a run that did not end");
      SysopLine((backup + " was left by a run that did not end: kept as " + aside +
                 " (the board's record of that call)")
                    .CStr());
      return false;
    }
    if (status == kDosAccessDenied && FileThere(aside)) continue;  // taken meanwhile
    ErrorLine(status, " Trying To Move Aside ", layout.Backup);
    SysopLine((backup + " was left by a run that did not end and cannot be moved to " + aside +
               " (DOS error " + NumberText(status) + "): nothing converted")
                  .CStr());
    Halt(kConversionFailedExit);
  }
  ConverterDebug(backup + " left by a run that did not end - EXITOLD1 to EXITOLD9 taken");
  SysopLine((backup + " was left by a run that did not end and EXITOLD1." + extension +
             " to EXITOLD9." + extension + " are all taken: nothing converted")
                .CStr());
  Halt(kConversionFailedExit);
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
  bool backup_there = KeepLeftBackup(layout);

  // The copy is on the disk, whole, before the board's file is touched:
  // whatever happens next, one of the two holds the record. It is made
  // new: a file under its name that a failed look missed is never
  // overwritten, the conversion stops instead.
  const String backup = InDropDir(layout.Backup);
  ConverterDebug("Creating " + backup + " (BackUp)");
  uint8_t failed_step = 0;
  status = backup_there ? uint16_t{kDosOk}
                        : DosWriteNewFile(backup.CStr(), board_record, layout.Size, &failed_step);
  if (status != kDosOk && failed_step == kReplaceCreate)
    StopWith(status, layout.CreateErrorText, layout.Backup + String("  (Temp File)"));
  if (status != kDosOk) RunError(status);

  // The board's file goes with the create of its replacement (on the host
  // by the rename over it).
  ConverterDebug("Deleting " + board_name);

  ConverterDebug(layout.ConvertTransferLine);
  MemFill(ra200_record, 0, kRa200Size);
  layout.Forward(board_record, ra200_record);

  ConverterDebug("Creating " + board_name);
  status = Replace(board_name, ra200_record, kRa200Size, &failed_step);
  if (status != kDosOk) {
    if (failed_step == kReplaceCreate) {
      SayError(status, layout.CreateErrorText, "EXITINFO.BBS  (RA 2.00)");
    }
    UndoConversion(layout);
    if (failed_step == kReplaceCreate) Halt(kConversionFailedExit);
    RunError(status);
  }
  ConverterDebug("Finished");
}

void RunRestoreSequence(const ExitInfoLayout& layout) {
  const String board_name = InDropDir("EXITINFO.BBS");
  ConverterDebug(layout.RestoreOpeningLine);

  FileHandle handle;
  uint16_t status = DosOpen(InDropDir(layout.BackupOpenName).CStr(), kOpenKitMode, &handle);
  if (status != kDosOk) StopRestore(status, " Trying To Open ", layout.BackupOpenName, layout);
  ConverterDebug("Reading...");
  status = ReadRecord(handle, board_record, layout.Size);
  if (status != kDosOk) {
    DosClose(handle);
    StopRestore(status, " Trying To Read ", layout.BackupOpenName, layout);
  }
  CloseOrStop(handle, layout);

  ConverterDebug("Opening " + board_name);
  status = DosOpen(board_name.CStr(), kOpenKitMode, &handle);
  if (status != kDosOk) StopRestore(status, " Trying To Open ", "EXITINFO.BBS  (RA 2.00)", layout);
  ConverterDebug("Reading");
  status = ReadRecord(handle, ra200_record, kRa200Size);
  if (status != kDosOk) {
    DosClose(handle);
    SayRestoreFailed(layout);
    RunError(status);
  }
  CloseOrStop(handle, layout);

  // As in the conversion, the 2.00 file goes with the create of the
  // board's file.
  ConverterDebug("Deleting " + board_name);

  ConverterDebug(layout.RestoreTransferLine);
  layout.Restore(ra200_record, board_record);

  ConverterDebug("Creating " + board_name);
  ConverterDebug("Writing");
  // On the disk before the backup goes.
  uint8_t failed_step = 0;
  status = Replace(board_name, board_record, layout.Size, &failed_step);
  if (status != kDosOk && failed_step == kReplaceCreate)
    StopRestore(status, " Trying To Open ", layout.RestoredLabel, layout);
  if (status != kDosOk) {
    SayRestoreFailed(layout);
    RunError(status);
  }

  // The backup is deleted without a test of its own. The board has its
  // record back, so a delete that fails does not fail the run; it is told,
  // since the next run finds the backup beside the restored record.
  const String backup = InDropDir(layout.BackupTestName);
  ConverterDebug("Deleting " + backup);
  status = DosDelete(backup.CStr());
  if (status != kDosOk) {
    ErrorLine(status, " Trying To Delete ", layout.BackupTestName);
    SysopLine((String("EXITINFO.BBS is back in its own layout, but ") + backup +
               " could not be deleted (DOS error " + NumberText(status) + "): delete it by hand")
                  .CStr());
  }
  ConverterDebug("Finished");
}
