/*
 * Boots a fresh machine image in a temporary directory, maps it, and lets tests put text cells
 * into it or run vokpc against it as a separate process.
 */
#include "machine_file.h"

#include <gtest/gtest.h>

MachineDir::MachineDir() {
  // A colour PC whatever the environment says.
  EXPECT_TRUE(support::PcImageFile::WriteBooted(temp / "pc.img", "vga"));
}

MachineFile::MachineFile() : PcImageFile(temp / "pc.img") {
  EXPECT_TRUE(Mapped());
}

void MachineFile::WriteScreen(int row, int col, const std::string& text, uint8_t attribute,
                              uint32_t text_base) const {
  std::vector<uint8_t> cells;
  for (char c : text) {
    cells.push_back(static_cast<uint8_t>(c));
    cells.push_back(attribute);
  }
  // A cell is two bytes; with 80 columns, row 2, column 3 lies (80 + 2) * 2 = 164 bytes in.
  SetBytes(text_base + static_cast<uint32_t>(((row - 1) * pc::kColumns + (col - 1)) * 2), cells);
}

RunResult MachineFile::Vokpc(const std::vector<std::string>& args, const std::string& image) const {
  support::Environment env = support::InheritedEnvironment();
  env["VOK_PC"] = image.empty() ? path() : image;
  return support::RunCaptured("vokpc", args, env);
}
