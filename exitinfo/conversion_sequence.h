// The file sequence every conversion and every restore shares, and the
// per-layout texts, names and transfers it runs with.
#pragma once

#include <stdint.h>

#include "exitinfo/transfers.h"

struct ExitInfoLayout {
  uint16_t Size;
  const char* DetectionLine;
  const char* ConvertOpeningLine;
  const char* Backup;  // as the conversion creates it: "EXITINFO.110"
  const char* ConvertTransferLine;
  const char* CreateErrorText;  // of the conversion's creates
  const char* RestoreOpeningLine;
  const char* BackupOpenName;  // as the restore opens it: "ExitInfo.110"
  const char* BackupTestName;  // as the restore tests and deletes it: "Exitinfo.110"
  const char* RestoreTransferLine;
  const char* RestoredLabel;
  ForwardTransfer Forward;
  RestoreTransfer Restore;
};

// In the fixed order in which a restore looks for the backups.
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
