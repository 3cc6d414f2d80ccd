// Board records for the tests of this folder, made with the system's own
// field transfers.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "exitinfo/conversion_sequence.h"
#include "exitinfo/layouts.h"

namespace record_faults {

inline std::vector<uint8_t> Forward(LayoutIndex layout, const std::vector<uint8_t>& record) {
  std::vector<uint8_t> ra200(kRa200Size, 0);
  kExitInfoLayouts[layout].Forward(record.data(), ra200.data());
  return ra200;
}

// A board's record that a run without a fault gives back byte for byte:
// random bytes, put once through a conversion and a restore (which cut
// text lengths to their fields and clear the byte a restore clears).
inline std::vector<uint8_t> BoardRecord(LayoutIndex layout, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> record(kExitInfoLayouts[layout].Size);
  for (uint8_t& b : record) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> ra200 = Forward(layout, record);
  kExitInfoLayouts[layout].Restore(ra200.data(), record.data());
  return record;
}

}  // namespace record_faults
