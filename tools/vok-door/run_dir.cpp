// The directory vok runs on (RA). In a board's directory only a
// dorinfo1.def of vok-door's own is written, and removed after the run; a
// note in the node's home names it, so that one a killed run left behind
// is taken away by the next call.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door.h"

using doorkit::kDropFormDorinfo;

namespace {

std::string NotePath(const std::string& home) {
  return home + "/dorinfo.written";
}

}  // namespace

std::string DorinfoToWrite(const DoorCall& call) {
  if (call.form == kDropFormDorinfo) return call.drop_bytes;
  char text[1024];
  size_t size = WriteDorinfo(call.record, text, sizeof text);
  return std::string(text, size);
}

bool PrepareRunDirectory(const DoorCall& call, std::string* why) {
  if (!call.board_dir) {
    if (mkdir(call.run_dir.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = "cannot make " + call.run_dir + ": " + Errno();
      return false;
    }
    // An empty record: the door leaves it as it is.
    if (!WriteWhole(call.run_dir + "/EXITINFO.BBS", "", why)) return false;
  }
  if (call.dorinfo_write.empty()) return true;
  const std::string bytes = DorinfoToWrite(call);
  if (call.board_dir && !WriteWhole(NotePath(call.home), call.dorinfo_write + "\n" + bytes, why)) {
    return false;
  }
  if (!WriteWhole(call.dorinfo_write, bytes, why)) {
    unlink(NotePath(call.home).c_str());
    return false;
  }
  return true;
}

void TidyRunDirectory(const DoorCall& call) {
  if (!call.board_dir || call.dorinfo_write.empty()) return;
  unlink(call.dorinfo_write.c_str());
  unlink(NotePath(call.home).c_str());
}

bool LeftByAnEarlierCall(const std::string& home, const std::string& path) {
  std::string note;
  std::string held;
  std::string why;
  if (!ReadWhole(NotePath(home), &note, &why)) return false;
  size_t newline = note.find('\n');
  // Only while it is still the file this program wrote: the board may
  // have written its own since.
  return newline != std::string::npos && note.substr(0, newline) == path &&
         ReadWhole(path, &held, &why) && held == note.substr(newline + 1);
}

void RemoveLeftDorinfo(const std::string& home) {
  std::string note;
  std::string why;
  if (!ReadWhole(NotePath(home), &note, &why)) return;
  const std::string path = note.substr(0, note.find('\n'));
  if (LeftByAnEarlierCall(home, path)) unlink(path.c_str());
  unlink(NotePath(home).c_str());
}
