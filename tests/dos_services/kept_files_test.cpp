// Files read again and again are kept open with their bytes in memory:
// a reopen of an unchanged file gives the kept descriptor back, and any
// change of the file (edited, replaced, cut, removed) shows at the next
// open exactly as a fresh open would show it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "dos_fixture.h"

namespace {

class KeptFileTest : public DosDirTest {
 protected:
  // The whole file as the DOS layer reads it, in small pieces as the
  // player's reader does; "<error N>" when the open fails.
  std::string ReadThrough(const std::string& rel, FileHandle* opened = nullptr) {
    FileHandle h;
    uint16_t status = DosOpen(Dos(rel).c_str(), kOpenRead, &h);
    if (status != kDosOk) return "<error " + std::to_string(status) + ">";
    if (opened) *opened = h;
    std::string text;
    for (;;) {
      char piece[7];
      uint16_t done = 0;
      EXPECT_EQ(DosRead(h, piece, sizeof piece, &done), kDosOk);
      if (done == 0) break;
      text.append(piece, done);
    }
    EXPECT_EQ(DosClose(h), kDosOk);
    return text;
  }

  // Files are kept only once their times are a while in the past.
  static void LetSettle() { usleep(2100 * 1000); }
};

TEST_F(KeptFileTest, AnUnchangedFileComesBackFromTheKeptDescriptor) {
  Write("RAINBOW.VOK", "1\r\n0\r\n20\r\n1\r\n@X0FHello\"\r\n");
  LetSettle();
  FileHandle first, second;
  ASSERT_EQ(ReadThrough("rainbow.vok", &first), Read("RAINBOW.VOK"));
  // Closed for the program, but still open for the next reopen.
  EXPECT_GE(fcntl(first, F_GETFD), 0);
  ASSERT_EQ(ReadThrough("RAINBOW.VOK", &second), Read("RAINBOW.VOK"));
  EXPECT_EQ(second, first);

  // Two opens at once: the second is a descriptor of its own, and both read
  // the whole file from their own positions.
  FileHandle a, b;
  ASSERT_EQ(DosOpen(Dos("RAINBOW.VOK").c_str(), kOpenRead, &a), kDosOk);
  ASSERT_EQ(DosOpen(Dos("RAINBOW.VOK").c_str(), kOpenRead, &b), kDosOk);
  EXPECT_NE(a, b);
  char bytes_a[64], bytes_b[64];
  uint16_t done_a = 0, done_b = 0;
  EXPECT_EQ(DosRead(a, bytes_a, 5, &done_a), kDosOk);
  EXPECT_EQ(DosRead(b, bytes_b, sizeof bytes_b, &done_b), kDosOk);
  EXPECT_EQ(std::string(bytes_a, done_a), Read("RAINBOW.VOK").substr(0, 5));
  EXPECT_EQ(std::string(bytes_b, done_b), Read("RAINBOW.VOK"));
  DosClose(a);
  DosClose(b);
}

TEST_F(KeptFileTest, SeeksOfAKeptFileLandWhereTheFilesWould) {
  const std::string text = "0123456789abcdefghij";
  Write("SEEK.VOK", text);
  LetSettle();
  ReadThrough("SEEK.VOK");  // kept from here on
  FileHandle h;
  ASSERT_EQ(DosOpen(Dos("SEEK.VOK").c_str(), kOpenRead, &h), kDosOk);
  struct Step {
    int32_t offset;
    uint8_t origin;
    uint32_t position;
    const char* next_three;
  };
  const Step steps[] = {{4, kSeekFromStart, 4, "456"},
                        {2, kSeekFromCurrent, 9, "9ab"},
                        {-3, kSeekFromEnd, 17, "hij"},
                        {5, kSeekFromEnd, 25, ""}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.offset);
    uint32_t at = 0;
    ASSERT_EQ(DosSeek(h, s.offset, s.origin, &at), kDosOk);
    EXPECT_EQ(at, s.position);
    char three[3];
    uint16_t done = 0;
    ASSERT_EQ(DosRead(h, three, sizeof three, &done), kDosOk);
    EXPECT_EQ(std::string(three, done), s.next_three);
  }
  uint32_t at = 0;
  EXPECT_EQ(DosSeek(h, -1, kSeekFromStart, &at), 1);  // before the start: invalid
  DosClose(h);
}

struct ChangeCase {
  const char* how;
  void (*change)(KeptFileTest* t, const std::string& rel);
  const char* expected;  // what the next open reads
};

TEST_F(KeptFileTest, EveryChangeShowsAtTheNextOpen) {
  const ChangeCase cases[] = {
      {"edited in place, same size",
       [](KeptFileTest* t, const std::string& r) {
         FILE* f = fopen(t->Host(r).c_str(), "r+");
         fputs("EDITED", f);
         fclose(f);
       },
       "EDITEDompt is"},
      {"edited longer",
       [](KeptFileTest* t, const std::string& r) { t->Write(r, "the prompt, grown longer"); },
       "the prompt, grown longer"},
      {"cut short",
       [](KeptFileTest* t, const std::string& r) { ASSERT_EQ(truncate(t->Host(r).c_str(), 4), 0); },
       "the "},
      {"cut to nothing",
       [](KeptFileTest* t, const std::string& r) { ASSERT_EQ(truncate(t->Host(r).c_str(), 0), 0); },
       ""},
      {"replaced by a rename",
       [](KeptFileTest* t, const std::string& r) {
         t->Write("NEW.TMP", "other prompt!");
         ASSERT_EQ(rename(t->Host("NEW.TMP").c_str(), t->Host(r).c_str()), 0);
       },
       "other prompt!"},
      {"removed",
       [](KeptFileTest* t, const std::string& r) { ASSERT_EQ(unlink(t->Host(r).c_str()), 0); },
       "<error 2>"},
      {"removed and made again",
       [](KeptFileTest* t, const std::string& r) {
         ASSERT_EQ(unlink(t->Host(r).c_str()), 0);
         t->Write(r, "made again!!!");
       },
       "made again!!!"},
  };
  int n = 0;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    Write("P" + std::to_string(n++) + ".VOK", "the prompt is");
  LetSettle();
  n = 0;
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.how);
    std::string rel = "P" + std::to_string(n++) + ".VOK";
    FileHandle kept;
    ASSERT_EQ(ReadThrough(rel, &kept), "the prompt is");
    ASSERT_EQ(ReadThrough(rel), "the prompt is");
    c.change(this, rel);
    EXPECT_EQ(ReadThrough(rel), c.expected);
    // And the open after that one still reads the file as it now is.
    EXPECT_EQ(ReadThrough(rel), c.expected);
  }
}

}  // namespace
