// DOOR32.SYS: the line kind and its handle first, then rate, board, the
// caller's names, security, minutes left, emulation and node.
#include "doorkit/drop_files.h"

namespace doorkit {

namespace {

constexpr int32_t kCommLocal = 0;
constexpr int32_t kCommSerial = 1;
constexpr int32_t kCommTelnet = 2;
constexpr int32_t kEmulationAscii = 0;

}  // namespace

bool ReadDoor32(const DropFileLines& lines, DropFileRecord* record, DropFileFault* fault) {
  *record = DropFileRecord{};
  record->Form = kDropFormDoor32;
  record->Handle = -1;
  int32_t comm = 0;
  if (!DropNumberLine(lines, 1, "comm type", &comm, fault)) return false;
  if (comm != kCommLocal && comm != kCommSerial && comm != kCommTelnet) {
    fault->LineNumber = 1;
    fault->Field = "comm type";
    fault->Expected = "0 (local), 1 (serial) or 2 (telnet)";
    fault->Held = lines.Line[0];
    fault->Missing = false;
    return false;
  }
  int32_t handle = 0;
  if (!DropNumberLine(lines, 2, "comm or socket handle", &handle, fault)) return false;
  record->Handle = handle;
  record->Line = comm == kCommLocal    ? kDropLineLocal
                 : comm == kCommSerial ? kDropLineSerial
                                       : kDropLineTelnet;
  // A serial handle is the board's open port, not a port number: a door
  // on a DORINFO port line would say COM1 for the first port.
  record->ComPort = comm == kCommLocal ? 0 : 1;
  const DropText* text = nullptr;
  if (!DropTextLine(lines, 3, "rate", &text, fault)) return false;
  record->BaudText = *text;
  if (!DropTextLine(lines, 4, "board", &text, fault)) return false;
  record->BbsName = *text;
  if (!DropTextLine(lines, 6, "caller's real name", &text, fault)) return false;
  DropText real_name = *text;
  if (!DropTextLine(lines, 7, "caller's handle", &text, fault)) return false;
  record->CallerAlias = *text;
  SplitFullName(real_name.Empty() ? record->CallerAlias : real_name, &record->CallerFirstName,
                &record->CallerLastName);
  int32_t security = 0;
  if (!DropNumberLine(lines, 8, "security level", &security, fault)) return false;
  record->Security = static_cast<uint16_t>(security);
  int32_t minutes = 0;
  if (!DropNumberLine(lines, 9, "minutes left", &minutes, fault)) return false;
  record->MinutesLeft = static_cast<int16_t>(minutes);
  int32_t emulation = 0;
  if (!DropNumberLine(lines, 10, "emulation", &emulation, fault)) return false;
  record->Ansi = emulation != kEmulationAscii;
  // The node line came later to the form; a file without it is still whole.
  if (lines.Count >= 11) {
    int32_t node = 0;
    if (!DropNumberLine(lines, 11, "node", &node, fault)) return false;
    record->Node = static_cast<uint16_t>(node);
  }
  return true;
}

}  // namespace doorkit
