// The field maps as the tests expect them, written out again from the
// layouts' own description with plain offsets, so a slip in the
// converter's tables cannot hide behind the tables themselves.
#pragma once

#include <stdint.h>

#include <vector>

#include "exitinfo_fixture.h"

namespace expect {

// Lists, for each board layout, where every mapped field sits in the board's record and in the
// 2.00 record, and which move is expected each way. A row carries both directions: forward fills
// the 2.00 record from the board's, restore writes back over a copy of the board's record. The
// field tests walk the rows, work out each move for themselves and compare. Bytes that no row
// names count too: forward must leave them zero and restore must leave them as they were, so a
// missing row fails a test just as a wrong one does. The text lists at the end tell the random
// record maker where length-prefixed texts lie, and the board lists are drawn from the same rows.
enum Op {
  Copy,         // same bytes
  Block,        // same bytes
  // The first byte of a text is its length. The move writes the smaller of that length and n, then
  // that many characters; whatever the destination held behind them stays.
  Txt,          // text into capacity n
  Widen,        // zero-extended
  // Bit 15 of a two-byte source fills the upper half: 0xFFFF becomes 0xFFFFFFFF, while Widen makes
  // 65535 of it.
  WidenSigned,  // sign-extended
  // The lower two bytes, with no clamping: 70000 comes back as 70000 - 65536 = 4464.
  Low16,
  // The lowest byte only: 300 comes back as 300 - 256 = 44.
  Low8,
  Kept,     // not written: the destination keeps its bytes
  Special,  // checked on its own
};

struct Row {
  // Printed when a comparison fails, nothing more. Two rows may share a board field, as "UserName"
  // and "UserName as Handle" do.
  const char* name;
  // For repeated fields this is where entry 1 starts, and the size is also the step to the next
  // entry. Text sizes include the length byte, so a text of size 13 holds 12 characters.
  uint16_t old_at, old_size;  // board layout (size of one entry)
  // Steps by its own size, so the two sides of one row can drift apart: 25 one-byte CombinedAreas
  // entries become 25 two-byte ones. A size of 0 means that the field has no place in the 2.00
  // record.
  uint16_t ra_at, ra_size;    // RemoteAccess 2.00
  Op forward;
  // Character limit for Txt. The expected value of the other moves comes from the field sizes, so
  // the number given with Block only repeats the size.
  uint8_t forward_n;
  Op restore;
  // Limit of the way back, which may be smaller: a phone number may have 15 characters in the 2.00
  // record, but 12 in the board's field.
  uint8_t restore_n;
  // 1 for a plain field. Entries follow one another without gaps on both sides.
  uint8_t entries;
};

// name, old at/size, 2.00 at/size, forward, n, restore, n, entries
inline std::vector<Row> Ra110Rows() {
  // Rows need not touch. Bytes 394-398 and 441-444 of the board record, for example, belong to
  // none, so a restore must keep them. A phone row's forward limit of 15 is the capacity of the
  // 2.00 field; a board length byte above 12 is outside what the row describes and has its own
  // test.
  return {
      {"BaudRate", 0, 2, 0, 2, Copy, 0, Copy, 0, 1},
      {"SystemInfo", 2, 168, 2, 168, Block, 168, Block, 168, 1},
      {"TimeLog", 170, 71, 170, 71, Block, 71, Block, 71, 1},
      {"UserName", 241, 36, 241, 36, Txt, 35, Txt, 35, 1},
      {"Location", 277, 26, 277, 26, Txt, 25, Txt, 25, 1},
      {"DataPhone", 319, 13, 628, 16, Txt, 15, Txt, 12, 1},
      {"VoicePhone", 332, 13, 644, 16, Txt, 15, Txt, 12, 1},
      {"LastCallTime", 345, 6, 660, 6, Txt, 5, Txt, 5, 1},
      {"LastCallDate", 351, 9, 666, 9, Txt, 8, Txt, 8, 1},
      {"Attribute", 360, 1, 675, 1, Copy, 0, Copy, 0, 1},
      {"AccessFlags", 361, 4, 677, 4, Block, 4, Block, 4, 1},
      {"Credit", 365, 2, 681, 4, Widen, 0, Low16, 0, 1},
      {"Pending", 367, 2, 685, 4, Widen, 0, Low16, 0, 1},
      {"MessagesPosted", 369, 2, 689, 2, Copy, 0, Copy, 0, 1},
      {"LastRead", 371, 2, 693, 4, Widen, 0, Low16, 0, 1},
      {"Security", 373, 2, 691, 2, Copy, 0, Copy, 0, 1},
      {"CallCount", 375, 2, 697, 4, Widen, 0, Low16, 0, 1},
      {"UploadCount", 377, 2, 701, 4, Widen, 0, Low16, 0, 1},
      {"DownloadCount", 379, 2, 705, 4, Widen, 0, Low16, 0, 1},
      {"UploadKb", 381, 2, 709, 4, Widen, 0, Low16, 0, 1},
      {"DownloadKb", 383, 2, 713, 4, Widen, 0, Low16, 0, 1},
      {"TodayKb", 385, 2, 717, 4, WidenSigned, 0, Low16, 0, 1},
      {"ElapsedMinutes", 387, 2, 721, 2, Copy, 0, Copy, 0, 1},
      {"ScreenLength", 389, 2, 723, 2, Copy, 0, Copy, 0, 1},
      {"LastPasswordChange", 391, 1, 725, 1, Copy, 0, Copy, 0, 1},
      {"Attribute2", 392, 1, 676, 1, Copy, 0, Copy, 0, 1},
      {"UserGroup", 393, 1, 726, 2, Widen, 0, Low8, 0, 1},
      {"EventInfo", 399, 19, 1257, 19, Block, 19, Block, 19, 1},
      {"NetMailEntered", 418, 1, 1276, 1, Copy, 0, Copy, 0, 1},
      {"EchoMailEntered", 419, 1, 1277, 1, Copy, 0, Copy, 0, 1},
      {"LoginTime", 420, 6, 1278, 6, Txt, 5, Txt, 5, 1},
      {"LoginDate", 426, 9, 1284, 9, Txt, 8, Txt, 8, 1},
      {"TimeLimit", 435, 2, 1293, 2, Copy, 0, Copy, 0, 1},
      {"LoginSeconds", 437, 4, 1295, 4, Copy, 0, Copy, 0, 1},
      {"UserRecordNumber", 445, 2, 1299, 2, Copy, 0, Copy, 0, 1},
      {"ReadThrough", 447, 2, 1301, 2, Copy, 0, Copy, 0, 1},
      {"PageCount", 449, 2, 1303, 2, Copy, 0, Copy, 0, 1},
      {"DownloadLimit", 451, 2, 1305, 2, Copy, 0, Copy, 0, 1},
      {"CreationTime", 453, 6, 1307, 6, Txt, 5, Txt, 5, 1},
      {"WantsChat", 475, 1, 1317, 1, Copy, 0, Copy, 0, 1},
      {"DeductedTime", 476, 2, 1318, 2, Copy, 0, Copy, 0, 1},
      {"MenuStack", 478, 9, 1320, 9, Txt, 8, Txt, 8, 50},
      {"MenuStackPointer", 928, 1, 1770, 1, Copy, 0, Copy, 0, 1},
      {"Handle", 929, 36, 507, 36, Txt, 35, Txt, 35, 1},
      {"Comment", 965, 81, 543, 81, Txt, 80, Txt, 80, 1},
      {"FirstCallDate", 1046, 9, 1128, 9, Txt, 8, Txt, 8, 1},
      {"CombinedAreas", 1055, 1, 728, 2, Widen, 0, Low8, 0, 25},
      {"BirthDate", 1080, 9, 1137, 9, Txt, 8, Txt, 8, 1},
      {"SubscriptionDate", 1089, 9, 1146, 9, Txt, 8, Txt, 8, 1},
      {"ScreenWidth", 1098, 1, 1155, 1, Copy, 0, Copy, 0, 1},
      {"MessageArea", 1099, 1, 1194, 2, Widen, 0, Low8, 0, 1},
      {"FileArea", 1100, 1, 1196, 2, Widen, 0, Low8, 0, 1},
      {"Language", 1101, 1, 1156, 1, Copy, 0, Copy, 0, 1},
      {"DateFormat", 1102, 1, 1157, 1, Copy, 0, Copy, 0, 1},
      {"ForwardTo", 1103, 36, 1158, 36, Txt, 35, Txt, 35, 1},
      {"ErrorFreeConnect", 1182, 1, 1971, 1, Copy, 0, Copy, 0, 1},
      {"SysopNext", 1183, 1, 1972, 1, Copy, 0, Copy, 0, 1},
      {"EmsiSession", 1184, 1, 1973, 1, Copy, 0, Copy, 0, 1},
      {"EmsiTerminal", 1185, 41, 1974, 41, Txt, 40, Txt, 40, 1},
      {"EmsiProtocols", 1226, 41, 2015, 41, Txt, 40, Txt, 40, 1},
      {"EmsiCapabilities", 1267, 41, 2056, 41, Txt, 40, Txt, 40, 1},
      {"EmsiRequests", 1308, 41, 2097, 41, Txt, 40, Txt, 40, 1},
      {"EmsiSoftware", 1349, 41, 2138, 41, Txt, 40, Txt, 40, 1},
      {"HoldAttribute1", 1390, 1, 2179, 1, Copy, 0, Copy, 0, 1},
      {"HoldAttribute2", 1391, 1, 2180, 1, Copy, 0, Copy, 0, 1},
      {"HoldLength", 1392, 1, 2181, 1, Copy, 0, Copy, 0, 1},
      // Passwords become checksums and are never written back.
      {"Password", 303, 16, 624, 4, Special, 0, Kept, 0, 1},
      {"LogonPassword", 459, 16, 1313, 4, Special, 0, Kept, 0, 1},
  };
}

// The versions differ in TodayKb's sign, in how the password is held, and in whether a packed
// birth date or the ErrorFreeConnect and PageReason fields are present.
enum QbbsVersion { k275, k276, k280 };

// Builds the rows common to the three versions, then adds those that depend on v.
inline std::vector<Row> QbbsRows(QbbsVersion v) {
  // SystemInfo has no row here, so its 168 bytes in the 2.00 record must stay zero. UserName feeds
  // both the name and the handle. Attribute and Sex share board byte 360, which is why restoring
  // either is Special: the byte written back is made from two 2.00 fields. The menu stack has 20
  // entries of the 50, so forward leaves the 2.00 stack zero from 1320 + 180 = 1500 up to its
  // pointer at 1770.
  std::vector<Row> rows = {
      {"BaudRate", 0, 2, 0, 2, Copy, 0, Copy, 0, 1},
      {"TimeLog", 170, 71, 170, 71, Block, 71, Block, 71, 1},
      {"UserName", 241, 36, 241, 36, Txt, 35, Special, 0, 1},
      {"UserName as Handle", 241, 36, 507, 36, Txt, 35, Special, 0, 1},
      {"Location", 277, 26, 277, 26, Txt, 25, Txt, 25, 1},
      {"DataPhone", 319, 13, 628, 16, Txt, 15, Txt, 12, 1},
      {"VoicePhone", 332, 13, 644, 16, Txt, 15, Txt, 12, 1},
      {"LastCallTime", 345, 6, 660, 6, Txt, 5, Txt, 5, 1},
      {"LastCallDate", 351, 9, 666, 9, Txt, 8, Txt, 8, 1},
      {"Attribute", 360, 1, 675, 1, Copy, 0, Special, 0, 1},
      {"AccessFlags", 361, 4, 677, 4, Block, 4, Block, 4, 1},
      {"Credit", 365, 2, 681, 4, Widen, 0, Low16, 0, 1},
      {"Pending", 367, 2, 685, 4, Widen, 0, Low16, 0, 1},
      {"MessagesPosted", 369, 2, 689, 2, Copy, 0, Copy, 0, 1},
      {"LastRead", 371, 2, 693, 4, Widen, 0, Low16, 0, 1},
      {"Security", 373, 2, 691, 2, Copy, 0, Copy, 0, 1},
      {"CallCount", 375, 2, 697, 4, Widen, 0, Low16, 0, 1},
      {"UploadCount", 377, 2, 701, 4, Widen, 0, Low16, 0, 1},
      {"DownloadCount", 379, 2, 705, 4, Widen, 0, Low16, 0, 1},
      {"UploadKb", 381, 2, 709, 4, Widen, 0, Low16, 0, 1},
      {"DownloadKb", 383, 2, 713, 4, Widen, 0, Low16, 0, 1},
      {"TodayKb", 385, 2, 717, 4, v == k275 ? Widen : WidenSigned, 0, Low16, 0, 1},
      {"ElapsedMinutes", 387, 2, 721, 2, Copy, 0, Copy, 0, 1},
      {"ScreenLength", 389, 2, 723, 2, Copy, 0, Copy, 0, 1},
      {"NetMailEntered", 418, 1, 1276, 1, Copy, 0, Copy, 0, 1},
      {"EchoMailEntered", 419, 1, 1277, 1, Copy, 0, Copy, 0, 1},
      {"LoginTime", 420, 6, 1278, 6, Txt, 5, Txt, 5, 1},
      {"LoginDate", 426, 9, 1284, 9, Txt, 8, Txt, 8, 1},
      {"TimeLimit", 435, 2, 1293, 2, Copy, 0, Copy, 0, 1},
      {"LoginSeconds", 437, 4, 1295, 4, Copy, 0, Copy, 0, 1},
      {"UserRecordNumber", 445, 2, 1299, 2, Copy, 0, Copy, 0, 1},
      {"ReadThrough", 447, 2, 1301, 2, Copy, 0, Copy, 0, 1},
      {"PageCount", 449, 2, 1303, 2, Copy, 0, Copy, 0, 1},
      {"DownloadLimit", 451, 2, 1305, 2, Copy, 0, Copy, 0, 1},
      {"WantsChat", 453, 1, 1317, 1, Copy, 0, Copy, 0, 1},
      {"MenuStackPointer", 454, 1, 1770, 1, Copy, 0, Copy, 0, 1},
      {"MenuStack", 455, 9, 1320, 9, Txt, 8, Txt, 8, 20},
      {"Sex", 360, 1, 1202, 1, Special, 0, Special, 0, 1},
  };
  // 2.80 has a ready checksum two bytes into the area where the others have their password text,
  // so it is copied and not computed.
  if (v == k280) {
    rows.push_back({"PasswordCrc", 305, 4, 624, 4, Copy, 0, Kept, 0, 1});
  } else {
    // Forward hashes the text into four bytes. A checksum cannot be turned back into a password,
    // so restore leaves the field alone.
    rows.push_back({"Password", 303, 16, 624, 4, Special, 0, Kept, 0, 1});
  }
  if (v == k275) {
    // A four-byte date against an eight-character text. Only the upper two bytes, at 397, hold the
    // date; restore must keep the lower two.
    rows.push_back({"BirthDatePacked", 395, 4, 1137, 9, Special, 0, Special, 0, 1});
  } else {
    rows.push_back({"ErrorFreeConnect", 650, 1, 1971, 1, Copy, 0, Copy, 0, 1});
    // Text of 48 characters on the board and 80 in the 2.00 record. It ends at 651 + 49 = 700, and
    // byte 700 has no row although restore clears it; the restore test handles that byte by
    // itself.
    rows.push_back({"PageReason", 651, 49, 2182, 81, Txt, 80, Txt, 48, 1});
  }
  return rows;
}

inline std::vector<Row> Sbbs117Rows() {
  // Close to the QuickBBS rows, but Credit and Pending carry a sign, and TimeLog, MessagesPosted
  // and Sex have no row. Restoring Attribute is still Special, because a sex value found in the
  // 2.00 record changes its bit 6.
  return {
      {"BaudRate", 0, 2, 0, 2, Copy, 0, Copy, 0, 1},
      {"UserName", 241, 36, 241, 36, Txt, 35, Special, 0, 1},
      {"UserName as Handle", 241, 36, 507, 36, Txt, 35, Special, 0, 1},
      {"Location", 277, 26, 277, 26, Txt, 25, Txt, 25, 1},
      {"DataPhone", 319, 13, 628, 16, Txt, 15, Txt, 12, 1},
      {"VoicePhone", 332, 13, 644, 16, Txt, 15, Txt, 12, 1},
      {"LastCallTime", 345, 6, 660, 6, Txt, 5, Txt, 5, 1},
      {"LastCallDate", 351, 9, 666, 9, Txt, 8, Txt, 8, 1},
      {"Attribute", 360, 1, 675, 1, Copy, 0, Special, 0, 1},
      {"AccessFlags", 361, 4, 677, 4, Block, 4, Block, 4, 1},
      {"Credit", 365, 2, 681, 4, WidenSigned, 0, Low16, 0, 1},
      {"Pending", 367, 2, 685, 4, WidenSigned, 0, Low16, 0, 1},
      {"LastRead", 371, 2, 693, 4, Widen, 0, Low16, 0, 1},
      {"Security", 373, 2, 691, 2, Copy, 0, Copy, 0, 1},
      {"CallCount", 375, 2, 697, 4, Widen, 0, Low16, 0, 1},
      {"UploadCount", 377, 2, 701, 4, Widen, 0, Low16, 0, 1},
      {"DownloadCount", 379, 2, 705, 4, Widen, 0, Low16, 0, 1},
      {"UploadKb", 381, 2, 709, 4, Widen, 0, Low16, 0, 1},
      {"DownloadKb", 383, 2, 713, 4, Widen, 0, Low16, 0, 1},
      {"TodayKb", 385, 2, 717, 4, WidenSigned, 0, Low16, 0, 1},
      {"ElapsedMinutes", 387, 2, 721, 2, Copy, 0, Copy, 0, 1},
      {"ScreenLength", 389, 2, 723, 2, Copy, 0, Copy, 0, 1},
      {"NetMailEntered", 418, 1, 1276, 1, Copy, 0, Copy, 0, 1},
      {"EchoMailEntered", 419, 1, 1277, 1, Copy, 0, Copy, 0, 1},
      {"LoginTime", 420, 6, 1278, 6, Txt, 5, Txt, 5, 1},
      {"LoginDate", 426, 9, 1284, 9, Txt, 8, Txt, 8, 1},
      {"TimeLimit", 435, 2, 1293, 2, Copy, 0, Copy, 0, 1},
      {"LoginSeconds", 437, 4, 1295, 4, Copy, 0, Copy, 0, 1},
      {"UserRecordNumber", 445, 2, 1299, 2, Copy, 0, Copy, 0, 1},
      {"ReadThrough", 447, 2, 1301, 2, Copy, 0, Copy, 0, 1},
      {"PageCount", 449, 2, 1303, 2, Copy, 0, Copy, 0, 1},
      {"DownloadLimit", 451, 2, 1305, 2, Copy, 0, Copy, 0, 1},
      {"WantsChat", 453, 1, 1317, 1, Copy, 0, Copy, 0, 1},
      {"MenuStackPointer", 454, 1, 1770, 1, Copy, 0, Copy, 0, 1},
      {"MenuStack", 455, 9, 1320, 9, Txt, 8, Txt, 8, 20},
      // Kept in memory only; nothing of it reaches the 2.00 record.
      {"Password", 303, 16, 0, 0, Special, 0, Special, 0, 1},
  };
}

// The text fields of the RemoteAccess 2.00 record.
inline std::vector<TextField> Ra200Texts() {
  // Pairs of offset and capacity. The capacity is one less than the field's size, since the length
  // byte comes first: the 81 bytes at 2182 give 80.
  std::vector<TextField> t = {{241, 35},  {277, 25},  {507, 35}, {543, 80},  {628, 15},  {644, 15},
                              {660, 5},   {666, 8},   {1128, 8}, {1137, 8},  {1146, 8},  {1158, 35},
                              {1278, 5},  {1284, 8},  {1307, 5}, {1974, 40}, {2015, 40}, {2056, 40},
                              {2097, 40}, {2138, 40}, {2182, 80}};
  // Menu stack entries of nine bytes each, the last at 1320 + 9 * 49 = 1761. The cast is needed
  // because braces refuse to narrow an int.
  for (int i = 0; i < 50; ++i) t.push_back({static_cast<uint16_t>(1320 + 9 * i), 8});
  return t;
}

// The text fields of a board layout, from its rows.
inline std::vector<TextField> BoardTexts(const std::vector<Row>& rows) {
  std::vector<TextField> t;
  for (const Row& r : rows) {
    // Password rows are Special, not Txt, yet their source is a text. Their size of 16 tells them
    // from the other Special rows, Sex with 1 byte and the packed birth date with 4. A new Special
    // field of 16 bytes would be taken for a text here.
    bool text = r.forward == Txt || (r.old_size == 16 && r.forward == Special);
    if (!text) continue;
    for (int e = 0; e < r.entries; ++e) {
      // Entry 20 of a QuickBBS menu stack gives 455 + 19 * 9 = 626 with capacity 8. A field that
      // two rows name, such as UserName, is listed twice.
      t.push_back(
          {static_cast<uint16_t>(r.old_at + e * r.old_size), static_cast<uint8_t>(r.old_size - 1)});
    }
  }
  return t;
}

}  // namespace expect
