#include "call_harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/xattr.h>

namespace acceptance {

Scratch::Scratch() {
  fs::create_directories(board);
}

support::Environment Scratch::Environment() const {
  const char* path = getenv("PATH");
  return {{"VOK_PC", image.string()},
          {"VOK_LOCAL", "off"},
          {"RA", board.string()},
          {"PATH", path ? path : "/usr/bin:/bin"}};
}

void Scratch::WriteBoard() const {
  WriteFile(board / "dorinfo1.def", support::DropFile());
  WriteFile(board / "EXITINFO.BBS", QuickBbs276Record());
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool SetDosReadOnly(const fs::path& path) {
  static const char kReadOnlyArchive[] = "0x21";
  return setxattr(path.c_str(), "user.DOSATTRIB", kReadOnlyArchive, 4, 0) == 0;
}

}  // namespace acceptance
