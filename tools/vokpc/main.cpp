// vokpc: looks at and prepares the virtual PC named by VOK_PC.
#include <stdio.h>
#include <string.h>

#include "commands.h"
#include "host_tools.h"

namespace {

constexpr char kUsage[] =
    "usage: vokpc COMMAND [ARGUMENTS]\n"
    "       vokpc --help | --version\n"
    "Works on the machine image named by VOK_PC (unset: the user's own).\n"
    "  answer                     the answer the door left: the pending keystrokes'\n"
    "                             characters as raw bytes, in the order the board's\n"
    "                             prompt reads them; empties the keyboard buffer\n"
    "  answer --first             only the first keystroke (an extended key: 0 and\n"
    "                             its scan code); empties the whole buffer\n"
    "  keys [--drain]             keystrokes waiting in the BIOS keyboard buffer,\n"
    "                             head to tail; --drain also empties the buffer\n"
    "  dump [--ansi | --png FILE] the screen as text, in ANSI colour, or as a picture\n"
    "  type FILE                  write a file onto the screen as DOS with ANSI.SYS does\n"
    "  reset                      restart the machine: freshly booted, residents ended\n"
    "  view                       show the screen live and type into it (Ctrl-] quits)\n"
    "  mailbox                    the screen keeper's mailbox bytes\n"
    "  set-mode mono|colour       switch the display (the screen is cleared)\n"
    "  peek SEG:OFF [COUNT]       bytes of the machine's memory, in hex\n"
    "  poke SEG:OFF BYTE...       store bytes (hex) into the machine's memory\n"
    "  recover DIR                after a door that did not end normally: the\n"
    "                             board's EXITINFO.BBS back from its backup\n"
    "\n"
    "Environment: VOK_PC the machine image (1 MiB); VOK_PROBE=mono a monochrome PC\n"
    "when reset makes the image anew.\n"
    "Exit codes: 0 done (answer: an answer was pending); 1 failed (answer: nothing\n"
    "was pending; a missing image; a file that cannot be read or written);\n"
    "2 bad arguments; 5 recover: the record could not be put back; 9 the machine\n"
    "image was refused.\n";

// Ties a command word to its handler. What run returns becomes the exit code of the program,
// unless writing the output fails.
struct Command {
  const char* name;
  int (*run)(const Arguments&);
};

// Searched from the top by main. The words help, --help and --version are handled before the
// search, so an entry with one of those names would never run.
constexpr Command kCommands[] = {
    {"answer", AnswerCommand},   {"keys", KeysCommand},        {"dump", DumpCommand},
    {"type", TypeCommand},       {"reset", ResetCommand},      {"view", ViewCommand},
    {"mailbox", MailboxCommand}, {"set-mode", SetModeCommand}, {"peek", PeekCommand},
    {"poke", PokeCommand},       {"recover", RecoverCommand},
};

}  // namespace

// Hands the code back so that a command can report and leave in one statement, as in return
// Fail(...). The message goes through %s because it may hold a directory name with a percent sign.
int Fail(int code, const std::string& message) {
  fprintf(stderr, "vokpc: %s\n", message.c_str());
  return code;
}

int main(int argc, char** argv) {
  // Must come first: the tests below read argv[1] as a string.
  if (argc < 2) {
    fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "help") == 0) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (strcmp(argv[1], "--version") == 0) {
    printf("vokpc %s\n", VOK_VERSION);
    return 0;
  }
  // Termination signals end the view through the program's clean-ups;
  // a closed pipe ends a dump as a failed write, not by the signal.
  HostInstallSignals();
  // Leaves out the program and command names: "vokpc recover DOOR" gives one argument, "DOOR", at
  // args[0].
  Arguments args(argv + 2, argv + argc);
  for (const Command& command : kCommands) {
    if (strcmp(argv[1], command.name) == 0) {
      int code = command.run(args);
      // Buffered output may fail only when flushed, while ferror remembers an earlier failed
      // write. Either one replaces the command's own code, even a 0, with kExitFailed.
      if (fflush(stdout) != 0 || ferror(stdout))
        return Fail(kExitFailed, "cannot write the output");
      return code;
    }
  }
  fprintf(stderr, "vokpc: unknown command \"%s\"\n%s", argv[1], kUsage);
  return kExitUsage;
}
