// Code page 437 case mapping, directory check and file test of the kit.
#include "doorkit/text_utils.h"

#include "console.h"
#include "doorkit/debug_log.h"
#include "doorkit/exit_codes.h"
#include "doorkit/session.h"
#include "dos_dirs.h"
#include "dos_files.h"
#include "path_limits.h"
#include "sysop_lines.h"
#include "text_codes.h"

namespace doorkit {

namespace {

constexpr uint16_t kMessagePause_ms = 2000;

bool IsSeparator(uint8_t c) {
  return c == '\\' || c == '/';
}

// The failure message of CheckDirectory, on the local screen and for the
// sysop.
void ReportMissingDirectory(const String& path) {
  ConsoleSetBackground(kBlack);
  ConsoleSetForeground(kBrightWhite);
  // Kept: old spelling (tests/vok/old_spelling_texts_test.cpp).
  ConsoleWriteLine("A Directory Change error has occured trying to locate");
  ConsoleSetForeground(kLightGreen);
  ConsoleWrite(path.CStr(), path.Length());
  ConsoleWrite("\r\n", 2);
  SysopLine((String("A Directory Change error has occured trying to locate ") + path).CStr());
}

}  // namespace

uint8_t UpperCaseChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 129:
      return 154;  // u umlaut
    case 130:
      return 144;  // e acute
    case 131:
    case 133:
    case 160:
      return 'A';
    case 132:
      return 142;  // a umlaut
    case 134:
      return 143;  // a ring
    case 135:
      return 128;  // c cedilla
    case 136:
    case 137:
    case 138:
      return 'E';
    case 139:
    case 140:
    case 141:
    case 161:
      return 'I';
    case 145:
      return 146;  // ae
    case 147:
    case 149:
    case 162:
      return 'O';
    case 148:
      return 153;  // o umlaut
    case 150:
    case 151:
    case 163:
      return 'U';
    case 152:
      return 'Y';
    case 164:
      return 165;  // n tilde
    default:
      return c;
  }
}

uint8_t LowerCaseChar(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
  switch (c) {
    case 128:
      return 135;
    case 142:
      return 132;
    case 143:
      return 134;
    case 144:
      return 130;
    case 146:
      return 145;
    case 153:
      return 148;
    case 154:
      return 129;
    case 165:
      return 164;
    default:
      return c;
  }
}

String UpperCaseText(const String& text) {
  String r(text);
  for (size_t i = 0; i < r.Length(); ++i) r.chars[i] = static_cast<char>(UpperCaseChar(r.At(i)));
  return r;
}

String ProperCase(const String& text) {
  String r(text);
  for (size_t i = 0; i < r.Length(); ++i) {
    bool word_start = i == 0 || text.At(i - 1) == ' ' || text.At(i - 1) == '-';
    uint8_t c = r.At(i);
    r.chars[i] = static_cast<char>(word_start ? UpperCaseChar(c) : LowerCaseChar(c));
  }
  return r;
}

String CheckDirectory(const String& given) {
  // One trailing separator goes; "/" separates as well as "\" on every
  // DOS this runs on.
  String path(given);
  if (!path.Empty() && IsSeparator(path.Last())) path.Truncate(path.Length() - 1);

  char remembered[kFileNameCapacity + 1];
  if (DosGetCurrentDir(0, remembered, sizeof remembered) != kDosOk) Halt(kExitDirectoryMissing);

  if (!path.Empty() && DosChangeDir(path.CStr()) != kDosOk) {
    ReportMissingDirectory(path);
    ConsoleDelay(kMessagePause_ms);
    WriteDebug("Error Locating : " + path);
    if (Kit.DebugLog) ConsoleDelay(kMessagePause_ms);
    Halt(kExitDirectoryMissing);
  }
  DosChangeDir(remembered);
  return path + "\\";
}

String Spaces(uint8_t count) {
  String s;
  while (count--) s.Append(' ');
  return s;
}

bool FileExists(const String& name) {
  // On DOS the copy cuts the name to the longest path DOS takes.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization) see above
  Text<kFileNameCapacity> wanted(name);
  SearchRecord found;
  return DosFindFirst(wanted.CStr(), kAttrAnyFile, &found) == kDosOk;
}

}  // namespace doorkit
