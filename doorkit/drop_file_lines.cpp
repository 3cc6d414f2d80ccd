// The lines of a drop file and the pieces every reader shares: the form a
// name or contents names, number and text lines with their faults.
#include "doorkit/drop_files.h"
#include "doorkit/text_utils.h"
#include "text_codes.h"

namespace doorkit {

namespace {

// Shared groundwork for the drop-file readers: SplitDropFileLines turns raw bytes into trimmed
// lines, DropFormOfName or DropFormOfContents tells the form, and ReadDropFile passes the lines to
// the reader for it. The readers come back here for single lines through DropTextLine,
// DropNumberLine and DropPortLine, which count from 1 and fill the fault when they return false.
// DropFaultText words that fault. No state is kept between calls.
constexpr uint8_t kEndOfFile = 26;  // Ctrl-Z ends a DOS text file

void TrimBlanks(DropText& text) {
  while (!text.Empty() && text.Last() == ' ') text.Truncate(text.Length() - 1);
  size_t lead = 0;
  while (lead < text.Length() && text.At(lead) == ' ') ++lead;
  text.Erase(0, lead);
}

// The second argument must already be in capitals, since only the name is folded. A shorter name
// fails at its terminating zero, so the loop never reads past it.
bool SameLetters(const char* name, const char* upper) {
  for (; *upper; ++name, ++upper) {
    if (UpperCaseChar(static_cast<uint8_t>(*name)) != static_cast<uint8_t>(*upper)) return false;
  }
  // Both must end together, or "DOOR.SYS1" would match "DOOR.SYS".
  return *name == 0;
}

bool IsLetterOrDigit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void SplitDropFileLines(const uint8_t* bytes, size_t size, DropFileLines* out) {
  out->Count = 0;
  for (DropText& line : out->Line) line.Clear();
  // Set by a CR so that the LF of a CR LF pair, and no later one, is swallowed: "a", CR, LF, LF,
  // "b" gives three lines, the second empty.
  bool after_cr = false;
  bool line_open = false;
  // The bound on Count also keeps the append below inside the Line array.
  for (size_t i = 0; i < size && out->Count < kDropFileMaxLines; ++i) {
    uint8_t c = bytes[i];
    if (c == kEndOfFile) break;
    if (c == kLineFeed && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = c == kCarriageReturn;
    if (c == kCarriageReturn || c == kLineFeed) {
      ++out->Count;
      line_open = false;
      continue;
    }
    out->Line[out->Count] += static_cast<char>(c);
    line_open = true;
  }
  // A last line without its line end still counts.
  if (line_open && out->Count < kDropFileMaxLines) ++out->Count;
  for (uint8_t i = 0; i < out->Count; ++i) TrimBlanks(out->Line[i]);
}

DropFileForm DropFormOfName(const char* name) {
  if (SameLetters(name, "DOOR32.SYS")) return kDropFormDoor32;
  if (SameLetters(name, "DOOR.SYS")) return kDropFormDoorSys;
  // The length test comes first, so index 7 exists and the 13 bytes copied below are the name with
  // its terminating zero. DORINFO1.DEF becomes DORINFOX.DEF, and one comparison covers every node
  // character.
  if (TextLengthOf(name) == 12 && IsLetterOrDigit(static_cast<uint8_t>(name[7]))) {
    char pattern[13];
    MemCopy(pattern, name, 13);
    pattern[7] = 'X';
    if (SameLetters(pattern, "DORINFOX.DEF")) return kDropFormDorinfo;
  }
  return kDropFormUnknown;
}

DropFileForm DropFormOfContents(const DropFileLines& lines) {
  if (lines.Count == 0) return kDropFormUnknown;
  const DropText& first = lines.Line[0];
  if (first.Length() == 1 && first.At(0) >= '0' && first.At(0) <= '2' && lines.Count <= 13) {
    return kDropFormDoor32;
  }
  if (lines.Count >= 20 && first.Length() >= 5 && first.Last() == ':' &&
      UpperCaseChar(first.At(0)) == 'C' && UpperCaseChar(first.At(1)) == 'O' &&
      UpperCaseChar(first.At(2)) == 'M') {
    return kDropFormDoorSys;
  }
  // DORINFO opens with a free-form board name and has no mark of its own, so it is what remains
  // after the other two tests.
  return kDropFormDorinfo;
}

const char* DropFormName(DropFileForm form) {
  switch (form) {
    case kDropFormDorinfo:
      return "DORINFO";
    case kDropFormDoor32:
      return "DOOR32.SYS";
    case kDropFormDoorSys:
      return "DOOR.SYS";
    case kDropFormUnknown:
    default:
      return "unknown";
  }
}

// The text handed back points into the caller's lines and lasts only as long as they do. An empty
// line is still present and returns true; only one past Count is a fault.
bool DropTextLine(const DropFileLines& lines, uint8_t number, const char* field,
                  const DropText** text, DropFileFault* fault) {
  if (number > lines.Count) {
    fault->LineNumber = number;
    fault->Field = field;
    fault->Expected = "";
    fault->Held.Clear();
    fault->Missing = true;
    return false;
  }
  *text = &lines.Line[number - 1];
  return true;
}

bool DropNumberLine(const DropFileLines& lines, uint8_t number, const char* field, int32_t* value,
                    DropFileFault* fault) {
  const DropText* text = nullptr;
  if (!DropTextLine(lines, number, field, &text, fault)) return false;
  NumberResult n = ParseNumber(*text);
  if (n.code != 0) {
    fault->LineNumber = number;
    fault->Field = field;
    fault->Expected = "a number";
    fault->Held = *text;
    fault->Missing = false;
    return false;
  }
  *value = n.value;
  return true;
}

bool DropPortLine(const DropFileLines& lines, uint8_t number, DropFileRecord* record,
                  DropFileFault* fault) {
  const char* field = "port";
  const DropText* text = nullptr;
  if (!DropTextLine(lines, number, field, &text, fault)) return false;
  DropText digits(*text);
  if (digits.Last() == ':') digits.Truncate(digits.Length() - 1);
  bool com = digits.Length() >= 4 && UpperCaseChar(digits.At(0)) == 'C' &&
             UpperCaseChar(digits.At(1)) == 'O' && UpperCaseChar(digits.At(2)) == 'M';
  bool all_digits = com;
  // Checking each character keeps signs and inner blanks, as in "COM-1" or "COM 1", from reaching
  // ParseNumber.
  for (size_t i = 3; all_digits && i < digits.Length(); ++i) {
    all_digits = digits.At(i) >= '0' && digits.At(i) <= '9';
  }
  // Starting with a nonzero code makes a line without the COM-and-digits shape fail the test
  // below. "COM2:" loses its colon and gives port 2, "COM0" gives a local line, and "COM256" is a
  // fault.
  NumberResult n = {0, 1};
  if (all_digits) n = ParseNumber(digits.CStr() + 3, digits.Length() - 3);
  if (n.code != 0 || n.value < 0 || n.value > 255) {
    fault->LineNumber = number;
    fault->Field = field;
    fault->Expected = "a port (COMn, or COM0 for a local call)";
    fault->Held = *text;
    fault->Missing = false;
    return false;
  }
  record->ComPort = static_cast<uint8_t>(n.value);
  record->Line = n.value == 0 ? kDropLineLocal : kDropLineSerial;
  return true;
}

// "Mary Ann Lee" gives "Mary" and "Ann Lee"; a single word leaves the last name empty. The outputs
// must not be the same object as the input, which is read again after both have been changed.
void SplitFullName(const DropText& full, DropText* first, DropText* last) {
  size_t blank = 0;
  while (blank < full.Length() && full.At(blank) != ' ') ++blank;
  first->Assign(full.CStr(), blank);
  last->Clear();
  size_t rest = blank;
  while (rest < full.Length() && full.At(rest) == ' ') ++rest;
  if (rest < full.Length()) last->Assign(full.CStr() + rest, full.Length() - rest);
}

bool ReadDropFile(DropFileForm form, const DropFileLines& lines, DropFileRecord* record,
                  DropFileFault* fault) {
  switch (form) {
    case kDropFormDoor32:
      return ReadDoor32(lines, record, fault);
    case kDropFormDoorSys:
      return ReadDoorSys(lines, record, fault);
    case kDropFormDorinfo:
    // An unknown form is tried as DORINFO, so a file that is something else is reported by that
    // reader's faults.
    case kDropFormUnknown:
    default:
      return ReadDorinfo(lines, record, fault);
  }
}

String DropFaultText(const DropFileFault& fault) {
  String text = "line " + DecimalText(fault.LineNumber) + " (" + fault.Field + ")";
  // Tested before the empty case, because a missing line also has an empty Held.
  if (fault.Missing) return text + " is missing: the file ends before it";
  if (fault.Held.Empty()) return text + " is empty";
  return text + " holds \"" + fault.Held + "\", not " + fault.Expected;
}

}  // namespace doorkit
