// The node's settings file, door.conf in the node's home: what a board's
// short command line leaves out.
#include <errno.h>

#include "door.h"

// door.conf: one setting a line, NAME=value, blanks around either ignored;
// lines starting with # and empty lines are comments. An unknown name is an
// error, so a mistyped setting is never silently ignored.
//
//   PROMPTS=DIR         the directory where prompt names (and /R, /M
//                       directories) without a "/" are looked up; unset:
//                       the directory the board starts the door in
//   SWITCHES=/! ...     vok switches added behind the command line's,
//                       blank-separated (a board may cut long command lines)
//   VOK_CHARSET=utf8    the caller's character set, handed to vok (utf8 or
//                       cp437); unset: as the board's environment has it.
//                       Not for a board that translates itself (a raw socket)
//   SOCKET=telnet|raw   what an inherited socket (a bare N, telnet:N or the
//                       DOOR32.SYS handle) carries: telnet (the default: the
//                       caller's own telnet connection) or raw bytes the
//                       board has already stripped of telnet
const char kSettingsHelp[] =
    "Settings of the node, in NODE_HOME/door.conf (NAME=value lines, # comments):\n"
    "  PROMPTS=DIR        where prompt names and /R, /M directories are looked up\n"
    "  SWITCHES=/! ...    vok switches added behind the command line's\n"
    "  VOK_CHARSET=utf8   the caller's character set for vok (utf8 or cp437)\n"
    "  SOCKET=telnet|raw  what an inherited socket carries (default telnet)\n";

namespace {

std::string Trimmed(const std::string& text) {
  size_t from = text.find_first_not_of(" \t\r");
  if (from == std::string::npos) return "";
  size_t to = text.find_last_not_of(" \t\r");
  return text.substr(from, to - from + 1);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    size_t end = text.find_first_of(" \t", at);
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

bool ReadNodeSettings(const std::string& path, NodeSettings* settings, std::string* error) {
  *settings = NodeSettings{};
  std::string bytes;
  std::string why;
  if (!ReadWhole(path, &bytes, &why)) {
    if (errno == ENOENT) return true;
    *error = why;
    return false;
  }
  size_t at = 0;
  int number = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = Trimmed(bytes.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + " line " + std::to_string(number) + ": ";
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = Concat({where, "\"", line, "\" is not NAME=value"});
      return false;
    }
    std::string name = Trimmed(line.substr(0, equals));
    std::string value = Trimmed(line.substr(equals + 1));
    if (name == "PROMPTS") {
      settings->prompts = value;
    } else if (name == "SWITCHES") {
      settings->switches = Words(value);
    } else if (name == "VOK_CHARSET") {
      if (value != "utf8" && value != "cp437") {
        *error = Concat({where, "VOK_CHARSET is \"", value, "\", not utf8 or cp437"});
        return false;
      }
      settings->charset = value;
    } else if (name == "SOCKET") {
      if (value != "telnet" && value != "raw") {
        *error = Concat({where, "SOCKET is \"", value, "\", not telnet or raw"});
        return false;
      }
      settings->raw_socket = value == "raw";
    } else {
      *error = Concat(
          {where, "unknown setting ", name, " (known: PROMPTS, SWITCHES, VOK_CHARSET, SOCKET)"});
      return false;
    }
  }
  return true;
}
