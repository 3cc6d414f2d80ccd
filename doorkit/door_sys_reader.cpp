// DOOR.SYS, the 52-line form: port, rate, node, the caller's name and
// place, security, minutes left, graphics, and the sysop's and caller's
// alias names further down.
#include "doorkit/drop_files.h"
#include "doorkit/text_utils.h"

namespace doorkit {

namespace {

// The lines this reader needs; the rest of the 52 are the board's.
constexpr uint8_t kPortLine = 1;
constexpr uint8_t kRateLine = 2;
constexpr uint8_t kNodeLine = 4;
constexpr uint8_t kNameLine = 10;
constexpr uint8_t kLocationLine = 11;
constexpr uint8_t kSecurityLine = 15;
constexpr uint8_t kMinutesLine = 19;
constexpr uint8_t kGraphicsLine = 20;
constexpr uint8_t kSysopNameLine = 35;
constexpr uint8_t kAliasLine = 36;

bool IsGraphics(const DropText& text) {
  // "GR" graphics, "NG" none, "7E" seven-bit text.
  return text.Length() == 2 && UpperCaseChar(text.At(0)) == 'G' && UpperCaseChar(text.At(1)) == 'R';
}

}  // namespace

bool ReadDoorSys(const DropFileLines& lines, DropFileRecord* record, DropFileFault* fault) {
  *record = DropFileRecord{};
  record->Form = kDropFormDoorSys;
  record->Handle = -1;
  if (!DropPortLine(lines, kPortLine, record, fault)) return false;
  const DropText* text = nullptr;
  if (!DropTextLine(lines, kRateLine, "rate", &text, fault)) return false;
  record->BaudText = *text;
  int32_t node = 0;
  if (!DropNumberLine(lines, kNodeLine, "node", &node, fault)) return false;
  record->Node = static_cast<uint16_t>(node);
  if (!DropTextLine(lines, kNameLine, "caller's name", &text, fault)) return false;
  SplitFullName(*text, &record->CallerFirstName, &record->CallerLastName);
  if (!DropTextLine(lines, kLocationLine, "caller's location", &text, fault)) return false;
  record->Location = *text;
  int32_t security = 0;
  if (!DropNumberLine(lines, kSecurityLine, "security level", &security, fault)) return false;
  record->Security = static_cast<uint16_t>(security);
  int32_t minutes = 0;
  if (!DropNumberLine(lines, kMinutesLine, "minutes left", &minutes, fault)) return false;
  record->MinutesLeft = static_cast<int16_t>(minutes);
  if (!DropTextLine(lines, kGraphicsLine, "graphics", &text, fault)) return false;
  record->Ansi = IsGraphics(*text);
  // Older boards stop before the sysop's name: the form's first 31 lines
  // say all a door needs.
  if (lines.Count >= kSysopNameLine) {
    SplitFullName(lines.Line[kSysopNameLine - 1], &record->SysopFirstName, &record->SysopLastName);
  }
  if (lines.Count >= kAliasLine) record->CallerAlias = lines.Line[kAliasLine - 1];
  return true;
}

}  // namespace doorkit
