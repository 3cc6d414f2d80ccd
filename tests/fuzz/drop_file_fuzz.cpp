// The drop-file reader on arbitrary DORINFO1.DEF contents.
#include "doorkit/door.h"
#include "doorkit/drop_file.h"
#include "fuzz_support.h"

using namespace doorkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshKit();
  // First byte: debug log on or off.
  uint8_t mode = size ? data[0] : 0;
  Kit.DebugLog = (mode & 1) != 0;
  if (size) ++data, --size;
  fuzz::WriteScratch("dorinfo1.def", data, size);
  std::string dir = fuzz::ScratchDir();
  dir.pop_back();
  int halted = fuzz::Guarded([&] { GetDorinfo(dir.c_str()); });
  (void)halted;  // a drop file it cannot use ends the door: that is fine
  fuzz::RemoveScratch("DEBUG001.QND");
  fuzz::RemoveScratch("DEBUG.QND");
  fuzz::CheckCursor();
  return 0;
}
