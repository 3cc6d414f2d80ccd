#include "call_harness.h"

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

bool SetDosReadOnly(const fs::path& path) {
  static const char kReadOnlyArchive[] = "0x21";
  return setxattr(path.c_str(), "user.DOSATTRIB", kReadOnlyArchive, 4, 0) == 0;
}

}  // namespace acceptance
