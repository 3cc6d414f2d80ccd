// A machine image file of the test's own, and vokpc run on it as a real
// process.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/pc_view.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

using RunResult = support::Captured;
using support::WaitUntil;

// The temporary directory, made before the image in it is mapped.
struct MachineDir {
  MachineDir();
  support::TempDir temp{"vokpc"};
};

class MachineFile : private MachineDir, public support::PcImageFile {
 public:
  // A temporary directory holding a freshly booted colour PC.
  MachineFile();
  std::string dir() const { return temp.str(); }
  std::string path() const { return PcImageFile::path().string(); }

  // Text into one text memory (colour unless told) whatever the video
  // mode, at (row, col), 1-based, in one attribute.
  void WriteScreen(int row, int col, const std::string& text, uint8_t attribute,
                   uint32_t text_base = pc::kColorText) const;

  // Runs build/vokpc with VOK_PC naming this image (or `image`).
  RunResult Vokpc(const std::vector<std::string>& args, const std::string& image = "") const;
};
