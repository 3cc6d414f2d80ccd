// Field transfers checked field by field against the expected maps, and
// the value cases that the widths and special steps make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exitinfo/password_crc.h"
#include "exitinfo_fixture.h"
#include "expected_maps.h"

using namespace doorkit;

namespace {

using expect::Row;

// Bit by bit, independent of the converter's table.
uint32_t ReferenceCrc(const std::string& s) {
  // Starts with all bits set and returns the register without the usual final complement, so an
  // empty string gives 0xFFFFFFFF.
  uint32_t crc = 0xFFFFFFFF;
  // Going through unsigned char matters: a plain char of 0x80 or more could be sign-extended and
  // flip the upper 24 bits.
  for (unsigned char c : s) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return crc;
}

// Ties a board layout to its expected rows and to the two transfers under test. The field tests
// fill a random record, run a transfer, and check it row by row, then by hand for the Special
// fields, then byte by byte for whatever is left.
struct Layout {
  const char* name;
  size_t size;
  std::vector<Row> rows;
  ForwardTransfer forward;
  RestoreTransfer restore;
  // True for the three QuickBBS layouts, which share the sex and birth date checks.
  bool qbbs;
  // Read only where qbbs is true; the other layouts carry k275 just to fill the place.
  expect::QbbsVersion version;
};

// The order is fixed: the value cases and loops below pick layouts by number, 0 for RemoteAccess
// 1.10, 1 to 3 for QuickBBS and 4 for SuperBBS. Add new ones at the end. The names are compared in
// the tests and also become test names, so they must be letters, digits or underscores.
std::vector<Layout> Layouts() {
  using namespace expect;
  return {
      {"Ra110", 1493, Ra110Rows(), Ra110Forward, Ra110Restore, false, k275},
      {"Qbbs275", 644, QbbsRows(k275), Qbbs275Forward, Qbbs275Restore, true, k275},
      {"Qbbs276", 702, QbbsRows(k276), Qbbs276Forward, Qbbs276Restore, true, k276},
      {"Qbbs280", 903, QbbsRows(k280), Qbbs280Forward, Qbbs280Restore, true, k280},
      {"Sbbs117", 644, Sbbs117Rows(), Sbbs117Forward, Sbbs117Restore, false, k275},
  };
}

uint32_t Value(const Bytes& b, size_t at, size_t size) {
  // Little-endian. Every size other than 1 or 2 reads four bytes, also for texts and blocks, whose
  // number is then not used; the four bytes must still lie within the record.
  return size == 1 ? b[at] : size == 2 ? Le16(b, at) : Le32(b, at);
}

// What a move leaves in the destination field, from the source field and
// the destination's bytes before it.
Bytes Expected(expect::Op op, uint8_t n, const Bytes& from, size_t from_at, size_t from_size,
               const Bytes& to, size_t to_at, size_t to_size) {
  // Begins with what the destination held, so a short text leaves the old bytes behind it in the
  // expected field.
  Bytes field(to.begin() + to_at, to.begin() + to_at + to_size);
  uint32_t v = Value(from, from_at, from_size);
  switch (op) {
    case expect::Copy:
    case expect::Block:
      field.assign(from.begin() + from_at, from.begin() + from_at + from_size);
      break;
    case expect::Txt: {
      // The length byte is cut to n before any character is copied.
      uint8_t count = std::min<uint8_t>(from[from_at], n);
      field[0] = count;
      for (int i = 0; i < count; ++i) field[1 + i] = from[from_at + 1 + i];
      break;
    }
    case expect::Widen:
    case expect::Low16:
    case expect::Low8:
      // Covers widening and cutting alike: the loop runs over the destination's size, so a
      // two-byte value gets zero upper bytes in four, and 300 (0x12C) leaves 0x2C = 44 in one.
      for (size_t i = 0; i < to_size; ++i) field[i] = (v >> (8 * i)) & 0xFF;
      break;
    case expect::WidenSigned: {
      // Looks at bit 15, so it is right for two-byte sources only, the one size the rows use it
      // with.
      uint32_t w = (v & 0x8000) ? (v | 0xFFFF0000u) : v;
      for (size_t i = 0; i < to_size; ++i) field[i] = (w >> (8 * i)) & 0xFF;
      break;
    }
    default:
      // Kept and Special come out unchanged; callers skip those rows before they compare.
      break;
  }
  return field;
}

Bytes FieldOf(const Bytes& b, size_t at, size_t size) {
  return Bytes(b.begin() + at, b.begin() + at + size);
}

class FieldMapTest : public ExitInfoTest, public ::testing::WithParamInterface<int> {
 protected:
  Layout L() const { return Layouts()[GetParam()]; }
};

TEST_P(FieldMapTest, ForwardFillsEachFieldAndNothingElse) {
  Layout layout = L();
  // A fixed seed for each layout, so a failing round comes up again on the next run.
  std::mt19937 rng(1000 + GetParam());
  for (int round = 0; round < 20; ++round) {
    Bytes board = RandomRecord(layout.size, expect::BoardTexts(layout.rows), rng);
    // All zero at the start, so any byte the transfer writes outside the map can be seen.
    Bytes ra(2363, 0);
    layout.forward(board.data(), ra.data());
    std::vector<bool> covered(2363, false);
    for (const Row& r : layout.rows) {
      for (int e = 0; e < r.entries; ++e) {
        size_t from = r.old_at + e * r.old_size, to = r.ra_at + e * r.ra_size;
        // Marked before Special rows are skipped: their bytes are excused from the zero check at
        // the end and checked by hand below.
        for (size_t i = 0; i < r.ra_size; ++i) covered[to + i] = true;
        if (r.forward == expect::Special) continue;
        // The record was zero before the transfer, so the bytes behind a text must still be zero.
        Bytes zero(2363, 0);
        EXPECT_EQ(FieldOf(ra, to, r.ra_size),
                  Expected(r.forward, r.forward_n, board, from, r.old_size, zero, to, r.ra_size))
            << layout.name << " " << r.name << " entry " << e + 1;
      }
    }
    // In a 2.80 record this spot is no text; the value is not used for that layout.
    std::string password = TextAt(board, 303);
    if (std::string(layout.name) == "Ra110") {
      EXPECT_EQ(Le32(ra, 624), ReferenceCrc(password));
      EXPECT_EQ(Le32(ra, 1313), ReferenceCrc(TextAt(board, 459)));
      // Forward also leaves the plain password in the shared StoredPassword. Building the string
      // from pointer and length keeps a zero byte inside it from ending the comparison early.
      EXPECT_EQ(std::string(StoredPassword.CStr(), StoredPassword.Length()), password);
    }
    if (std::string(layout.name) == "Sbbs117") {
      EXPECT_EQ(std::string(StoredPassword.CStr(), StoredPassword.Length()), password);
    }
    if (layout.qbbs) {
      if (layout.version != expect::k280) {
        EXPECT_EQ(Le32(ra, 624), ReferenceCrc(password));
      }
      // Bit 6 of Attribute is the sex: set gives 2, clear gives 1.
      EXPECT_EQ(ra[1202], (board[360] & 0x40) ? 2 : 1);
      if (layout.version == expect::k275) {
        // The upper half of the packed value at 395: seven bits of years since 1980, four of
        // month, five of day. 7419 = 14 * 512 + 7 * 32 + 27 is 07-27-94.
        uint16_t date = Le16(board, 397);
        char text[16];
        snprintf(text, sizeof text, "%02d-%02d-%02d", (date >> 5) & 15, date & 31,
                 (1980 + (date >> 9)) % 100);
        EXPECT_EQ(TextAt(ra, 1137), text);
      }
    }
    // Whatever no row covers must not have been touched.
    for (size_t i = 0; i < 2363; ++i) {
      if (!covered[i]) {
        EXPECT_EQ(ra[i], 0) << layout.name << " byte " << i;
      }
    }
  }
}

TEST_P(FieldMapTest, RestoreWritesEachFieldAndKeepsTheBackupsOtherBytes) {
  Layout layout = L();
  std::mt19937 rng(2000 + GetParam());
  for (int round = 0; round < 20; ++round) {
    Bytes ra = RandomRecord(2363, expect::Ra200Texts(), rng);
    char date[16];
    // Month 0 to 12 and day 0 to 31 fit their bit fields, zeros included. Ordinary random text
    // would not give the fixed MM-DD-YY form that is read back below.
    snprintf(date, sizeof date, "%02u-%02u-%02u", unsigned(rng() % 13), unsigned(rng() % 32),
             unsigned(rng() % 100));
    SetText(ra, 1137, date);
    Bytes backup = RandomRecord(layout.size, expect::BoardTexts(layout.rows), rng);
    // Set by hand, as no forward transfer runs here. The SuperBBS restore has to write it back;
    // the other layouts' password bytes must stay as they were.
    StoredPassword = ("pw" + std::to_string(round)).c_str();
    // Restore works on a copy, so the untouched backup can serve as the measure for each byte.
    Bytes work = backup;
    layout.restore(ra.data(), work.data());

    std::vector<bool> written(layout.size, false);
    for (const Row& r : layout.rows) {
      // Skipped before marking, so the last loop demands that these bytes still equal the
      // backup's.
      if (r.restore == expect::Kept) continue;
      for (int e = 0; e < r.entries; ++e) {
        size_t from = r.ra_at + e * r.ra_size, to = r.old_at + e * r.old_size;
        // Special fields are marked too, and are then checked one by one after the rows.
        for (size_t i = 0; i < r.old_size; ++i) written[to + i] = true;
        if (r.restore == expect::Special) continue;
        EXPECT_EQ(FieldOf(work, to, r.old_size),
                  Expected(r.restore, r.restore_n, ra, from, r.ra_size, backup, to, r.old_size))
            << layout.name << " " << r.name << " entry " << e + 1;
      }
    }
    if (layout.qbbs || std::string(layout.name) == "Sbbs117") {
      // The name written back is the handle, over the user name.
      Bytes name = Expected(expect::Txt, 35, ra, 241, 36, backup, 241, 36);
      Bytes with_name = backup;
      std::copy(name.begin(), name.end(), with_name.begin() + 241);
      EXPECT_EQ(FieldOf(work, 241, 36), Expected(expect::Txt, 35, ra, 507, 36, with_name, 241, 36));
      uint8_t attribute = ra[675];
      // 1 clears the sex bit and 2 sets it; with any other value the bit stays as the 2.00
      // Attribute has it.
      if (ra[1202] == 1) attribute &= ~0x40;
      if (ra[1202] == 2) attribute |= 0x40;
      EXPECT_EQ(work[360], attribute) << "Sex " << int(ra[1202]);
    }
    if (layout.qbbs && layout.version != expect::k275) {
      // Byte 700, just behind PageReason, is written as zero though no row lists it, so it is
      // marked by hand to keep it out of the last loop.
      EXPECT_EQ(work[700], 0);
      written[700] = true;
    }
    if (layout.qbbs && layout.version == expect::k275) {
      // A text the conversion did not write (the random backup's date
      // half gives another): years below 80 are 20YY.
      int month = std::stoi(std::string(date, 2)), day = std::stoi(std::string(date + 3, 2)),
          yy = std::stoi(std::string(date + 6, 2)), year = (yy < 80 ? 2000 : 1900) + yy;
      EXPECT_EQ(Le16(work, 397), uint16_t((year - 1980) * 512 + month * 32 + day)) << date;
      EXPECT_EQ(Le16(work, 395), Le16(backup, 395)) << "time half kept";
      // The row marked all four bytes. Taking the time half back out lets the last loop compare it
      // with the backup as well.
      written[395] = written[396] = false;
    }
    if (std::string(layout.name) == "Sbbs117") {
      EXPECT_EQ(TextAt(work, 303), "pw" + std::to_string(round));
      // The bytes between the end of the password and the end of its 16-byte field. For "pw7"
      // these are the 12 bytes from 307 to 318, which must still be the backup's.
      std::string filler(reinterpret_cast<const char*>(&backup[304 + work[303]]), 15 - work[303]);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&work[304 + work[303]]), 15 - work[303]),
                filler);
    }
    for (size_t i = 0; i < layout.size; ++i) {
      if (!written[i]) {
        EXPECT_EQ(work[i], backup[i]) << layout.name << " byte " << i;
      }
    }
  }
}

// The range must match the number of entries in Layouts: a layout added there is not run until the
// 5 grows, and a larger number would index past the end.
INSTANTIATE_TEST_SUITE_P(Layouts, FieldMapTest, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(Layouts()[info.param].name);
                         });

// ---- value cases ----

struct ForwardValue {
  const char* what;
  int layout;
  uint16_t board_at;
  uint16_t value;
  uint16_t ra_at;
  uint32_t expected;
};

TEST_F(ExitInfoTest, ForwardWidensBySignOnlyWhereTheFieldIsSigned) {
  const ForwardValue cases[] = {
      {"1.10 counter 65535 stays 65535", 0, 375, 0xFFFF, 697, 65535},
      {"1.10 Credit 0xFFFF", 0, 365, 0xFFFF, 681, 65535},
      {"1.10 TodayKb 0xFFFF is -1", 0, 385, 0xFFFF, 717, 0xFFFFFFFF},
      {"1.10 TodayKb 0x7FFF", 0, 385, 0x7FFF, 717, 0x7FFF},
      {"2.75 TodayKb unsigned", 1, 385, 0xFFFF, 717, 65535},
      {"2.76 TodayKb signed", 2, 385, 0xFFFF, 717, 0xFFFFFFFF},
      {"2.80 TodayKb signed", 3, 385, 0xFFFF, 717, 0xFFFFFFFF},
      {"2.76 Credit unsigned", 2, 365, 0xFFFF, 681, 65535},
      {"SuperBBS Credit signed", 4, 365, 0xFFFF, 681, 0xFFFFFFFF},
      {"SuperBBS Pending signed", 4, 367, 0x8000, 685, 0xFFFF8000},
      {"SuperBBS LastRead unsigned", 4, 371, 0xFFFF, 693, 65535},
  };
  for (const ForwardValue& c : cases) {
    Layout layout = Layouts()[c.layout];
    // Only the field of the case is set, in a record that is zero elsewhere.
    Bytes board(layout.size, 0), ra(2363, 0);
    SetLe16(board, c.board_at, c.value);
    layout.forward(board.data(), ra.data());
    EXPECT_EQ(Le32(ra, c.ra_at), c.expected) << c.what;
  }
}

struct RestoreValue {
  const char* what;
  int layout;
  uint16_t ra_at;
  uint32_t value;
  uint16_t board_at;
  // Also picks the width on the 2.00 side: 1 means a two-byte source there, 2 means a four-byte
  // one.
  uint8_t board_size;
  uint16_t expected;
};

TEST_F(ExitInfoTest, RestoreCutsToTheBoardsWidth) {
  const RestoreValue cases[] = {
      {"1.10 CallCount 70000", 0, 697, 70000, 375, 2, 4464},
      {"1.10 UserGroup 300", 0, 726, 300, 393, 1, 44},
      {"1.10 MessageArea 300", 0, 1194, 300, 1099, 1, 44},
      {"1.10 FileArea 300", 0, 1196, 300, 1100, 1, 44},
      {"1.10 CombinedAreas entry 25 of 300", 0, 728 + 48, 300, 1055 + 24, 1, 44},
      {"1.10 TodayKb -1", 0, 717, 0xFFFFFFFF, 385, 2, 0xFFFF},
      {"2.75 TodayKb -1", 1, 717, 0xFFFFFFFF, 385, 2, 0xFFFF},
      {"2.76 UploadKb 70000", 2, 709, 70000, 381, 2, 4464},
      {"SuperBBS Credit -1", 4, 681, 0xFFFFFFFF, 365, 2, 0xFFFF},
  };
  for (const RestoreValue& c : cases) {
    Layout layout = Layouts()[c.layout];
    // The 0xAA filling differs from every expected value, so a field that restore fails to write
    // cannot pass by chance.
    Bytes ra(2363, 0), board(layout.size, 0xAA);
    if (c.board_size == 1) {
      SetLe16(ra, c.ra_at, static_cast<uint16_t>(c.value));
    } else {
      SetLe32(ra, c.ra_at, c.value);
    }
    layout.restore(ra.data(), board.data());
    uint16_t got = c.board_size == 1 ? board[c.board_at] : Le16(board, c.board_at);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(ExitInfoTest, TextsAreCutToTheirFieldAndLengthBytesAreNotBelieved) {
  const std::string phone = "+1-555-0100-99";  // 14 characters
  const std::string reason(60, 'r');
  for (int l = 0; l < 5; ++l) {
    Layout layout = Layouts()[l];
    Bytes ra(2363, 0), board(layout.size, 0);
    // Fills the 2.00 field to its limit of 15, while the other phone has 14 characters; both must
    // lose everything after the twelfth.
    SetText(ra, 628, phone + "9");  // 15
    SetText(ra, 644, phone);
    SetText(ra, 2182, reason);
    layout.restore(ra.data(), board.data());
    EXPECT_EQ(TextAt(board, 319), phone.substr(0, 12)) << layout.name;
    EXPECT_EQ(TextAt(board, 332), phone.substr(0, 12)) << layout.name;
    // These sizes are QuickBBS 2.76 and 2.80, the layouts with a PageReason.
    if (layout.size == 702 || layout.size == 903) {
      EXPECT_EQ(TextAt(board, 651), reason.substr(0, 48));
    }
  }
  // A board's length byte past its field's capacity: the bytes behind the
  // field are not part of the text, and nothing is read past the record.
  for (int l : {2, 3}) {
    Layout layout = Layouts()[l];
    // Filling with 'x' makes every other length byte 120, so each text field of the record claims
    // more than it can hold.
    Bytes board(layout.size, 'x'), ra(2363, 0);
    board[319] = 200;
    board[651] = 200;
    layout.forward(board.data(), ra.data());
    // The board field's own capacity of 12 is the limit, not the 15 of the 2.00 field.
    EXPECT_EQ(ra[628], 12) << layout.name;
    EXPECT_EQ(ra[2182], 48) << layout.name;
    // The length byte and 48 characters take 2182 to 2230, so this is the first byte that must
    // stay zero.
    EXPECT_EQ(ra[2182 + 49], 0) << layout.name;
  }
}

TEST_F(ExitInfoTest, PasswordChecksums) {
  // With length 0 the pointer must not be read; the result is the starting value.
  EXPECT_EQ(PasswordCrc32(nullptr, 0), 0xFFFFFFFFu);
  const uint8_t digits[] = "123456789";
  EXPECT_EQ(PasswordCrc32(digits, 9), 0x340BC6D9u);  // CRC-32 CBF43926h, not complemented
  const uint8_t lower[] = "secret", upper[] = "SECRET";
  // Letters are hashed as typed, without folding case.
  EXPECT_NE(PasswordCrc32(lower, 6), PasswordCrc32(upper, 6));
  EXPECT_EQ(PasswordCrc32(lower, 6), ReferenceCrc("secret"));

  // Through the transfers: an empty password, and the filler not counted.
  Bytes board(1493, 0), ra(2363, 0);
  board[303] = 0;
  // Old characters behind an empty password must change neither the checksum nor the stored text.
  std::fill(board.begin() + 304, board.begin() + 319, 'z');
  Ra110Forward(board.data(), ra.data());
  EXPECT_EQ(Le32(ra, 624), 0xFFFFFFFFu);
  EXPECT_TRUE(StoredPassword.Empty());

  Bytes q(702, 0), q_ra(2363, 0);
  SetText(q, 303, "Secret");
  // "Secret" takes 303 to 309, so this fills the rest of the field.
  for (int i = 310; i < 319; ++i) q[i] = static_cast<uint8_t>(i);
  Qbbs276Forward(q.data(), q_ra.data());
  EXPECT_EQ(Le32(q_ra, 624), ReferenceCrc("Secret"));
  // StoredPassword is still empty from the transfer above, so any length here would mean that this
  // one had stored "Secret".
  EXPECT_EQ(StoredPassword.Length(), 0u) << "QuickBBS keeps no plain password";

  // 2.80 carries its checksum as it is, and a restore never writes it.
  Bytes q280(903, 0), r280(2363, 0);
  SetLe32(q280, 305, 0x12345678);
  Qbbs280Forward(q280.data(), r280.data());
  EXPECT_EQ(Le32(r280, 624), 0x12345678u);
  // A different value than the board's, so a restore that wrote it back would show.
  SetLe32(r280, 624, 0xCAFEF00D);
  Qbbs280Restore(r280.data(), q280.data());
  EXPECT_EQ(Le32(q280, 305), 0x12345678u);
}

TEST_F(ExitInfoTest, BirthDateOfQbbs275) {
  struct Case {
    uint16_t date_half;
    const char* text;
  };
  const Case forward[] = {{7419, "07-27-94"}, {12900, "03-04-05"}, {0, "00-00-80"}};
  // 12900 = 25 * 512 + 3 * 32 + 4 is 4 March 2005. A date half of 0 still gives a text, with year
  // 80 for 1980.
  for (const Case& c : forward) {
    Bytes board(644, 0), ra(2363, 0);
    // The time half is set to a nonzero value, to show that it has no part in the text.
    SetLe32(board, 395, (uint32_t(c.date_half) << 16) | 0xBEEF);
    Qbbs275Forward(board.data(), ra.data());
    EXPECT_EQ(TextAt(ra, 1137), c.text);
  }
  // A birth text the run did not change gives the whole packed value back,
  // time half and years outside 1980-2079 included.
  for (uint32_t packed : {0x1CFBBEEFu, 0x32640000u, 0x6A6400FFu, 0x00000000u, 0xFFFFFFFFu}) {
    Bytes board(644, 0), ra(2363, 0);
    SetLe32(board, 395, packed);
    Qbbs275Forward(board.data(), ra.data());
    // The text alone could not bring every value back: a date half of 0xFFFF is year 2107 and
    // shows as 15-31-07, which read anew would mean 2007.
    Qbbs275Restore(ra.data(), board.data());
    EXPECT_EQ(Le32(board, 395), packed) << std::hex << packed;
  }
  // A changed text: MM-DD-YY, two-digit years below 80 in 2000 and on.
  const Case restore[] = {
      {7419, "07-27-94"},
      {12900, "03-04-05"},  // 4 March 2005, not 1905 (which would wrap to 2033)
      {uint16_t((2079 - 1980) * 512 + 1 * 32 + 1), "01-01-79"},
      {uint16_t((1980 - 1980) * 512 + 1 * 32 + 1), "01-01-80"},
      {uint16_t((2000 - 1980) * 512 + 7 * 32 + 27), "07-27"},  // no year: 00
      {uint16_t((2000 - 1980) * 512), "ab-cd-ef"},
      {uint16_t((1999 - 1980) * 512 + 12 * 32 + 31), "12-31-99"},
  };
  for (const Case& c : restore) {
    Bytes ra(2363, 0), board(644, 0);
    SetText(ra, 1137, c.text);
    // Restore must see a changed text, so the board starts with a date that differs from each
    // case.
    SetLe32(board, 395, 0x1111BEEF);  // 08-17-88: none of the texts
    Qbbs275Restore(ra.data(), board.data());
    EXPECT_EQ(Le16(board, 397), c.date_half) << c.text;
    EXPECT_EQ(Le16(board, 395), 0xBEEF) << c.text << ": time half kept";
  }
}

TEST_F(ExitInfoTest, SexLivesInBitSixOfAttribute) {
  for (int l : {1, 2, 3}) {
    Layout layout = Layouts()[l];
    // The bit alone, everything but the bit, and both extremes, so a mix-up with a neighbouring
    // bit shows.
    for (uint8_t attribute : {0x00, 0x40, 0xBF, 0xFF}) {
      Bytes board(layout.size, 0), ra(2363, 0);
      board[360] = attribute;
      layout.forward(board.data(), ra.data());
      EXPECT_EQ(ra[1202], (attribute & 0x40) ? 2 : 1) << layout.name;
      EXPECT_EQ(ra[675], attribute) << layout.name << ": Attribute copied with the bit";
    }
  }
  struct Case {
    uint8_t attribute, sex, expected;
  };
  // A sex of 1 or 2 wins over the bit in the 2.00 Attribute. With 0 or 3 the bit stays, and the
  // lower bits pass through, as 0x41 to 0x01 shows.
  const Case back[] = {
      {0x40, 1, 0x00}, {0x41, 1, 0x01}, {0x00, 2, 0x40}, {0x40, 2, 0x40},
      {0x40, 0, 0x40}, {0x00, 0, 0x00}, {0x40, 3, 0x40}, {0x00, 1, 0x00},
  };
  for (int l : {1, 2, 3, 4}) {
    Layout layout = Layouts()[l];
    for (const Case& c : back) {
      // 0x5A has bit 6 set, so the cases that expect 0x00 fail if the board's old byte is mixed
      // in.
      Bytes ra(2363, 0), board(layout.size, 0x5A);
      ra[675] = c.attribute;
      ra[1202] = c.sex;
      layout.restore(ra.data(), board.data());
      EXPECT_EQ(board[360], c.expected) << layout.name << " sex " << int(c.sex);
    }
  }
  // SuperBBS gives no sex, so its own restore leaves the bit alone.
  Bytes board(644, 0), ra(2363, 0);
  board[360] = 0x40;
  Sbbs117Forward(board.data(), ra.data());
  EXPECT_EQ(ra[1202], 0);
  // Cleared so that the 0x40 expected at the end can come only from the 2.00 Attribute.
  board[360] = 0;
  Sbbs117Restore(ra.data(), board.data());
  EXPECT_EQ(board[360], 0x40);
}

}  // namespace
