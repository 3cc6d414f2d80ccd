// vokpc recover DIR: after a door that did not end normally, the board's
// record back in its own layout from the backup the door's conversion
// left, the backup and any temporary file removed.
#include <stdio.h>

#include "commands.h"
#include "dir_lock.h"
#include "exitinfo/recovery.h"

namespace {
constexpr int kExitNotRecovered = 5;
}  // namespace

int RecoverCommand(const Arguments& args) {
  if (args.size() != 1 || args[0].empty()) return Fail(kExitUsage, "recover: give one directory");
  String dir(args[0].c_str());
  if (dir.Length() != args[0].size()) return Fail(kExitUsage, "recover: directory name too long");
  if (dir.Last() != '/' && dir.Last() != '\\') dir += '\\';
  const std::string where = "recover: " + args[0] + ": ";
  if (TakeDirectoryLock(dir.CStr()) == kDirectoryBusy) {
    return Fail(kExitNotRecovered, where + "a door is running on it; nothing touched");
  }
  RecoveryReport report = RecoverExitInfo(dir, kRecoverByCommand);
  ReleaseDirectoryLock();
  const std::string detail = report.detail.CStr();
  switch (report.outcome) {
    case kNothingLeft:
    case kRecordBack:
      printf("%s\n",
             (args[0] + ": " + (detail.empty() ? "nothing left to recover" : detail)).c_str());
      return 0;
    case kLeftAsFound:
      return Fail(kExitNotRecovered,
                  where + "the board's record cannot be told; files left as found: " + detail);
    case kRecoveryFailed:
    default:
      return Fail(kExitNotRecovered, where + detail + "; the backup is kept");
  }
}
