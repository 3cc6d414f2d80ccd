// The golden cases of this folder: every block of every *.cases file, run
// in process. A block is one of three kinds, told by its first key:
//   write:  text the kit writes to the caller (WriteNoCrLf, white on black),
//           once to an ANSI caller and once to a plain one;
//   prompt: a prompt file the player plays until the caller has received
//           `until`, when the caller answers Enter;
//   ansi:   a sequence (without its ESC) for the local ANSI interpreter;
//   door:   the real vok started with these arguments for a remote caller
//           on a board (dorinfo1.def, a QuickBBS 2.76 record), its files
//           given by "file NAME" keys; once the caller has received
//           `until` it sends `answer` (Enter unless told).
// What a case expects (every key may come more than once where it makes
// sense):
//   caller:        the ANSI caller's bytes, all of them
//   plain:         the plain caller's bytes, all of them
//   caller has:    bytes the caller received somewhere (prompt)
//   caller lacks:  bytes the caller never received (prompt)
//   row N:         the characters of screen row N, blanks behind
//   attributes N:  the attributes of row N from column 1, in hex
//   plain row N, plain attributes N: the same after the plain caller's run
//   from, cursor:  the cursor before and after, "ROW COL" (ansi)
//   attribute:     the console's attribute afterwards, in hex (ansi)
//   caller starts: the first bytes the caller receives (door)
//   exit:          the program's exit code (door)
// A new case is a new block; nothing needs building again.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "doorkit/caller_output.h"
#include "doorkit/door.h"
#include "doorkit/local_ansi.h"
#include "doorkit/session.h"
#include "fossil/fossil_double.h"
#include "player/animation.h"
#include "player/player_state.h"
#include "runtime.h"
#include "support/board_files.h"
#include "support/caller_line.h"
#include "support/files.h"
#include "support/golden_cases.h"
#include "support/kit_state.h"
#include "support/pc_view.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "test_controls.h"

using namespace doorkit;

namespace {

using support::GoldenCase;

// Bytes as C escapes, so a failure shows what a terminal would hide.
std::string Shown(const std::string& bytes) {
  std::string s;
  char hex[5];
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      s += "\\e";
    } else if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\\') {
      s += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

std::vector<int> Numbers(const std::string& text, int base) {
  std::vector<int> numbers;
  std::istringstream words(text);
  std::string word;
  while (words >> word) numbers.push_back(static_cast<int>(std::stol(word, nullptr, base)));
  return numbers;
}

// The keys a kind knows; a misspelt key must fail, not drop its check.
bool KnownKey(const std::string& kind, const std::string& key) {
  if (key == "case") return true;
  auto row_key = [&](const std::string& prefix) {
    return key.rfind(prefix, 0) == 0 && key.size() > prefix.size() &&
           key.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
  };
  if (kind == "write")
    return key == "write" || key == "caller" || key == "plain" || row_key("row ") ||
           row_key("attributes ") || row_key("plain row ") || row_key("plain attributes ");
  if (kind == "prompt")
    return key == "prompt" || key == "until" || key == "caller has" || key == "caller lacks" ||
           row_key("row ") || row_key("attributes ");
  if (kind == "ansi")
    return key == "ansi" || key == "from" || key == "cursor" || key == "attribute";
  if (kind == "door")
    return key == "door" || key == "until" || key == "answer" || key == "caller starts" ||
           key == "exit" || (key.rfind("file ", 0) == 0 && key.size() > 5);
  return false;
}

// Compares the screen with the case's "row N" and "attributes N" keys (with
// `prefix` before them); returns how many it checked.
int ExpectScreen(const GoldenCase& c, const std::string& prefix) {
  int checked = 0;
  support::PcView pc = support::HostPc();
  for (const auto& [key, value] : c.fields) {
    if (key.rfind(prefix + "row ", 0) == 0) {
      int row = std::stoi(key.substr(prefix.size() + 4));
      std::string want = value;
      want.resize(80, ' ');
      EXPECT_EQ(Shown(pc.Row(row)), Shown(want)) << key;
      ++checked;
    } else if (key.rfind(prefix + "attributes ", 0) == 0) {
      int row = std::stoi(key.substr(prefix.size() + 11));
      std::vector<int> want = Numbers(value, 16);
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(pc.AttrAt(row, static_cast<int>(i + 1)), want[i]) << key << ", column " << i + 1;
      ++checked;
    }
  }
  return checked;
}

// The kit as the door's start leaves it, a remote caller on the line.
void RunWrite(const GoldenCase& c) {
  int checked = 0;
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI caller" : "plain caller");
    support::StartKitAsDoor();
    Session.AnsiGraphics = ansi ? 1 : 0;
    Write(Color{0, 15, 0}, c.Get("write").c_str());
    const char* stream_key = ansi ? "caller" : "plain";
    if (c.Has(stream_key)) {
      EXPECT_EQ(Shown(support::SentToCaller()), Shown(c.Get(stream_key)));
      ++checked;
    }
    checked += ExpectScreen(c, ansi ? "" : "plain ");
  }
  EXPECT_GT(checked, 0) << "a case that expects nothing";
}

// Set while a prompt plays: called after every driver call.
std::function<void()> after_call;
void OnCall(const FossilCallRecord&) {
  if (after_call) after_call();
}

void RunPrompt(const GoldenCase& c, const std::filesystem::path& dir) {
  support::StartPlayerMachine();
  FossilDoubleOnCall(OnCall);
  ASSERT_TRUE(support::WriteFile(dir / "P.VOK", c.Get("prompt")));
  PromptAssign(Player.PromptFile, String((dir / "P.VOK").c_str()));
  const std::string until = c.Get("until");
  after_call = [until] {
    if (support::SentToCaller().find(until) == std::string::npos) return;
    static const uint8_t kEnter = '\r';
    after_call = nullptr;
    FossilDoubleReceive(&kEnter, 1);
  };
  Play();
  FossilDoubleOnCall(nullptr);
  after_call = nullptr;
  PromptClose(Player.PromptFile);
  EXPECT_TRUE(Player.AnswerGiven) << "the caller never saw " << Shown(until);

  int checked = 0;
  const std::string sent = support::SentToCaller();
  for (const std::string& part : c.All("caller has")) {
    EXPECT_NE(sent.find(part), std::string::npos) << Shown(part) << " not in " << Shown(sent);
    ++checked;
  }
  for (const std::string& part : c.All("caller lacks")) {
    EXPECT_EQ(sent.find(part), std::string::npos) << Shown(part) << " in " << Shown(sent);
    ++checked;
  }
  checked += ExpectScreen(c, "");
  EXPECT_GT(checked, 0) << "a case that expects nothing";
}

void RunAnsi(const GoldenCase& c) {
  support::StartKitAsDoor();
  std::vector<int> from = Numbers(c.Get("from"), 10);
  std::vector<int> cursor = Numbers(c.Get("cursor"), 10);
  std::vector<int> attribute = Numbers(c.Get("attribute"), 16);
  ASSERT_EQ(from.size(), 2u) << "from: ROW COL";
  ASSERT_EQ(cursor.size(), 2u) << "cursor: ROW COL";
  ASSERT_EQ(attribute.size(), 1u) << "attribute: XX";
  ConsoleSetAttribute(0x07);
  ConsoleGotoXY(static_cast<uint8_t>(from[1]), static_cast<uint8_t>(from[0]));
  AnsiInterpret(c.Get("ansi").c_str());
  EXPECT_EQ(ConsoleAttribute(), attribute[0]);
  EXPECT_EQ(ConsoleWhereY(), cursor[0]) << "row";
  EXPECT_EQ(ConsoleWhereX(), cursor[1]) << "column";
}

// The door as a process on an image file of its own, in `dir`.
void RunDoor(const GoldenCase& c, const std::filesystem::path& dir) {
  const std::filesystem::path board = dir / "board";
  std::filesystem::create_directories(board);
  ASSERT_TRUE(support::WriteFile(board / "dorinfo1.def", support::DropFile()));
  ASSERT_TRUE(support::WriteFile(board / "EXITINFO.BBS", support::QuickBbs276Record()));
  for (const auto& [key, value] : c.fields) {
    if (key.rfind("file ", 0) == 0) {
      ASSERT_TRUE(support::WriteFile(dir / key.substr(5), value));
    }
  }
  ASSERT_TRUE(support::PcImageFile::WriteBooted(dir / "pc.img"));
  support::Environment env = {{"VOK_PC", (dir / "pc.img").string()},
                              {"VOK_LOCAL", "off"},
                              {"VOK_CLOCK_RATE", "1"},
                              {"RA", board.string()},
                              {"FOSSIL", "fd:3"},
                              {"PATH", "/usr/bin:/bin"}};
  std::vector<std::string> args;
  std::istringstream words(c.Get("door"));
  for (std::string word; words >> word;) args.push_back(word);
  support::CallerLine line;
  support::Process vok = support::Start("vok", args, env, {{3, line.door()}}, dir);
  line.CloseDoorEnd();
  EXPECT_TRUE(line.ReadUntil(c.Get("until"))) << "the caller never saw " << Shown(c.Get("until"));
  line.Send(c.Has("answer") ? c.Get("answer") : "\r");
  support::Exit end = vok.Wait(support::kPatience, [&] { line.Drain(); });
  line.Drain();

  int checked = 0;
  if (c.Has("caller starts")) {
    const std::string want = c.Get("caller starts");
    EXPECT_EQ(Shown(line.received().substr(0, want.size())), Shown(want));
    ++checked;
  }
  if (c.Has("exit")) {
    EXPECT_EQ(end.code, std::stoi(c.Get("exit")));
    ++checked;
  }
  EXPECT_GT(checked, 0) << "a case that expects nothing";
}

std::vector<GoldenCase> AllCases() {
  std::vector<GoldenCase> all;
  for (const auto& file : support::CaseFiles(support::SourceDir() / "tests/golden", ".cases")) {
    std::string error;
    std::vector<GoldenCase> cases = support::ReadGoldenCases(file, &error);
    EXPECT_EQ(error, "");
    all.insert(all.end(), cases.begin(), cases.end());
  }
  return all;
}

class GoldenCases : public ::testing::Test {
 protected:
  void TearDown() override {
    FossilDoubleOnCall(nullptr);
    HostClockReal();
  }
  support::TempDir temp_{"golden"};
};

TEST_F(GoldenCases, EveryCaseOfEveryFile) {
  std::vector<GoldenCase> cases = AllCases();
  ASSERT_FALSE(cases.empty()) << "no cases in tests/golden";
  std::set<std::string> kinds_seen;
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.Where() + " " + c.Get("case"));
    const std::string kind = c.fields.size() > 1 ? c.fields[1].first : "";
    EXPECT_EQ(c.fields.front().first, "case") << "a case begins with its name";
    bool known = true;
    for (const auto& field : c.fields) {
      if (!KnownKey(kind, field.first)) {
        ADD_FAILURE() << "unknown key \"" << field.first << "\" in a " << kind << " case";
        known = false;
      }
    }
    if (!known) continue;
    kinds_seen.insert(kind);
    if (kind == "write") {
      RunWrite(c);
    } else if (kind == "prompt") {
      RunPrompt(c, temp_.path());
    } else if (kind == "ansi") {
      RunAnsi(c);
    } else if (kind == "door") {
      support::TempDir door_dir("golden-door");
      RunDoor(c, door_dir.path());
    }
  }
  // Each kind keeps its cases: a file lost from the folder fails here.
  EXPECT_EQ(kinds_seen, (std::set<std::string>{"ansi", "door", "prompt", "write"}));
}

// The escapes the case files are written with, and the mistakes that must
// not pass as bytes.
TEST(CaseFileEscapes, DecodeAndRefuse) {
  const struct {
    const char* text;
    std::string bytes;
    bool bad;
  } cases[] = {
      {"plain", "plain", false},
      {"\\e[1m\\r\\n", "\x1b[1m\r\n", false},
      {"\\x00\\xff\\x7F", std::string("\0\xff\x7f", 3), false},
      {"a\\\\b\\\"c\\t", "a\\b\"c\t", false},
      {"\\q", "", true},
      {"\\x4", "", true},
      {"\\xg0", "", true},
      {"end\\", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::string bytes = support::DecodeEscapes(c.text, &error);
    EXPECT_EQ(!error.empty(), c.bad) << error;
    if (!c.bad) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

// A block is "key: value" lines; a line that is none stops the file with
// its place, quotes keep blanks, comments and blank lines part nothing but
// blocks.
TEST(CaseFileBlocks, ReadWithTheirPlaces) {
  support::TempDir dir("cases");
  ASSERT_TRUE(support::WriteFile(dir / "a.cases",
                                 "# head\n\ncase: one\nwrite: \" x \"\n# note\nrow 1: x\n\n\n"
                                 "case: two\nrow 2: \\e\n"));
  std::string error;
  std::vector<GoldenCase> cases = support::ReadGoldenCases(dir / "a.cases", &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0].line, 3);
  EXPECT_EQ(cases[0].Get("write"), " x ");
  EXPECT_EQ(cases[0].All("row 1"), std::vector<std::string>{"x"});
  EXPECT_EQ(cases[1].line, 9);
  EXPECT_EQ(cases[1].Get("row 2"), "\x1b");

  ASSERT_TRUE(support::WriteFile(dir / "b.cases", "case: one\nno colon here\n"));
  support::ReadGoldenCases(dir / "b.cases", &error);
  EXPECT_EQ(error, "b.cases:2: not a \"key: value\" line");
  support::ReadGoldenCases(dir / "missing.cases", &error);
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

}  // namespace
