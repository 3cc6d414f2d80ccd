// Telling a machine image from any other file of 1 MiB: a made image
// carries a mark in its ROM area, where no program of the PC writes; an
// older image without it is taken when its BIOS data area is one a PC
// could have, and then marked.
#include <string.h>

#include "host_tools.h"
#include "machine.h"
#include "machine/host_image.h"
#include "platform/common/keyboard_pointers.h"

namespace {

// F000:E000, in the system ROM; 16 bytes.
constexpr uint32_t kMarkAddress = 0xFE000;
constexpr char kMark[16] = "Vok virtual PC\x1A";

uint16_t WordAt(const uint8_t* image, uint32_t at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

}  // namespace

void HostMarkImage(uint8_t* image) {
  memcpy(image + kMarkAddress, kMark, sizeof kMark);
}

bool HostImageMarked(const uint8_t* image) {
  return memcmp(image + kMarkAddress, kMark, sizeof kMark) == 0;
}

bool HostImageCouldBePc(const uint8_t* image) {
  const uint32_t bda = PhysicalAddress(kBiosDataSegment, 0);
  uint8_t mode = image[bda + kBiosVideoMode];
  return IsKeyboardSlot(WordAt(image, bda + kBiosKeyboardHead)) &&
         IsKeyboardSlot(WordAt(image, bda + kBiosKeyboardTail)) &&
         (mode == kVideoModeColorText || mode == kVideoModeMonoText) &&
         WordAt(image, bda + kBiosVideoColumns) == kScreenColumns;
}
