// The prompt file of a pass: the one named, or one chosen at random from
// a directory.
#include "player/prompt_selection.h"

#include "console.h"
#include "doorkit/door.h"
#include "dos_dirs.h"
#include "dos_files.h"
#include "dos_process.h"
#include "path_limits.h"
#include "player/player_state.h"
#include "player/random_choice.h"
#include "sysop_lines.h"

using namespace doorkit;

namespace {

enum class Choice { kNone, kChosen, kNoFiles };

bool IsSwitch(const String& p, char upper) {
  char form[3] = {'/', upper, 0};
  char lower[3] = {'/', static_cast<char>(upper - 'A' + 'a'), 0};
  return p == form || p == lower;
}

// An extension is four characters.
constexpr uint16_t kExtensionLength = 4;

// An empty position (also every one beyond the parameters) names no
// prompt; on the host a file named just ".VYK" would otherwise match it.
// Nor does one too long to keep its extension in a text: cut, the name
// would lose ".VYK" or ".VOK" and match files of another kind.
bool NamesPrompt(const String& parameter) {
  return !parameter.Empty() && parameter.Length() <= String::kCapacity - kExtensionLength;
}

// A directory entry of that exact name, hidden, system and directory
// entries included.
bool EntryExists(const String& name) {
  SearchRecord record;
  return DosFindFirst(name.CStr(),
                      kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive,
                      &record) == kDosOk;
}

// The name of one of the ordinary files matching `pattern` in the current
// directory, drawn uniformly. The list holds kMaxCandidates; beyond that
// each further entry takes the place of a random one with the chance that
// keeps every entry found equally likely to be in the list.
Choice RandomChoice(const String& directory, const char* pattern, String* chosen) {
  if (!directory.Empty()) DosChangeDir(directory.CStr());  // a failure is ignored

  static char names[kMaxCandidates][kSearchNameCapacity];
  uint32_t count = 0;
  SearchRecord record;
  RandomizeFromClock();
  for (uint16_t status = DosFindFirst(pattern, kAttrArchive, &record); status == kDosOk;
       status = DosFindNext(&record)) {
    if (record.attributes & (kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolumeLabel))
      continue;
    uint16_t slot = CandidateSlot(count, kMaxCandidates);
    if (slot < kMaxCandidates) {
      size_t length = TextLengthOf(record.name);
      if (length >= kSearchNameCapacity) length = kSearchNameCapacity - 1;
      MemCopy(names[slot], record.name, length);
      names[slot][length] = 0;
    }
    count++;
  }
  if (count == 0) {
    ConsoleWriteLine("No files found");
    SysopLine((String("No files found: no ") + pattern + " file in " +
               (directory.Empty() ? String("the current directory") : directory))
                  .CStr());
    return Choice::kNoFiles;
  }
  uint16_t held = count < kMaxCandidates ? static_cast<uint16_t>(count) : kMaxCandidates;
  chosen->Assign(names[RandomBelow(held)]);
  return Choice::kChosen;
}

// The program's own switches; any other parameter may name a prompt (on
// the host a path starts with "/" too).
bool IsOwnSwitch(const String& p) {
  if (p == "/!" || p == "/#" || p == "/debug" || p == "/DEBUG") return true;
  if (IsSwitch(p, 'L') || IsSwitch(p, 'M') || IsSwitch(p, 'R')) return true;
  return p.Length() >= 2 && p.At(0) == '/' && (p.At(1) == 'N' || p.At(1) == 'n');
}

// Nothing matched: the pass plays no prompt and waits for a key. Said once
// a run, since nothing on the screen tells the sysop why.
void WarnNoPromptFile() {
  if (Player.NoPromptReported) return;
  Player.NoPromptReported = true;
  String name;
  // The first parameter that is neither a switch nor the file of "/#".
  bool file_of_type = false;
  for (uint16_t i = 1; i <= kParameterPositions && name.Empty(); i++) {
    String p = Parameter(i);
    if (!file_of_type && NamesPrompt(p) && !IsOwnSwitch(p)) name = p;
    file_of_type = p == "/#";
  }
  String warning = name.Empty()
                       ? String("no prompt named on the command line")
                       : "prompt " + name + " not found: no " + name + ".VYK nor " + name + ".VOK";
  SysopLine(warning.CStr());
  WriteDebug(warning);
}

}  // namespace

String Parameter(uint16_t position) {
  if (position > ParamCount()) return String();
  return ParamStr(position);
}

bool ChoosePromptFile() {
  String chosen;
  for (uint16_t i = 1; i <= kParameterPositions; i++) {
    String p = Parameter(i);
    if (IsSwitch(p, 'M')) {
      Choice c = RandomChoice(Parameter(i + 1), "*.VYK", &chosen);
      if (c == Choice::kNoFiles) KitClose(kExitNormal);
      PromptAssign(Player.PromptFile, chosen);
      Player.YesNoPrompt = true;
      return true;
    }
    String name = p + ".VYK";
    if (NamesPrompt(p) && EntryExists(name)) {
      PromptAssign(Player.PromptFile, name);
      Player.YesNoPrompt = true;
      return true;
    }
  }
  for (uint16_t i = 1; i <= kParameterPositions; i++) {
    String p = Parameter(i);
    if (IsSwitch(p, 'R')) {
      if (RandomChoice(Parameter(i + 1), "*.VOK", &chosen) == Choice::kNoFiles) return false;
      PromptAssign(Player.PromptFile, chosen);
      return true;
    }
    String name = p + ".VOK";
    if (NamesPrompt(p) && EntryExists(name)) {
      PromptAssign(Player.PromptFile, name);
      return true;
    }
  }
  WarnNoPromptFile();
  return true;
}
