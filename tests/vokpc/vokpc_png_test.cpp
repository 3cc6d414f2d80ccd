// vokpc dump --png: a known screen rendered with the 8x16 VGA font.
#include <gtest/gtest.h>

#include "machine_file.h"
#include "png_reader.h"

namespace {

// The VGA palette of the sixteen PC colours.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct CellColour {
  int col, row;
  uint32_t colour;  // of the cell's middle pixel
};

Picture Render(const MachineFile& pc) {
  std::string png = pc.dir() + "/screen.png";
  RunResult r = pc.Vokpc({"dump", "--png", png});
  EXPECT_EQ(r.code, 0) << r.err;
  Picture picture;
  std::string error;
  EXPECT_TRUE(ReadPng(png, picture, error)) << error;
  return picture;
}

void ExpectCells(const Picture& picture, const std::vector<CellColour>& cells) {
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  for (const CellColour& c : cells) {
    EXPECT_EQ(picture.At(c.col * 8 + 4, c.row * 16 + 8), c.colour)
        << "cell " << c.col << "," << c.row << std::hex << " got "
        << picture.At(c.col * 8 + 4, c.row * 16 + 8);
  }
}

TEST(VokpcPng, ColourScreenByCells) {
  MachineFile pc;
  pc.WriteScreen(1, 1, "\xdb", 0x0C);    // full block, bright red
  pc.WriteScreen(1, 2, " ", 0x20);       // blank on green
  pc.WriteScreen(13, 41, "\xdb", 0x8A);  // blinking bright green: drawn in its colour
  pc.WriteScreen(13, 42, " ", 0xE0);     // blink bit: background stays brown
  pc.WriteScreen(25, 80, "\xdb", 0x1E);  // the last cell, yellow
  pc.WriteScreen(1, 3, "\xdf", 0x1F);    // upper half block: white over blue
  Picture picture = Render(pc);
  ExpectCells(picture, {{0, 0, kVga[12]},
                        {1, 0, kVga[2]},
                        {40, 12, kVga[10]},
                        {41, 12, kVga[6]},
                        {79, 24, kVga[14]},
                        {5, 5, kVga[0]}});
  EXPECT_EQ(picture.At(2 * 8 + 4, 2), kVga[15]);
  EXPECT_EQ(picture.At(2 * 8 + 4, 13), kVga[1]);
}

TEST(VokpcPng, MonochromeScreenInItsOwnShades) {
  MachineFile pc;
  ASSERT_EQ(pc.Vokpc({"set-mode", "mono"}).code, 0);
  const uint32_t mono = pc::kMonoText;
  pc.WriteScreen(1, 1, "\xdb", 0x01, mono);  // underline: grey, not blue
  pc.WriteScreen(1, 2, " ", 0x70, mono);     // reverse
  pc.WriteScreen(1, 3, "\xdb", 0x0F, mono);  // intense
  pc.WriteScreen(1, 4, "\xdb", 0x00, mono);  // invisible
  ExpectCells(Render(pc), {{0, 0, kVga[7]}, {1, 0, kVga[7]}, {2, 0, kVga[15]}, {3, 0, kVga[0]}});
}

TEST(VokpcPng, UnwritableFileFails) {
  MachineFile pc;
  RunResult r = pc.Vokpc({"dump", "--png", pc.dir() + "/no/such/dir/screen.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("screen.png"), std::string::npos) << r.err;
}

}  // namespace
