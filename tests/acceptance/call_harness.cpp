/*
 * Prepares a board directory for a test, runs shell commands for their output, and turns captured
 * terminal text into PC screen cells. Quoted shapes an argument for a command line, ShellOutput
 * runs the line, and ParsePane can then read the text it returns. The free functions share no
 * state; the paths live in Scratch.
 */
#include "call_harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/xattr.h>

namespace acceptance {

// The members initialise in declaration order, so board is already set here.
Scratch::Scratch() {
  fs::create_directories(board);
}

support::Environment Scratch::Environment() const {
  const char* path = getenv("PATH");
  return {{"VOK_PC", image.string()},
          {"VOK_LOCAL", "off"},
          {"RA", board.string()},
          {"PATH", path ? path : "/usr/bin:/bin"}};
}

void Scratch::WriteBoard() const {
  WriteFile(board / "dorinfo1.def", support::DropFile());
  WriteFile(board / "EXITINFO.BBS", QuickBbs276Record());
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool SetDosReadOnly(const fs::path& path) {
  static const char kReadOnlyArchive[] = "0x21";
  // Length 4 leaves out the terminating NUL.
  return setxattr(path.c_str(), "user.DOSATTRIB", kReadOnlyArchive, 4, 0) == 0;
}

Pane ParsePane(const std::string& text) {
  // ANSI counts red as 1 and blue as 4, the PC the reverse, so 31 gives 4.
  static const uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Pane pane;
  int row = 0, col = 0;
  int fore = 7, back = 0;
  bool bold = false, blink = false;
  for (size_t i = 0; i < text.size() && row < 25;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_of("ABCDHJKmsu", i + 2);
      // A sequence cut off at the end stops the parse; the cells so far are kept.
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::string params = text.substr(i + 2, end - i - 2);
        size_t at = 0;
        do {
          size_t semi = params.find(';', at);
          // An empty parameter reads as 0, so a bare ESC[m resets too.
          int v = atoi(params.substr(at, semi - at).c_str());
          if (v == 0) fore = 7, back = 0, bold = false, blink = false;
          if (v == 1) bold = true;
          if (v == 22) bold = false;
          if (v == 5) blink = true;
          if (v == 25) blink = false;
          if (v >= 30 && v <= 37) fore = kAnsiToPc[v - 30];
          if (v == 39) fore = 7;
          if (v >= 40 && v <= 47) back = kAnsiToPc[v - 40];
          if (v == 49) back = 0;
          if (v >= 90 && v <= 97) fore = kAnsiToPc[v - 90] + 8;
          at = semi == std::string::npos ? semi : semi + 1;
        } while (at != std::string::npos);
      }
      i = end + 1;
      continue;
    }
    if (c == '\n') {
      ++row, col = 0, ++i;
      continue;
    }
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Glyphs past column 80 are dropped, not wrapped.
    if (col < 80) {
      Cell& cell = pane[row][col];
      cell.glyph = text.substr(i, len);
      uint8_t f = static_cast<uint8_t>(fore | (bold ? 8 : 0));
      // For 1;5;33;44 this is 80h | 10h | 0Eh = 9Eh.
      cell.attr = static_cast<uint8_t>((blink ? 0x80 : 0) | (back << 4) | f);
    }
    ++col;
    i += len;
  }
  return pane;
}

}  // namespace acceptance
