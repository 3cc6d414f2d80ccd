// vok on the host: its help text and the meaning of its exit codes.
#include "program_about.h"

namespace {

constexpr char kUsage[] =
    "usage: vok PROMPT [/!] [/# FILE] [/NNODE] [/debug]\n"
    "       vok /R DIR | /M DIR  [/!] ...\n"
    "       vok /L PROMPT ...     local test mode: no caller, no drop file\n"
    "       vok --help | --version\n"
    "\n"
    "Plays the prompt PROMPT.VYK (a yes/no question) or else PROMPT.VOK to the\n"
    "caller and on the local screen, and leaves the caller's answer as\n"
    "keystrokes in the node's keyboard buffer for the board's next prompt.\n"
    "  /R DIR    a random .VOK prompt from DIR      /M DIR  a random .VYK prompt\n"
    "  /!        Enter leaves eight Enter keystrokes (yes/no prompts: four, six\n"
    "            with brux resident)\n"
    "  /# FILE   show an ANSI or text file on the local screen first (COMSPEC)\n"
    "  /NNODE    the node number of the debug log, in one word: /N2 (not /N 2)\n"
    "  /debug    write the debug log\n"
    "Without parameters vok shows its own help screen on the local screen.\n"
    "\n"
    "Environment:\n"
    "  RA          the board's directory with dorinfo1.def and EXITINFO.BBS\n"
    "  FOSSIL      the caller's line: stdio, fd:N (an inherited descriptor),\n"
    "              telnet:N (an inherited telnet socket), serial:PATH,\n"
    "              connect:HOST:PORT (a TCP server the board started for the call)\n"
    "  VOK_PC      the node's machine image (1 MiB; created when missing)\n"
    "  VOK_HOME    the door's own directory, for the debug log (unset: the\n"
    "              directory of the program as started)\n"
    "  VOK_LOCAL   off: never show the local screen on this terminal\n"
    "  VOK_CHARSET utf8: speak UTF-8 to the caller (code page 437 <-> Unicode);\n"
    "              unset, empty or cp437: bytes as the door writes them\n"
    "  DOSDRIVE_X  host directory of DOS drive X\n"
    "  QUICK, SBBS a 644-byte EXITINFO.BBS is QuickBBS 2.75 (QUICK) or SuperBBS\n"
    "              1.17 (SBBS)\n"
    "  QN_DEBUG    on: write the debug log      OUTBUFF  on: buffered output\n"
    "  RASEM       the board's semaphore directory    COMSPEC  the shell for /#\n"
    "  VOK_CLOCK_START, VOK_CLOCK_RATE, VOK_PROBE   clock and probes for tests\n"
    "\n"
    "Exit codes:\n"
    "   0  answered; also: help shown, no FOSSIL driver, no prompt files\n"
    "   1  carrier lost, or ended by a signal\n"
    "   2  the caller's time was used up\n"
    "   3  the caller was inactive too long\n"
    "   4  no drop file\n"
    "   5  EXITINFO.BBS missing, a conversion step failed, or the board's record\n"
    "      could not be put back (run `vokpc recover`)\n"
    "   6  a directory that does not exist\n"
    "   7  the line took no byte for a minute\n"
    "   8  VOK.COM: too little memory to start; BRUX.COM: too little memory to\n"
    "      stay resident\n"
    "   9  the machine image was refused (vok, brux, vokpc)\n"
    "  10  vok-door started nothing: the node's set-up is wrong (the reason on\n"
    "      standard error and in vok.log)\n"
    "  11  the machine image is held by another door (nothing touched)\n"
    "  run-time error: a file step nothing else checks ends with a \"Runtime\n"
    "      error N\" line and N as exit code: the DOS error of the step (2 file\n"
    "      not found, 3 path not found, 4 too many open files, 5 access denied,\n"
    "      6 invalid handle, 29 write fault, 30 read fault), or 100 disk read\n"
    "      error (a file shorter than its record), 101 disk write error (a full\n"
    "      or failing disk). These numbers overlap 2-6: the vok: line on standard\n"
    "      error and the log tell which\n"
    "After every run the board takes the answer with `vokpc answer`.\n";

const char* ExitMeaning(int code) {
  switch (code) {
    case 1:
      return "the caller's carrier was lost";
    case 2:
      return "the caller's time was used up";
    case 3:
      return "the caller was inactive too long";
    case 4:
      return "the drop file dorinfo1.def was not found (RA names its directory)";
    case 5:
      return "EXITINFO.BBS is missing or a conversion step failed";
    case 6:
      return "a configured directory does not exist";
    case 7:
      return "the caller's line took no byte for about a minute";
    case 9:
      return "the machine image was refused";
    case 11:
      return "the machine image is held by another door (nothing touched)";
    default:
      return "an unexpected end";
  }
}

constexpr HostProgramAbout kAbout = {"vok", kUsage, ExitMeaning, true};

}  // namespace

// Each program links exactly one definition of this function, and that choice decides whose name
// and exit meanings the shared code reports. The record is static, so callers may keep the pointer
// and must not free it.
const HostProgramAbout* HostThisProgram() {
  return &kAbout;
}
