// The converter's small helpers: number texts of its lines, and the size
// and delete tests on the board's files.
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>

#include "exitinfo/converter_support.h"
#include "exitinfo_fixture.h"

using namespace doorkit;

namespace {

// Checks the number formatter against fixed texts, including both ends of the 32-bit range, where
// the smallest value has no positive counterpart. Then checks the size and delete helpers on real
// files in the fixture's board directory, with DOS attributes set through the fixture.
TEST(NumberTextTest, DecimalWithoutPaddingAndWithItsSign) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {5, "5"},
               {100, "100"},
               {4464, "4464"},
               {-1, "-1"},
               {-250, "-250"},
               {INT32_MAX, "2147483647"},
               {INT32_MIN, "-2147483648"}};
  // NumberText returns a temporary, so its characters are copied into a string within the same
  // expression.
  for (const auto& c : cases) EXPECT_EQ(std::string(NumberText(c.value).CStr()), c.text);
}

TEST_F(ExitInfoTest, FileSizeOfSeesOrdinaryFilesOnly) {
  WriteBoardFile("PLAIN.BBS", Bytes(702, 0));
  WriteBoardFile("LOCKED.BBS", Bytes(903, 0));
  SetDosAttributes("LOCKED.BBS", kAttrReadOnly);
  // Hidden and system files get a real size of 644, so an answer of 0 can only mean that they were
  // passed over.
  WriteBoardFile("HIDDEN.BBS", Bytes(644, 0));
  SetDosAttributes("HIDDEN.BBS", kAttrHidden);
  WriteBoardFile("SYSTEM.BBS", Bytes(644, 0));
  SetDosAttributes("SYSTEM.BBS", kAttrSystem);
  mkdir(BoardPath("FOLDER.BBS").c_str(), 0755);
  const struct {
    const char* name;
    uint32_t size;
  } cases[] = {{"PLAIN.BBS", 702}, {"plain.bbs", 702}, {"LOCKED.BBS", 903}, {"HIDDEN.BBS", 0},
               {"SYSTEM.BBS", 0},  {"FOLDER.BBS", 0},  {"MISSING.BBS", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileSizeOf(String(P().c_str()) + c.name), c.size) << c.name;
  }
}

TEST_F(ExitInfoTest, DeleteIfExistsLeavesWhatItCannotDelete) {
  WriteBoardFile("GONE.BBS", Bytes(10, 1));
  WriteBoardFile("KEPT.BBS", Bytes(10, 2));
  SetDosAttributes("KEPT.BBS", kAttrReadOnly);
  // The lower-case name must find GONE.BBS.
  DeleteIfExists(String(P().c_str()) + "gone.bbs");
  DeleteIfExists(String(P().c_str()) + "KEPT.BBS");
  // Deleting a missing file must pass quietly.
  DeleteIfExists(String(P().c_str()) + "NEVER.BBS");
  EXPECT_EQ(BoardEntries(), (std::set<std::string>{"KEPT.BBS"}));
}

}  // namespace
