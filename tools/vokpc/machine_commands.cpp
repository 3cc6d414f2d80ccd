// vokpc type, reset, mailbox, set-mode, peek and poke: preparing a machine
// and looking into it.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands.h"
#include "dos_services/ansi_console.h"
#include "host_tools.h"
#include "keeper/mailbox.h"
#include "machine.h"

namespace {

// A hexadecimal number of at most `digits` digits.
bool ParseHex(const std::string& text, int digits, uint32_t& value) {
  // The limit on length also keeps value from overflowing, as the callers ask for at most five
  // digits. A sign or an 0x prefix is refused like any other character that is no digit.
  if (text.empty() || text.size() > static_cast<size_t>(digits)) return false;
  value = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return false;
    // For "9E" value goes from 9 to 9 * 16 + 14 = 158.
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// Both halves are needed, so "B800" alone fails, and address is set only on success.
bool ParseAddress(const std::string& text, FarAddress& address) {
  size_t colon = text.find(':');
  uint32_t segment, offset;
  if (colon == std::string::npos || !ParseHex(text.substr(0, colon), 4, segment) ||
      !ParseHex(text.substr(colon + 1), 4, offset)) {
    return false;
  }
  address = FarAddress{static_cast<uint16_t>(segment), static_cast<uint16_t>(offset)};
  return true;
}

}  // namespace

int TypeCommand(const Arguments& args) {
  if (args.size() != 1) return Fail(kExitUsage, "type: give one file");
  // The file is opened before the image, so a wrong name ends the command before the machine is
  // touched.
  FILE* file = fopen(args[0].c_str(), "rbe");
  if (!file) return Fail(kExitFailed, "type: " + args[0] + ": " + strerror(errno));
  HostOpenImage(true);
  // One reset serves the whole file, not each block, because an escape sequence can straddle the
  // end of a 4096-byte block.
  AnsiConsoleReset();
  char buffer[4096];
  size_t n;
  bool ended = false;
  while (!ended && (n = fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Like DOS TYPE, the text ends at Ctrl-Z (what follows, such as a
    // SAUCE record, is no text).
    void* eof = memchr(buffer, 0x1A, n);
    if (eof) {
      // Cuts the block just before the Ctrl-Z; n becomes 0 if that is its first byte.
      n = static_cast<size_t>(static_cast<char*>(eof) - buffer);
      ended = true;
    }
    AnsiConsoleFeed(buffer, n);
  }
  // Has to be asked before fclose. On a read error the text up to that point is already on the
  // screen.
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) return Fail(kExitFailed, "type: " + args[0] + ": read error");
  return 0;
}

int ResetCommand(const Arguments& args) {
  if (!args.empty()) return Fail(kExitUsage, "reset: takes no arguments");
  HostOpenImage(true);
  HostResetMachine();
  return 0;
}

int MailboxCommand(const Arguments& args) {
  if (!args.empty()) return Fail(kExitUsage, "mailbox: takes no arguments");
  HostOpenImage(false);
  const struct {
    uint16_t offset;
    const char* name;
  } fields[] = {
      {kRefreshTicksOffset, "RefreshTicks"},
      {kDoorStateOffset, "DoorState"},
      {kRestoreRequestOffset, "RestoreRequest"},
      {kKeeperMarkOffset, "KeeperMark"},
  };
  for (const auto& field : fields) {
    uint16_t offset = static_cast<uint16_t>(kKeeperMailbox.offset + field.offset);
    printf("%04X:%04X %02X %s\n", kKeeperMailbox.segment, offset,
           PeekByte(kKeeperMailbox.segment, offset), field.name);
  }
  return 0;
}

int SetModeCommand(const Arguments& args) {
  bool mono;
  if (args.size() == 1 && args[0] == "mono") {
    mono = true;
  } else if (args.size() == 1 && (args[0] == "colour" || args[0] == "color")) {
    mono = false;
  } else {
    return Fail(kExitUsage, "set-mode: give mono or colour");
  }
  HostOpenImage(true);
  // The word is read first so that its other equipment bits survive: 0021h becomes 0031h for mono.
  uint16_t equipment = PeekWord(kBiosDataSegment, kBiosEquipmentWord);
  // Bits 4-5: 11b monochrome, 10b colour with 80 columns.
  equipment = static_cast<uint16_t>((equipment & ~kEquipmentVideoMask) |
                                    (mono ? kEquipmentMonochrome : kEquipmentColor80));
  PokeWord(kBiosDataSegment, kBiosEquipmentWord, equipment);
  PokeByte(kBiosDataSegment, kBiosVideoMode, mono ? kVideoModeMonoText : kVideoModeColorText);
  PokeWord(kBiosDataSegment, kBiosVideoColumns, kScreenColumns);
  PokeByte(kBiosDataSegment, kBiosVideoRowsLess1, kScreenRows - 1);
  // The cursor word holds column and row, so 0 puts it at the top left, matching the cleared
  // screen.
  PokeWord(kBiosDataSegment, kBiosCursorPage0, 0);
  // Setting a mode clears the screen, as the video BIOS does.
  uint16_t segment = mono ? kMonoTextSegment : kColorTextSegment;
  // 0720h is stored low byte first: a blank, then attribute 07h, light grey on black. Only the
  // screen of the chosen mode is cleared.
  for (uint16_t cell = 0; cell < kScreenBytes; cell = static_cast<uint16_t>(cell + 2)) {
    PokeWord(segment, cell, 0x0720);
  }
  return 0;
}

int PeekCommand(const Arguments& args) {
  FarAddress at;
  // The count is hexadecimal like the address, so "10" means 16 bytes. Five digits are allowed
  // because the largest count, 10000h, is a whole segment.
  uint32_t count = 1;
  if (args.empty() || args.size() > 2 || !ParseAddress(args[0], at) ||
      (args.size() == 2 && (!ParseHex(args[1], 5, count) || count == 0 || count > 0x10000))) {
    return Fail(kExitUsage, "peek: give SEG:OFF in hex and a count of 1 to 10000 (hex)");
  }
  HostOpenImage(false);
  for (uint32_t i = 0; i < count; ++i) {
    // The cast wraps the offset inside the segment: after FFFFh comes 0000h, and the segment stays
    // as given.
    uint16_t offset = static_cast<uint16_t>(at.offset + i);
    if (i % 16 == 0) printf("%04X:%04X", at.segment, offset);
    printf(" %02X", PeekByte(at.segment, offset));
    // Ends a line after 16 bytes or after the last one, without a blank line when the count is a
    // multiple of 16.
    if (i % 16 == 15 || i + 1 == count) putchar('\n');
  }
  return 0;
}

int PokeCommand(const Arguments& args) {
  FarAddress at;
  if (args.size() < 2 || !ParseAddress(args[0], at)) {
    return Fail(kExitUsage, "poke: give SEG:OFF and bytes, in hex");
  }
  // All the bytes are parsed before the image is opened, so a bad one late in the list does not
  // leave the earlier ones written. "100" fails, having more than two digits.
  std::vector<uint8_t> bytes;
  for (size_t i = 1; i < args.size(); ++i) {
    uint32_t value;
    if (!ParseHex(args[i], 2, value)) return Fail(kExitUsage, "poke: not a hex byte: " + args[i]);
    bytes.push_back(static_cast<uint8_t>(value));
  }
  HostOpenImage(true);
  for (size_t i = 0; i < bytes.size(); ++i) {
    PokeByte(at.segment, static_cast<uint16_t>(at.offset + i), bytes[i]);
  }
  return 0;
}
