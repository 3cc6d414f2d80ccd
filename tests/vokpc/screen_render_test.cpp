// Text memory rendered for terminals: text, ANSI, and the live view's
// differential redraw, replayed on a small model terminal.
#include "view/screen_render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host_tools.h"
#include "test_controls.h"
#include "text/cp437.h"

namespace {

// Builds screens of character and attribute bytes in memory, renders them, and compares the result
// with the exact text or escape sequences expected. One-shot output is split into lines and
// checked as strings. The live view's output is instead replayed on a model terminal that keeps
// its state between updates, so each update is judged by what the terminal shows afterwards. The
// capture test runs the other way: it sets bytes in the machine image and checks which of them
// reach a ScreenImage.
ScreenImage BlankScreen(uint8_t attribute = 0x07) {
  ScreenImage s;
  for (int i = 0; i < kScreenBytes; i += 2) {
    s.cells[i] = ' ';
    s.cells[i + 1] = attribute;
  }
  s.cursor_col = 0;
  s.cursor_row = 0;
  s.monochrome = false;
  return s;
}

// Bytes go in as raw code page 437 codes, not UTF-8. There is no bounds check and cells are
// addressed linearly, so text running past column 79 continues on the next row; on row 24 it must
// end by column 79. Ten characters at column 70 there fill cells 1990 to 1999.
void Put(ScreenImage& s, int col, int row, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    int at = (row * kScreenColumns + col + static_cast<int>(i)) * 2;
    s.cells[at] = static_cast<uint8_t>(text[i]);
    s.cells[at + 1] = attribute;
  }
}

// Returns only the pieces closed by a line end. Text after the last one fails the expectation and
// is left out of the result, so a renderer must end its last row with a line end too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  EXPECT_EQ(from, text.size()) << "text must end with a line end";
  return lines;
}

TEST(ScreenRender, SgrForPcAttributes) {
  // PC attributes and ANSI number red and blue the other way round, so 1Eh on a colour screen is
  // yellow (14, ANSI 3 bright) on blue (1, ANSI 4): "1;33;44" with bold or "93;44" with high
  // colours. Bit 7 becomes blink, 5. On a monochrome screen the low bits are no colours: 01h is
  // underline, and 1Ah is plain bold.
  const struct {
    uint8_t attribute;
    bool mono;
    BrightForm form;
    const char* sgr;
  } cases[] = {
      {0x07, false, BrightForm::kBold, "\x1b[0;37;40m"},
      {0x1E, false, BrightForm::kBold, "\x1b[0;1;33;44m"},
      {0x1E, false, BrightForm::kHighColour, "\x1b[0;93;44m"},
      {0x21, false, BrightForm::kBold, "\x1b[0;34;42m"},
      {0x63, false, BrightForm::kBold, "\x1b[0;36;43m"},
      {0x54, false, BrightForm::kBold, "\x1b[0;31;45m"},
      {0x8C, false, BrightForm::kBold, "\x1b[0;1;5;31;40m"},
      {0xF9, false, BrightForm::kHighColour, "\x1b[0;5;94;47m"},
      {0x07, true, BrightForm::kBold, "\x1b[0;37;40m"},
      {0x01, true, BrightForm::kBold, "\x1b[0;4;37;40m"},
      {0x09, true, BrightForm::kHighColour, "\x1b[0;4;97;40m"},
      {0x70, true, BrightForm::kBold, "\x1b[0;30;47m"},
      {0x1A, true, BrightForm::kBold, "\x1b[0;1;37;40m"},
      {0x00, true, BrightForm::kBold, "\x1b[0;30;40m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SgrForAttribute(c.attribute, c.mono, c.form), c.sgr)
        << std::hex << int{c.attribute} << (c.mono ? " mono" : "");
  }
}

TEST(ScreenRender, TextShowsGlyphsAndTrimsTrailingBlanks) {
  ScreenImage s = BlankScreen();
  Put(s, 0, 0, "Hello", 0x07);
  // The explicit length keeps the 00h byte, at which a plain literal would end. 00h shows as a
  // blank inside the row, so the "x" after it must survive the trimming.
  Put(s, 3, 1, std::string("\x01\x1b\x00\x07x", 5), 0x1F);  // a caller's name
  Put(s, 0, 24, std::string(80, '\xc4'), 0x07);
  // Text output carries no colour, so 00h and FFh count as trailing blanks even on a red
  // background, and the row comes out empty.
  Put(s, 10, 2, std::string("\x00\xff", 2), 0x40);  // blanks only
  std::vector<std::string> lines = Lines(ScreenAsText(s));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "Hello");
  EXPECT_EQ(lines[1], "   ☺← •x");
  EXPECT_EQ(lines[2], "");
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "─";
  EXPECT_EQ(lines[24], rule);
  for (const std::string& line : lines)
    for (char ch : line) EXPECT_FALSE(ch >= 0 && ch < 0x20) << "raw control code in text";
}

TEST(ScreenRender, AnsiKeepsColouredBlanksAndDropsPlainOnes) {
  ScreenImage s = BlankScreen();
  Put(s, 0, 0, "Hi", 0x0C);
  Put(s, 2, 0, "  ", 0x10);    // blanks on blue: visible
  Put(s, 0, 1, "\x03", 0x07);  // a heart, not ETX
  std::vector<std::string> lines = Lines(ScreenAsAnsi(s));
  ASSERT_EQ(lines.size(), 25u);
  // The blanks stay because their background differs from black. The closing reset keeps the blue
  // from running on past the row; even an empty row consists of that reset.
  EXPECT_EQ(lines[0], "\x1b[0;1;31;40mHi\x1b[0;30;44m  \x1b[0m");
  EXPECT_EQ(lines[1], "\x1b[0;37;40m♥\x1b[0m");
  EXPECT_EQ(lines[2], "\x1b[0m");

  ScreenImage mono = BlankScreen();
  mono.monochrome = true;
  Put(mono, 0, 0, "  ", 0x01);  // underlined blanks show on a monochrome screen
  EXPECT_EQ(Lines(ScreenAsAnsi(mono))[0], "\x1b[0;4;37;40m  \x1b[0m");
}

// A terminal of 80x25 cells that understands what the live view sends:
// cursor position, SGR, erase display, cursor visibility, UTF-8 text with
// the pending wrap after the last column.
struct ModelTerminal {
  std::u32string glyph = std::u32string(80 * 25, U' ');
  // Holds the whole SGR sequence in force when the cell was drawn. The initial empty string
  // matches no attribute, so a cell the view never drew or cleared fails ExpectShows.
  std::vector<std::string> sgr = std::vector<std::string>(80 * 25, "");
  std::string current = "\x1b[0m";
  int col = 0, row = 0;
  bool pending_wrap = false;
  // Counts printed characters, not bytes, which is how the tests measure how much of the screen
  // was redrawn.
  int printed = 0;

  // Each call needs complete sequences and characters, since no partial one is carried over, while
  // cursor, colours and pending wrap do carry over. A failed ASSERT leaves only this function, not
  // the test that called it.
  void Run(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        ASSERT_LT(end, bytes.size());
        std::string params = bytes.substr(i + 2, end - i - 2);
        char final = bytes[end];
        std::string whole = bytes.substr(i, end - i + 1);
        i = end + 1;
        if (final == 'H') {
          // Positions are 1-based on the wire and 0-based here: "4;6" is row 3, column 5. Both
          // numbers are required, though a real terminal accepts defaults.
          int r = 1, c = 1;
          ASSERT_EQ(sscanf(params.c_str(), "%d;%d", &r, &c), 2);
          row = r - 1;
          col = c - 1;
          pending_wrap = false;
        } else if (final == 'm') {
          // Replaces the old attributes instead of merging with them, which holds because the
          // expected sequences all begin with the reset code 0.
          current = whole;
        } else if (final == 'J') {
          ASSERT_EQ(params, "2");
          glyph.assign(80 * 25, U' ');
          // Erased cells take the attributes in force, so clearing under the wrong colours shows
          // up in ExpectShows. The cursor stays where it is.
          sgr.assign(80 * 25, current);
        } else {
          ASSERT_TRUE(whole == "\x1b[?25l" || whole == "\x1b[?25h") << params << final;
        }
        continue;
      }
      ASSERT_GE(b, 0x20) << "raw control code sent";
      // The first byte gives the length, at most three bytes. E2 98 BA, for instance, gives 263Ah,
      // the smiling face of code 01h.
      size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
      char32_t cp = b < 0x80 ? b
                    : len == 2
                        ? ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F)
                        : ((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
      i += len;
      // The wrap happens only when another character follows. The view may therefore fill the last
      // cell of row 24, but must position the cursor before it prints again.
      if (pending_wrap) {
        col = 0;
        ASSERT_LT(++row, 25) << "the view made the terminal scroll";
        pending_wrap = false;
      }
      glyph[row * 80 + col] = cp;
      sgr[row * 80 + col] = current;
      ++printed;
      if (col == 79) {
        pending_wrap = true;
      } else {
        ++col;
      }
    }
  }

  // Compares each cell with the image, expecting bright colours in the high-colour form, then the
  // cursor, which the view must leave at the image's position.
  void ExpectShows(const ScreenImage& s) {
    for (int i = 0; i < 80 * 25; ++i) {
      ASSERT_EQ(glyph[i], Cp437ToUnicode(s.cells[i * 2])) << "cell " << i;
      ASSERT_EQ(sgr[i], SgrForAttribute(s.cells[i * 2 + 1], s.monochrome, BrightForm::kHighColour))
          << "cell " << i;
    }
    EXPECT_EQ(col, s.cursor_col);
    EXPECT_EQ(row, s.cursor_row);
  }
};

TEST(ScreenRender, LiveViewSendsOnlyChangedCells) {
  TerminalScreen view;
  ModelTerminal term;
  ScreenImage s = BlankScreen();
  Put(s, 70, 24, "bottom end", 0x4E);  // the last cell of the screen too
  Put(s, 0, 0, std::string("\x00\x0d\x0a\x1b\x9b", 5), 0x87);
  s.cursor_col = 5;
  s.cursor_row = 3;
  term.Run(view.Update(s));
  term.ExpectShows(s);

  // Not even a cursor move may be sent when the image is unchanged.
  EXPECT_EQ(view.Update(s), "") << "nothing changed, nothing sent";

  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    int changes = 1 + static_cast<int>(random() % 5);
    for (int k = 0; k < changes; ++k) {
      int cell = static_cast<int>(random() % (80 * 25));
      s.cells[cell * 2] = static_cast<uint8_t>(random());
      s.cells[cell * 2 + 1] = static_cast<uint8_t>(random());
    }
    s.cursor_col = static_cast<uint8_t>(random() % 80);
    s.cursor_row = static_cast<uint8_t>(random() % 25);
    term.printed = 0;
    term.Run(view.Update(s));
    term.ExpectShows(s);
    // An upper bound and not an equality: a round may pick one cell twice, or write the values it
    // already had.
    EXPECT_LE(term.printed, changes);
  }

  // After a redraw request everything is drawn again.
  view.Invalidate();
  // Stands for a terminal whose contents were lost. A cell the view wrongly took as still correct
  // would keep its question mark.
  term.glyph.assign(80 * 25, U'?');
  term.printed = 0;
  term.Run(view.Update(s));
  term.ExpectShows(s);
  EXPECT_EQ(term.printed, 80 * 25);
}

TEST(ScreenRender, CaptureFollowsTheEquipmentWord) {
  HostUseAnonymousImage();
  uint8_t* image = HostImage();
  image[0xB8000] = 'C';
  image[0xB8001] = 0x1E;
  image[0xB0000] = 'M';
  image[0xB0001] = 0x70;
  image[0x450] = 12;  // cursor column
  image[0x451] = 4;   // cursor row
  ScreenImage colour = CaptureScreen();
  EXPECT_FALSE(colour.monochrome);
  EXPECT_EQ(colour.cells[0], 'C');
  EXPECT_EQ(colour.cells[1], 0x1E);
  EXPECT_EQ(colour.cursor_col, 12);
  EXPECT_EQ(colour.cursor_row, 4);

  // Both display bits set mean monochrome, so the capture must now read from B0000h instead of
  // B8000h. The OR leaves the other equipment bits alone.
  image[0x410] |= 0x30;  // equipment: monochrome display
  ScreenImage mono = CaptureScreen();
  EXPECT_TRUE(mono.monochrome);
  EXPECT_EQ(mono.cells[0], 'M');
  EXPECT_EQ(mono.cells[1], 0x70);
}

}  // namespace
