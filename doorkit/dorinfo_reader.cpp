// DORINFO1.DEF and DORINFOn.DEF: board, sysop, port, rate, caller, place,
// graphics, security and minutes left on twelve lines.
#include "doorkit/drop_files.h"

namespace doorkit {

bool ReadDorinfo(const DropFileLines& lines, DropFileRecord* record, DropFileFault* fault) {
  *record = DropFileRecord{};
  record->Form = kDropFormDorinfo;
  record->Handle = -1;
  const DropText* text = nullptr;
  if (!DropTextLine(lines, 1, "board name", &text, fault)) return false;
  record->BbsName = *text;
  if (!DropTextLine(lines, 2, "sysop's first name", &text, fault)) return false;
  record->SysopFirstName = *text;
  if (!DropTextLine(lines, 3, "sysop's last name", &text, fault)) return false;
  record->SysopLastName = *text;
  if (!DropPortLine(lines, 4, record, fault)) return false;
  if (!DropTextLine(lines, 5, "rate", &text, fault)) return false;
  record->BaudText = *text;
  if (!DropTextLine(lines, 7, "caller's first name", &text, fault)) return false;
  record->CallerFirstName = *text;
  if (!DropTextLine(lines, 8, "caller's last name", &text, fault)) return false;
  record->CallerLastName = *text;
  if (!DropTextLine(lines, 9, "caller's location", &text, fault)) return false;
  record->Location = *text;
  if (!DropTextLine(lines, 10, "graphics", &text, fault)) return false;
  // Exactly "0" turns graphics off; "1", "2" or even an empty line turns them on.
  record->Ansi = *text != "0";
  int32_t security = 0;
  if (!DropNumberLine(lines, 11, "security level", &security, fault)) return false;
  record->Security = static_cast<uint16_t>(security);
  int32_t minutes = 0;
  if (!DropNumberLine(lines, 12, "minutes left", &minutes, fault)) return false;
  // The fault has the full 32-bit number to work with; the record keeps 16 bits, signed.
  record->MinutesLeft = static_cast<int16_t>(minutes);
  return true;
}

}  // namespace doorkit
