// The command line and the choice of the prompt file: up to 20 parameters
// (the driver looks at 15) of switches, names with and without extension,
// paths and directories, against a directory of prompts in mixed case, a
// hidden one, and a directory named like a prompt. Whatever the line, the
// chosen prompt names an existing entry (a wildcard in a name matches as a
// directory search does) with the extension its kind says (".VYK" exactly
// when the prompt is a yes/no one), or nothing is chosen; "/M" without
// files ends with exit code 0, and nothing else ends the program.
#include <ctype.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos_dirs.h"
#include "fuzz_support.h"
#include "host_tools.h"
#include "player/player_state.h"
#include "player/prompt_selection.h"

using namespace doorkit;

namespace {

void Fail(const char* what, const char* name) {
  fprintf(stderr, "%s: [%s]\n", what, name);
  abort();
}

void MakeTree() {
  static bool made = false;
  if (made) return;
  made = true;
  const std::string& dir = fuzz::ScratchDir();
  for (const char* name : {"A.VOK", "b.vyk", "Mixed.Vok", ".H.VOK", "NOTE.TXT"}) {
    fuzz::WriteScratch(name, reinterpret_cast<const uint8_t*>("1\r\n1\r\n1\r\n1\r\nx\"\r\n"), 17);
  }
  mkdir((dir + "SUB.VOK").c_str(), 0700);
  mkdir((dir + "sub").c_str(), 0700);
  fuzz::WriteScratch("sub/C.VOK", reinterpret_cast<const uint8_t*>("x"), 1);
  fuzz::WriteScratch("sub/d.Vyk", reinterpret_cast<const uint8_t*>("x"), 1);
}

bool EndsWith(const char* name, const char* extension) {
  size_t n = strlen(name), e = strlen(extension);
  if (n < e) return false;
  for (size_t i = 0; i < e; ++i) {
    if (toupper(static_cast<unsigned char>(name[n - e + i])) != extension[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  fuzz::FreshKit();
  MakeTree();
  // The choice runs in the prompt directory and may change directory; the
  // fuzzer's own directory is put back afterwards.
  static std::string home = [] {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) abort();
    return std::string(buf);
  }();
  struct Back {
    ~Back() {
      if (chdir(home.c_str()) != 0) abort();
    }
  } back;
  if (chdir(fuzz::ScratchDir().c_str()) != 0) abort();
  // Parameters are the input's lines.
  std::vector<std::string> parameters{"vok"};
  std::string current;
  for (size_t i = 0; i < size && parameters.size() <= 20; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      parameters.push_back(current);
      current.clear();
    } else if (c != 0) {
      current += c;
    }
  }
  if (parameters.size() <= 20 && !current.empty()) parameters.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& p : parameters) argv.push_back(p.c_str());
  HostSetCommandLine(static_cast<int>(argv.size()), argv.data());
  support::ResetPlayerState();
  bool chosen = false;
  int halted = fuzz::Guarded([&] { chosen = ChoosePromptFile(); });
  if (halted >= 0) {
    if (halted != 0) Fail("prompt choice ended the program with a code other than 0", "");
    return 0;
  }
  if (!chosen || !Player.PromptFile.assigned) return 0;  // "/R" found nothing, or nothing named
  String name;
  name.Assign(Player.PromptFile.name.CStr());
  SearchRecord record;
  uint16_t any = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;
  if (DosFindFirst(name.CStr(), any, &record) != kDosOk)
    Fail("the chosen prompt names nothing", name.CStr());
  if (Player.YesNoPrompt != EndsWith(name.CStr(), ".VYK"))
    Fail("kind and extension differ", name.CStr());
  if (!Player.YesNoPrompt && !EndsWith(name.CStr(), ".VOK"))
    Fail("not a prompt's extension", name.CStr());
  return 0;
}
