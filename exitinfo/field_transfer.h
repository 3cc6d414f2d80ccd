// The small engine that moves fields between an older exit-information
// layout and the RemoteAccess 2.00 record. A field map is a table of rows,
// one per field pair, each with its forward move (older layout to 2.00)
// and its restore move (2.00 back into the older record).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "exitinfo/layouts.h"

enum TransferOp : uint8_t {
  kNotWritten,   // this direction leaves the destination alone
  kBySteps,      // done by the ordered steps beside the table
  kCopy,         // same width on both sides
  kBlock,        // n bytes as they are
  kText,         // text into a field of capacity n
  kWiden,        // 16 to 32 bits, or 8 to 16, high part 0
  kWidenSigned,  // 16 to 32 bits, high half from the sign bit
  kLowHalf,      // 32 to 16 bits
  kLowByte,      // 16 to 8 bits
};

struct Move {
  TransferOp op;
  uint8_t n;
  constexpr Move(TransferOp o) : op(o), n(0) {}  // NOLINT(google-explicit-constructor)
  constexpr Move(TransferOp o, uint8_t count) : op(o), n(count) {}
};
// "block n" and "text n" of the field maps.
constexpr Move BlockOf(uint8_t n) {
  return Move(kBlock, n);
}
constexpr Move TextTo(uint8_t n) {
  return Move(kText, n);
}

// Where a field lies in its record; for a field of entries, the first
// entry and the size of one.
struct FieldSpot {
  uint16_t offset;
  uint16_t size;
};
constexpr FieldSpot kNoField = {0, 0};

// Layout versions a row applies to (the QuickBBS map serves three).
constexpr uint8_t kVersion275 = 0x01;
constexpr uint8_t kVersion276 = 0x02;
constexpr uint8_t kVersion280 = 0x04;
constexpr uint8_t kAllVersions = 0xFF;

struct FieldMapRow {
  FieldSpot board;  // the older layout's field
  FieldSpot ra200;  // the RemoteAccess 2.00 field
  Move forward;
  Move restore;
  uint8_t entries;  // consecutive entries moved one by one
  uint8_t versions;
};

constexpr FieldMapRow Row(FieldSpot board, FieldSpot ra200, Move forward, Move restore,
                          uint8_t versions = kAllVersions) {
  return FieldMapRow{board, ra200, forward, restore, 1, versions};
}
constexpr FieldMapRow Each(FieldSpot board, FieldSpot ra200, Move forward, Move restore,
                           uint8_t entries, uint8_t versions = kAllVersions) {
  return FieldMapRow{board, ra200, forward, restore, entries, versions};
}

#define VOK_FIELD(record, field)                   \
  FieldSpot {                                      \
    offsetof(record, field), sizeof(record::field) \
  }
#define VOK_ENTRY(record, field)                      \
  FieldSpot {                                         \
    offsetof(record, field), sizeof(record::field[0]) \
  }

// Little-endian access to record bytes.
inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// One move from a field of `from_size` bytes into one of `to_size`.
// A text takes min(L, n) characters, L never counting past the source's
// own capacity; the destination's filler behind them stays.
void ApplyMove(Move move, const uint8_t* from, uint16_t from_size, uint8_t* to);

// Every row for `version`, in table order.
void RunForward(const FieldMapRow* rows, size_t count, uint8_t version, const uint8_t* board,
                uint8_t* ra200);
void RunRestore(const FieldMapRow* rows, size_t count, uint8_t version, const uint8_t* ra200,
                uint8_t* board);

template <size_t N>
void RunForward(const FieldMapRow (&rows)[N], uint8_t version, const uint8_t* board,
                uint8_t* ra200) {
  RunForward(rows, N, version, board, ra200);
}
template <size_t N>
void RunRestore(const FieldMapRow (&rows)[N], uint8_t version, const uint8_t* ra200,
                uint8_t* board) {
  RunRestore(rows, N, version, ra200, board);
}

// Compile-time check of a map: every move fits the widths of its fields,
// and every field of the version lies inside its record.
constexpr bool MoveFits(Move m, uint16_t from, uint16_t to) {
  switch (m.op) {
    case kNotWritten:
    case kBySteps:
      return true;
    case kCopy:
      return from == to && from > 0;
    case kBlock:
      return m.n == from && m.n == to;
    case kText:
      return m.n >= 1 && from >= 2 && m.n + 1 <= to;
    case kWiden:
      return (from == 2 && to == 4) || (from == 1 && to == 2);
    case kWidenSigned:
      return from == 2 && to == 4;
    case kLowHalf:
      return from == 4 && to == 2;
    case kLowByte:
      return from == 2 && to == 1;
  }
  return false;
}

template <size_t N>
constexpr bool FieldMapIsSound(const FieldMapRow (&rows)[N], uint16_t board_size,
                               uint8_t version = kAllVersions) {
  for (const FieldMapRow& r : rows) {
    if ((r.versions & version) == 0) continue;
    if (r.entries < 1) return false;
    if (!MoveFits(r.forward, r.board.size, r.ra200.size)) return false;
    if (!MoveFits(r.restore, r.ra200.size, r.board.size)) return false;
    if (r.board.offset + r.entries * r.board.size > board_size) return false;
    if (r.ra200.offset + r.entries * r.ra200.size > kRa200Size) return false;
  }
  return true;
}
