/*
 * Turns a PNG file into rows of 0xRRGGBB pixels. ReadPng walks the chunks, joins the IDAT bodies,
 * has Inflater unpack them, then undoes the row filters and converts each row to colours.
 * Inflater's steps share one input position and bit buffer, so they must read in exact stream
 * order. Running out of input sets a flag that stays set and makes the whole run fail.
 */
#include "png_reader.h"

#include <fstream>
#include <iterator>

namespace {

// Inflate (RFC 1951) with canonical Huffman codes decoded bit by bit.
class Inflater {
 public:
  Inflater(const std::vector<uint8_t>& in, size_t start) : in_(in), pos_(start) {}

  // Decodes blocks until one carries the last-block bit; block type 3 is refused. The flag failed_
  // is tested too, because Bits gives 0 at the end of input and that could pass for real data.
  bool Run(std::vector<uint8_t>& out) {
    int last;
    do {
      last = Bits(1);
      int type = Bits(2);
      bool ok = type == 0 ? Stored(out) : type == 1 ? Fixed(out) : type == 2 ? Dynamic(out) : false;
      if (!ok || failed_) return false;
    } while (!last);
    return true;
  }

 private:
  // A canonical code needs no tree: count[n] is how many codes have n bits, and symbol lists the
  // symbols by code length, then by value.
  struct Huffman {
    short count[16] = {};
    short symbol[320] = {};
  };

  // Takes the low bits of each byte first and keeps the rest for the next call. With an empty
  // buffer and 0xB5 next, Bits(3) gives 5 and leaves 0x16 with 5 bits. A need of 0 reads nothing
  // and gives 0.
  int Bits(int need) {
    uint32_t value = bit_buffer_;
    while (bit_count_ < need) {
      if (pos_ >= in_.size()) {
        failed_ = true;
        return 0;
      }
      value |= static_cast<uint32_t>(in_[pos_++]) << bit_count_;
      bit_count_ += 8;
    }
    bit_buffer_ = value >> need;
    bit_count_ -= need;
    return static_cast<int>(value & ((1u << need) - 1));
  }

  static void Build(Huffman& h, const short* lengths, int n) {
    short offsets[16] = {};
    for (int i = 0; i < 16; ++i) h.count[i] = 0;
    for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
    h.count[0] = 0;
    // Each offset is where the symbols of that length begin. Lengths 2, 1, 3, 3 for symbols 0 to 3
    // give offsets 0, 1, 2 and the symbol order 1, 0, 2, 3.
    for (int len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + h.count[len];
    for (int s = 0; s < n; ++s) {
      if (lengths[s] != 0) h.symbol[offsets[lengths[s]]++] = static_cast<short>(s);
    }
  }

  // Huffman codes arrive top bit first. Here first is the lowest code of the current length and
  // index the place of its symbol. With the lengths 2, 1, 3, 3, the bits 1, 1, 0 match nothing at
  // one or two bits, then give code 6 with first 6 and index 2: symbol 2.
  int Decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= Bits(1);
      int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
      if (failed_) return -1;
    }
    failed_ = true;
    return -1;
  }

  bool Stored(std::vector<uint8_t>& out) {
    // Stored data starts on a byte boundary. Bits never keeps a whole unused byte, so dropping the
    // buffer loses only padding and pos_ is already at the length.
    bit_buffer_ = 0;
    bit_count_ = 0;
    if (pos_ + 4 > in_.size()) return false;
    unsigned len = in_[pos_] | in_[pos_ + 1] << 8;
    unsigned nlen = in_[pos_ + 2] | in_[pos_ + 3] << 8;
    pos_ += 4;
    // The length comes twice, the second time inverted: 5 is sent as 0x0005 and 0xFFFA.
    if (len != (~nlen & 0xFFFF) || pos_ + len > in_.size()) return false;
    out.insert(out.end(), in_.begin() + static_cast<long>(pos_),
               in_.begin() + static_cast<long>(pos_ + len));
    pos_ += len;
    return true;
  }

  // Symbols below 256 are bytes, 256 ends the block, and higher ones start a copy of earlier
  // output. Symbol 266 has base 13 and one extra bit, so it means a length of 13 or 14.
  bool Codes(std::vector<uint8_t>& out, const Huffman& lengths, const Huffman& distances) {
    static const short kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const short kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const short kDistBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const short kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int symbol = Decode(lengths);
      if (symbol < 0) return false;
      if (symbol < 256) {
        out.push_back(static_cast<uint8_t>(symbol));
        continue;
      }
      if (symbol == 256) return true;
      symbol -= 257;
      if (symbol >= 29) return false;
      size_t len = static_cast<size_t>(kLengthBase[symbol] + Bits(kLengthExtra[symbol]));
      int d = Decode(distances);
      if (d < 0 || d >= 30) return false;
      size_t dist = static_cast<size_t>(kDistBase[d] + Bits(kDistExtra[d]));
      if (dist > out.size()) return false;
      // Copies byte by byte because source and target may overlap: after "ab", length 5 at
      // distance 2 appends "ababa".
      for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
    }
  }

  // The fixed code is given by its lengths alone. Symbols 286 and 287 are needed to build it,
  // though Codes refuses them in the data.
  bool Fixed(std::vector<uint8_t>& out) {
    short lengths[288 + 30];
    int s = 0;
    for (; s < 144; ++s) lengths[s] = 8;
    for (; s < 256; ++s) lengths[s] = 9;
    for (; s < 280; ++s) lengths[s] = 7;
    for (; s < 288; ++s) lengths[s] = 8;
    for (; s < 288 + 30; ++s) lengths[s] = 5;
    Huffman lit, dist;
    Build(lit, lengths, 288);
    Build(dist, lengths + 288, 30);
    return Codes(out, lit, dist);
  }

  bool Dynamic(std::vector<uint8_t>& out) {
    static const short kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
    int nlen = Bits(5) + 257, ndist = Bits(5) + 1, ncode = Bits(4) + 4;
    if (nlen > 286 || ndist > 30) return false;
    short lengths[320] = {};
    // The lengths come in the order of kOrder; those not sent stay 0, meaning unused.
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<short>(Bits(3));
    Huffman code_lengths;
    Build(code_lengths, lengths, 19);
    for (short& l : lengths) l = 0;
    int i = 0;
    // Literal and distance lengths form one sequence, so a repeat may run from the first table
    // into the second. The total is at most 286 + 30 = 316, within the array.
    while (i < nlen + ndist) {
      int symbol = Decode(code_lengths);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[i++] = static_cast<short>(symbol);
        continue;
      }
      short value = 0;
      int repeat;
      if (symbol == 16) {
        // Symbol 16 repeats the length before it, and at the start there is none.
        if (i == 0) return false;
        value = lengths[i - 1];
        repeat = 3 + Bits(2);
      } else if (symbol == 17) {
        repeat = 3 + Bits(3);
      } else {
        repeat = 11 + Bits(7);
      }
      if (i + repeat > nlen + ndist) return false;
      while (repeat-- > 0) lengths[i++] = value;
    }
    Huffman lit, dist;
    Build(lit, lengths, nlen);
    Build(dist, lengths + nlen, ndist);
    return Codes(out, lit, dist);
  }

  // Only a reference: the input must outlive the Inflater.
  const std::vector<uint8_t>& in_;
  size_t pos_;
  uint32_t bit_buffer_ = 0;
  int bit_count_ = 0;
  bool failed_ = false;
};

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b. For 10, 20, 12 the estimate
// is 18, the distances are 8, 2 and 6, and the result is 20.
int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

// A false return may leave picture changed, since the size is stored before the image form is
// checked.
bool ReadPng(const std::string& path, Picture& picture, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() < 8 || !std::equal(kSignature, kSignature + 8, data.begin())) {
    error = "not a PNG file";
    return false;
  }
  int depth = 0, colour_type = -1, interlace = 0;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> compressed;
  // An empty chunk still takes 12 bytes: length, type and CRC. The CRC is stepped over, not
  // compared.
  for (size_t at = 8; at + 12 <= data.size();) {
    uint32_t length = Be32(data, at);
    std::string type(data.begin() + static_cast<long>(at + 4),
                     data.begin() + static_cast<long>(at + 8));
    size_t body = at + 8;
    if (body + length + 4 > data.size()) break;
    if (type == "IHDR") {
      picture.width = static_cast<int>(Be32(data, body));
      picture.height = static_cast<int>(Be32(data, body + 4));
      depth = data[body + 8];
      colour_type = data[body + 9];
      interlace = data[body + 12];
    } else if (type == "PLTE") {
      for (uint32_t i = 0; i + 2 < length; i += 3) {
        palette.push_back(static_cast<uint32_t>(data[body + i]) << 16 | data[body + i + 1] << 8 |
                          data[body + i + 2]);
      }
    } else if (type == "IDAT") {
      // One deflate stream may be cut at any byte between IDAT chunks, so it is joined before
      // decoding.
      compressed.insert(compressed.end(), data.begin() + static_cast<long>(body),
                        data.begin() + static_cast<long>(body + length));
    }
    at = body + length + 4;
  }
  int channels = colour_type == 0   ? 1
                 : colour_type == 2 ? 3
                 : colour_type == 3 ? 1
                 : colour_type == 6 ? 4
                                    : 0;
  if (channels == 0 || interlace != 0 || picture.width <= 0 || picture.height <= 0 ||
      (colour_type != 3 && depth != 8) || (colour_type == 3 && palette.empty())) {
    error = "PNG form not handled: colour type " + std::to_string(colour_type) + ", depth " +
            std::to_string(depth);
    return false;
  }
  if (compressed.size() < 2 || (compressed[0] & 0x0F) != 8) {
    error = "no deflate data";
    return false;
  }
  std::vector<uint8_t> raw;
  if (!Inflater(compressed, 2).Run(raw)) {
    error = "broken deflate data";
    return false;
  }
  // Rounded up to whole bytes: 5 palette pixels of 2 bits fill 2 bytes. The filters work on bytes,
  // so bpp is at least 1 even for packed pixels.
  size_t stride = (static_cast<size_t>(picture.width) * channels * depth + 7) / 8;
  size_t bpp = std::max<size_t>(1, static_cast<size_t>(channels * depth / 8));
  if (raw.size() < (stride + 1) * picture.height) {
    error = "image data too short";
    return false;
  }
  // The row above the first one counts as all zero.
  std::vector<uint8_t> previous(stride, 0), row(stride);
  picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* line = raw.data() + y * (stride + 1);
    int filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
      int x = line[1 + i];
      int predicted = filter == 0   ? 0
                      : filter == 1 ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                                    : Paeth(a, b, c);
      // The sum wraps at 256, as the filters require: 200 + 100 gives 44.
      row[i] = static_cast<uint8_t>(x + predicted);
    }
    for (int x = 0; x < picture.width; ++x) {
      uint32_t colour;
      if (colour_type == 3) {
        size_t bit = static_cast<size_t>(x) * depth;
        // The leftmost pixel sits in the top bits. At depth 2, pixel 5 starts at bit 10: byte 1,
        // shifted right by 4.
        int index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
        colour = static_cast<size_t>(index) < palette.size() ? palette[index] : 0;
      } else if (colour_type == 0) {
        colour = row[x] * 0x010101u;
      } else {
        const uint8_t* p = row.data() + static_cast<size_t>(x) * channels;
        colour = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      }
      picture.rgb[static_cast<size_t>(y) * picture.width + x] = colour;
    }
    // The next row is predicted from unfiltered bytes, so the finished row is kept, not the raw
    // line.
    previous = row;
  }
  return true;
}
