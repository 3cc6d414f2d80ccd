// A machine image seen from a test: bytes by physical address, and the
// screen, cursor, keyboard buffer and mailbox on top of them. One
// convention for the screen throughout: rows and columns count from 1,
// the row comes first (row 1, column 1 is the top left cell).
#pragma once

#include <stdint.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/pc_map.h"

namespace support {

struct Place {
  int row = 0, col = 0;  // 1-based
  bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& place);

// Reads and writes go through relaxed atomics: another process (or the
// machine's own timer thread) may change the image at the same time.
class PcView {
 public:
  explicit PcView(uint8_t* base) : base_(base) {}

  bool Mapped() const { return base_ != nullptr; }
  uint8_t Byte(uint32_t physical) const;
  uint16_t Word(uint32_t physical) const;
  uint32_t Dword(uint32_t physical) const;
  void SetByte(uint32_t physical, uint8_t value) const;
  void SetWord(uint32_t physical, uint16_t value) const;
  std::vector<uint8_t> Bytes(uint32_t physical, size_t count) const;
  void SetBytes(uint32_t physical, const std::vector<uint8_t>& bytes) const;

  uint32_t TimerTicks() const { return Dword(pc::kTimerTicks); }
  uint8_t DoorState() const { return Byte(pc::kDoorState); }
  uint8_t RestoreRequest() const { return Byte(pc::kRestoreRequest); }
  uint8_t KeeperMark() const { return Byte(pc::kKeeperMark); }
  uint8_t RefreshTicks() const { return Byte(pc::kRefreshTicks); }

  // Key words (character low, scan code high) waiting, head to tail.
  std::vector<uint16_t> PendingKeys() const;
  // Puts a key at the tail of the BIOS buffer as the keyboard interrupt
  // does, and wakes a program sleeping on the tail. False when full.
  bool TypeKey(uint8_t character, uint8_t scan_code) const;

  // The text memory the video mode selects (B0000 in mode 7, else B8000).
  uint32_t TextBase() const;
  uint32_t CellAddress(int row, int col) const;
  uint8_t CharAt(int row, int col) const;
  uint8_t AttrAt(int row, int col) const;
  std::string Row(int row) const;  // 80 characters
  std::string Screen() const;      // the 4000 bytes, character and attribute
  void WriteText(int row, int col, const std::string& text, uint8_t attribute) const;
  // The BIOS cursor of page 0.
  Place Cursor() const;

  uint8_t* base() const { return base_; }

 protected:
  uint8_t* base_;
};

// The in-process machine of HostUseAnonymousImage().
PcView HostPc();

// A machine image file mapped shared into the test.
class PcImageFile : public PcView {
 public:
  // Maps an existing image; Mapped() is false when there is none.
  explicit PcImageFile(const std::filesystem::path& path);
  ~PcImageFile();
  PcImageFile(const PcImageFile&) = delete;
  PcImageFile& operator=(const PcImageFile&) = delete;

  // Writes a freshly booted PC to `path` the way the host boots one, with
  // these probe answers ("vga": colour, "mono": monochrome); sets the probe
  // answers of this process to them.
  static bool WriteBooted(const std::filesystem::path& path, const char* probes = "vga");

  const std::filesystem::path& path() const { return path_; }

  // Takes one of the image's locks (pc::kDoorLock ...) as its holder would,
  // kept until ReleaseLock or the end of this object; false when another
  // program holds it. Whether another program holds it.
  bool HoldLock(uint32_t lock_byte) const;
  void ReleaseLock(uint32_t lock_byte) const;
  bool LockedByAnother(uint32_t lock_byte) const;
  // Plays a resident keeper: its mark, and the lock a live keeper holds.
  bool StandInForKeeper() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace support
