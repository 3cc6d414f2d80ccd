// Detection of the board's layout, one loop over the layout table, and
// the two entries: the conversion at the door's start, the restore at its
// end.
#include "exitinfo/convert.h"

#include "dir_lock.h"
#include "dos_dirs.h"
#include "dos_files.h"
#include "dos_process.h"
#include "exitinfo/conversion_sequence.h"
#include "exitinfo/converter_support.h"
#include "exitinfo/recovery.h"
#include "path_limits.h"
#include "sysop_lines.h"

namespace {

constexpr char kBoardName[] = "ExitInfo.BBS";

bool EnvironmentSet(const char* name) {
  String value;
  return GetEnvironmentVariable(name, &value) && !value.Empty();
}

bool NotThere(uint16_t status) {
  return status == kDosFileNotFound || status == kDosPathNotFound || status == kDosNoMoreFiles;
}

String WhatFailed(uint16_t status) {
  const char* what = status == kDosTooManyOpenFiles ? "too many open files"
                     : status == kDosAccessDenied   ? "access denied"
                                                    : "the search failed";
  return String(what) + " (DOS error " + NumberText(status) + ")";
}

void TakeDirectory(const String& board_dir) {
  Converter.Directory = board_dir;
  auto& dir = Converter.Directory;
  if (!dir.Empty() && dir.Last() != '\\') dir += '\\';
}

void Found(BoardLayout layout) {
  Converter.Layout = layout;
  if (layout == BoardLayout::kRa200) Converter.Ra200Seen = true;
}

void FoundRa200() {
  ConverterDebug("RA V2.00 Exitinfo.bbs - No Change Required");
  Found(BoardLayout::kRa200);
  ConverterDebug("Setting RA200 to TRUE");
}

void LayoutLine() {
  ConverterDebug(Converter.Ra200Seen ? "RA200 is true" : "RA200 is NOT true... hmmm");
}

// Looks for EXITINFO.BBS with the lines every look writes; the search's
// DOS status.
uint16_t LookAtBoardFile(const String& path) {
  ConverterDebug("Converting : " + path);
  uint16_t status = LookForFile(path);
  if (NotThere(status)) {
    ConverterDebug(path + " Not Found!");
  } else if (status != kDosOk) {
    ConverterDebug("Error " + NumberText(status) + " Trying To Find " + path);
  }
  return status;
}

// The lines of a second look at EXITINFO.BBS, as every end writes them;
// only nothing is converted at the end.
void LookAgainAtExit() {
  const String path = Converter.Directory + kBoardName;
  if (LookAtBoardFile(path) == kDosOk && FileSizeOf(path) == kRa200Size) FoundRa200();
}

// The row a record of `size` is, with the environment it needs; the row
// count when none is.
uint8_t DetectRow(uint32_t size) {
  for (uint8_t row = 0; row < kLayoutCount; ++row) {
    const ExitInfoLayout& layout = kExitInfoLayouts[row];
    if (layout.Size != size) continue;
    if (layout.RequiredVariable && !EnvironmentSet(layout.RequiredVariable)) continue;
    return row;
  }
  return kLayoutCount;
}

void ConvertBoardFile() {
  const String path = Converter.Directory + kBoardName;
  uint16_t status = LookAtBoardFile(path);
  if (NotThere(status)) {
    SysopLine((path + " Not Found!").CStr());
    Halt(kConversionFailedExit);
  }
  if (status != kDosOk) {
    SysopLine((path + " could not be looked for: " + WhatFailed(status)).CStr());
    Halt(kConversionFailedExit);
  }
  uint32_t size = FileSizeOf(path);
  if (size == kRa200Size) {
    FoundRa200();
    return;
  }
  uint8_t row = DetectRow(size);
  if (row == kLayoutCount) return;  // no layout the converter knows: left alone
  const ExitInfoLayout& layout = kExitInfoLayouts[row];
  ConverterDebug(layout.DetectionLine);
  RunConversionSequence(layout);
  Converter.Converted = true;
  Converter.ConvertedRow = row;
  if (layout.FoundLine) ConverterDebug(layout.FoundLine);
  Found(layout.Layout);
}

void RestoreThisRunsBackup() {
  for (uint8_t row = 0; row < kLayoutCount; ++row) {
    const ExitInfoLayout& layout = kExitInfoLayouts[row];
    String backup = Converter.Directory + layout.BackupTestName;
    // This run's own backup is restored without a test: a search that
    // fails once must not leave the board with the 2.00 record.
    if (row == Converter.ConvertedRow) {
      RunRestoreSequence(layout);
    } else if (FileThere(backup)) {
      // Left over from an earlier run: its record is not the one the board
      // handed to this run.
      ConverterDebug("Leaving " + backup + " alone - not made by this run");
    }
  }
  Converter.ConvertedRow = kLayoutCount;
}

}  // namespace

ConverterRecord Converter = {{},   BoardLayout::kNone, false, false, kLayoutCount, false, nullptr,
                             false};

void ResetConverter() {
  Converter =
      ConverterRecord{{}, BoardLayout::kNone, false, false, kLayoutCount, false, nullptr, false};
}

void ForgetBoardLayout() {
  Converter.Layout = BoardLayout::kNone;
  Converter.Ra200Seen = false;
}

void SetConverterLog(ConverterLog log) {
  Converter.Log = log;
}

void ConvertExitInfo(const String& board_dir) {
  TakeDirectory(board_dir);
  const String& dir = Converter.Directory;
  ConverterDebug("ExitInfo.BBS Conversion Routines");
  if (Converter.Converted) {
    // Once a run: what this run converted waits for the restore.
  } else if (TakeDirectoryLock(dir.CStr()) == kDirectoryBusy) {
    // Another door has the board's files in its hands: this run leaves
    // them to it, and its restore finds nothing to do.
    ConverterDebug(dir + "ExitInfo.BBS in use by another door - not converting");
    Converter.HeldByAnother = true;
  } else {
    Converter.HeldByAnother = false;
    RecoverExitInfo(dir, kRecoverAtDoorStart);
    ConvertBoardFile();
    if (!Converter.Converted) ReleaseDirectoryLock();
  }
  LayoutLine();
}

void RestoreExitInfo() {
  ConverterDebug("ExitInfo.BBS Conversion Routines");
  if (Converter.Converted) {
    RestoreThisRunsBackup();
    Converter.Converted = false;
    ReleaseDirectoryLock();
  } else if (!Converter.HeldByAnother) {
    LookAgainAtExit();
  }
  LayoutLine();
}
