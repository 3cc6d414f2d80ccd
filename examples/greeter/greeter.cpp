// greeter: a small door on the kit. It greets the caller by name, asks one
// question and shows the time left on the sysop's status line. The same
// source builds for the host and, as GREETER.COM, for DOS.
//
//   greeter <board directory>      (the directory of DORINFO1.DEF)
#include "doorkit/door.h"
#include "dos_process.h"
#include "sysop_lines.h"

using namespace doorkit;

namespace {

constexpr Color kPlain = {kBlack, kLightGrey, 0};
constexpr Color kBright = {kBlack, kYellow, 0};

}  // namespace

void ProgramMain() {
  KitOpen(KitOptions{});
  GetDorinfo(ParamCount() >= 1 ? ParamStr(1) : String());
  if (!OpenCallerLine()) {
    SysopLine("greeter: no FOSSIL driver answered for the caller's port");
    KitClose(kExitNormal);
  }
  SetStatusPage(1);  // name, baud and "Time : ~R" (the minutes left)

  WriteLine(kBright, "Hello, " + Session.UserFullName + "!");
  WriteFormat(kPlain, "You have %d minutes left today.", Session.TimeLeft);
  NewLine();
  Write(kPlain, "Do you like this door (Y/N)? ");
  uint8_t key = GetKey();
  bool yes = key == 'Y' || key == 'y';
  WriteLine(kBright, yes ? "Yes" : "No");
  WriteLine(kPlain, yes ? "Glad to hear it. Goodbye!" : "Maybe next time. Goodbye!");
  KitClose(kExitNormal);
}
