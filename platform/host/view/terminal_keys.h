// Keys typed on a terminal, as the PC's keyboard gives them: a character
// code and a scan code (extended keys have character 0). The parser takes
// the terminal's bytes as a stream, however they are split across reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct PcKey {
  uint8_t character;
  uint8_t scan_code;
  bool operator==(const PcKey&) const = default;
};

class TerminalKeyParser {
 public:
  // Translates bytes; complete keys are appended to `keys`. An escape
  // sequence left open stays pending for the next bytes.
  void Feed(const uint8_t* bytes, size_t count, std::vector<PcKey>& keys);
  // Ends what is pending when no more bytes come (after a short pause or at
  // end of input): a lone ESC is the Esc key.
  void Flush(std::vector<PcKey>& keys);
  bool Pending() const { return !pending_.empty(); }

 private:
  void Take(uint8_t byte, std::vector<PcKey>& keys);
  std::string pending_;
};

// A short name for a key ("Enter", "F1", "Alt-D", "a"), for listings.
std::string PcKeyName(PcKey key);
