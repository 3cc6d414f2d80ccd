// The file sequence every conversion and every restore shares, and the
// per-layout texts, names and transfers it runs with.
#pragma once

#include <stdint.h>

#include "exitinfo/convert.h"
#include "exitinfo/transfers.h"

// One row per layout the converter converts: how it is detected, the
// texts of its log lines, its file names and its field maps.
struct ExitInfoLayout {
  BoardLayout Layout;
  // Detection: a record of this size, and, where two layouts share the
  // size, an environment variable that must be set (null: none).
  uint16_t Size;
  const char* RequiredVariable;
  const char* DetectionLine;
  const char* FoundLine;  // after the conversion (null: none)
  // The conversion.
  const char* ConvertOpeningLine;
  const char* Backup;  // as the conversion creates it: "EXITINFO.110"
  const char* ConvertTransferLine;
  const char* CreateErrorText;  // of the conversion's creates
  // The restore.
  const char* RestoreOpeningLine;
  const char* BackupOpenName;  // as the restore opens it: "ExitInfo.110"
  const char* BackupTestName;  // as the restore tests and deletes it: "Exitinfo.110"
  const char* RestoreTransferLine;
  const char* RestoredLabel;
  // The field maps.
  ForwardTransfer Forward;
  RestoreTransfer Restore;
};

// The rows, in the fixed order in which detection tries them and a
// restore or a recovery looks for the backups.
enum LayoutIndex : uint8_t {
  kLayoutRa110,
  kLayoutQbbs275,
  kLayoutQbbs276,
  kLayoutQbbs280,
  kLayoutSbbs117,
  kLayoutCount,
};
extern const ExitInfoLayout kExitInfoLayouts[kLayoutCount];

// The converter's work records: the board's record (or a backup) and a
// 2.00 record. The sequences and the recovery share them; they never run
// at the same time.
extern uint8_t ConverterBoardRecord[];
extern uint8_t ConverterRa200Record[];

// Both stop the program on failure (exit code 5 with an "Error" line, or a
// run-time I/O error where nothing checks); a return means success.
//
// Conversion: the board's record into the backup, flushed to the disk
// before EXITINFO.BBS is deleted, then the new 2.00 record in its place.
// Should that fail, the board's record is put back under its own name.
void RunConversionSequence(const ExitInfoLayout& layout);
// Restore: the backup and the 2.00 record read, the board's layout
// written, flushed, and only then the backup deleted.
void RunRestoreSequence(const ExitInfoLayout& layout);
