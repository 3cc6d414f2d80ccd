/*
 * Runs a program in a detached tmux server of its own and turns what the pane displays into cells
 * a test can compare. The constructor starts the session, whose shells leave program.pid and later
 * program.status in the machine's directory for ProgramPid and ExitCode to read back. The screen
 * queries go through Tmux, which starts a client on the same socket each time, so they see the
 * pane as it is at that moment and tests poll them. ParseCapture decodes what Capture returns.
 */
#include "tmux_pane.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace {

// A file that does not exist yet gives an empty string, which the callers take as "not written so
// far".
std::string ReadLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Makes one shell word of any text: it's becomes 'it'\''s', closing the quotes around an escaped
// one.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

ShownScreen ParseCapture(const std::string& text) {
  ShownScreen rows(1);
  // The pen outlives the end of a row, as tmux does not repeat colours that stay the same.
  ShownCell pen;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end >= text.size()) break;
      std::string params = text.substr(i + 2, end - i - 2);
      if (text[end] == 'm') {
        std::vector<int> p;
        size_t from = 0;
        do {
          size_t semi = params.find(';', from);
          // An empty parameter counts as 0, so ESC[m resets the pen like ESC[0m.
          p.push_back(atoi(params.substr(from, semi - from).c_str()));
          from = semi == std::string::npos ? semi : semi + 1;
        } while (from != std::string::npos);
        for (size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          if (v == 0) {
            pen = ShownCell();
          } else if (v == 1) {
            pen.bold = true;
          } else if (v == 5) {
            pen.blink = true;
          } else if (v == 22) {
            pen.bold = false;
          } else if (v == 25) {
            pen.blink = false;
          } else if (v >= 30 && v <= 37) {
            pen.fore = v - 30;
          } else if (v == 39) {
            pen.fore = -1;
          } else if (v >= 40 && v <= 47) {
            pen.back = v - 40;
          } else if (v == 49) {
            pen.back = -1;
          } else if (v >= 90 && v <= 97) {
            pen.fore = v - 90 + 8;
          } else if (v >= 100 && v <= 107) {
            pen.back = v - 100 + 8;
          } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? pen.fore : pen.back) = p[k + 2];
            // Steps over the 5 and the index; read on its own, the 5 would turn on blink.
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > text.size()) break;
    char32_t cp = len == 1 ? b
                  : len == 2
                      ? ((b & 0x1F) << 6) | (text[i + 1] & 0x3F)
                      : ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
    ShownCell cell = pen;
    cell.glyph = cp;
    rows.back().push_back(cell);
    i += len;
  }
  return rows;
}

TmuxPane::TmuxPane(const MachineFile& pc, const std::string& program,
                   const std::vector<std::string>& args, const std::vector<std::string>& env)
    : pc_(pc), socket_(pc.dir() + "/tmux.sock") {
  std::string conf = pc.dir() + "/tmux.conf";
  // Without remain-on-exit the pane would vanish with the program, and Display could not be asked
  // about the terminal afterwards.
  std::ofstream(conf) << "set -g status off\nset -g remain-on-exit on\n";
  // The program's process id and exit code are left in files of the test:
  // the inner shell writes its id and becomes the program.
  std::string inner = "echo $$ > program.pid; exec env VOK_PC=" + Quoted(pc.path());
  for (const std::string& e : env) inner += " " + Quoted(e);
  inner += " " + Quoted(program);
  for (const std::string& a : args) inner += " " + Quoted(a);
  // The inner command is quoted a second time as the single argument of sh -c. The outer shell
  // outlives it and so can record its exit code.
  std::string command = "sh -c " + Quoted(inner) + "; echo $? > program.status";
  RunResult r =
      Tmux({"-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-c", pc.dir(), command});
  EXPECT_EQ(r.code, 0) << r.err;
}

TmuxPane::~TmuxPane() {
  Tmux({"kill-server"});
}

RunResult TmuxPane::Tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"-S", socket_});
  return support::RunCaptured("tmux", args, support::InheritedEnvironment());
}

std::string TmuxPane::Capture() const {
  return Tmux({"capture-pane", "-e", "-p"}).out;
}

bool TmuxPane::Shows(const std::string& utf8) const {
  return Tmux({"capture-pane", "-p"}).out.find(utf8) != std::string::npos;
}

std::string TmuxPane::Display(const std::string& format) const {
  std::string out = Tmux({"display-message", "-p", format}).out;
  return out.substr(0, out.find('\n'));
}

std::string TmuxPane::ExitCode() const {
  return ReadLine(pc_.dir() + "/program.status");
}

pid_t TmuxPane::ProgramPid() const {
  std::string pid;
  // The shell writes the id some time after new-session returns, hence the wait. If it never
  // comes, the result is 0.
  EXPECT_TRUE(WaitUntil([&] { return !(pid = ReadLine(pc_.dir() + "/program.pid")).empty(); }));
  return atoi(pid.c_str());
}
