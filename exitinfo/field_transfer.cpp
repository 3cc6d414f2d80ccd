// The transfer engine behind the field maps.
#include "exitinfo/field_transfer.h"

#include "memops.h"

void ApplyMove(Move move, const uint8_t* from, uint16_t from_size, uint8_t* to) {
  switch (move.op) {
    case kNotWritten:
    case kBySteps:
      return;
    case kCopy:
      MemCopy(to, from, from_size);
      return;
    case kBlock:
      MemCopy(to, from, move.n);
      return;
    case kText: {
      // A length byte beyond the source's capacity is not believed: the
      // bytes behind the field belong to the next one, or to no record.
      uint8_t count = from[0];
      // Both limits are needed. With n 15 and a 13-byte source, a length byte of 200 is cut to 15
      // here and to 12 by the next line.
      if (count > move.n) count = move.n;
      if (count > from_size - 1) count = static_cast<uint8_t>(from_size - 1);
      MemCopy(to + 1, from + 1, count);
      to[0] = count;
      return;
    }
    case kWiden:
      if (from_size == 1) {
        Put16(to, from[0]);
      } else {
        Put32(to, Get16(from));
      }
      return;
    case kWidenSigned: {
      uint16_t v = Get16(from);
      // 0xFFFE becomes 0xFFFFFFFE, so -2 stays -2.
      Put32(to, (v & 0x8000u) ? (0xFFFF0000u | v) : v);
      return;
    }
    case kLowHalf:
      // The low half comes first in a little-endian field, so -2 in 32 bits gives 0xFFFE.
      Put16(to, Get16(from));
      return;
    case kLowByte:
      to[0] = from[0];
      return;
  }
}

void RunForward(const FieldMapRow* rows, size_t count, uint8_t version, const uint8_t* board,
                uint8_t* ra200) {
  for (size_t i = 0; i < count; ++i) {
    const FieldMapRow& r = rows[i];
    // A row marked for 2.76 and 2.80 has 0x06, which shares no bit with 0x01 and is passed over
    // for 2.75.
    if ((r.versions & version) == 0) continue;
    for (uint16_t e = 0; e < r.entries; ++e) {
      // Each side steps by its own entry size, so entry 3 of one-byte entries can land 6 bytes
      // into a field of two-byte ones.
      ApplyMove(r.forward, board + r.board.offset + e * r.board.size, r.board.size,
                ra200 + r.ra200.offset + e * r.ra200.size);
    }
  }
}

void RunRestore(const FieldMapRow* rows, size_t count, uint8_t version, const uint8_t* ra200,
                uint8_t* board) {
  for (size_t i = 0; i < count; ++i) {
    const FieldMapRow& r = rows[i];
    if ((r.versions & version) == 0) continue;
    // A row with kNotWritten leaves the board's bytes as the caller supplied them.
    for (uint16_t e = 0; e < r.entries; ++e) {
      ApplyMove(r.restore, ra200 + r.ra200.offset + e * r.ra200.size, r.ra200.size,
                board + r.board.offset + e * r.board.size);
    }
  }
}
