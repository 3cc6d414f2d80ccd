// vokpc as a sysop or a test uses it: what it shows of an image file that a
// test wrote, what it changes, and how it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "machine_file.h"

namespace {

// Addresses here are linear, segment * 16 + offset: the BIOS data at 0040:0000 is 0x400, and the
// mailbox at 00FF:00FC is 0xFF0 + 0xFC = 0x10EC.
constexpr uint32_t kBios = 0x400;
constexpr uint32_t kHead = kBios + 0x1A;
constexpr uint32_t kTail = kBios + 0x1C;
constexpr uint32_t kColourScreen = 0xB8000;
constexpr uint32_t kMonoScreen = 0xB0000;
constexpr uint32_t kMailbox = 0x00FF * 16 + 0x00FC;

// Text after the last newline is dropped, so a count of 25 also shows that each screen row was
// ended by one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  return lines;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Puts keys into the ring by hand, lists them twice, first without and then with --drain, and
// checks that only the second run moves the head.
TEST(VokpcKeys, ListsHeadToTailAcrossTheWrapAndDrains) {
  MachineFile pc;
  // Four keys in the slots 3Ah, 3Ch, 1Eh, 20h: the buffer wraps after 3Ch.
  const uint16_t keys[] = {0x1C0D, 0x3B00, 0x2000, 0x0E7F};
  uint16_t slot = 0x3A;
  for (uint16_t key : keys) {
    pc.WriteWord(kBios + slot, key);
    // The slots run 3Ah, 3Ch, 1Eh, 20h, and the loop leaves slot at 22h, the free slot that the
    // tail must name.
    slot = slot + 2 >= 0x3E ? 0x1E : static_cast<uint16_t>(slot + 2);
  }
  pc.WriteWord(kHead, 0x3A);
  pc.WriteWord(kTail, slot);
  const char* listing =
      "0D 1C  Enter\n"
      "00 3B  F1\n"
      "00 20  Alt-D\n"
      "7F 0E  Ctrl-Backspace\n";

  RunResult shown = pc.Vokpc({"keys"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(shown.out, listing);
  EXPECT_EQ(pc.ReadWord(kHead), 0x3A) << "listing must not take the keys";

  RunResult drained = pc.Vokpc({"keys", "--drain"});
  EXPECT_EQ(drained.exit_code, 0) << drained.err;
  EXPECT_EQ(drained.out, listing);
  // Draining brings the head up to the tail; equal pointers mean an empty buffer, so the next
  // listing prints nothing.
  EXPECT_EQ(pc.ReadWord(kHead), slot);
  EXPECT_EQ(pc.ReadWord(kTail), slot);
  EXPECT_EQ(pc.Vokpc({"keys"}).out, "");
}

// The head is valid and only the tail is broken, so both pointers have to be checked before the
// walk; stepping by words from 1Eh would never meet 41h.
TEST(VokpcKeys, BrokenBufferPointersAreReportedNotWalked) {
  MachineFile pc;
  pc.WriteWord(kHead, 0x1E);
  pc.WriteWord(kTail, 0x41);  // odd and past the buffer
  RunResult r = pc.Vokpc({"keys"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("out of range"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(VokpcDump, TextShowsTheScreenWithControlCodesAsGlyphs) {
  MachineFile pc;
  pc.WriteScreen(0, 0, "Caller:", 0x07);
  // The length is given because the text holds a NUL, at which a plain C string would end.
  pc.WriteScreen(8, 0, std::string("\x1b[2J\x07\x0d\x00!", 8), 0x1E);  // a hostile name
  pc.WriteScreen(0, 24, "\xc9\xcd\xbb", 0x07);
  // The monochrome screen holds other text: the colour one is shown.
  pc.WriteScreen(0, 0, "mono", 0x07, kMonoScreen);
  RunResult r = pc.Vokpc({"dump"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 25u);
  // Column 7 was never written and the NUL has no glyph, so both show as blanks. Blanks after the
  // last character of a row are left out, which makes row 1 an empty line.
  EXPECT_EQ(lines[0], "Caller: ←[2J•♪ !");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[24], "╔═╗");
  // The cast matters: the bytes of the UTF-8 glyphs are 0x80 and above and would be negative in a
  // signed char.
  for (char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

// Both screens hold text here, and the equipment word and video mode must decide which is shown.
// Attribute 0x70, reverse, comes out as black on white, 30;47.
TEST(VokpcDump, MonochromeMachineShowsItsOwnScreen) {
  MachineFile pc;
  pc.WriteWord(kBios + 0x10, 0x0030);  // equipment: monochrome
  pc.Write(kBios + 0x49, {7});
  pc.WriteScreen(0, 0, "mono", 0x70, kMonoScreen);
  pc.WriteScreen(0, 0, "colour", 0x07, kColourScreen);
  RunResult r = pc.Vokpc({"dump", "--ansi"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[0], "\x1b[0;30;47mmono\x1b[0m");
}

TEST(VokpcDump, AnsiGivesColoursAndBlink) {
  MachineFile pc;
  pc.WriteScreen(0, 2, "Yes", 0x1E);
  pc.WriteScreen(3, 2, "/", 0x07);
  pc.WriteScreen(4, 2, "No", 0xC4);  // blink, red on red
  RunResult r = pc.Vokpc({"dump", "--ansi"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 25u);
  // Attribute 0x1E is blue behind bright yellow, hence 1;33;44, and 0xC4 is blink with red on red,
  // hence 5;31;41. Each change of attribute starts from 0, so that bold or blink does not run on
  // into the next cells.
  EXPECT_EQ(lines[2], "\x1b[0;1;33;44mYes\x1b[0;37;40m/\x1b[0;5;31;41mNo\x1b[0m");
}

TEST(VokpcType, InterpretsAnsiOntoTheScreenAndStopsAtCtrlZ) {
  MachineFile pc;
  std::string file = pc.dir() + "/board.ans";
  // The explicit length of 50 reaches past the Ctrl-Z at index 39, so the file does hold bytes
  // that must not appear on the screen.
  WriteFile(file, std::string("\x1b[2J\x1b[3;5H\x1b[1;33;44mHi\x1b[0m there\r\nline2\x1a"
                              "SAUCE00 not text",
                              50));
  RunResult r = pc.Vokpc({"type", file});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // ESC[3;5H counts from 1, so the text begins in row 2, column 4 counted from 0. A cell is two
  // bytes, character then attribute: H is at 4 * 2 and its colour at 4 * 2 + 1.
  std::vector<uint8_t> row = pc.Read(kColourScreen + 2 * 80 * 2, 80 * 2);
  EXPECT_EQ(row[4 * 2], 'H');
  EXPECT_EQ(row[4 * 2 + 1], 0x1E);
  EXPECT_EQ(row[5 * 2 + 1], 0x1E);
  EXPECT_EQ(row[7 * 2], 't');
  EXPECT_EQ(row[7 * 2 + 1], 0x07);
  std::vector<std::string> lines = Lines(pc.Vokpc({"dump"}).out);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[2], "    Hi there");
  EXPECT_EQ(lines[3], "line2");
  EXPECT_EQ(lines[4], "");
  // The cursor stays where the text ended, for the board's next output.
  EXPECT_EQ(pc.Read(kBios + 0x50, 2), (std::vector<uint8_t>{5, 3}));
}

// Dirties the screen, the keyboard tail and the mailbox first, so that each check below fails if
// reset leaves its part alone.
TEST(VokpcReset, BootsTheMachineAfresh) {
  MachineFile pc;
  pc.WriteScreen(0, 0, "left over", 0x4F);
  pc.WriteWord(kTail, 0x22);
  pc.Write(kMailbox, {3, 1, 4, 12});  // mailbox
  RunResult r = pc.Vokpc({"reset"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(pc.ReadWord(kHead), 0x1E);
  EXPECT_EQ(pc.ReadWord(kTail), 0x1E);
  EXPECT_EQ(pc.Read(kMailbox, 4), std::vector<uint8_t>(4, 0));
  std::vector<uint8_t> cells = pc.Read(kColourScreen, 4000);
  for (size_t i = 0; i < cells.size(); i += 2) {
    ASSERT_EQ(cells[i], ' ');
    ASSERT_EQ(cells[i + 1], 0x07);
  }
}

TEST(VokpcMachine, MailboxPeekPokeAndSetMode) {
  MachineFile pc;
  pc.Write(kMailbox, {0, 1, 4, 12});
  RunResult mailbox = pc.Vokpc({"mailbox"});
  EXPECT_EQ(mailbox.exit_code, 0) << mailbox.err;
  EXPECT_EQ(mailbox.out,
            "00FF:00FC 00 RefreshTicks\n"
            "00FF:00FD 01 DoorState\n"
            "00FF:00FE 04 RestoreRequest\n"
            "00FF:00FF 0C KeeperMark\n");

  // Offset 9Eh is the character of the last cell in row 0, so the three bytes cover that cell and
  // the character of the first cell in row 1.
  EXPECT_EQ(pc.Vokpc({"poke", "B800:009E", "41", "1f", "42"}).exit_code, 0);
  EXPECT_EQ(pc.Read(kColourScreen + 0x9E, 3), (std::vector<uint8_t>{0x41, 0x1F, 0x42}));
  // B000:809E and B800:009E are both linear B809Eh, which shows that peek resolves segments as the
  // PC does.
  RunResult peek = pc.Vokpc({"peek", "B000:809E", "3"});  // the same bytes, other segment
  EXPECT_EQ(peek.exit_code, 0) << peek.err;
  EXPECT_EQ(peek.out, "B000:809E 41 1F 42\n");

  ASSERT_EQ(pc.Vokpc({"set-mode", "mono"}).exit_code, 0);
  // Only the two video bits are compared, as the rest of the equipment word is not this test's
  // concern.
  EXPECT_EQ(pc.ReadWord(kBios + 0x10) & 0x30, 0x30);
  EXPECT_EQ(pc.Read(kBios + 0x49, 1)[0], 7);
  EXPECT_EQ(pc.Read(kMonoScreen, 2), (std::vector<uint8_t>{' ', 0x07}));
  ASSERT_EQ(pc.Vokpc({"set-mode", "colour"}).exit_code, 0);
  EXPECT_EQ(pc.ReadWord(kBios + 0x10) & 0x30, 0x20);
  EXPECT_EQ(pc.Read(kBios + 0x49, 1)[0], 3);
}

TEST(VokpcErrors, BadArgumentsAndImages) {
  MachineFile pc;
  // Code 2 stands for arguments refused as such, 1 for a well-formed command that failed, here on
  // a file that does not exist. The message is a fragment to be found in stderr.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  } cases[] = {
      {{}, 2, "usage"},
      {{"bogus"}, 2, "unknown command"},
      {{"keys", "--all"}, 2, "unknown argument"},
      {{"dump", "--png"}, 2, "dump:"},
      {{"dump", "--ansi", "--png", "x.png"}, 2, "dump:"},
      {{"type"}, 2, "type:"},
      {{"type", "/nonexistent/board.ans"}, 1, "board.ans"},
      {{"set-mode", "vga"}, 2, "set-mode"},
      {{"peek", "B800"}, 2, "peek"},
      {{"poke", "B800:0000", "100"}, 2, "poke"},
      {{"view", "now"}, 2, "view"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Names the failing command line in the report, since all the cases share the same two checks.
    SCOPED_TRACE(shown);
    RunResult r = pc.Vokpc(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(VokpcErrors, MissingImageIsReportedAndNotCreatedByLooking) {
  MachineFile pc;
  std::string missing = pc.dir() + "/none.img";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"keys"}, {"keys", "--drain"}, {"dump"}, {"dump", "--ansi"}, {"mailbox"}}) {
    // Draining is among the cases although it writes: it too works only on an image that exists.
    SCOPED_TRACE(args[0]);
    RunResult r = pc.Vokpc(args, missing);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "a look must not create the image";
  }
}

TEST(VokpcErrors, UnsafeImagesAreRefused) {
  MachineFile pc;
  std::string shared = pc.dir() + "/shared.img";
  std::string small = pc.dir() + "/small.img";
  // The copy has the contents of a good image and differs in its mode, writable by everyone.
  ASSERT_EQ(
      system(("cp '" + pc.path() + "' '" + shared + "' && chmod 0666 '" + shared + "'").c_str()),
      0);
  WriteFile(small, std::string(4096, '\0'));
  // With the mode set to owner only, the size of 4096 bytes is what sets this image apart.
  chmod(small.c_str(), 0600);
  for (const std::string& image : {shared, small}) {
    RunResult r = pc.Vokpc({"dump"}, image);
    // Refusal has a code of its own, distinct from the 1 for a missing image.
    EXPECT_EQ(r.exit_code, 9) << image;
    EXPECT_NE(r.err.find(image), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
