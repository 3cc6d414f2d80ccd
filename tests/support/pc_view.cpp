/*
 * Gives tests typed access to a 1 MiB PC image in memory, reducing each access to a masked
 * physical address. The byte, word and double word accessors sit at the bottom, and the keyboard,
 * screen and cursor methods are built on them. PcImageFile supplies the base pointer by mapping a
 * file shared, and keeps the descriptor open because its locks hang on it. Reads and writes do not
 * check for a null base, so Mapped() has to be true first.
 */
#include "support/pc_view.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "host_tools.h"
#include "platform/common/keyboard_pointers.h"
#include "test_controls.h"

namespace support {

// The mask wraps at 1 MiB: address 100000h reads byte 0.
uint8_t PcView::Byte(uint32_t physical) const {
  return __atomic_load_n(base_ + (physical & (pc::kImageBytes - 1)), __ATOMIC_RELAXED);
}

// Aligned words and double words are read in one access, as the PC's own
// code reads them, so a count that another process advances is never seen
// half old and half new.
uint16_t PcView::Word(uint32_t physical) const {
  physical &= pc::kImageBytes - 1;
  if (physical % 2 == 0)
    return __atomic_load_n(reinterpret_cast<const uint16_t*>(base_ + physical), __ATOMIC_RELAXED);
  // An odd address takes two separate reads, so a concurrent writer can change the word between
  // them. At FFFFFh the high byte comes from address 0.
  return static_cast<uint16_t>(Byte(physical) | Byte(physical + 1) << 8);
}

uint32_t PcView::Dword(uint32_t physical) const {
  physical &= pc::kImageBytes - 1;
  if (physical % 4 == 0)
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(base_ + physical), __ATOMIC_RELAXED);
  return Word(physical) | static_cast<uint32_t>(Word(physical + 2)) << 16;
}

void PcView::SetByte(uint32_t physical, uint8_t value) const {
  __atomic_store_n(base_ + (physical & (pc::kImageBytes - 1)), value, __ATOMIC_RELAXED);
}

void PcView::SetWord(uint32_t physical, uint16_t value) const {
  physical &= pc::kImageBytes - 1;
  if (physical % 2 == 0) {
    __atomic_store_n(reinterpret_cast<uint16_t*>(base_ + physical), value, __ATOMIC_RELAXED);
    return;
  }
  SetByte(physical, static_cast<uint8_t>(value));
  SetByte(physical + 1, static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> PcView::Bytes(uint32_t physical, size_t count) const {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = Byte(physical + static_cast<uint32_t>(i));
  return bytes;
}

void PcView::SetBytes(uint32_t physical, const std::vector<uint8_t>& bytes) const {
  for (size_t i = 0; i < bytes.size(); ++i) SetByte(physical + static_cast<uint32_t>(i), bytes[i]);
}

std::vector<uint16_t> PcView::PendingKeys() const {
  std::vector<uint16_t> keys;
  // Both pointers are read once, so a key typed during the loop is not in the result.
  uint16_t head = Word(pc::kKeyHead), tail = Word(pc::kKeyTail);
  // Bounded: pointers a fault left outside the buffer must not hang the test.
  for (int guard = 0; head != tail && guard < pc::kKeyBufferSlots; ++guard) {
    keys.push_back(Word(pc::kBiosData + head));
    head = NextKeyboardSlot(head);
  }
  return keys;
}

bool PcView::TypeKey(uint8_t character, uint8_t scan_code) const {
  uint16_t tail = Word(pc::kKeyTail);
  uint16_t next = NextKeyboardSlot(tail);
  // One slot stays free: a full buffer would otherwise have head equal to tail, which means empty.
  if (next == Word(pc::kKeyHead)) return false;
  // The key goes into its slot before the tail moves, since the tail is what announces it. Enter,
  // character 0Dh with scan code 1Ch, is stored as 1C0Dh.
  SetWord(pc::kBiosData + tail, static_cast<uint16_t>(character | scan_code << 8));
  SetWord(pc::kKeyTail, next);
  // The futex word is the four bytes at 41Ch, aligned as futex requires. Without the private flag,
  // the wake also reaches sleepers in other processes that map the same file.
  syscall(SYS_futex, base_ + pc::kKeyTail, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
  return true;
}

uint32_t PcView::TextBase() const {
  return Byte(pc::kVideoMode) == pc::kMonoMode ? pc::kMonoText : pc::kColorText;
}

// Two bytes a cell: row 2, column 1 in colour is B8000h + 160 = B80A0h. Nothing is clipped, so
// column 81 is column 1 of the next row.
uint32_t PcView::CellAddress(int row, int col) const {
  return TextBase() + static_cast<uint32_t>(((row - 1) * pc::kColumns + (col - 1)) * 2);
}

uint8_t PcView::CharAt(int row, int col) const {
  return Byte(CellAddress(row, col));
}

uint8_t PcView::AttrAt(int row, int col) const {
  return Byte(CellAddress(row, col) + 1);
}

std::string PcView::Row(int row) const {
  std::string text;
  for (int col = 1; col <= pc::kColumns; ++col) text += static_cast<char>(CharAt(row, col));
  return text;
}

std::string PcView::Screen() const {
  std::string cells(pc::kScreenBytes, '\0');
  uint32_t base = TextBase();
  for (uint32_t i = 0; i < pc::kScreenBytes; ++i) cells[i] = static_cast<char>(Byte(base + i));
  return cells;
}

void PcView::WriteText(int row, int col, const std::string& text, uint8_t attribute) const {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t at = CellAddress(row, col + static_cast<int>(i));
    SetByte(at, static_cast<uint8_t>(text[i]));
    SetByte(at + 1, attribute);
  }
}

Place PcView::Cursor() const {
  return {Byte(pc::kCursorRow) + 1, Byte(pc::kCursorColumn) + 1};
}

std::ostream& operator<<(std::ostream& os, const Place& place) {
  return os << "row " << place.row << " col " << place.col;
}

PcView HostPc() {
  return PcView(HostImage());
}

PcImageFile::PcImageFile(const std::filesystem::path& path) : PcView(nullptr), path_(path) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  void* p = mmap(nullptr, pc::kImageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p != MAP_FAILED) base_ = static_cast<uint8_t*>(p);
}

PcImageFile::~PcImageFile() {
  if (base_) munmap(base_, pc::kImageBytes);
  // Closing the last descriptor of this open file also drops the locks taken through it.
  if (fd_ >= 0) close(fd_);
}

namespace {

// Zeroing the structure matters: the open-file-description commands require l_pid to be 0.
struct flock OneByte(uint32_t at, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return lock;
}

}  // namespace

// Does not wait. The lock belongs to this object's own open of the file, so a second PcImageFile
// on the same path conflicts even within one process.
bool PcImageFile::HoldLock(uint32_t lock_byte) const {
  struct flock lock = OneByte(lock_byte, F_WRLCK);
  return fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

void PcImageFile::ReleaseLock(uint32_t lock_byte) const {
  struct flock lock = OneByte(lock_byte, F_UNLCK);
  if (fd_ >= 0) fcntl(fd_, F_OFD_SETLK, &lock);
}

bool PcImageFile::LockedByAnother(uint32_t lock_byte) const {
  struct flock lock = OneByte(lock_byte, F_WRLCK);
  if (fd_ < 0 || fcntl(fd_, F_OFD_GETLK, &lock) != 0) return false;
  // F_OFD_GETLK sets the type to F_UNLCK when the lock could be placed; otherwise it describes the
  // conflicting lock. This object's own lock never conflicts.
  return lock.l_type != F_UNLCK;
}

bool PcImageFile::StandInForKeeper() const {
  SetByte(pc::kKeeperMark, 12);
  return HoldLock(pc::kKeeperLock);
}

bool PcImageFile::WriteBooted(const std::filesystem::path& path, const char* probes) {
  std::vector<uint8_t> image(pc::kImageBytes);
  HostSetProbes(probes);
  HostBootImage(image.data());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
  // close comes first in the condition so that the descriptor is released even after a short
  // write.
  return close(fd) == 0 && written;
}

}  // namespace support
