// Which host entries are DOS files: FIFOs, sockets and devices are neither
// listed nor opened, and creating a file never writes through a symbolic
// link at its name.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dos_fixture.h"

namespace {

// Plants pipes, sockets and links in a scratch directory and checks how the DOS calls for
// searching, opening, creating, writing and deleting treat them. The helpers that make entries
// work on host paths through Host(), while the calls under test get backslash paths through Dos().
// Results are then looked up on the host side again, with lstat or Read, so the DOS layer does not
// vouch for itself. The one state added to the fixture is socket_, which stays open until TearDown
// closes it and lets the base class put the drives and directory back.
class DosEntryTest : public DosDirTest {
 public:
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
    DosDirTest::TearDown();
  }

  void MakeFifo(const std::string& rel) { ASSERT_EQ(mkfifo(Host(rel).c_str(), 0600), 0); }
  // It is bind that puts the entry on disk. socket_ holds a single descriptor, so a test calls
  // this once.
  void MakeSocket(const std::string& rel) {
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array: a long scratch path has to fail here, not be cut to another
    // name. The strict comparison leaves room for the ending zero, which the zeroed struct
    // supplies because copy() adds none.
    ASSERT_LT(Host(rel).size(), sizeof address.sun_path);
    Host(rel).copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void MakeLink(const std::string& rel, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), Host(rel).c_str()), 0);
  }
  // lstat looks at the entry itself; stat would follow the link and report the type of its target.
  bool IsLink(const std::string& rel) {
    struct stat st;
    return lstat(Host(rel).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  bool IsRegular(const std::string& rel) {
    struct stat st;
    return lstat(Host(rel).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  // Runs a search to its end, first and then next on the same record, and returns the names in the
  // order found. Whatever status is not kDosOk ends the loop, so a failed search and one without a
  // match both give an empty list.
  std::vector<std::string> Search(const char* pattern) {
    std::vector<std::string> names;
    SearchRecord record;
    for (uint16_t status = DosFindFirst(Dos(pattern).c_str(), kAttrAnyFile, &record);
         status == kDosOk; status = DosFindNext(&record)) {
      names.push_back(record.name);
    }
    return names;
  }

  int socket_ = -1;
};

struct SpecialEntry {
  const char* what;
  // A plain function pointer takes no capturing lambda, so the fixture is passed in as t.
  void (*make)(DosEntryTest* t, const std::string& rel);
};

const SpecialEntry kSpecialEntries[] = {
    {"a FIFO", [](DosEntryTest* t, const std::string& r) { t->MakeFifo(r); }},
    {"a socket", [](DosEntryTest* t, const std::string& r) { t->MakeSocket(r); }},
    {"a link to a device",
     [](DosEntryTest* t, const std::string& r) { t->MakeLink(r, "/dev/null"); }},
};

TEST_F(DosEntryTest, FifosSocketsAndDevicesAreNeitherListedNorOpened) {
  for (const SpecialEntry& entry : kSpecialEntries) {
    SCOPED_TRACE(entry.what);
    // The pointer difference is the index in the table, giving case0, case1 and case2: each entry
    // gets a directory of its own.
    std::string sub = std::string("case") + std::to_string(&entry - kSpecialEntries);
    MakeDir(sub);
    Write(sub + "/PLAIN.VOK", "frame");
    entry.make(this, sub + "/dorinfo1.def");
    // A failed ASSERT in a helper leaves only the helper. Without this check the loop would go on
    // with no entry made, and the "not found" results below would pass for the wrong reason.
    if (HasFatalFailure()) return;

    // The plain neighbour must be listed, which shows that the search works and the special entry
    // was passed over.
    EXPECT_EQ(Search((sub + "/*.*").c_str()), std::vector<std::string>{"PLAIN.VOK"});
    EXPECT_EQ(Search((sub + "/DORINFO1.DEF").c_str()), std::vector<std::string>{});
    FileHandle h;
    for (uint8_t mode : {kOpenRead, kOpenWrite, kOpenKitMode}) {
      EXPECT_EQ(DosOpen(Dos(sub + "/DORINFO1.DEF").c_str(), mode, &h), kDosFileNotFound);
      EXPECT_EQ(DosOpen(Dos(sub + "/dorinfo1.def").c_str(), mode, &h), kDosFileNotFound);
    }
    uint8_t attributes;
    EXPECT_EQ(DosGetAttributes(Dos(sub + "/dorinfo1.def").c_str(), &attributes), kDosFileNotFound);
    EXPECT_EQ(DosDelete(Dos(sub + "/dorinfo1.def").c_str()), kDosFileNotFound);
  }
}

TEST_F(DosEntryTest, CreatingOverAFifoOrSocketIsRefusedAndLeavesIt) {
  MakeFifo("EXITINFO.276");
  MakeSocket("EXITINFO.110");
  for (const char* name : {"EXITINFO.276", "EXITINFO.110"}) {
    SCOPED_TRACE(name);
    FileHandle h;
    // Unlike an open, a create cannot answer "not found": the name is taken, so the request is
    // refused.
    EXPECT_EQ(DosCreate(Dos(name).c_str(), 0, &h), kDosAccessDenied);
    struct stat st;
    ASSERT_EQ(lstat(Host(name).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
}

// A link planted at the name of a file the program writes (the backup, the
// record, the log) must not carry the write to the file it points to.
TEST_F(DosEntryTest, CreateReplacesALinkAtTheNameInsteadOfWritingThroughIt) {
  MakeDir("board");
  MakeDir("elsewhere");
  Write("elsewhere/secret", "the sysop's own file");
  struct Case {
    const char* link;     // name of the link in board/
    const char* created;  // name given to DosCreate
    const char* target;   // relative to the scratch directory
    bool target_exists;
  };
  const Case cases[] = {
      {"EXITINFO.276", "EXITINFO.276", "elsewhere/secret", true},
      {"exitinfo.bbs", "EXITINFO.BBS", "elsewhere/secret", true},  // found without regard to case
      {"EXITINFO.110", "EXITINFO.110", "elsewhere/new-file", false},  // dangling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // The link holds a full host path; a relative one would be resolved from board/, where the
    // link lies.
    MakeLink(std::string("board/") + c.link, Host(c.target));
    FileHandle h;
    ASSERT_EQ(DosCreate(Dos(std::string("board/") + c.created).c_str(), 0, &h), kDosOk);
    uint16_t done = 0;
    ASSERT_EQ(DosWrite(h, "record", 6, &done), kDosOk);
    EXPECT_EQ(done, 6);
    ASSERT_EQ(DosClose(h), kDosOk);

    // Looked up under the link's spelling, not the created one: in the second case EXITINFO.BBS is
    // asked for and exitinfo.bbs must be the plain file.
    EXPECT_TRUE(IsRegular(std::string("board/") + c.link)) << "the link was not replaced";
    EXPECT_EQ(Read(std::string("board/") + c.link), "record");
    EXPECT_EQ(Read("elsewhere/secret"), "the sysop's own file");
    EXPECT_EQ(access(Host("elsewhere/new-file").c_str(), F_OK) == 0, false)
        << "the dangling link's target was created";
  }
}

// A link another user owns (one planted in the board directory) reads
// but never writes; one of the program's own user is the sysop's and
// writes through (below). Giving a link another owner needs root.
TEST_F(DosEntryTest, AFileOpenedThroughAnotherUsersLinkReadsButNeverWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
  MakeDir("board");
  Write("elsewhere.dat", "0123456789");
  MakeLink("board/EXITINFO.BBS", Host("elsewhere.dat"));
  ASSERT_EQ(lchown(Host("board/EXITINFO.BBS").c_str(), 65534, 65534), 0);
  for (uint8_t mode : {kOpenWrite, kOpenReadWrite, kOpenKitMode}) {
    SCOPED_TRACE(static_cast<int>(mode));
    FileHandle h;
    ASSERT_EQ(DosOpen(Dos("board/EXITINFO.BBS").c_str(), mode, &h), kDosOk);
    uint16_t done = 99;
    EXPECT_EQ(DosWrite(h, "XX", 2, &done), kDosAccessDenied);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(DosWrite(h, "", 0, &done), kDosAccessDenied);  // a cut is a write too
    if (mode != kOpenWrite) {
      char buffer[4] = {};
      ASSERT_EQ(DosRead(h, buffer, 4, &done), kDosOk);
      EXPECT_EQ(std::string(buffer, done), "0123");
    }
    DosClose(h);
  }
  EXPECT_EQ(Read("elsewhere.dat"), "0123456789");
  EXPECT_TRUE(IsLink("board/EXITINFO.BBS"));
}

TEST_F(DosEntryTest, AFileOpenedThroughALinkOfItsOwnUserWritesThrough) {
  MakeDir("board");
  Write("elsewhere.dat", "0123456789");
  MakeLink("board/DEBUG001.QND", Host("elsewhere.dat"));
  FileHandle through;
  ASSERT_EQ(DosOpen(Dos("board/DEBUG001.QND").c_str(), kOpenKitMode, &through), kDosOk);
  uint16_t written = 0;
  EXPECT_EQ(DosWrite(through, "XX", 2, &written), kDosOk);
  EXPECT_EQ(written, 2);
  DosClose(through);
  EXPECT_EQ(Read("elsewhere.dat"), "XX23456789");
  EXPECT_TRUE(IsLink("board/DEBUG001.QND"));
  // A link to nowhere is there, but cannot be opened.
  MakeLink("board/DEBUG002.QND", Host("nowhere"));
  for (uint8_t mode : {kOpenRead, kOpenKitMode}) {
    FileHandle h;
    EXPECT_EQ(DosOpen(Dos("board/DEBUG002.QND").c_str(), mode, &h), kDosAccessDenied);
  }
  FileHandle missing;
  EXPECT_EQ(DosOpen(Dos("board/NOTHERE.QND").c_str(), kOpenRead, &missing), kDosFileNotFound);
  // A plain file opened the same way writes as ever.
  Write("board/PLAIN.DAT", "abc");
  FileHandle h;
  ASSERT_EQ(DosOpen(Dos("board/PLAIN.DAT").c_str(), kOpenKitMode, &h), kDosOk);
  uint16_t done = 0;
  EXPECT_EQ(DosWrite(h, "X", 1, &done), kDosOk);
  DosClose(h);
  EXPECT_EQ(Read("board/PLAIN.DAT"), "Xbc");
}

// A file made new never takes a name that is there, whatever its case; a
// link to nowhere holds nothing and gives way; a free name gets the bytes.
TEST_F(DosEntryTest, AFileMadeNewNeverTakesATakenName) {
  MakeDir("board");
  Write("board/EXITINFO.276", "crashed run");
  Write("board/exitinfo.110", "older run");
  MakeLink("board/EXITINFO.275", Host("nowhere"));
  const struct {
    const char* name;
    uint16_t status;
  } cases[] = {
      {"board/EXITINFO.276", kDosFileExists},
      {"board/EXITINFO.110", kDosFileExists},
      {"board/EXITINFO.275", kDosOk},
      {"board/EXITINFO.280", kDosOk},
  };
  for (const auto& c : cases) {
    uint8_t step = 0;
    EXPECT_EQ(DosWriteNewFile(Dos(c.name).c_str(), "new record", 10, &step), c.status) << c.name;
  }
  EXPECT_EQ(Read("board/EXITINFO.276"), "crashed run");
  EXPECT_EQ(Read("board/exitinfo.110"), "older run");
  EXPECT_EQ(Read("board/EXITINFO.275"), "new record");
  EXPECT_FALSE(IsLink("board/EXITINFO.275"));
  EXPECT_EQ(Read("board/EXITINFO.280"), "new record");
  EXPECT_FALSE(std::filesystem::exists(Host("nowhere")));
}

}  // namespace
