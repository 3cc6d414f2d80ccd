// vokpc dump: the screen as text, as ANSI colour, or as a picture.
#include <ansilove.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "commands.h"
#include "host_tools.h"
#include "view/screen_render.h"

namespace {

// Monochrome attributes in the colours the monochrome adapter shows them:
// light grey on black, reverse, or nothing; intensity and blink kept.
uint8_t AsColourAttribute(uint8_t attribute) {
  uint8_t fore = attribute & 0x07, back = (attribute >> 4) & 0x07;
  uint8_t kept = attribute & 0x88;
  if (fore == 0 && back == 0) return attribute & 0x80;
  if (fore == 0 && back == 7) return static_cast<uint8_t>(0x70 | kept);
  return static_cast<uint8_t>(0x07 | kept);
}

// Renders the cells (the "binary" screen format: character and attribute,
// 160 bytes a row) with libansilove's code page 437 VGA font, 8x16.
int WritePng(const ScreenImage& screen, const std::string& path) {
  uint8_t cells[kScreenBytes];
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = screen.cells[i];
    cells[i + 1] = screen.monochrome ? AsColourAttribute(screen.cells[i + 1]) : screen.cells[i + 1];
  }
  int fd = memfd_create("vokpc-screen", MFD_CLOEXEC);
  if (fd < 0 || write(fd, cells, sizeof cells) != static_cast<ssize_t>(sizeof cells)) {
    if (fd >= 0) close(fd);
    return Fail(kExitFailed, "dump: cannot hold the screen for rendering");
  }
  std::string source = "/proc/self/fd/" + std::to_string(fd);

  ansilove_ctx ctx;
  ansilove_options options;
  ansilove_init(&ctx, &options);
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  options.columns = kScreenColumns;
  options.icecolors = false;  // attribute bit 7 is blink, as on the PC
  int failed = ansilove_loadfile(&ctx, source.c_str()) || ansilove_binary(&ctx, &options) ||
               ansilove_savefile(&ctx, path.c_str());
  std::string error = failed ? ansilove_error(&ctx) : "";
  ansilove_clean(&ctx);
  close(fd);
  if (failed) return Fail(kExitFailed, "dump: " + path + ": " + error);
  return 0;
}

}  // namespace

int DumpCommand(const Arguments& args) {
  enum { kText, kAnsi, kPng } form = kText;
  std::string png_path;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--ansi" && form == kText) {
      form = kAnsi;
    } else if (args[i] == "--png" && form == kText && i + 1 < args.size()) {
      form = kPng;
      png_path = args[++i];
    } else {
      return Fail(kExitUsage, "dump: give nothing, --ansi, or --png FILE");
    }
  }
  HostOpenImage(false);
  ScreenImage screen = CaptureScreen();
  if (form == kPng) return WritePng(screen, png_path);
  std::string out = form == kAnsi ? ScreenAsAnsi(screen) : ScreenAsText(screen);
  fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
