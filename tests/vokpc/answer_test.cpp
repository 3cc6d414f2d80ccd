// vokpc answer, as a board's script runs it after the door: the pending
// keystrokes' characters as raw bytes, head to tail, and the buffer empty
// afterwards; exit 0 for an answer, 1 for none, 9 for a refused image.
// And --help / --version of the three programs, which touch nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "machine_file.h"

namespace {

// Fills the buffer from slot `head` on with `keys`, as a BIOS would have.
void Pend(const MachineFile& pc, uint16_t head, const std::vector<uint16_t>& keys) {
  uint16_t slot = head;
  for (uint16_t key : keys) {
    pc.SetWord(pc::kBiosData + slot, key);
    slot = slot + 2 >= 0x3E ? 0x1E : static_cast<uint16_t>(slot + 2);
  }
  pc.SetWord(pc::kKeyHead, head);
  pc.SetWord(pc::kKeyTail, slot);
}

// The buffer as the door's stuffing leaves it: head 1Eh, tail 1Eh + 2n,
// every slot the keystroke, the last one its scan code then 0.
void Stuff(const MachineFile& pc, uint16_t key, int count) {
  for (uint16_t slot = 0x1E; slot < 0x3C; slot += 2) pc.SetWord(pc::kBiosData + slot, key);
  pc.SetWord(pc::kBiosData + 0x3C, key >> 8);
  pc.SetWord(pc::kKeyHead, 0x1E);
  pc.SetWord(pc::kKeyTail, static_cast<uint16_t>(0x1E + 2 * count));
}

TEST(VokpcAnswer, HandsOverWhatTheDoorLeftAndEmptiesTheBuffer) {
  const struct {
    const char* name;
    uint16_t key;
    int count;
    std::string answer;
  } answers[] = {
      {"Enter with /!", 0x1C0D, 8, std::string(8, '\r')},
      {"yes, keeper resident", 0x1559, 6, "YYYYYY"},
      {"no, no keeper", 0x314E, 4, "NNNN"},
      {"=", 0x0D3D, 4, "===="},
      {"Enter in a yes/no prompt", 0x1C0D, 6, std::string(6, '\r')},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    MachineFile pc;
    Stuff(pc, a.key, a.count);
    RunResult r = pc.Vokpc({"answer"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, a.answer);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(pc.Word(pc::kKeyHead), pc.Word(pc::kKeyTail)) << "the buffer must be empty";
    // A board that asks again finds nothing: no later call gets this answer.
    RunResult again = pc.Vokpc({"answer"});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, "");
  }
}

TEST(VokpcAnswer, KeysAcrossTheWrapAndExtendedKeysComeInReadingOrder) {
  MachineFile pc;
  // Slots 3Ah, 3Ch, 1Eh, 20h; F1 reads as 0 then its scan code, as DOS
  // hands an extended key to a program.
  Pend(pc, 0x3A, {0x1579, 0x3B00, 0x1C0D, 0x0E08});
  RunResult r = pc.Vokpc({"answer"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, std::string("y\0;\r\b", 5));
  EXPECT_EQ(pc.Word(pc::kKeyHead), 0x22);
  EXPECT_EQ(pc.Word(pc::kKeyTail), 0x22);
}

// --first: a board whose next prompt reads one key gets that key only,
// and nothing of the answer stays for a later call.
TEST(VokpcAnswer, FirstHandsOverOneKeystrokeAndEmptiesTheWholeBuffer) {
  const struct {
    const char* name;
    uint16_t head;
    std::vector<uint16_t> keys;
    std::string first;
  } cases[] = {
      {"eight Enter", 0x1E, std::vector<uint16_t>(8, 0x1C0D), "\r"},
      {"four Y", 0x1E, std::vector<uint16_t>(4, 0x1559), "Y"},
      {"an extended key first", 0x1E, {0x3B00, 0x1C0D}, std::string("\0;", 2)},
      {"across the wrap", 0x3C, {0x314E, 0x314E, 0x314E}, "N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineFile pc;
    Pend(pc, c.head, c.keys);
    RunResult r = pc.Vokpc({"answer", "--first"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.first);
    EXPECT_EQ(pc.Word(pc::kKeyHead), pc.Word(pc::kKeyTail)) << "the buffer must be empty";
    RunResult again = pc.Vokpc({"answer"});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, "");
  }
  MachineFile empty;
  RunResult none = empty.Vokpc({"answer", "--first"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "");
  RunResult unknown = empty.Vokpc({"answer", "--last"});
  EXPECT_EQ(unknown.code, 2);
}

TEST(VokpcAnswer, NothingPendingAndBrokenPointersGiveNoAnswer) {
  MachineFile pc;
  RunResult empty = pc.Vokpc({"answer"});
  EXPECT_EQ(empty.code, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "") << "nothing pending is no error";

  pc.SetWord(pc::kKeyHead, 0x1E);
  pc.SetWord(pc::kKeyTail, 0x41);  // odd and past the buffer
  RunResult broken = pc.Vokpc({"answer"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_NE(broken.err.find("vokpc: answer: keyboard buffer pointers out of range"),
            std::string::npos)
      << broken.err;
  // Started over, so the next door run and the next answer work.
  EXPECT_EQ(pc.Word(pc::kKeyHead), 0x1E);
  EXPECT_EQ(pc.Word(pc::kKeyTail), 0x1E);

  RunResult extra = pc.Vokpc({"answer", "now"});
  EXPECT_EQ(extra.code, 2);
  EXPECT_NE(extra.err.find("answer:"), std::string::npos);
}

// Two takers at the same moment (a board's script run twice, two nodes'
// scripts on one image): each round exactly one prints the keys, all of
// them, and the other finds nothing. The fault campaign runs many more
// rounds (VOK_FAULT_SWEEP=full).
TEST(VokpcAnswer, TwoTakersAtOnceHandTheKeysToExactlyOne) {
  const char* sweep = getenv("VOK_FAULT_SWEEP");
  const int rounds = sweep && std::string(sweep) == "full" ? 2000 : 150;
  MachineFile pc;
  support::Environment env = support::InheritedEnvironment();
  env["VOK_PC"] = pc.path();
  const std::string outs[2] = {pc.dir() + "/first.out", pc.dir() + "/second.out"};
  int twice = 0, lost = 0;
  for (int round = 0; round < rounds; ++round) {
    // Six keys of the round's own, so a print left from another round shows.
    uint16_t key = static_cast<uint16_t>(0x1E00 | ('a' + round % 26));
    Stuff(pc, key, 6);
    std::vector<support::Process> takers;
    for (const std::string& out : outs) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      takers.push_back(support::Start("vokpc", {"answer"}, env, {{1, fd}}));
      close(fd);
    }
    int answered = 0;
    for (size_t i = 0; i < takers.size(); ++i) {
      int code = takers[i].Wait().code;
      std::string printed = support::ReadFile(outs[i]);
      if (code == 0) {
        ++answered;
        EXPECT_EQ(printed, std::string(6, static_cast<char>(key))) << "round " << round;
      } else {
        EXPECT_EQ(code, 1) << "round " << round;
        EXPECT_EQ(printed, "") << "round " << round;
      }
    }
    twice += answered > 1;
    lost += answered == 0;
    EXPECT_EQ(pc.Word(pc::kKeyHead), pc.Word(pc::kKeyTail)) << "round " << round;
  }
  EXPECT_EQ(twice, 0) << "rounds whose keys two takers printed";
  EXPECT_EQ(lost, 0) << "rounds whose keys nobody printed";
  std::cout << "two takers: " << rounds << " runs, " << rounds
            << " faults (a second taker at once), " << rounds << " answers checked, " << twice
            << " printed twice, " << lost << " lost" << std::endl;
}

TEST(VokpcAnswer, AFileThatIsNoImageIsRefusedUnchanged) {
  MachineFile pc;
  std::string random = pc.dir() + "/random.img";
  std::string bytes(1 << 20, '\0');
  uint32_t seed = 99;
  for (char& b : bytes) {
    seed = seed * 1664525 + 1013904223;
    b = static_cast<char>(seed >> 24);
  }
  std::ofstream(random, std::ios::binary) << bytes;
  chmod(random.c_str(), 0600);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"answer"}, {"keys", "--drain"}, {"reset"}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = pc.Vokpc(args, random);
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("vokpc: machine image " + random + " refused"), std::string::npos)
        << r.err;
    std::ifstream in(random, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(now == bytes) << "the file must stay as it was";
  }
  // A missing image holds no answer, and looking does not make one.
  std::string missing = pc.dir() + "/none.img";
  RunResult none = pc.Vokpc({"answer"}, missing);
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

// --help and --version answer before anything is touched: no image is
// made, no keeper installed, nothing read from the environment's board.
TEST(ProgramsOnTheHost, HelpAndVersionPrintAndTouchNothing) {
  MachineFile pc;
  std::string image = pc.dir() + "/never.img";
  const struct {
    const char* program;
    const char* usage_start;
    std::vector<const char*> named;  // what the usage must mention
  } programs[] = {
      {"vok",
       "usage: vok ",
       {"VOK_PC", "FOSSIL", "connect:HOST:PORT", "RA", "VOK_HOME", "VOK_LOCAL", "VOK_CHARSET",
        "Exit codes", " 9 ", "  10  vok-door started nothing", "  11  the machine image is held",
        "29 write fault", "vokpc answer"}},
      {"brux", "usage: brux", {"VOK_PC", "Exit codes", " 9 "}},
      {"vokpc", "usage: vokpc ", {"VOK_PC", "answer", "--first", "Exit codes", " 9 "}},
      {"vok-door",
       "usage: vok-door ",
       {"--check", "VOK_NODES", "door.conf", "PROMPTS=", "SWITCHES=", "VOK_CHARSET=", "SOCKET=",
        "door32", "port:N", "Exit codes", "10 "}},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    support::Environment env = support::InheritedEnvironment();
    env["VOK_PC"] = image;
    support::Environment help_env = env;
    help_env["FOSSIL"] = "bogus";
    help_env["RA"] = "";
    RunResult help = support::RunCaptured(p.program, {"--help"}, help_env);
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_EQ(help.out.rfind(p.usage_start, 0), 0u) << help.out;
    for (const char* name : p.named) {
      EXPECT_NE(help.out.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(help.err, "");
    RunResult version = support::RunCaptured(p.program, {"--version"}, env);
    EXPECT_EQ(version.code, 0) << version.err;
    EXPECT_EQ(version.out, std::string(p.program) + " " + VOK_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_NE(access(image.c_str(), F_OK), 0) << "asking must not make an image";
  }
}

}  // namespace
