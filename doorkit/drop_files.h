// The drop files boards write for a door: DORINFO (DORINFO1.DEF,
// DORINFOn.DEF), DOOR32.SYS and DOOR.SYS (the 52-line form), read from
// their bytes into one neutral record, and a DORINFO file written from that
// record. Nothing here opens a file: the caller reads the bytes its own way,
// so a door, a tool or a test can use the readers alike.
//
// The readers are strict where a door depends on a value: a number line
// that is not a number, a port line that names no port, or a missing line
// is a fault naming the line and what it held. Blanks around a line are
// cut; lines end at CR LF, CR or LF; a Ctrl-Z ends the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime.h"

namespace doorkit {

enum DropFileForm : uint8_t {
  kDropFormUnknown,
  kDropFormDorinfo,  // DORINFO1.DEF, DORINFOn.DEF
  kDropFormDoor32,   // DOOR32.SYS
  kDropFormDoorSys,  // DOOR.SYS
};

// How the caller is connected, as the drop file says.
enum DropLineKind : uint8_t {
  kDropLineLocal,   // the sysop at the board's own console
  kDropLineSerial,  // a serial port (ComPort)
  kDropLineTelnet,  // a telnet socket (Handle, DOOR32.SYS only)
};

using DropText = Text<80>;

struct DropFileRecord {
  DropFileForm Form;
  DropText BbsName;
  DropText SysopFirstName;
  DropText SysopLastName;
  DropText CallerFirstName;
  DropText CallerLastName;
  DropText CallerAlias;  // DOOR32.SYS and DOOR.SYS; empty for DORINFO
  DropText Location;
  DropText BaudText;  // as the board wrote it ("38400 BAUD,N,8,1" or "38400")
  DropLineKind Line;
  uint8_t ComPort;  // 1 for COM1; 0 when the line is not a serial port
  int32_t Handle;   // DOOR32.SYS line 2; -1 when none was given
  bool Ansi;
  uint16_t Security;
  int16_t MinutesLeft;
  uint16_t Node;  // 0 when the form does not say
};

struct DropFileFault {
  uint8_t LineNumber;    // 0: no fault
  const char* Field;     // what the line is ("minutes left")
  const char* Expected;  // what it should hold ("a number")
  DropText Held;         // what it held
  bool Missing;          // the file ends before the line
};

// The lines of a drop file: the first kDropFileMaxLines, each cut to its
// first 80 bytes and trimmed of blanks.
constexpr uint8_t kDropFileMaxLines = 52;
struct DropFileLines {
  uint8_t Count;
  DropText Line[kDropFileMaxLines];
};
void SplitDropFileLines(const uint8_t* bytes, size_t size, DropFileLines* out);

// The form a file name names, without regard to case: DORINFO<x>.DEF
// (x one letter or digit), DOOR32.SYS, DOOR.SYS; anything else unknown.
DropFileForm DropFormOfName(const char* name);
// The form of a file by its contents, for a name that says nothing: a
// DOOR32.SYS has 0, 1 or 2 on its first line and at most 13 lines, a
// DOOR.SYS "COMn:" on its first line and 20 lines or more.
DropFileForm DropFormOfContents(const DropFileLines& lines);
const char* DropFormName(DropFileForm form);

// Each reader fills `record` and returns true, or returns false with the
// first fault in `fault`.
bool ReadDorinfo(const DropFileLines& lines, DropFileRecord* record, DropFileFault* fault);
bool ReadDoor32(const DropFileLines& lines, DropFileRecord* record, DropFileFault* fault);
bool ReadDoorSys(const DropFileLines& lines, DropFileRecord* record, DropFileFault* fault);
bool ReadDropFile(DropFileForm form, const DropFileLines& lines, DropFileRecord* record,
                  DropFileFault* fault);

// For the readers: line `number` (from 1) as a number, or a fault naming
// `field`; the line as text, or a fault when the file ends before it.
bool DropNumberLine(const DropFileLines& lines, uint8_t number, const char* field, int32_t* value,
                    DropFileFault* fault);
bool DropTextLine(const DropFileLines& lines, uint8_t number, const char* field,
                  const DropText** text, DropFileFault* fault);
// A port line: "COM0" a local call, "COMn" serial port n; a ":" behind
// is allowed (DOOR.SYS writes "COM1:").
bool DropPortLine(const DropFileLines& lines, uint8_t number, DropFileRecord* record,
                  DropFileFault* fault);
// A full name split at its first blank into first and last name.
void SplitFullName(const DropText& full, DropText* first, DropText* last);

// The fault as one line for the sysop: "line 12 (minutes left) holds "x",
// not a number".
String DropFaultText(const DropFileFault& fault);

// A DORINFO1.DEF for `record`: twelve lines ended by CR LF, the port line
// COM0 for a local call and COMn otherwise (COM1 for a socket). Returns the
// number of bytes written into `out`, 0 when `capacity` is too small.
size_t WriteDorinfo(const DropFileRecord& record, char* out, size_t capacity);

}  // namespace doorkit
