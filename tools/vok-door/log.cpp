// The node's log: vok's own lines on its standard error, and one line of
// vok-door's per call.
#include <fcntl.h>
#include <stdio.h>
#include <time.h>

#include "door.h"

// Opens the node's log and builds the one line that records a call. LogLine sends the caller,
// prompt and answer through PrintableAnswer, so a quote or line end in them cannot break the
// line's form; the meaning, which callers may extend beyond ExitMeaning's text, goes in as given.
// O_APPEND puts each write at the file's current end, which lets vok's messages and these lines
// share the file, and O_NOFOLLOW makes the open fail if vok.log is a symbolic link.
int OpenLog(const std::string& home) {
  return open((home + "/vok.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
              0600);
}

// The results are string literals, never null and not to be freed. A code without a case, such as
// 42, reads "an unexpected end".
const char* ExitMeaning(int code) {
  switch (code) {
    case 0:
      return "answered";
    case 1:
      return "carrier lost, or ended by a signal";
    case 2:
      return "the caller's time was used up";
    case 3:
      return "the caller was inactive too long";
    case 4:
      return "no drop file";
    case 5:
      return "EXITINFO.BBS missing, a conversion step failed, or the board's record could not be "
             "put back";
    case 6:
      return "a directory that does not exist";
    case 7:
      return "the line took no byte for a minute";
    case 8:
      return "too little memory";
    case 9:
      return "the machine image was refused";
    case kExitSetUpWrong:
      return "started nothing: the node's set-up is wrong";
    case kExitAnotherDoorRuns:
      return "the machine image is held by another door";
    case 29:
      return "run-time error: write fault";
    case 30:
      return "run-time error: read fault";
    case 100:
      return "run-time error: disk read error";
    case 101:
      return "run-time error: disk write error";
    default:
      return "an unexpected end";
  }
}

// Escapes the backslash too, so an escape can be told from typed text: the bytes Y, CR, 00, 48
// come out as Y\r\x00H.
std::string PrintableAnswer(const std::string& bytes) {
  std::string text;
  // Unsigned, so that a byte such as E4 is formatted as \xE4 and not as a negative number.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\\' || c == '"') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

std::string LogLine(const DoorCall& call, int code, const std::string& meaning,
                    const std::string& answer, double seconds) {
  char stamp[32];
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string caller;
  // A last name is used only behind a first name; without one the caller field stays empty.
  if (!call.record.CallerFirstName.Empty()) {
    caller = call.record.CallerFirstName.CStr();
    if (!call.record.CallerLastName.Empty())
      caller += std::string(" ") + call.record.CallerLastName.CStr();
  }
  std::string prompt = call.prompt_shown;
  // Without a shown prompt, the first argument meant for vok stands in, as the caller typed or the
  // board passed it.
  if (prompt.empty() && !call.vok_args.empty()) prompt = call.vok_args[0];
  char duration[32];
  snprintf(duration, sizeof duration, "%.1fs", seconds);
  return std::string(stamp) + " node=" + call.node + " caller=\"" + PrintableAnswer(caller) +
         "\" prompt=\"" + PrintableAnswer(prompt) + "\" exit=" + std::to_string(code) + " (" +
         meaning + ") answer=\"" + PrintableAnswer(answer) + "\" time=" + duration + "\n";
}
