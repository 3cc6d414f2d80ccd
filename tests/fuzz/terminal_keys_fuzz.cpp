// The live view's terminal key parser on arbitrary terminal bytes: the keys
// it gives must not depend on how the bytes were split across reads. The
// input is parsed whole, byte by byte, and in pieces whose lengths the
// input's first bytes choose.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "view/terminal_keys.h"

namespace {

std::vector<PcKey> Parse(const uint8_t* data, size_t size, const uint8_t* cuts, size_t cut_count) {
  TerminalKeyParser parser;
  std::vector<PcKey> keys;
  size_t at = 0, cut = 0;
  while (at < size) {
    size_t piece = cut_count ? cuts[cut++ % cut_count] % 7 + 1 : size - at;
    if (piece > size - at) piece = size - at;
    parser.Feed(data + at, piece, keys);
    at += piece;
  }
  parser.Flush(keys);
  if (parser.Pending()) {
    fprintf(stderr, "bytes still pending after the flush\n");
    abort();
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t cut_count = size ? data[0] % 8 : 0;
  if (cut_count + 1 > size) return 0;
  const uint8_t* cuts = data + 1;
  data += cut_count + 1;
  size -= cut_count + 1;
  std::vector<PcKey> whole = Parse(data, size, nullptr, 0);
  const uint8_t one = 0;  // every piece one byte long
  std::vector<PcKey> single = Parse(data, size, &one, 1);
  std::vector<PcKey> pieces = Parse(data, size, cuts, cut_count);
  if (whole != single || whole != pieces) {
    fprintf(stderr, "keys differ by split: %zu whole, %zu byte by byte, %zu in pieces\n",
            whole.size(), single.size(), pieces.size());
    abort();
  }
  for (const PcKey& key : whole) {
    if (key.character == 0 && key.scan_code == 0) {
      fprintf(stderr, "an empty key word\n");
      abort();
    }
  }
  return 0;
}
