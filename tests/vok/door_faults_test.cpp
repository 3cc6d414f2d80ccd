// Faults under a running door that must still end it through its exit
// procedures, with the board's record put back: the machine image cut,
// replaced or removed, and FIFOs where the board's files should be.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vok_harness.h"

namespace voktest {
namespace {
namespace fs = std::filesystem;

// Two frames at row 10, column 5; the door draws them over and over.
const std::string kTwoFrames = "2\r\n0\r\n10\r\n5\r\n@X1EHello\"ignored\r\n@X02Bye\"\r\n";

std::string QuickBbs276Record() {
  std::string record(702, '\0');
  for (int i = 2; i <= 169; i++) record[i] = static_cast<char>(i * 5 + 3);
  return record;
}

class DoorFaults : public VokTest {
 protected:
  void SetUp() override {
    VokTest::SetUp();
    WriteDropFile(board);
    WriteFile(board / "EXITINFO.BBS", QuickBbs276Record());
    WriteFile(dir / "TWO.VOK", kTwoFrames);
    env["RA"] = board.string();
  }
  void ExpectBoardRecordBack() {
    EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), QuickBbs276Record());
    EXPECT_FALSE(fs::exists(board / "EXITINFO.276"));
  }
  // Starts vok with its standard error going to a file of the test.
  Child StartCapturingErrors(const std::vector<std::string>& args) {
    int saved = dup(2);
    int file = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, 2);
    Child vok = Start("vok", args, true);
    dup2(saved, 2);
    close(saved);
    close(file);
    return vok;
  }
  std::string Errors() { return ReadFile(dir / "stderr"); }
};

struct ImageFault {
  const char* name;
  void (*apply)(const fs::path& image);
};

void CutTo(const fs::path& image, off_t size) {
  ASSERT_EQ(truncate(image.c_str(), size), 0);
}

const ImageFault kImageFaults[] = {
    {"CutToNothing", [](const fs::path& p) { CutTo(p, 0); }},
    // The door's next frame touches text memory past the new end.
    {"CutBelowTextMemory", [](const fs::path& p) { CutTo(p, 0x10000); }},
    // Nothing the door touches is gone: only the file's size tells.
    {"CutOfTheLastPage", [](const fs::path& p) { CutTo(p, (1 << 20) - 4096); }},
    {"Replaced",
     [](const fs::path& p) {
       fs::path fresh = p.string() + ".fresh";
       fs::copy_file(p, fresh);
       fs::rename(fresh, p);
     }},
    {"Removed", [](const fs::path& p) { fs::remove(p); }},
};

class DoorImageFault : public DoorFaults, public ::testing::WithParamInterface<ImageFault> {};

// A cut image used to end the door by SIGBUS (exit 135), skipping the exit
// procedures and leaving the converted record to the board.
TEST_P(DoorImageFault, EndsWithOneThroughTheExitProceduresAndTheRecordBack) {
  Child vok = StartCapturingErrors({"TWO", "/!"});
  ReadCaller(vok, "Bye");
  ASSERT_EQ(fs::file_size(board / "EXITINFO.BBS"), 2363u) << "converted while it runs";
  fs::path image = machine->path();
  machine.reset();  // the test's own mapping must not touch a cut file either
  GetParam().apply(image);
  EXPECT_EQ(Wait(vok), 1);
  ExpectBoardRecordBack();
  EXPECT_NE(Errors().find("machine image"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("exit code 1: machine restart"), std::string::npos) << Errors();
}

INSTANTIATE_TEST_SUITE_P(Faults, DoorImageFault, ::testing::ValuesIn(kImageFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoorFaults, AFifoAsTheDropFileIsNotFound) {
  fs::remove(board / "dorinfo1.def");
  ASSERT_EQ(mkfifo((board / "dorinfo1.def").c_str(), 0600), 0);
  Child vok = Start("vok", {"TWO"}, true);
  EXPECT_EQ(Wait(vok, 10), 4);
  EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), QuickBbs276Record());
}

// A FIFO in the prompt's place plays nothing, and the door still sees the
// caller hang up and the time run out.
struct FifoPromptEnd {
  const char* name;
  int minutes;
  bool hang_up;
  int exit_code;
};

class DoorFifoPrompt : public DoorFaults, public ::testing::WithParamInterface<FifoPromptEnd> {};

TEST_P(DoorFifoPrompt, PlaysNothingAndSeesTheEnd) {
  const FifoPromptEnd& c = GetParam();
  fs::remove(dir / "TWO.VOK");
  ASSERT_EQ(mkfifo((dir / "TWO.VOK").c_str(), 0600), 0);
  WriteDropFile(board, c.minutes);
  env["VOK_CLOCK_RATE"] = "60";
  Child vok = Start("vok", {"TWO"}, true);
  if (c.hang_up) {
    // The door is past its conversion once the record has its new size.
    // Looked at while the door replaces it, the record may be missing.
    auto size = [&] {
      std::error_code missing;
      return fs::file_size(board / "EXITINFO.BBS", missing);
    };
    for (int i = 0; i < 400 && size() != 2363; i++) usleep(5000);
    usleep(100000);
    close(vok.caller_fd);
    vok.caller_fd = -1;
  }
  EXPECT_EQ(Wait(vok, 15), c.exit_code);
  EXPECT_EQ(received.find("[10;5H"), std::string::npos) << "a frame was drawn";
  ExpectBoardRecordBack();
}

INSTANTIATE_TEST_SUITE_P(Ends, DoorFifoPrompt,
                         ::testing::Values(FifoPromptEnd{"HangUp", 60, true, 1},
                                           FifoPromptEnd{"TimeUsedUp", 1, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link planted at the backup's name pointing out of the board directory
// used to be written through with the board's record (its password in
// plain text) and then deleted. A link at the record's name is read
// through, and the record written back replaces it.
struct PlantedLink {
  const char* name;
  const char* link;     // in the board directory
  const char* outside;  // what the link points to holds; null: nothing there
};

class DoorPlantedLink : public DoorFaults, public ::testing::WithParamInterface<PlantedLink> {};

TEST_P(DoorPlantedLink, IsNeverWrittenThrough) {
  const PlantedLink& c = GetParam();
  fs::path outside = dir / "outside";
  std::string outside_bytes = c.outside ? c.outside : "";
  if (std::string(c.link) == "EXITINFO.BBS") {
    outside_bytes = QuickBbs276Record();
    fs::remove(board / "EXITINFO.BBS");
  }
  if (c.outside) WriteFile(outside, outside_bytes);
  fs::create_symlink(outside, board / c.link);
  Child vok = Start("vok", {"TWO"}, true);
  ReadCaller(vok, "Bye");
  SendCaller(vok, "\r");
  int code = Wait(vok);
  if (c.outside) {
    EXPECT_EQ(ReadFile(outside), outside_bytes);
  } else {
    EXPECT_FALSE(fs::exists(outside)) << "a file was made where the link points";
  }
  EXPECT_EQ(ReadFile(board / "EXITINFO.BBS"), QuickBbs276Record()) << "exit code " << code;
  EXPECT_FALSE(fs::is_symlink(board / "EXITINFO.BBS"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, DoorPlantedLink,
    ::testing::Values(PlantedLink{"BackupToAFile", "EXITINFO.276", "the sysop's own file"},
                      PlantedLink{"BackupToNowhere", "EXITINFO.276", nullptr},
                      PlantedLink{"RecordToTheBoardsRecord", "EXITINFO.BBS", "record"}),
    [](const auto& info) { return std::string(info.param.name); });

// A keyboard buffer with pointers no PC could have used to feed the door
// an endless stream of "local keys", so the caller's Enter was never taken.
struct WildPointers {
  const char* name;
  uint16_t head, tail;
};

class DoorWildKeyboard : public DoorFaults, public ::testing::WithParamInterface<WildPointers> {};

TEST_P(DoorWildKeyboard, IsEmptiedOnceWithALogLineAndTheCallersEnterIsTaken) {
  // A machine already in use (marked by a first program): an unmarked image
  // with such pointers would be refused as no PC's.
  Child help = Start("vok", {}, false);
  ASSERT_EQ(Wait(help), 0);
  machine->SetWord(0x40, 0x1A, GetParam().head);
  machine->SetWord(0x40, 0x1C, GetParam().tail);
  env["VOK_CLOCK_RATE"] = "20";                         // the debug notice's pause
  fs::create_symlink(BuildDir() / "vok", dir / "vok");  // the log goes beside it
  Child vok = Start((dir / "vok").string(), {"TWO", "/!", "/debug"}, true);
  ReadCaller(vok, "Bye");
  SendCaller(vok, "\r");
  EXPECT_EQ(Wait(vok), 0);
  EXPECT_EQ(machine->PendingKeys(), std::vector<uint16_t>(8, 0x1C0D));
  ExpectBoardRecordBack();
  std::string log = ReadFile(dir / "DEBUG001.QND");
  size_t first = log.find("Keyboard buffer pointers out of range");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("Keyboard buffer pointers", first + 1), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Pointers, DoorWildKeyboard,
                         ::testing::Values(WildPointers{"OddTail", 0x1E, 0x21},
                                           WildPointers{"TailPastTheSlots", 0x1E, 0x50},
                                           WildPointers{"OddHead", 0x2B, 0x1E}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voktest
