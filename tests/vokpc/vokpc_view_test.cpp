// vokpc view in a real terminal (tmux): the pane shows the image's screen
// with its characters and colours, changes arrive, keys sent to the pane
// land in the keyboard buffer as the PC's keys, and the terminal is put
// back when the view ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "cp437.h"
#include "machine_file.h"

namespace {

constexpr uint32_t kBios = 0x400;
constexpr uint32_t kScreen = 0xB8000;
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Waits for a condition that a separate process brings about; gives up
// after a generous while so a broken view fails instead of hanging.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}

// A cell as the terminal shows it: glyph and colour indexes (0-15).
struct ShownCell {
  char32_t glyph = U' ';
  int fore = -1, back = -1;  // -1: the terminal's default
  bool bold = false, blink = false;
};
using ShownScreen = std::vector<std::vector<ShownCell>>;

// Reads `tmux capture-pane -e -p`: text with SGR sequences.
ShownScreen ParseCapture(const std::string& text) {
  ShownScreen rows(1);
  ShownCell pen;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
      std::string params = text.substr(i + 2, end - i - 2);
      if (text[end] == 'm') {
        std::vector<int> p;
        size_t from = 0;
        do {
          size_t semi = params.find(';', from);
          p.push_back(atoi(params.substr(from, semi - from).c_str()));
          from = semi == std::string::npos ? semi : semi + 1;
        } while (from != std::string::npos);
        for (size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          if (v == 0)
            pen = ShownCell();
          else if (v == 1)
            pen.bold = true;
          else if (v == 5)
            pen.blink = true;
          else if (v == 22)
            pen.bold = false;
          else if (v == 25)
            pen.blink = false;
          else if (v >= 30 && v <= 37)
            pen.fore = v - 30;
          else if (v == 39)
            pen.fore = -1;
          else if (v >= 40 && v <= 47)
            pen.back = v - 40;
          else if (v == 49)
            pen.back = -1;
          else if (v >= 90 && v <= 97)
            pen.fore = v - 90 + 8;
          else if (v >= 100 && v <= 107)
            pen.back = v - 100 + 8;
          else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? pen.fore : pen.back) = p[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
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

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

class TmuxView {
 public:
  explicit TmuxView(const MachineFile& pc) : pc_(pc), socket_(pc.dir() + "/tmux.sock") {
    std::string conf = pc.dir() + "/tmux.conf";
    std::ofstream(conf) << "set -g status off\nset -g remain-on-exit on\n";
    // The view's process id and exit code are left in files of the test.
    std::string command = "sh -c 'echo $$ > view.pid; exec env VOK_PC=" + pc.path() + " " +
                          VokpcPath() + " view'; echo $? > view.status";
    RunResult r =
        Tmux({"-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-c", pc.dir(), command});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  ~TmuxView() { Tmux({"kill-server"}); }

  RunResult Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return RunProgram(args, {});
  }
  std::string Capture() const { return Tmux({"capture-pane", "-e", "-p"}).out; }
  std::string Display(const std::string& format) const {
    std::string out = Tmux({"display-message", "-p", format}).out;
    return out.substr(0, out.find('\n'));
  }
  // The view's exit code once it ended, else empty.
  std::string ExitCode() const { return ReadFile(pc_.dir() + "/view.status"); }
  pid_t ViewPid() const {
    std::string pid;
    EXPECT_TRUE(WaitFor([&] { return !(pid = ReadFile(pc_.dir() + "/view.pid")).empty(); }));
    return atoi(pid.c_str());
  }
  bool Shows(const std::string& utf8) const {
    return Tmux({"capture-pane", "-p"}).out.find(utf8) != std::string::npos;
  }

 private:
  const MachineFile& pc_;
  std::string socket_;
};

// Every character of the image's screen, and the colours of the cells a
// test wrote, as the pane shows them.
void ExpectPaneShowsScreen(const MachineFile& pc, const std::string& capture,
                           const std::vector<std::pair<int, int>>& coloured_rows_cols) {
  ShownScreen shown = ParseCapture(capture);
  std::vector<uint8_t> cells = pc.Read(kScreen, 4000);
  ASSERT_GE(shown.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      char32_t want = Cp437ToUnicode(cells[(row * 80 + col) * 2]);
      char32_t got = col < static_cast<int>(shown[row].size()) ? shown[row][col].glyph : U' ';
      ASSERT_EQ(static_cast<uint32_t>(got), static_cast<uint32_t>(want))
          << "row " << row << " col " << col;
    }
  }
  for (auto [row, col] : coloured_rows_cols) {
    SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
    uint8_t attribute = cells[(row * 80 + col) * 2 + 1];
    ASSERT_LT(col, static_cast<int>(shown[row].size()));
    const ShownCell& cell = shown[row][col];
    int fore = kAnsiDigit[attribute & 7];
    bool bright = attribute & 0x08;
    // Bright as the colours 8-15, or as bold with the base colour.
    EXPECT_TRUE((cell.fore == fore + 8 && bright) || (cell.fore == fore && cell.bold == bright))
        << "fore " << cell.fore << " bold " << cell.bold;
    EXPECT_EQ(cell.back, kAnsiDigit[(attribute >> 4) & 7]);
    EXPECT_EQ(cell.blink, (attribute & 0x80) != 0);
  }
}

TEST(VokpcView, PaneShowsTheScreenAndFollowsChanges) {
  MachineFile pc;
  pc.WriteScreen(0, 0, "Hello", 0x1E);
  pc.WriteScreen(10, 1, "\x01\x1b[2J\x07\x0d", 0x4F);  // a caller's name with controls
  pc.WriteScreen(0, 2, "Blink", 0x8C);
  pc.WriteScreen(70, 24, "bottom end", 0x30);
  pc.Write(kBios + 0x50, {5, 3});  // cursor
  TmuxView view(pc);
  ASSERT_TRUE(WaitFor([&] { return view.Shows("bottom end"); })) << view.Capture();
  ExpectPaneShowsScreen(pc, view.Capture(),
                        {{0, 0}, {0, 4}, {1, 10}, {1, 11}, {1, 14}, {2, 0}, {24, 79}});
  EXPECT_TRUE(view.Shows("☺←[2J•♪")) << "controls must show as glyphs";
  EXPECT_EQ(view.Display("#{cursor_x} #{cursor_y}"), "5 3");

  pc.WriteScreen(20, 10, "Changed", 0x2F);
  pc.Write(kBios + 0x50, {27, 10});
  ASSERT_TRUE(WaitFor([&] { return view.Shows("Changed"); })) << view.Capture();
  ExpectPaneShowsScreen(pc, view.Capture(), {{10, 20}, {10, 26}, {0, 0}});
  EXPECT_TRUE(WaitFor([&] { return view.Display("#{cursor_x} #{cursor_y}") == "27 10"; }));
}

TEST(VokpcView, KeysArriveAsThePcGivesThem) {
  MachineFile pc;
  TmuxView view(pc);
  ASSERT_TRUE(WaitFor([&] { return view.Display("#{alternate_on}") == "1"; }));
  view.Tmux({"send-keys", "F1", "M-d", "C-BSpace", "Enter", "BSpace", "Tab", "Up", "y", "C-j"});
  view.Tmux({"send-keys", "Escape"});
  const uint16_t want[] = {0x3B00, 0x2000, 0x0E7F, 0x1C0D, 0x0E08,
                           0x0F09, 0x4800, 0x1579, 0x1C0A, 0x011B};
  const uint16_t count = sizeof want / sizeof want[0];
  uint16_t head = pc.ReadWord(kBios + 0x1A);
  uint16_t end = static_cast<uint16_t>(0x1E + (head - 0x1E + 2 * count) % 32);
  ASSERT_TRUE(WaitFor([&] { return pc.ReadWord(kBios + 0x1C) == end; })) << pc.Vokpc({"keys"}).out;
  uint16_t slot = head;
  for (uint16_t key : want) {
    EXPECT_EQ(pc.ReadWord(kBios + slot), key) << std::hex << "slot " << slot;
    slot = static_cast<uint16_t>(slot + 2 >= 0x3E ? 0x1E : slot + 2);
  }

  // Ctrl-] ends the view, which puts the terminal back.
  view.Tmux({"send-keys", "C-]"});
  ASSERT_TRUE(WaitFor([&] { return !view.ExitCode().empty(); }));
  EXPECT_EQ(view.ExitCode(), "0");
  EXPECT_EQ(view.Display("#{alternate_on}"), "0");
  EXPECT_EQ(pc.ReadWord(kBios + 0x1C), end) << "the quit key is not typed";
}

TEST(VokpcView, TerminationSignalPutsTheTerminalBack) {
  MachineFile pc;
  TmuxView view(pc);
  ASSERT_TRUE(WaitFor([&] { return view.Display("#{alternate_on}") == "1"; }));
  pid_t pid = view.ViewPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return !view.ExitCode().empty(); }));
  EXPECT_EQ(view.ExitCode(), "1");
  EXPECT_EQ(view.Display("#{alternate_on}"), "0");
}

TEST(VokpcView, RefusesWithoutATerminal) {
  MachineFile pc;
  RunResult r = pc.Vokpc({"view"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

}  // namespace
