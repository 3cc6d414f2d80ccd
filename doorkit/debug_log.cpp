// The debug log: one stamped line per call, appended to "DEBUG" + node +
// ".QND" in the program's directory. The file is opened and closed for
// every line so that each line is on the disk before the next step.
#include "doorkit/debug_log.h"

#include "clock.h"
#include "doorkit/session.h"
#include "dos_files.h"
#include "path_limits.h"
#include "sysop_lines.h"

namespace doorkit {

namespace {

constexpr char kKitMarker[] = " % ";

// ProgramDir + "DEBUG" + node + ".QND" as an ASCIIZ name. Built in a buffer
// of its own: a long program directory must not cut the file name.
struct LogName {
  char chars[kProgramDirCapacity + sizeof "DEBUG" - 1 + 3 + sizeof ".QND"];
};

void Put(char*& at, const char* s, size_t count) {
  MemCopy(at, s, count);
  at += count;
}

LogName BuildLogName() {
  LogName name;
  char* at = name.chars;
  Put(at, Session.ProgramDir.CStr(), Session.ProgramDir.Length());
  Put(at, "DEBUG", 5);
  Put(at, Session.NodeNumber.CStr(), Session.NodeNumber.Length());
  Put(at, ".QND", 4);
  *at = 0;
  // cppcheck-suppress uninitvar ; the name is written up to its end mark
  return name;
}

// The line appended and the file closed; the DOS error of the first step
// that failed otherwise.
uint16_t AppendLine(const char* name, const char* bytes, uint16_t count) {
  FileHandle handle;
  // Only a missing log is made anew: one that is there but cannot be
  // opened (a link of another user's, say) is a log that cannot be written.
  uint16_t status = DosOpen(name, kOpenKitMode, &handle);
  if (status == kDosFileNotFound) status = DosCreate(name, 0, &handle);
  if (status != kDosOk) return status;
  uint32_t end;
  status = DosSeek(handle, 0, kSeekFromEnd, &end);
  uint16_t written = 0;
  if (status == kDosOk) status = DosWrite(handle, bytes, count, &written);
  if (status == kDosOk && written != count) status = kRunDiskWriteError;
  uint16_t closed = DosClose(handle);
  return status != kDosOk ? status : closed;
}

}  // namespace

String DebugDateText() {
  DosDate d = GetDate();
  return ZeroPadded(d.month, 2) + "-" + ZeroPadded(d.day, 2) + "-" + ZeroPadded(d.year % 100, 2);
}

String DebugTimeText() {
  DosTime t = GetTime();
  return ZeroPadded(t.hour, 2) + ":" + ZeroPadded(t.minute, 2) + ":" + ZeroPadded(t.second, 2) +
         "." + ZeroPadded(t.hundredths, 2);
}

void WriteDebug(const String& text) {
  WriteDebugMarked(kKitMarker, text);
}

void WriteDebugMarked(const char* marker, const String& text) {
  if (!Kit.DebugLog) return;
  // Cut to 255 as it is built: only the message loses characters.
  String line = marker + DebugDateText() + "  " + DebugTimeText() + "   " + text;

  LogName name = BuildLogName();
  char bytes[String::kCapacity + 2];
  MemCopy(bytes, line.CStr(), line.Length());
  bytes[line.Length()] = '\r';
  bytes[line.Length() + 1] = '\n';
  uint16_t status = AppendLine(name.chars, bytes, static_cast<uint16_t>(line.Length() + 2));
  if (status == kDosOk) return;
  // Debugging is the sysop's help, not the caller's call: a log that
  // cannot be written ends it, once and said, and the door goes on.
  Kit.DebugLog = false;
  SysopLine((String("debug log ") + name.chars + " cannot be written (DOS error " +
             DecimalText(status) + "): debugging off")
                .CStr());
}

void WriteConverterDebug(const String& text) {
  WriteDebugMarked(" * ", text);
}

}  // namespace doorkit
