// The checks of a call, in the order a call needs them: each finds what
// the next relies on, or says what the sysop has to fix.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door.h"
#include "exitinfo/layouts.h"

using doorkit::DropFormOfName;
using doorkit::kDropFormDoor32;
using doorkit::kDropFormUnknown;
using doorkit::kDropLineLocal;
using doorkit::kDropLineSerial;
using doorkit::kDropLineTelnet;

namespace {

constexpr size_t kLargestDropFile = 64 * 1024;

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string ForDisplay(const DropText& text) {
  return std::string(text.CStr(), text.Length());
}

// The letter of DORINFOx.DEF boards give node n: 1-9, 0 for node 10, then
// a, b ... from node 11.
char DorinfoLetter(int node) {
  if (node >= 1 && node <= 9) return static_cast<char>('0' + node);
  if (node == 10) return '0';
  if (node >= 11 && node <= 36) return static_cast<char>('a' + node - 11);
  return '1';
}

bool DescriptorOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

std::string CallerName(const DropFileRecord& r) {
  std::string name = ForDisplay(r.CallerFirstName);
  if (!r.CallerLastName.Empty()) name += " " + ForDisplay(r.CallerLastName);
  return name;
}

std::string PortText(const DropFileRecord& r) {
  switch (r.Line) {
    case kDropLineLocal:
      return "local";
    case kDropLineTelnet:
      return "telnet, handle " + std::to_string(r.Handle);
    case kDropLineSerial:
    default:
      return r.Form == kDropFormDoor32 ? "serial, handle " + std::to_string(r.Handle)
                                       : "COM" + std::to_string(r.ComPort);
  }
}

std::string LayoutOfSize(off_t size) {
  switch (size) {
    case 0:
      return "empty (nothing to convert)";
    case kRa200Size:
      return "RemoteAccess 2.00 (used as it is)";
    case kRa110Size:
      return "RemoteAccess 1.10";
    case kQbbs280Size:
      return "QuickBBS 2.80";
    case kQbbs276Size:
      return "QuickBBS 2.76";
    case kQbbs275Size:
      return getenv("SBBS") && !getenv("QUICK") ? "SuperBBS 1.17 (SBBS is set)"
                                                : "QuickBBS 2.75 (SuperBBS 1.17 when SBBS is set)";
    default:
      return "";
  }
}

// Makes a directory and the missing ones above it, closed to others.
bool MakeDirectories(const std::string& path) {
  if (IsDirectory(path)) return true;
  std::string parent = ParentOf(path);
  if (parent != path && !MakeDirectories(parent)) return false;
  if (mkdir(path.c_str(), 0700) == 0) return true;
  // Made by another call meanwhile is fine; else mkdir's reason is the one.
  int made = errno;
  if (IsDirectory(path)) return true;
  errno = made;
  return false;
}

// The nearest directory above a missing one, to tell whether it can be made.
std::string ExistingAncestor(std::string path) {
  while (!IsDirectory(path) && path != "/" && path != ".") path = ParentOf(path);
  return path;
}

bool IsPromptExtension(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  return strcasecmp(ext.c_str(), ".VOK") == 0 || strcasecmp(ext.c_str(), ".VYK") == 0;
}

// vok's own switches; anything else on its command line is a prompt name,
// an absolute path too.
bool IsVokSwitch(const std::string& arg) {
  if (arg == "/!" || arg == "/L" || arg == "/l" || arg == "/debug" || arg == "/DEBUG") return true;
  if (arg.size() >= 2 && arg[0] == '/' && (arg[1] == 'N' || arg[1] == 'n')) {
    return arg.find_first_not_of("0123456789", 2) == std::string::npos;
  }
  return false;
}

// A name as the prompt directory setting places it.
std::string InPromptDirectory(const DoorCall& call, const std::string& name) {
  if (call.settings.prompts.empty() || name.find('/') != std::string::npos) return name;
  return call.settings.prompts + "/" + name;
}

// Whether `dir` holds a regular file with extension `ext` (any case), as
// vok's random choice would find.
bool HoldsPromptFiles(const std::string& dir, const char* ext) {
  std::string pattern_dir = dir.empty() ? "." : dir;
  DIR* d = opendir(pattern_dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name.size() < 5 || strcasecmp(name.c_str() + name.size() - 4, ext) != 0) continue;
    struct stat st;
    std::string path = pattern_dir;
    path += '/';
    path += name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found = true;
  }
  closedir(d);
  return found;
}

}  // namespace

bool DoorCall::Failed() const {
  for (const Check& check : checks) {
    if (!check.ok) return true;
  }
  return false;
}

bool DoorCall::Note(const std::string& name, bool ok, const std::string& text) {
  checks.push_back({name, ok, text});
  return ok;
}

bool CheckNode(DoorCall& call) {
  if (!AllDigits(call.node) || atoi(call.node.c_str()) < 1 || atoi(call.node.c_str()) > 65535) {
    return call.Note("node", false, "\"" + call.node + "\" is not a node number (1 to 65535)");
  }
  const char* nodes = getenv("VOK_NODES");
  call.home = std::string(nodes && nodes[0] ? nodes : "/var/lib/vok") + "/node" +
              std::to_string(atoi(call.node.c_str()));
  call.image = call.home + "/pc.img";
  if (access(call.home.c_str(), F_OK) == 0 && !IsDirectory(call.home)) {
    return call.Note("node home", false, call.home + " is not a directory: remove it");
  }
  if (IsDirectory(call.home)) {
    if (!IsWritableDirectory(call.home)) {
      return call.Note("node home", false,
                       call.home + " is not writable: make it the board's user's");
    }
    return call.Note("node home", true, call.home);
  }
  if (call.check_only) {
    std::string above = ExistingAncestor(call.home);
    if (!IsWritableDirectory(above)) {
      return call.Note("node home", false,
                       call.home + " is missing and " + above +
                           " is not writable: make the directory for the board's user");
    }
    return call.Note("node home", true, call.home + " (missing; the first call makes it)");
  }
  if (!MakeDirectories(call.home)) {
    return call.Note("node home", false, "cannot make " + call.home + ": " + Errno());
  }
  return call.Note("node home", true, call.home);
}

bool CheckSettings(DoorCall& call) {
  std::string error;
  const std::string path = call.home + "/door.conf";
  if (!ReadNodeSettings(path, &call.settings, &error)) return call.Note("settings", false, error);
  if (access(path.c_str(), F_OK) != 0) return call.Note("settings", true, "none (" + path + ")");
  return call.Note("settings", true, path);
}

bool CheckDropFile(DoorCall& call) {
  const std::string& drop = call.drop;
  if (drop.empty()) return call.Note("drop file", false, "no drop file named");
  if (IsDirectory(drop)) {
    // Boards name a directory with its "/" behind (Synchronet's %n).
    call.drop_dir = drop;
    while (call.drop_dir.size() > 1 && call.drop_dir.back() == '/') call.drop_dir.pop_back();
    std::vector<std::string> names;
    if (call.line == "door32") names.push_back("DOOR32.SYS");
    names.push_back(std::string("DORINFO") + DorinfoLetter(atoi(call.node.c_str())) + ".DEF");
    names.push_back("DORINFO1.DEF");
    names.push_back("DOOR32.SYS");
    names.push_back("DOOR.SYS");
    // Where several are, the one the board wrote last is this call's (a
    // board's node directory keeps the drop files of other doors); door32
    // takes DOOR32.SYS whatever else is there.
    struct timespec newest = {0, 0};
    for (const std::string& name : names) {
      std::string found = FindInDirectory(call.drop_dir, name);
      struct stat st;
      if (found.empty() || stat(Concat({call.drop_dir, "/", found}).c_str(), &st) != 0) continue;
      bool later = st.st_mtim.tv_sec > newest.tv_sec ||
                   (st.st_mtim.tv_sec == newest.tv_sec && st.st_mtim.tv_nsec > newest.tv_nsec);
      if (call.drop_path.empty() || later) {
        call.drop_path = Concat({call.drop_dir, "/", found});
        newest = st.st_mtim;
      }
      if (call.line == "door32") break;
    }
    if (call.drop_path.empty()) {
      std::string looked;
      for (const std::string& name : names) looked += (looked.empty() ? "" : ", ") + name;
      return call.Note("drop file", false,
                       "no drop file in " + drop + " (looked for " + looked + ")");
    }
  } else {
    // A path that is not there: its directory must be, else it was a
    // missing drop directory, never a file to look for in the one above.
    call.drop_dir = ParentOf(drop);
    if (drop.back() == '/' || !IsDirectory(call.drop_dir)) {
      return call.Note(
          "drop file", false,
          "the drop directory " + (drop.back() == '/' ? drop : call.drop_dir) + " does not exist");
    }
    std::string found = FindInDirectory(call.drop_dir, BaseName(drop));
    if (found.empty()) {
      return call.Note("drop file", false,
                       "no drop file " + BaseName(drop) + " in " + call.drop_dir);
    }
    call.drop_path = call.drop_dir + "/" + found;
  }
  std::string why;
  struct stat st;
  if (stat(call.drop_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return call.Note("drop file", false, call.drop_path + " is not a file");
  }
  if (st.st_size > static_cast<off_t>(kLargestDropFile)) {
    return call.Note("drop file", false, call.drop_path + " is too large for a drop file");
  }
  if (!ReadWhole(call.drop_path, &call.drop_bytes, &why)) return call.Note("drop file", false, why);
  DropFileLines lines;
  SplitDropFileLines(reinterpret_cast<const uint8_t*>(call.drop_bytes.data()),
                     call.drop_bytes.size(), &lines);
  call.form = DropFormOfName(BaseName(call.drop_path).c_str());
  if (call.form == kDropFormUnknown) call.form = DropFormOfContents(lines);
  DropFileFault fault = {};
  if (!ReadDropFile(call.form, lines, &call.record, &fault)) {
    String text = DropFaultText(fault);
    return call.Note("drop file", false,
                     call.drop_path + " (" + DropFormName(call.form) + "): " + text.CStr());
  }
  const DropFileRecord& r = call.record;
  return call.Note("drop file", true,
                   call.drop_path + " (" + DropFormName(call.form) + "): caller " + CallerName(r) +
                       ", port " + PortText(r) + ", ANSI " + (r.Ansi ? "yes" : "no") + ", " +
                       std::to_string(r.MinutesLeft) + " minutes left");
}

bool CheckRunDirectory(DoorCall& call) {
  std::string exitinfo = FindInDirectory(call.drop_dir, "EXITINFO.BBS");
  struct stat st;
  if (!exitinfo.empty() && stat((call.drop_dir + "/" + exitinfo).c_str(), &st) == 0 &&
      S_ISREG(st.st_mode)) {
    call.board_dir = true;
    call.run_dir = call.drop_dir;
    std::string layout = LayoutOfSize(st.st_size);
    if (layout.empty()) {
      return call.Note("EXITINFO.BBS", false,
                       call.drop_dir + "/" + exitinfo + " has " + std::to_string(st.st_size) +
                           " bytes, no layout the door knows (1493, 903, 702, 644 or 2363)");
    }
    call.Note("EXITINFO.BBS", true, call.drop_dir + "/" + exitinfo + ": " + layout);
    if (!IsWritableDirectory(call.drop_dir)) {
      return call.Note("run directory", false,
                       call.drop_dir + " is not writable: the door converts EXITINFO.BBS there");
    }
    // vok reads dorinfo1.def (any case) there: the board's, or one
    // written from the form it gave and removed after the run.
    std::string dorinfo = FindInDirectory(call.drop_dir, "dorinfo1.def");
    if (!dorinfo.empty() && call.drop_dir + "/" + dorinfo == call.drop_path) {
      return call.Note("run directory", true, call.drop_dir + " (the board's)");
    }
    if (!dorinfo.empty()) {
      std::string held;
      std::string why;
      // One that says the same as the drop file given does no harm.
      if (ReadWhole(call.drop_dir + "/" + dorinfo, &held, &why) && held == DorinfoToWrite(call)) {
        return call.Note("run directory", true, call.drop_dir + " (the board's)");
      }
      return call.Note("run directory", false,
                       call.drop_dir + " holds a " + dorinfo + " of its own, not the drop file " +
                           BaseName(call.drop_path) +
                           " given: the door would read it; remove it or have the board write "
                           "DORINFO1.DEF");
    }
    call.dorinfo_write = call.drop_dir + "/dorinfo1.def";
    return call.Note("run directory", true,
                     call.drop_dir + " (the board's; a dorinfo1.def from " +
                         BaseName(call.drop_path) + " for the run)");
  }
  call.run_dir = call.home + "/run";
  call.Note("EXITINFO.BBS", true,
            "none beside the drop file: the node's run directory has an empty one");
  if (IsDirectory(call.run_dir) ? !IsWritableDirectory(call.run_dir)
                                : !IsWritableDirectory(ExistingAncestor(call.run_dir))) {
    return call.Note("run directory", false, call.run_dir + " is not writable");
  }
  call.dorinfo_write = call.run_dir + "/dorinfo1.def";
  return call.Note("run directory", true, call.run_dir);
}

bool CheckLine(DoorCall& call) {
  const std::string& line = call.line;
  const char* socket = call.settings.raw_socket ? "fd:" : "telnet:";
  auto descriptor = [&](const std::string& number, const char* kind) {
    if (!AllDigits(number)) {
      return call.Note("line", false, "\"" + line + "\" names no descriptor number");
    }
    int fd = atoi(number.c_str());
    if (!DescriptorOpen(fd)) {
      return call.Note(
          "line", false,
          "descriptor " + number + " is not open: the board must pass its socket as " + number);
    }
    call.fossil = kind + number;
    return call.Note("line", true, call.fossil + " (descriptor " + number + " open)");
  };
  if (line == "stdio") {
    call.fossil = "stdio";
    return call.Note("line", true, "stdio (the caller on standard input and output)");
  }
  if (line.rfind("fd:", 0) == 0) return descriptor(line.substr(3), "fd:");
  if (line.rfind("telnet:", 0) == 0) return descriptor(line.substr(7), socket);
  if (AllDigits(line)) return descriptor(line, socket);
  if (line.rfind("port:", 0) == 0) {
    std::string number = line.substr(5);
    if (!AllDigits(number) || atoi(number.c_str()) < 1 || atoi(number.c_str()) > 65535) {
      return call.Note("line", false, "\"" + line + "\": the port is not a number from 1 to 65535");
    }
    call.fossil = "connect:127.0.0.1:" + number;
    return call.Note("line", true, call.fossil);
  }
  if (line == "door32") {
    if (call.form != kDropFormDoor32) {
      return call.Note("line", false,
                       "door32 needs a DOOR32.SYS; the drop file is " + BaseName(call.drop_path));
    }
    const DropFileRecord& r = call.record;
    if (r.Line == kDropLineLocal) {
      call.fossil.clear();
      return call.Note("line", true, "local (DOOR32.SYS comm type 0)");
    }
    if (r.Line == kDropLineSerial) {
      return call.Note("line", false,
                       "DOOR32.SYS names a serial port handle; give the line (stdio, fd:N, "
                       "telnet:N, port:N) on the command line");
    }
    if (r.Handle < 0) {
      return call.Note("line", false,
                       "DOOR32.SYS names no socket (handle " + std::to_string(r.Handle) +
                           "): the board passes none; give stdio or port:N instead");
    }
    return descriptor(std::to_string(r.Handle), socket);
  }
  return call.Note("line", false,
                   "\"" + line + "\" is no line: stdio, fd:N, telnet:N, N, port:N or door32");
}

bool CheckPrompt(DoorCall& call) {
  std::vector<std::string> args = call.vok_args;
  args.insert(args.end(), call.settings.switches.begin(), call.settings.switches.end());
  bool named = false;
  std::vector<std::string> found;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "/R" || arg == "/r" || arg == "/M" || arg == "/m") {
      const char* ext = (arg == "/R" || arg == "/r") ? ".VOK" : ".VYK";
      std::string dir;
      if (i + 1 < args.size()) {
        dir = InPromptDirectory(call, args[i + 1]);
        args[i + 1] = dir;
      }
      if (!HoldsPromptFiles(dir, ext)) {
        return call.Note("prompt", false,
                         arg + " " + (dir.empty() ? "(the current directory)" : dir) + ": no " +
                             ext + " prompt there");
      }
      std::string chosen = arg;
      chosen += ' ';
      chosen += dir;
      found.push_back(chosen);
      if (call.prompt_shown.empty()) call.prompt_shown = chosen;
      named = true;
      ++i;
      continue;
    }
    if (arg == "/#") {
      ++i;
      continue;
    }
    if (arg.empty() || IsVokSwitch(arg)) continue;
    // A name, with or without the extension a sysop types.
    std::string name = IsPromptExtension(arg) ? arg.substr(0, arg.size() - 4) : arg;
    std::string path = InPromptDirectory(call, name);
    std::string dir = path.find('/') == std::string::npos ? "" : ParentOf(path);
    std::string base = BaseName(path);
    bool vyk = !FindInDirectory(dir, base + ".VYK").empty();
    bool vok = !FindInDirectory(dir, base + ".VOK").empty();
    if (!vyk && !vok) {
      return call.Note("prompt", false,
                       Concat({"prompt ", arg, " not found: no ", base, ".VYK nor ", base,
                               ".VOK in ", dir.empty() ? "the current directory" : dir}));
    }
    args[i] = path;
    found.push_back(path + (vyk ? ".VYK" : ".VOK"));
    if (call.prompt_shown.empty()) call.prompt_shown = arg;
    named = true;
  }
  if (!named) return call.Note("prompt", false, "no prompt named (a name, /R DIR or /M DIR)");
  call.vok_args = args;
  std::string text;
  for (const std::string& f : found) text += (text.empty() ? "" : ", ") + f;
  return call.Note("prompt", true, text);
}

bool CheckImage(DoorCall& call) {
  std::string why;
  bool exists = access(call.image.c_str(), F_OK) == 0;
  if (!exists && call.check_only) {
    call.Note("image", true, call.image + " (none yet: the first call makes a fresh PC)");
    return call.Note("keeper", true, "brux not resident (optional: it keeps the board's screen)");
  }
  if (!ImageAcceptable(call.image, !call.check_only, &why)) return call.Note("image", false, why);
  call.Note("image", true, call.image);
  if (call.check_only) {
    if (pid_t door = DoorRunningOn(call.image)) {
      call.Note("door", false,
                "a door (vok, process " + std::to_string(door) +
                    ") runs on the image now: one call at a time on a node");
    }
  }
  if (KeeperResident(call.image)) return call.Note("keeper", true, "brux resident on the image");
  return call.Note("keeper", true, "brux not resident (optional: it keeps the board's screen)");
}

bool CheckProgram(DoorCall& call) {
  char self[4096];
  ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  if (got > 0) {
    self[got] = 0;
    std::string beside = ParentOf(self) + "/vok";
    if (access(beside.c_str(), X_OK) == 0) {
      call.vok = beside;
      return call.Note("program", true, beside);
    }
  }
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    at = end + 1;
    if (dir.empty()) continue;
    std::string candidate = dir + "/vok";
    if (access(candidate.c_str(), X_OK) == 0 && !IsDirectory(candidate)) {
      call.vok = candidate;
      return call.Note("program", true, candidate);
    }
  }
  return call.Note("program", false, "vok is neither beside vok-door nor on PATH");
}
