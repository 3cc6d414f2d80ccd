// DOS directory search: wildcards as DOS matches them, the attribute rules
// of find-first, the entry's fields, and searches side by side.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

// Checks directory searches against a fixed set of files that SetUp builds before each test. Find
// drives a whole search, first call to last, and returns the names in order, so the table of
// patterns and the path tests compare complete result lists. The tests that look at a record's
// fields, or that interleave searches, call DosFindFirst and DosFindNext themselves, because Find
// keeps its record private. Expected lists depend on the exact set of files, so a file added to
// SetUp can change many of them.
class DosSearchTest : public DosDirTest {
 public:
  void SetUp() override {
    DosDirTest::SetUp();
    // Created in an order unlike the expected lists, so a search that merely returned creation
    // order would fail.
    for (const char* name : {"PROMPT.VOK", "Other.vok", "FO.VOK", "FOOD.VOK", "long.name.vok",
                             "PROMPT.VYK", "readme.txt", "noext"}) {
      Write(name, "x");
    }
    Write("ro.vok", "x");
    // 0x21 is read-only (0x01) plus archive (0x20); the values below swap in hidden (0x02), system
    // (0x04) or both.
    SetDosAttrib("ro.vok", "0x21");
    Write("Hidden.VOK", "x");
    SetDosAttrib("Hidden.VOK", "0x22");
    Write("sys.vok", "x");
    SetDosAttrib("sys.vok", "0x24");
    Write("hidsys.vok", "x");
    SetDosAttrib("hidsys.vok", "0x26");
    // Gets no attribute here, yet the table expects it only when hidden files are asked for: the
    // leading dot alone hides it.
    Write(".dot.vok", "x");
    MakeDir("Dir.VOK");
  }

  // Every name a search finds, in the order found.
  std::vector<std::string> Find(const std::string& pattern, uint8_t attributes,
                                uint16_t* status = nullptr) {
    std::vector<std::string> names;
    SearchRecord r;
    uint16_t s = DosFindFirst(pattern.c_str(), attributes, &r);
    // Keeps the first call's answer only; the loop below overwrites s with the status that ends
    // the search.
    if (status) *status = s;
    while (s == kDosOk) {
      names.push_back(r.name);
      s = DosFindNext(&r);
    }
    // Skipped when nothing was found, since the first call's failure is then the result and the
    // caller checks it through status.
    if (!names.empty()) {
      EXPECT_EQ(s, kDosNoMoreFiles) << pattern;
      EXPECT_EQ(DosFindNext(&r), kDosNoMoreFiles) << "stays at its end";
    }
    return names;
  }
};

using NameList = std::vector<std::string>;

struct SearchCase {
  const char* pattern;
  uint8_t attributes;
  NameList expected;
};

TEST_F(DosSearchTest, WildcardsAndAttributesAsDosMatchesThem) {
  // Byte order: "." sorts before "O", so FO.VOK precedes FOOD.VOK, and capitals precede small
  // letters. The comparison is exact, so order counts as much as content.
  const NameList ordinary_vok = {"FO.VOK",     "FOOD.VOK",      "Other.vok",
                                 "PROMPT.VOK", "long.name.vok", "ro.vok"};
  const SearchCase cases[] = {
      // Ordinary files, read-only included, whatever is asked.
      {"*.VOK", kAttrArchive, ordinary_vok},
      {"*.vok", 0, ordinary_vok},
      {"*.VOK", kAttrReadOnly, ordinary_vok},
      // Hidden, system and directories each only when asked for; an entry
      // with two of them needs both.
      {"*.VOK",
       kAttrHidden,
       {".dot.vok", "FO.VOK", "FOOD.VOK", "Hidden.VOK", "Other.vok", "PROMPT.VOK", "long.name.vok",
        "ro.vok"}},
      {"*.VOK",
       kAttrSystem,
       {"FO.VOK", "FOOD.VOK", "Other.vok", "PROMPT.VOK", "long.name.vok", "ro.vok", "sys.vok"}},
      {"*.VOK",
       kAttrDirectory,
       {"Dir.VOK", "FO.VOK", "FOOD.VOK", "Other.vok", "PROMPT.VOK", "long.name.vok", "ro.vok"}},
      {"*.VOK",
       kAttrAnyFile,
       {".dot.vok", "Dir.VOK", "FO.VOK", "FOOD.VOK", "Hidden.VOK", "Other.vok", "PROMPT.VOK",
        "hidsys.vok", "long.name.vok", "ro.vok", "sys.vok"}},
      // Name and extension parts.
      {"*.*",
       0,
       {"FO.VOK", "FOOD.VOK", "Other.vok", "PROMPT.VOK", "PROMPT.VYK", "long.name.vok", "noext",
        "readme.txt", "ro.vok"}},
      {"*", 0, {"noext"}},
      {"PROMPT.*", 0, {"PROMPT.VOK", "PROMPT.VYK"}},
      {"prompt.v?k", 0, {"PROMPT.VOK", "PROMPT.VYK"}},
      {"FO?.VOK", 0, {"FO.VOK"}},  // "?" also takes the end of the name
      {"FO??.VOK", 0, {"FO.VOK", "FOOD.VOK"}},
      {"F*.VOK", 0, {"FO.VOK", "FOOD.VOK"}},
      {"F*D.VOK", 0, {"FO.VOK", "FOOD.VOK"}},  // after "*" nothing more is looked at
      {"PROMPT", 0, {}},
      {"PROMPT.VO", 0, {}},
      {"NOEXT.", 0, {"noext"}},
      {"*.VO*", 0, ordinary_vok},
      // An exact name, any case; hidden only when asked.
      {"prompt.vyk", 0, {"PROMPT.VYK"}},
      {"HIDDEN.VOK", kAttrArchive, {}},
      {"HIDDEN.VOK", kAttrAnyFile, {"Hidden.VOK"}},
      {"dir.vok", kAttrAnyFile, {"Dir.VOK"}},
      // Volume labels never occur.
      {"*.*", kAttrVolumeLabel, {}},
  };
  for (const SearchCase& c : cases) {
    uint16_t status;
    NameList found = Find(Dos(c.pattern), c.attributes, &status);
    EXPECT_EQ(found, c.expected) << c.pattern << " attributes " << int(c.attributes);
    // An empty list alone could also mean a bad path, so the status must show that the directory
    // was searched and nothing matched.
    if (c.expected.empty()) {
      EXPECT_EQ(status, kDosNoMoreFiles) << c.pattern;
    }
  }
}

TEST_F(DosSearchTest, TheEntryCarriesAttributesSizeAndDosStamp) {
  Write("Sized.Dat", std::string(1493, 'r'));
  struct tm when = {};
  // Years count from 1900 and months from 0, so this is July 1994.
  when.tm_year = 94;
  when.tm_mon = 6;
  when.tm_mday = 27;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  // Lets mktime decide on summer time, so the stamp reads 14:05:09 local time in any zone.
  when.tm_isdst = -1;
  timeval times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimes(Host("Sized.Dat").c_str(), times), 0);

  SearchRecord r;
  ASSERT_EQ(DosFindFirst(Dos("SIZED.DAT").c_str(), 0, &r), kDosOk);
  EXPECT_STREQ(r.name, "Sized.Dat");
  EXPECT_EQ(r.size, 1493u);
  EXPECT_EQ(r.attributes, kAttrArchive);
  // DOS counts years from 1980: 1994 gives 14, and 14 * 512 + 7 * 32 + 27 = 7419.
  EXPECT_EQ(r.date, (14 << 9) | (7 << 5) | 27);
  // Second 9 is stored as 9 / 2 = 4, the odd second being lost.
  EXPECT_EQ(r.time, (14 << 11) | (5 << 5) | 4);  // two-second steps

  struct Expect {
    const char* name;
    uint8_t attributes;
  };
  for (Expect e : {Expect{"ro.vok", kAttrReadOnly | kAttrArchive},
                   Expect{"Hidden.VOK", kAttrHidden | kAttrArchive},
                   Expect{"hidsys.vok", kAttrHidden | kAttrSystem | kAttrArchive},
                   Expect{"Dir.VOK", kAttrDirectory}}) {
    ASSERT_EQ(DosFindFirst(Dos(e.name).c_str(), kAttrAnyFile, &r), kDosOk) << e.name;
    EXPECT_EQ(r.attributes, e.attributes) << e.name;
  }
  // Relies on Dir.VOK being last in the loop above, as r still holds its entry.
  EXPECT_EQ(r.size, 0u);  // a directory
}

TEST_F(DosSearchTest, ThePatternMayNameADirectoryAndADrive) {
  Write("Prompts/Deep/One.VOK", "x");
  Write("Prompts/Two.vok", "x");
  MapDrive('P', "Prompts");
  EXPECT_EQ(Find(Dos("PROMPTS\\*.VOK"), 0), NameList{"Two.vok"});
  EXPECT_EQ(Find(Dos("prompts/deep/*.*"), 0), NameList{"One.VOK"});
  EXPECT_EQ(Find("p:\\DEEP\\*.VOK", 0), NameList{"One.VOK"});
  // Must come before the next two searches: it makes P: the current drive and Deep its directory,
  // from which ".." leads back to Two.vok.
  ASSERT_EQ(DosChangeDir("P:\\Deep"), kDosOk);
  EXPECT_EQ(Find("*.VOK", 0), NameList{"One.VOK"});  // the current directory
  EXPECT_EQ(Find("P:..\\*.VOK", 0), NameList{"Two.vok"});

  uint16_t status;
  EXPECT_EQ(Find(Dos("NODIR\\*.*"), 0, &status), NameList{});
  EXPECT_EQ(status, kDosPathNotFound);
  EXPECT_EQ(Find("W:\\*.*", 0, &status), NameList{});
  EXPECT_EQ(status, kDosPathNotFound);
}

TEST_F(DosSearchTest, SearchesSideBySideAndCopiedRecordsKeepTheirPlace) {
  SearchRecord a, b;
  ASSERT_EQ(DosFindFirst(Dos("*.VOK").c_str(), 0, &a), kDosOk);
  // Opened before a has moved on, so a position shared between searches would show up in from_a.
  ASSERT_EQ(DosFindFirst(Dos("PROMPT.*").c_str(), 0, &b), kDosOk);
  NameList from_a = {a.name}, from_b = {b.name};
  SearchRecord copy;
  bool copied = false;
  size_t copied_at = 0;
  for (;;) {
    bool more_a = DosFindNext(&a) == kDosOk;
    if (more_a) from_a.push_back(a.name);
    // Taken once, in the first round, when from_a holds two names; a then carries on without the
    // copy.
    if (more_a && !copied) {
      copy = a;
      copied = true;
      copied_at = from_a.size();
    }
    // Still called after b has run out, which happens in round two, so its end must hold while a
    // goes on.
    bool more_b = DosFindNext(&b) == kDosOk;
    if (more_b) from_b.push_back(b.name);
    if (!more_a && !more_b) break;
  }
  EXPECT_EQ(from_a, Find(Dos("*.VOK"), 0));
  EXPECT_EQ(from_b, (NameList{"PROMPT.VOK", "PROMPT.VYK"}));
  // Without a copy taken, the record read below would be uninitialised.
  ASSERT_TRUE(copied);
  NameList rest;
  while (DosFindNext(&copy) == kDosOk) rest.push_back(copy.name);
  // With six matches and the copy taken at two, the copy must yield the last four, although a has
  // already reached its end.
  EXPECT_EQ(rest, NameList(from_a.begin() + copied_at, from_a.end()));

  // A zeroed record that no find-first has filled must answer as a finished search.
  SearchRecord never = {};
  EXPECT_EQ(DosFindNext(&never), kDosNoMoreFiles);
}

}  // namespace
