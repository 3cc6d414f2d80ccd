// Code page 437 case mapping, the directory check and the file test.
#include "doorkit/text_utils.h"

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "doorkit/door.h"
#include "startup_fixture.h"

using namespace doorkit;

namespace {

// The accented letters of code page 437 that change case.
const std::map<int, int> kUpper = {
    {129, 154}, {130, 144}, {131, 65}, {133, 65},  {160, 65}, {132, 142}, {134, 143},
    {135, 128}, {136, 69},  {137, 69}, {138, 69},  {139, 73}, {140, 73},  {141, 73},
    {161, 73},  {145, 146}, {147, 79}, {149, 79},  {162, 79}, {148, 153}, {150, 85},
    {151, 85},  {163, 85},  {152, 89}, {164, 165},
};
// These are the pairs of kUpper that can be reversed. Letters such as 133 and 160, which both
// become a plain A (65), have no way back, since 65 turns into a.
const std::map<int, int> kLower = {{128, 135}, {142, 132}, {143, 134}, {144, 130},
                                   {146, 145}, {153, 148}, {154, 129}, {165, 164}};

TEST(CaseMappingTest, EveryCharacterOfTheCodePage) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    int upper = c >= 'a' && c <= 'z' ? c - 32 : kUpper.count(c) ? kUpper.at(c) : c;
    int lower = c >= 'A' && c <= 'Z' ? c + 32 : kLower.count(c) ? kLower.at(c) : c;
    EXPECT_EQ(UpperCaseChar(static_cast<uint8_t>(c)), upper) << c;
    EXPECT_EQ(LowerCaseChar(static_cast<uint8_t>(c)), lower) << c;
  }
}

std::string Lowered(const std::string& s) {
  std::string r;
  // The step through uint8_t matters where char is signed: \x90 would otherwise be negative
  // instead of 144.
  for (char c : s) r += static_cast<char>(LowerCaseChar(static_cast<uint8_t>(c)));
  return r;
}

// The literals are split after a hex escape because the escape takes in each hex digit that
// follows: "\xa4and" would read the a as part of the number.
TEST(CaseMappingTest, Texts) {
  // ñandú, ÉCOLE and école in code page 437.
  EXPECT_EQ(std::string(UpperCaseText("\xa4"
                                      "and\xa3")
                            .CStr()),
            "\xa5"
            "ANDU");
  EXPECT_EQ(Lowered("\x90"
                    "COLE"),
            "\x82"
            "cole");
  // A letter is raised at the start and after a blank or hyphen, but not after an apostrophe:
  // o'BRIEN-SMITH gives O'brien-Smith. Blanks keep their number.
  struct {
    const char* from;
    const char* to;
  } proper[] = {
      {"JOHN o'BRIEN-SMITH", "John O'brien-Smith"},
      {"", ""},
      {"  two  blanks", "  Two  Blanks"},
      {"-x", "-X"},
      {"\x90"
       "COLE \xa4"
       "and\xa3",
       "\x90"
       "cole \xa5"
       "and\xa3"},
      {"mary-ann o'neil", "Mary-Ann O'neil"},
  };
  for (const auto& p : proper) EXPECT_EQ(std::string(ProperCase(p.from).CStr()), p.to) << p.from;
}

using CheckDirectoryTest = StartupTest;

// Only the end of the path changes: a final slash becomes a backslash, a final backslash stays,
// and otherwise one is added, even to an empty path. Inner slashes and case stay as given.
TEST_F(CheckDirectoryTest, ReturnsThePathWithOneTrailingSeparator) {
  std::filesystem::create_directories(dir_ + "/doors");
  struct {
    std::string path;
    std::string want;
  } cases[] = {
      {dir_ + "/doors", dir_ + "/doors\\"},
      {dir_ + "/doors/", dir_ + "/doors\\"},
      {dir_ + "/doors\\", dir_ + "/doors\\"},
      {dir_ + "\\DOORS", dir_ + "\\DOORS\\"},
      {"", "\\"},
      {".", ".\\"},
  };
  std::string cwd = std::filesystem::current_path();
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(CheckDirectory(c.path.c_str()).CStr()), c.want) << c.path;
    EXPECT_EQ(std::string(std::filesystem::current_path()), cwd);
  }
  // No case, not even the empty path, may have written a message to the screen.
  EXPECT_EQ(Pc().Row(1), Blanks(80));
}

// The exit test runs in a child process whose screen the parent cannot see. As ExitProc, this
// sends row 1 to stderr, where EXPECT_EXIT can match it.
void ReportRowOne() {
  fprintf(stderr, "row 1 [%s]\n", Pc().Row(1).c_str());
}

TEST_F(CheckDirectoryTest, AnUnreadableCurrentDirectoryStopsWithCode6Silently) {
  std::string gone = dir_ + "/gone";
  std::filesystem::create_directories(gone);
  ExitProc = ReportRowOne;
  // Entering and removing the directory happens inside the child, so the test program keeps its
  // own current directory. If either step fails, the block ends without an exit and the test
  // fails.
  EXPECT_EXIT(
      {
        if (chdir(gone.c_str()) == 0 && rmdir(gone.c_str()) == 0) CheckDirectory(dir_.c_str());
      },
      ::testing::ExitedWithCode(6), "row 1 \\[ {80}\\]");
}

// Directories, dot files and names far beyond DOS length count as existing, and case and separator
// may differ from the host's. A missing parent directory is simply false.
TEST_F(CheckDirectoryTest, FileExistsFindsEveryKindOfEntry) {
  std::filesystem::create_directories(dir_ + "/sub");
  std::ofstream(dir_ + "/dorinfo1.def") << "x";
  std::ofstream(dir_ + "/.hidden") << "x";
  std::string long_name(100, 'n');
  std::ofstream(dir_ + "/" + long_name) << "x";
  struct {
    std::string name;
    bool exists;
  } cases[] = {
      {dir_ + "/dorinfo1.def", true},
      {dir_ + "\\DORINFO1.DEF", true},
      {dir_ + "/sub", true},
      {dir_ + "/.hidden", true},
      {dir_ + "/" + long_name, true},
      {dir_ + "/dorinfo2.def", false},
      {dir_ + "/nodir/dorinfo1.def", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name.c_str()), c.exists) << c.name;
}

}  // namespace
