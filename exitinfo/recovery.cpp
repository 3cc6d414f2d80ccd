// Recovery of the board's record from the leftovers of a run that died.
#include "exitinfo/recovery.h"

#include "dos_files.h"
#include "exitinfo/conversion_sequence.h"
#include "exitinfo/converter_support.h"

namespace {

// EXITINFO.BBS as found (2363 bytes compared, one more tells it is longer).
uint8_t current[kRa200Size];
uint16_t current_size = 0;
bool current_missing = false;
bool current_is_ra200 = false;

// The backup and its conversion, in the converter's work records.
uint8_t* const backup_record = ConverterBoardRecord;
uint8_t* const forward_record = ConverterRa200Record;

struct Leftover {
  bool present;
  bool whole;             // exactly its layout's size
  bool is_conversion;     // EXITINFO.BBS is its forward conversion
  bool already_restored;  // EXITINFO.BBS is its record, or a restore of it
};
Leftover leftovers[kLayoutCount];

const char kBoardName[] = "EXITINFO.BBS";

RecoveryReport Report(RecoveryOutcome outcome, const String& detail) {
  return RecoveryReport{outcome, detail};
}

RecoveryReport Failed(uint16_t status, const char* doing, const String& name) {
  ConverterDebug("Error " + NumberText(status) + " " + doing + " " + name);
  return Report(kRecoveryFailed, String(doing) + " " + name + ": DOS error " + NumberText(status));
}

// The backup's record into backup_record and its conversion into
// forward_record (which also keeps a SuperBBS password in memory, for
// the restore).
bool ReadBackup(const String& dir, uint8_t layout) {
  const ExitInfoLayout& l = kExitInfoLayouts[layout];
  uint16_t size = 0;
  bool longer = false;
  if (ReadWholeFile(dir + l.BackupTestName, backup_record, l.Size, &size, &longer) != kDosOk ||
      size != l.Size || longer) {
    return false;
  }
  MemFill(forward_record, 0, kRa200Size);
  MuteConverterDebug(true);
  l.Forward(backup_record, forward_record);
  MuteConverterDebug(false);
  return true;
}

void Examine(const String& dir, uint8_t layout) {
  const ExitInfoLayout& l = kExitInfoLayouts[layout];
  Leftover& found = leftovers[layout];
  found = Leftover{FileThere(dir + l.BackupTestName), false, false, false};
  if (!found.present || !ReadBackup(dir, layout)) return;
  found.whole = true;
  if (current_missing) return;
  if (current_is_ra200) {
    found.is_conversion = MemCompare(current, forward_record, kRa200Size) == 0;
    return;
  }
  if (current_size != l.Size) return;
  found.already_restored = MemCompare(current, backup_record, l.Size) == 0;
  if (found.already_restored) return;
  // What a restore of an unchanged run writes (the backup's record is read
  // again before it is used).
  MuteConverterDebug(true);
  l.Restore(forward_record, backup_record);
  MuteConverterDebug(false);
  found.already_restored = MemCompare(current, backup_record, l.Size) == 0;
}

// The board's record back under its own name from this backup (with the
// 2.00 fields carried back when EXITINFO.BBS holds a 2.00 record), then
// the backup removed.
RecoveryReport PutBack(const String& dir, uint8_t layout) {
  const ExitInfoLayout& l = kExitInfoLayouts[layout];
  const String backup = dir + l.BackupTestName;
  const String board = dir + kBoardName;
  ConverterDebug("Recovering " + board + " from " + backup);
  // The backup again, and its password in memory again for the restore.
  if (!ReadBackup(dir, layout)) return Failed(kRunDiskReadError, "Trying To Read", backup);
  if (!current_missing) l.Restore(current, backup_record);
  uint8_t failed_step = 0;
  uint16_t status = DosReplaceFile(board.CStr(), backup_record, l.Size, &failed_step);
  if (status != kDosOk) return Failed(status, "Trying To Recover", board);
  return Report(kRecordBack, String(kBoardName) + " put back in its own layout from " + l.Backup);
}

RecoveryReport RemoveBackup(const String& dir, uint8_t layout, const RecoveryReport& done) {
  const String backup = dir + kExitInfoLayouts[layout].BackupTestName;
  ConverterDebug("Deleting " + backup);
  uint16_t status = DosDelete(backup.CStr());
  if (status != kDosOk) return Failed(status, "Trying To Delete", backup);
  return done;
}

}  // namespace

RecoveryReport RecoverExitInfo(const String& dir, RecoveryMode mode) {
  // New files of replacements that never got their name: no one's
  // record. Only those of this program; anything else stays.
  bool removed_temporary = false;
  for (uint8_t i = 0; i <= kLayoutCount; ++i) {
    const String name = dir + (i == kLayoutCount ? kBoardName : kExitInfoLayouts[i].Backup);
    uint16_t removed = 0;
    uint16_t status = DosRemoveReplaceLeftovers(name.CStr(), &removed);
    if (removed > 0) ConverterDebug("Deleting what a replace of " + name + " left");
    if (status != kDosOk) return Failed(status, "Trying To Delete what a replace left of", name);
    removed_temporary = removed_temporary || removed > 0;
  }

  const String board = dir + kBoardName;
  bool longer = false;
  uint16_t status = ReadWholeFile(board, current, kRa200Size, &current_size, &longer);
  current_missing = status == kDosFileNotFound;
  if (status != kDosOk && !current_missing) return Failed(status, "Trying To Read", board);
  // An empty file holds no record to lose (a board script may make one
  // where it found none).
  if (status == kDosOk && current_size == 0) current_missing = true;
  current_is_ra200 = !current_missing && current_size == kRa200Size && !longer;
  if (longer) current_size = 0;  // no layout of ours

  uint8_t present = 0, whole = 0, chosen = kLayoutCount, only_whole = kLayoutCount;
  for (uint8_t i = 0; i < kLayoutCount; ++i) {
    Examine(dir, i);
    if (leftovers[i].present) ++present;
    if (leftovers[i].whole) {
      ++whole;
      only_whole = i;
    }
    if (leftovers[i].is_conversion && chosen == kLayoutCount) chosen = i;
  }
  if (present == 0) {
    return removed_temporary ? Report(kRecordBack, "a temporary file removed")
                             : Report(kNothingLeft, "nothing left to recover");
  }
  // A missing record has one source only when one backup is there; the
  // sysop's command also carries back a 2.00 record the run changed.
  if (chosen == kLayoutCount && whole == 1 &&
      (current_missing || (current_is_ra200 && mode == kRecoverByCommand))) {
    chosen = only_whole;
  }

  bool changed = removed_temporary;
  String detail;
  auto note = [&detail](const String& text) {
    if (!detail.Empty()) detail += "; ";
    detail += text;
  };
  if (chosen != kLayoutCount) {
    RecoveryReport done = PutBack(dir, chosen);
    if (done.outcome == kRecordBack) done = RemoveBackup(dir, chosen, done);
    if (done.outcome != kRecordBack) return done;
    note(done.detail);
    changed = true;
  }
  // What is left: backups whose record EXITINFO.BBS already holds (a
  // restore that died before it removed its backup) go on the sysop's
  // command; the rest stays as found.
  for (uint8_t i = 0; i < kLayoutCount; ++i) {
    const Leftover& found = leftovers[i];
    if (!found.present || i == chosen) continue;
    const char* name = kExitInfoLayouts[i].Backup;
    if (found.already_restored && mode == kRecoverByCommand) {
      RecoveryReport done = RemoveBackup(dir, i, Report(kRecordBack, ""));
      if (done.outcome != kRecordBack) return done;
      note(String(name) + " removed: " + kBoardName + " holds its record");
      changed = true;
      continue;
    }
    const char* reason = !found.whole       ? "not a whole record of its layout"
                         : current_missing  ? "another backup could be the board's record"
                         : current_is_ra200 ? "EXITINFO.BBS is not its conversion"
                                            : "EXITINFO.BBS is another record";
    ConverterDebug("Leaving " + dir + kExitInfoLayouts[i].BackupTestName + " alone - " + reason);
    note(String(name) + " left as found: " + reason);
  }
  // The board still lacks its record in its own layout.
  if (chosen == kLayoutCount && (current_missing || current_is_ra200))
    return Report(kLeftAsFound, detail);
  return Report(changed ? kRecordBack : kNothingLeft, detail);
}
