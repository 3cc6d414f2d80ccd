// DOS file services: attributes as Samba keeps them, read-only enforced by
// the DOS layer (also for root), create, handles and their error numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

using DosFileTest = DosDirTest;

// One way to make a file read-only; how names the round in a failure message.
struct ReadOnlyCase {
  const char* how;
  void (*make)(DosFileTest* t, const std::string& rel);
};

TEST_F(DosFileTest, ReadOnlyFilesAreRefusedForWritingEvenToRoot) {
  const ReadOnlyCase cases[] = {
      {"attribute text 0x21",
       [](DosFileTest* t, const std::string& r) { t->SetDosAttrib(r, "0x21"); }},
      {"attribute text 0x1",
       [](DosFileTest* t, const std::string& r) { t->SetDosAttrib(r, "0x1"); }},
      {"DosSetAttributes",
       [](DosFileTest* t, const std::string& r) {
         ASSERT_EQ(DosSetAttributes(t->Dos(r).c_str(), kAttrReadOnly | kAttrArchive), kDosOk);
       }},
      {"owner cannot write", [](DosFileTest* t, const std::string& r) {
         // Nothing is stored as attribute text here: the mode 0444 alone has to show up as
         // kAttrReadOnly.
         ASSERT_EQ(chmod(t->Host(r).c_str(), 0444), 0);
       }}};
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.how);
    // The round before ended by deleting the file, so this is a new one without the attribute or
    // mode that an earlier case left.
    Write("EXITINFO.BBS", "board record");
    c.make(this, "EXITINFO.BBS");
    std::string path = Dos("exitinfo.bbs");
    uint8_t attributes = 0;
    ASSERT_EQ(DosGetAttributes(path.c_str(), &attributes), kDosOk);
    // The text 0x1 holds the read-only bit alone, yet gives the same result as 0x21: the archive
    // bit is added for a file whatever is stored.
    EXPECT_EQ(attributes, kAttrReadOnly | kAttrArchive);

    FileHandle h;
    EXPECT_EQ(DosOpen(path.c_str(), kOpenWrite, &h), kDosAccessDenied);
    EXPECT_EQ(DosOpen(path.c_str(), kOpenKitMode, &h), kDosAccessDenied);
    EXPECT_EQ(DosCreate(path.c_str(), 0, &h), kDosAccessDenied);
    EXPECT_EQ(DosDelete(path.c_str()), kDosAccessDenied);
    // Guards the order inside create: if the file were truncated before the read-only check, the
    // call would fail but the record would be gone.
    EXPECT_EQ(Read("EXITINFO.BBS"), "board record");
    ASSERT_EQ(DosOpen(path.c_str(), kOpenRead, &h), kDosOk);
    DosClose(h);

    // Clearing the attribute makes the file writable again.
    ASSERT_EQ(DosSetAttributes(path.c_str(), kAttrArchive), kDosOk);
    // In the 0444 round there was no stored text to clear, so this open shows that setting the
    // attributes undoes a read-only mode as well.
    ASSERT_EQ(DosOpen(path.c_str(), kOpenKitMode, &h), kDosOk);
    DosClose(h);
    ASSERT_EQ(DosDelete(path.c_str()), kDosOk);
  }
}

struct AttributeCase {
  const char* name;
  // A std::string because one case has a zero byte in the middle, where a C string would end.
  std::string raw;  // user.DOSATTRIB as stored; empty: none
  bool directory;
  uint8_t expected;
};

TEST_F(DosFileTest, AttributesComeFromTheSambaAttributeTheNameAndTheEntry) {
  // 0x22 is archive (0x20) plus hidden (0x02), and 0x12 is directory (0x10) plus hidden. The
  // volume label bit 0x08 is dropped for a file, and text that is no number counts as nothing
  // stored. In the nine-byte value only the text before the zero byte matters. A leading dot in
  // the name makes a file hidden without stored text.
  const AttributeCase cases[] = {
      {"plain.txt", "", false, kAttrArchive},
      {"hidden.vok", "0x22", false, kAttrHidden | kAttrArchive},
      {"system.vok", "0x24", false, kAttrSystem | kAttrArchive},
      {"all.vok", "0x27", false, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive},
      {"upper.vok", "0X2", false, kAttrHidden | kAttrArchive},
      {"samba4.vok", std::string("0x22\0\x03\x00\x11\x22", 9), false, kAttrHidden | kAttrArchive},
      {"garbage.vok", "hidden", false, kAttrArchive},
      // Directory and archive follow from the entry, whatever is stored.
      {"noarchive.vok", "0x2", false, kAttrHidden | kAttrArchive},
      {"label.vok", "0x08", false, kAttrArchive},
      {".profile", "", false, kAttrHidden | kAttrArchive},
      {"Dir", "", true, kAttrDirectory},
      {"HiddenDir", "0x12", true, kAttrDirectory | kAttrHidden},
  };
  for (const AttributeCase& c : cases) {
    if (c.directory) {
      MakeDir(c.name);
    } else {
      Write(c.name, "x");
    }
    // Without raw text the attribute is not set at all, which is a different state from one stored
    // with no content.
    if (!c.raw.empty()) SetDosAttrib(c.name, c.raw);
    // No case expects 0xFF, so an output that was not filled in would fail the comparison.
    uint8_t attributes = 0xFF;
    ASSERT_EQ(DosGetAttributes(Dos(c.name).c_str(), &attributes), kDosOk) << c.name;
    EXPECT_EQ(attributes, c.expected) << c.name;
  }
}

TEST_F(DosFileTest, SetAttributesStoresSambaText) {
  Write("FOO.VOK", "x");
  MakeDir("SUB");
  ASSERT_EQ(DosSetAttributes(Dos("foo.vok").c_str(), kAttrHidden), kDosOk);
  // getxattr adds no ending zero; the zeroed buffer, with its last byte held back from the call,
  // makes the result a C string.
  char raw[16] = {};
  ASSERT_GT(getxattr(Host("FOO.VOK").c_str(), "user.DOSATTRIB", raw, sizeof raw - 1), 0);
  // Only hidden was passed, but the stored text includes the archive bit of a file: 0x02 + 0x20 =
  // 0x22.
  EXPECT_STREQ(raw, "0x22");
  // The directory bit is accepted here because the entry already is a directory; the same bit is
  // refused for the file below.
  ASSERT_EQ(DosSetAttributes(Dos("sub").c_str(), kAttrDirectory | kAttrSystem), kDosOk);
  uint8_t attributes;
  ASSERT_EQ(DosGetAttributes(Dos("SUB").c_str(), &attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrDirectory | kAttrSystem);
  // A file cannot become a directory or a volume label.
  EXPECT_EQ(DosSetAttributes(Dos("FOO.VOK").c_str(), kAttrDirectory), kDosAccessDenied);
  EXPECT_EQ(DosSetAttributes(Dos("FOO.VOK").c_str(), kAttrVolumeLabel), kDosAccessDenied);
}

TEST_F(DosFileTest, CreateTruncatesAndGivesAWritableHandle) {
  // Much longer than the three bytes written later, so without truncation an old tail would
  // remain.
  Write("EXITINFO.BBS", std::string(702, 'q'));
  FileHandle h;
  ASSERT_EQ(DosCreate(Dos("EXITINFO.BBS").c_str(), 0, &h), kDosOk);
  char byte;
  uint16_t done = 99;
  // The handle from a create can read as well as write. Reading at the end of the file is a
  // success with a count of 0, not an error.
  ASSERT_EQ(DosRead(h, &byte, 1, &done), kDosOk);
  EXPECT_EQ(done, 0);  // nothing left of the old record
  ASSERT_EQ(DosWrite(h, "abc", 3, &done), kDosOk);
  EXPECT_EQ(done, 3);
  DosClose(h);
  EXPECT_EQ(Read("EXITINFO.BBS"), "abc");

  // Created read-only: the handle still writes, later opens do not.
  ASSERT_EQ(DosCreate(Dos("LOCKED.DAT").c_str(), kAttrReadOnly, &h), kDosOk);
  ASSERT_EQ(DosWrite(h, "data", 4, &done), kDosOk);
  DosClose(h);
  EXPECT_EQ(Read("LOCKED.DAT"), "data");
  EXPECT_EQ(DosOpen(Dos("LOCKED.DAT").c_str(), kOpenReadWrite, &h), kDosAccessDenied);

  // Created hidden.
  ASSERT_EQ(DosCreate(Dos("SECRET.VOK").c_str(), kAttrHidden, &h), kDosOk);
  DosClose(h);
  uint8_t attributes;
  ASSERT_EQ(DosGetAttributes(Dos("SECRET.VOK").c_str(), &attributes), kDosOk);
  EXPECT_EQ(attributes, kAttrHidden | kAttrArchive);

  MakeDir("ADIR");
  // A directory holding the name is neither replaced nor opened.
  EXPECT_EQ(DosCreate(Dos("ADIR").c_str(), 0, &h), kDosAccessDenied);
}

TEST_F(DosFileTest, ReadWriteSeekAndCutTheFile) {
  FileHandle h;
  ASSERT_EQ(DosCreate(Dos("DATA.BIN").c_str(), 0, &h), kDosOk);
  uint16_t done;
  ASSERT_EQ(DosWrite(h, "0123456789", 10, &done), kDosOk);
  uint32_t at;
  ASSERT_EQ(DosSeek(h, -4, kSeekFromEnd, &at), kDosOk);
  // The offset is signed and the position is reported from the start: 10 - 4 = 6.
  EXPECT_EQ(at, 6u);
  char buffer[8] = {};
  ASSERT_EQ(DosRead(h, buffer, 8, &done), kDosOk);
  EXPECT_EQ(std::string(buffer, done), "6789");  // a short read at the end
  ASSERT_EQ(DosSeek(h, 3, kSeekFromStart, &at), kDosOk);
  // The seek has put the position at 3, so bytes 0 to 2 stay and the other seven go.
  ASSERT_EQ(DosWrite(h, "", 0, &done), kDosOk);  // writing nothing cuts here
  ASSERT_EQ(DosCommit(h), kDosOk);
  ASSERT_EQ(DosClose(h), kDosOk);
  EXPECT_EQ(Read("DATA.BIN"), "012");
}

TEST_F(DosFileTest, HandlesAreCloseOnExecAndOnlyOurs) {
  Write("IN.TXT", "x");
  FileHandle opened, created;
  ASSERT_EQ(DosOpen(Dos("IN.TXT").c_str(), kOpenRead, &opened), kDosOk);
  ASSERT_EQ(DosCreate(Dos("OUT.TXT").c_str(), 0, &created), kDosOk);
  // A handle is the host descriptor itself, which is why fcntl can take it.
  EXPECT_TRUE(fcntl(opened, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(created, F_GETFD) & FD_CLOEXEC);

  char byte;
  uint16_t done;
  EXPECT_EQ(DosWrite(opened, "y", 1, &done), kDosAccessDenied);  // opened for reading
  FileHandle write_only;
  ASSERT_EQ(DosOpen(Dos("IN.TXT").c_str(), kOpenWrite, &write_only), kDosOk);
  EXPECT_EQ(DosRead(write_only, &byte, 1, &done), kDosAccessDenied);
  EXPECT_EQ(DosOpen(Dos("IN.TXT").c_str(), 3, &write_only), 12);  // no such access code
  DosClose(write_only);

  // A descriptor the DOS layer did not open is no handle; nor is a closed one.
  int foreign = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Closed only after foreign was opened. The system hands out the lowest free descriptor, so in
  // the other order foreign could get this number and the loop would no longer test a closed
  // handle.
  ASSERT_EQ(DosClose(created), kDosOk);
  // Descriptor 1 is standard output: open in the process, but not through DosOpen or DosCreate.
  for (FileHandle bad : {static_cast<FileHandle>(foreign), created, static_cast<FileHandle>(1)}) {
    uint32_t at;
    EXPECT_EQ(DosRead(bad, &byte, 1, &done), kDosInvalidHandle);
    EXPECT_EQ(DosWrite(bad, "y", 1, &done), kDosInvalidHandle);
    EXPECT_EQ(DosSeek(bad, 0, kSeekFromStart, &at), kDosInvalidHandle);
    EXPECT_EQ(DosCommit(bad), kDosInvalidHandle);
    EXPECT_EQ(DosClose(bad), kDosInvalidHandle);
  }
  // DosClose must turn the foreign descriptor down before it touches it, not close it and then
  // report the error.
  EXPECT_NE(fcntl(foreign, F_GETFD), -1);  // left open
  close(foreign);
  DosClose(opened);
}

TEST_F(DosFileTest, RunningOutOfDescriptorsIsTooManyOpenFiles) {
  Write("F.TXT", "x");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. 64 lies below
  // the loop's bound of 100, so the opens run into it first.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<FileHandle> handles;
  uint16_t status = kDosOk;
  while (handles.size() < 100) {
    FileHandle h;
    status = DosOpen(Dos("F.TXT").c_str(), kOpenRead, &h);
    if (status != kDosOk) break;
    handles.push_back(h);
  }
  // Handles and limit are put back before the results are checked, so that a failure here does not
  // leave later tests short of descriptors.
  for (FileHandle h : handles) DosClose(h);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(status, kDosTooManyOpenFiles);
  EXPECT_LT(handles.size(), 64u);
}

}  // namespace
