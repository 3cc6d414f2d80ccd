// The kit's example door, greeter, as a board runs it: the drop file, the
// caller on a socket pair, the question answered by the caller's key, the
// time left on the sysop's status line.
#include <filesystem>
#include <string>

#include "vok_harness.h"

namespace voktest {
namespace {

class ExampleDoor : public VokTest {
 protected:
  void SetUp() override {
    VokTest::SetUp();
    WriteDropFile(board, 45);
    // A minute just begun: no minute turns while the door runs.
    env["VOK_CLOCK_START"] = "10:00:01";
  }
  // Runs the door, answers the question with `key` and returns everything
  // the caller received; the exit code in `code`.
  std::string Answer(const std::string& key, int* code) {
    Child door = Start("greeter", {board.string()}, true);
    ReadCaller(door, "(Y/N)? ");
    SendCaller(door, key);
    *code = Wait(door);
    return received;
  }
};

struct Reply {
  const char* name;
  const char* key;
  const char* echo;
  const char* goodbye;
};

class ExampleDoorReply : public ExampleDoor, public ::testing::WithParamInterface<Reply> {};

TEST_P(ExampleDoorReply, GreetsByNameAndAnswersTheKey) {
  int code = -1;
  std::string sent = Answer(GetParam().key, &code);
  EXPECT_EQ(code, 0);
  // The name proper-cased from the drop file; one minute of the 45 is gone
  // by the first look at the clock.
  EXPECT_NE(sent.find("Hello, Jane Caller!"), std::string::npos) << sent;
  EXPECT_NE(sent.find("You have 44 minutes left today."), std::string::npos) << sent;
  EXPECT_NE(sent.find("(Y/N)? " + std::string(GetParam().echo)), std::string::npos) << sent;
  EXPECT_NE(sent.find(GetParam().goodbye), std::string::npos) << sent;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExampleDoorReply,
    ::testing::Values(Reply{"Yes", "y", "\x1b[0;1;33;40mYes", "Glad to hear it. Goodbye!"},
                      Reply{"No", "n", "\x1b[0;1;33;40mNo", "Maybe next time. Goodbye!"},
                      Reply{"Enter", "\r", "\x1b[0;1;33;40mNo", "Maybe next time. Goodbye!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExampleDoor, ShowsTheTimeLeftOnTheStatusLineAndNothingOfItToTheCaller) {
  int code = -1;
  std::string sent = Answer("y", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(machine->Row(24).substr(1, 37), "Jane Caller of Testville at 38400 Bps");
  EXPECT_NE(machine->Row(25).find("Time : 44 Min"), std::string::npos) << machine->Row(25);
  EXPECT_EQ(sent.find("Min"), std::string::npos);
}

TEST_F(ExampleDoor, ACallerWhoHangsUpEndsItWithOne) {
  Child door = Start("greeter", {board.string()}, true);
  ReadCaller(door, "(Y/N)? ");
  door.line.reset();
  EXPECT_EQ(Wait(door), 1);
}

TEST_F(ExampleDoor, NoDropFileEndsItWithFour) {
  std::filesystem::remove(board / "dorinfo1.def");
  Child door = Start("greeter", {board.string()}, true);
  EXPECT_EQ(Wait(door), 4);
}

}  // namespace
}  // namespace voktest
