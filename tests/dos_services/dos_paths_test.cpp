// DOS paths on the host: case-insensitive look-up of every component, the
// spelling a file keeps when created again, drives and current directories.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dos_fixture.h"

namespace {

using DosPathTest = DosDirTest;

// Shows which file a DOS path leads to by returning its first 256 bytes at most. A failed open
// gives an empty string and its error in *status. An empty file gives an empty string too, so the
// status tells the two apart.
std::string ReadAll(const std::string& dos_path, uint16_t* status) {
  FileHandle h;
  *status = DosOpen(dos_path.c_str(), kOpenKitMode, &h);
  if (*status != kDosOk) return "";
  char buffer[256];
  // Starting from 0 makes a failed read come back as an empty string.
  uint16_t done = 0;
  DosRead(h, buffer, sizeof buffer, &done);
  DosClose(h);
  return std::string(buffer, done);
}

TEST_F(DosPathTest, EveryComponentIsFoundWithoutRegardToCase) {
  Write("RaDir/Node1/ExitInfo.BBS", "board");
  // Dos() turns the forward slashes into backslashes, so what reaches the DOS layer differs in
  // case and in dots, not in separators. The last spelling leaves Node1 through ".." and enters it
  // again under another case.
  for (const char* spelling :
       {"RaDir\\Node1\\ExitInfo.BBS", "RADIR\\NODE1\\EXITINFO.BBS", "radir/node1/exitinfo.bbs",
        "rAdIr/NODE1\\exitINFO.bbs", "RADIR\\.\\Node1\\..\\NODE1\\EXITINFO.BBS"}) {
    uint16_t status;
    EXPECT_EQ(ReadAll(Dos(spelling), &status), "board") << spelling;
    EXPECT_EQ(status, kDosOk) << spelling;
  }
}

TEST_F(DosPathTest, AnExactSpellingWinsOverOtherCases) {
  // Both names match either request when case is ignored, so the contents tell which file was
  // chosen. This needs a host file system that keeps the two apart.
  Write("Prompt.vok", "mixed");
  Write("PROMPT.VOK", "upper");
  uint16_t status;
  EXPECT_EQ(ReadAll(Dos("Prompt.vok"), &status), "mixed");
  EXPECT_EQ(ReadAll(Dos("PROMPT.VOK"), &status), "upper");
}

TEST_F(DosPathTest, ACreatedFileKeepsTheSpellingOnDisk) {
  Write("ExitInfo.BBS", "old board record");
  FileHandle h;
  ASSERT_EQ(DosCreate(Dos("EXITINFO.BBS").c_str(), 0, &h), kDosOk);
  uint16_t done;
  ASSERT_EQ(DosWrite(h, "new", 3, &done), kDosOk);
  DosClose(h);
  // A set with one name also shows that no second file was made beside the old one.
  EXPECT_EQ(Names(), std::set<std::string>{"ExitInfo.BBS"});
  EXPECT_EQ(Read("ExitInfo.BBS"), "new");
}

TEST_F(DosPathTest, TheSpellingSurvivesADeleteAndACreate) {
  Write("ExitInfo.BBS", "board");
  Write("Other.Dat", "x");
  ASSERT_EQ(DosDelete(Dos("exitinfo.bbs").c_str()), kDosOk);
  EXPECT_EQ(Names(), std::set<std::string>{"Other.Dat"});

  FileHandle h;
  // The disk no longer holds the name, so the spelling has to be remembered from the delete. It
  // comes back as ExitInfo.BBS, which is neither the spelling given to the delete nor the one
  // given here.
  ASSERT_EQ(DosCreate(Dos("EXITINFO.BBS").c_str(), 0, &h), kDosOk);
  DosClose(h);
  // A name never deleted here takes the spelling it was given.
  ASSERT_EQ(DosCreate(Dos("EXITINFO.110").c_str(), 0, &h), kDosOk);
  DosClose(h);
  EXPECT_EQ(Names(), (std::set<std::string>{"ExitInfo.BBS", "EXITINFO.110", "Other.Dat"}));
}

TEST_F(DosPathTest, DeletedSpellingsBelongToTheirDirectory) {
  Write("A/ExitInfo.BBS", "a");
  MakeDir("B");
  // This leaves a remembered spelling for A. If it were kept by name alone, the create in B would
  // wrongly take it over.
  ASSERT_EQ(DosDelete(Dos("A\\EXITINFO.BBS").c_str()), kDosOk);
  FileHandle h;
  ASSERT_EQ(DosCreate(Dos("B\\EXITINFO.BBS").c_str(), 0, &h), kDosOk);
  DosClose(h);
  EXPECT_EQ(Names("B"), std::set<std::string>{"EXITINFO.BBS"});
}

// A prompt opened every cycle under another case than on disk: each open
// follows the disk as it is now, whatever an earlier open found.
TEST_F(DosPathTest, AnotherCaseFollowsRenamesDeletesAndReplacements) {
  // The steps build on one another: each change starts from the disk as the steps before left it,
  // so they cannot be reordered or run singly.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string content;  // empty: not found
  };
  auto rename_to = [this](const char* from, const char* to) {
    // A failed ASSERT leaves only this lambda; the step's open still runs afterwards.
    ASSERT_EQ(rename(Host(from).c_str(), Host(to).c_str()), 0);
  };
  Write("Sub/Prompt.VOK", "one");
  const Step steps[] = {
      {"first open", [] {}, "one"},
      {"again, nothing changed", [] {}, "one"},
      {"renamed to another case", [&] { rename_to("Sub/Prompt.VOK", "Sub/pROMPT.vok"); }, "one"},
      {"its directory renamed", [&] { rename_to("Sub", "sUB"); }, "one"},
      {"deleted", [&] { ASSERT_EQ(unlink(Host("sUB/pROMPT.vok").c_str()), 0); }, ""},
      {"made again in a third case", [&] { Write("sUB/PrOmPt.Vok", "three"); }, "three"},
      {"replaced under that name",
       [&] {
         // Renaming over the old name keeps the spelling but puts another file behind it. A
         // look-up that held on to the earlier file would still read "three".
         Write("sUB/new", "four");
         rename_to("sUB/new", "sUB/PrOmPt.Vok");
       },
       "four"},
      {"an exact spelling added", [&] { Write("sUB/PROMPT.VOK", "exact"); }, "exact"},
  };
  for (const Step& step : steps) {
    step.change();
    uint16_t status;
    // The directory is on disk as Sub and later sUB, so SUB is not an exact match in any step;
    // PROMPT.VOK becomes one only in the last.
    std::string got = ReadAll(Dos("SUB\\PROMPT.VOK"), &status);
    EXPECT_EQ(status, step.content.empty() ? kDosFileNotFound : kDosOk) << step.what;
    EXPECT_EQ(got, step.content) << step.what;
  }
}

struct ErrorCase {
  const char* what;
  std::string path;  // below the scratch directory unless it names a drive
  uint16_t open_error;
};

TEST_F(DosPathTest, MissingPartsGiveTheDosErrorNumbers) {
  Write("Sub/file.txt", "x");
  // With Sub as the root of Q, the path Q:\..\Sub\FILE.TXT would reach a real file if ".." could
  // climb out of the drive. That makes its error meaningful.
  MapDrive('Q', "Sub");
  const ErrorCase cases[] = {
      {"missing file", Dos("SUB\\NOFILE.TXT"), kDosFileNotFound},
      {"missing directory", Dos("NODIR\\FILE.TXT"), kDosPathNotFound},
      {"file used as directory", Dos("SUB\\FILE.TXT\\X"), kDosPathNotFound},
      {"unmapped drive", "R:\\FILE.TXT", kDosPathNotFound},
      {"above a drive's root", "Q:\\..\\Sub\\FILE.TXT", kDosPathNotFound},
      {"a directory", Dos("SUB"), kDosAccessDenied},
  };
  for (const ErrorCase& c : cases) {
    FileHandle h;
    EXPECT_EQ(DosOpen(c.path.c_str(), kOpenRead, &h), c.open_error) << c.what;
    uint8_t attributes;
    // The directory exists and can be asked for its attributes, so the error of the open does not
    // carry over to the other calls.
    if (c.open_error != kDosAccessDenied) {
      EXPECT_EQ(DosGetAttributes(c.path.c_str(), &attributes), c.open_error) << c.what;
      EXPECT_EQ(DosDelete(c.path.c_str()), c.open_error) << c.what;
    }
  }
  FileHandle h;
  // A create makes the file but not the directories above it, and reports the missing part as an
  // open does.
  EXPECT_EQ(DosCreate(Dos("NODIR\\NEW.TXT").c_str(), 0, &h), kDosPathNotFound);
  EXPECT_EQ(DosCreate("R:\\NEW.TXT", 0, &h), kDosPathNotFound);
}

TEST_F(DosPathTest, AMappedDriveHasItsOwnCurrentDirectory) {
  Write("Board/Prompts/ASK.VYK", "ask");
  MapDrive('Q', "Board");
  uint16_t status;
  EXPECT_EQ(ReadAll("q:\\prompts\\ask.vyk", &status), "ask");
  EXPECT_EQ(ReadAll("Q:PROMPTS/ASK.VYK", &status), "ask");  // relative to Q's root

  ASSERT_EQ(DosChangeDir("Q:\\PROMPTS"), kDosOk);
  // Drive numbers count from A = 0 here, so Q is 16. DosGetCurrentDir counts from A = 1 and takes
  // 0 for the current drive, hence the + 1 where Q is named below.
  EXPECT_EQ(DosGetCurrentDrive(), 'Q' - 'A');
  char path[256];
  ASSERT_EQ(DosGetCurrentDir(0, path, sizeof path), kDosOk);
  // The directory is reported as spelled on disk, not as PROMPTS, the way it was given.
  EXPECT_STREQ(path, "Q:\\Prompts");
  EXPECT_EQ(ReadAll("ASK.VYK", &status), "ask");  // relative to the current drive
  EXPECT_EQ(ReadAll("Q:ask.vyk", &status), "ask");
  EXPECT_EQ(ReadAll("..\\PROMPTS\\ASK.VYK", &status), "ask");

  // Back to the host tree and to Q again: Q kept its directory.
  ASSERT_EQ(DosChangeDir(start_cwd_.c_str()), kDosOk);
  // The bare name is now looked up in the host directory the test started in, no longer on Q.
  EXPECT_EQ(ReadAll("ASK.VYK", &status), "");
  EXPECT_EQ(status, kDosFileNotFound);
  ASSERT_EQ(DosGetCurrentDir('Q' - 'A' + 1, path, sizeof path), kDosOk);
  EXPECT_STREQ(path, "Q:\\Prompts");
  // A drive without a path returns to the directory kept for it, while "Q:\" would go to its root.
  ASSERT_EQ(DosChangeDir("Q:"), kDosOk);
  EXPECT_EQ(DosGetCurrentDrive(), 'Q' - 'A');
  EXPECT_EQ(ReadAll("ASK.VYK", &status), "ask");
}

TEST_F(DosPathTest, AnUnmappedDriveDoesNotExist) {
  MapDrive('Q');
  ASSERT_EQ(DosChangeDir("Q:\\"), kDosOk);
  char path[256];
  // The same missing drive gives two errors: a bare letter is an invalid drive, a letter with a
  // path is a path not found.
  EXPECT_EQ(DosChangeDir("Z:"), kDosInvalidDrive);
  EXPECT_EQ(DosChangeDir("Z:\\"), kDosPathNotFound);
  EXPECT_EQ(DosGetCurrentDir('Z' - 'A' + 1, path, sizeof path), kDosInvalidDrive);
  EXPECT_EQ(DosChangeDir("Q:\\NOWHERE"), kDosPathNotFound);
  // Nothing of that changed the current drive or directory.
  EXPECT_EQ(DosGetCurrentDrive(), 'Q' - 'A');
  ASSERT_EQ(DosGetCurrentDir(0, path, sizeof path), kDosOk);
  EXPECT_STREQ(path, "Q:\\");
}

TEST_F(DosPathTest, TheHostTreesCurrentDirectoryIsTheProcesss) {
  MakeDir("Doors/Vok");
  MapDrive('Q');
  char remembered[4096];
  // On the host tree the text is a plain host path without a drive letter, and DosChangeDir takes
  // it back in that form.
  ASSERT_EQ(DosGetCurrentDir(0, remembered, sizeof remembered), kDosOk);
  EXPECT_EQ(std::string(remembered), start_cwd_);

  ASSERT_EQ(DosChangeDir(Dos("DOORS\\VOK").c_str()), kDosOk);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // getcwd shows that the process itself has moved, and into the spelling on disk although upper
  // case was asked for.
  EXPECT_EQ(std::string(cwd), Host("Doors/Vok"));
  ASSERT_EQ(DosChangeDir(".."), kDosOk);
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), Host("Doors"));

  // Away to a drive and back by the remembered text, as a directory check
  // does: the host tree is current again.
  ASSERT_EQ(DosChangeDir("Q:\\"), kDosOk);
  ASSERT_EQ(DosChangeDir(remembered), kDosOk);
  // The number reported for the host tree is left open; the test relies only on it not being Q.
  EXPECT_NE(DosGetCurrentDrive(), 'Q' - 'A');
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), start_cwd_);
  // A shortened path could name some other directory, so a caller who goes back by the remembered
  // text needs an error instead.
  EXPECT_EQ(DosGetCurrentDir(0, cwd, 4), kDosPathNotFound);  // no room: not cut
}

}  // namespace
