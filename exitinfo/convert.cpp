// Detection of the board's layout and the entry that converts and restores.
#include "exitinfo/convert.h"

#include "dir_lock.h"
#include "doorkit/exit_codes.h"
#include "doorkit/session.h"
#include "doorkit/text_utils.h"
#include "dos_dirs.h"
#include "dos_files.h"
#include "dos_process.h"
#include "exitinfo/conversion_sequence.h"
#include "exitinfo/converter_support.h"
#include "exitinfo/recovery.h"
#include "path_limits.h"
#include "sysop_lines.h"

bool ExitInfoConverted = false;

namespace {

// The layout this run converted; a restore touches no other backup.
uint8_t converted_layout = kLayoutCount;
// Another door held the board directory: this run never looked at its files.
bool held_by_another = false;

// In the order in which a restore looks for the backups.
constexpr Hook kRestores[kLayoutCount] = {
    RestoreToRa110, RestoreToQbbs275, RestoreToQbbs276, RestoreToQbbs280, RestoreToSbbs117,
};

bool EnvironmentSet(const char* name) {
  String value;
  return GetEnvironmentVariable(name, &value) && !value.Empty();
}

// The directory search FileExists makes, with its answer kept: a search
// that could not be made (no descriptor left, say) is no missing file.
uint16_t LookFor(const String& path) {
  // On DOS the copy cuts the name to the longest path DOS takes.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization) see above
  Text<kFileNameCapacity> wanted(path);
  SearchRecord found;
  return DosFindFirst(wanted.CStr(), kAttrAnyFile, &found);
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

void NormaliseDropDir() {
  auto& dir = Session.DropFileDir;
  if (!dir.Empty() && dir.Last() != '\\') dir += '\\';
}

// The lines of a second look at EXITINFO.BBS, as every end writes them;
// only nothing is converted at the end.
void LookAgainAtExit() {
  const String path = Session.DropFileDir + "ExitInfo.BBS";
  ConverterDebug("Converting : " + path);
  uint16_t status = LookFor(path);
  if (NotThere(status)) {
    ConverterDebug(path + " Not Found!");
  } else if (status != kDosOk) {
    ConverterDebug("Error " + NumberText(status) + " Trying To Find " + path);
  } else if (FileSizeOf(path) == kRa200Size) {
    ConverterDebug("RA V2.00 Exitinfo.bbs - No Change Required");
    Session.RA200 = true;
    ConverterDebug("Setting RA200 to TRUE");
  }
}

void Converted(uint8_t layout) {
  ExitInfoConverted = true;
  converted_layout = layout;
}

void RestoreThisRunsBackup() {
  for (uint8_t i = 0; i < kLayoutCount; ++i) {
    String backup = Session.DropFileDir + kExitInfoLayouts[i].BackupTestName;
    // This run's own backup is restored without a test: a search that
    // fails once must not leave the board with the 2.00 record.
    if (i == converted_layout) {
      kRestores[i]();
    } else if (FileExists(backup)) {
      // Left over from an earlier run: its record is not the one the board
      // handed to this run.
      ConverterDebug("Leaving " + backup + " alone - not made by this run");
    }
  }
  converted_layout = kLayoutCount;
}

}  // namespace

void ConvertExitInfo() {
  NormaliseDropDir();
  const String& dir = Session.DropFileDir;
  ConverterDebug("ExitInfo.BBS Conversion Routines");
  if (ExitInfoConverted) {
    RestoreThisRunsBackup();
    ExitInfoConverted = false;
    ReleaseDirectoryLock();
  } else if (TakeDirectoryLock(dir.CStr()) == kDirectoryBusy) {
    // Another door has the board's files in its hands: this run leaves
    // them to it, and its exit call finds nothing to restore.
    ConverterDebug(dir + "ExitInfo.BBS in use by another door - not converting");
    held_by_another = true;
  } else {
    held_by_another = false;
    RecoverExitInfo(dir, kRecoverAtDoorStart);
    ConvertExitInfoFile("ExitInfo.BBS");
    if (!ExitInfoConverted) ReleaseDirectoryLock();
  }
  ConverterDebug(Session.RA200 ? "RA200 is true" : "RA200 is NOT true... hmmm");
}

void ConvertExitInfoAtExit() {
  if (ExitInfoConverted) {
    ConvertExitInfo();
    return;
  }
  NormaliseDropDir();
  ConverterDebug("ExitInfo.BBS Conversion Routines");
  if (!held_by_another) LookAgainAtExit();
  ConverterDebug(Session.RA200 ? "RA200 is true" : "RA200 is NOT true... hmmm");
}

void ConvertExitInfoFile(const String& name) {
  const String path = Session.DropFileDir + name;
  ConverterDebug("Converting : " + path);
  uint16_t status = LookFor(path);
  if (NotThere(status)) {
    ConverterDebug(path + " Not Found!");
    SysopLine((path + " Not Found!").CStr());
    Halt(kExitExitInfoFailed);
  }
  if (status != kDosOk) {
    ConverterDebug("Error " + NumberText(status) + " Trying To Find " + path);
    SysopLine((path + " could not be looked for: " + WhatFailed(status)).CStr());
    Halt(kExitExitInfoFailed);
  }
  const ExitInfoLayout* layouts = kExitInfoLayouts;
  switch (FileSizeOf(path)) {
    case kQbbs275Size:  // also SuperBBS 1.17: the environment tells
      if (EnvironmentSet("QUICK")) {
        ConverterDebug(layouts[kLayoutQbbs275].DetectionLine);
        ConvertFromQbbs275();
        Converted(kLayoutQbbs275);
        Session.QBBS275 = true;
      } else if (EnvironmentSet("SBBS")) {
        ConverterDebug(layouts[kLayoutSbbs117].DetectionLine);
        ConvertFromSbbs117();
        Converted(kLayoutSbbs117);
        Session.SBBS117 = true;
      }
      break;
    case kQbbs276Size:
      ConverterDebug(layouts[kLayoutQbbs276].DetectionLine);
      ConvertFromQbbs276();
      Converted(kLayoutQbbs276);
      ConverterDebug("QBBS276 := True;");
      Session.QBBS276 = true;
      break;
    case kQbbs280Size:
      ConverterDebug(layouts[kLayoutQbbs280].DetectionLine);
      ConvertFromQbbs280();
      Converted(kLayoutQbbs280);
      ConverterDebug("QBBS280 := True;");
      Session.QBBS280 = true;
      break;
    case kRa110Size:
      ConverterDebug(layouts[kLayoutRa110].DetectionLine);
      ConvertFromRa110();
      Converted(kLayoutRa110);
      Session.RA110 = true;
      break;
    case kRa200Size:
      ConverterDebug("RA V2.00 Exitinfo.bbs - No Change Required");
      Session.RA200 = true;
      ConverterDebug("Setting RA200 to TRUE");
      break;
    default:
      break;
  }
}
