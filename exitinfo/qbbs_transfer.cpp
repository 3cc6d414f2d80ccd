// QuickBBS 2.75, 2.76, 2.80 and RemoteAccess 2.00: one map for the three
// versions. QuickBBS keeps the caller's sex in bit 6 of Attribute, 2.75 a
// packed birth date, 2.76 and 2.80 a page reason behind offset 644.
#include "exitinfo/transfers.h"
#include "runtime.h"

namespace {

// The fields of all three versions lie where 2.76 has them.
#define Q(field) VOK_FIELD(ExitInfo276Record, field)
// Names one entry of an array; the Each row adds how many entries to move, here 20 menu names.
#define Q_EACH(field) VOK_ENTRY(ExitInfo276Record, field)
// Used for the two fields that 2.75 reads through its own layout: TodayKb, which widens without
// sign there, and the packed birth date.
#define Q275(field) VOK_FIELD(ExitInfo275Record, field)
#define Q280(field) VOK_FIELD(ExitInfo280Record, field)
#define RA(field) VOK_FIELD(ExitInfoRecord, field)
#define RA_EACH(field) VOK_ENTRY(ExitInfoRecord, field)

constexpr uint8_t kAll = kVersion275 | kVersion276 | kVersion280;
constexpr uint8_t k275 = kVersion275;
// Also the set for which TodayKb is widened with its sign: FFFFh becomes -1, where the 2.75 row
// gives 65535.
constexpr uint8_t k276Up = kVersion276 | kVersion280;

// clang-format off
constexpr FieldMapRow kQbbsMap[] = {
    //  QuickBBS                 RemoteAccess 2.00        forward        restore       versions
    Row(Q(BaudRate),            RA(BaudRate),            kCopy,         kCopy,         kAll),
    Row(Q(TimeLog),             RA(TimeLog),             BlockOf(71),   BlockOf(71),   kAll),
    Row(Q(UserName),            RA(UserName),            TextTo(35),    kBySteps,      kAll),
    Row(Q(UserName),            RA(Handle),              TextTo(35),    kBySteps,      kAll),
    Row(Q(Location),            RA(Location),            TextTo(25),    TextTo(25),    kAll),
    Row(Q(Password),            RA(PasswordCrc),         kBySteps,      kNotWritten,   kVersion275 | kVersion276),
    Row(Q280(PasswordCrc),      RA(PasswordCrc),         kCopy,         kNotWritten,   kVersion280),
    Row(Q(DataPhone),           RA(DataPhone),           TextTo(15),    TextTo(12),    kAll),
    Row(Q(VoicePhone),          RA(VoicePhone),          TextTo(15),    TextTo(12),    kAll),
    Row(Q(LastCallTime),        RA(LastCallTime),        TextTo(5),     TextTo(5),     kAll),
    Row(Q(LastCallDate),        RA(LastCallDate),        TextTo(8),     TextTo(8),     kAll),
    Row(Q(Attribute),           RA(Attribute),           kCopy,         kCopy,         kAll),
    Row(Q(Attribute),           RA(Sex),                 kBySteps,      kBySteps,      kAll),
    Row(Q(AccessFlags),         RA(AccessFlags),         BlockOf(4),    BlockOf(4),    kAll),
    Row(Q(Credit),              RA(Credit),              kWiden,        kLowHalf,      kAll),
    Row(Q(Pending),             RA(Pending),             kWiden,        kLowHalf,      kAll),
    Row(Q(MessagesPosted),      RA(MessagesPosted),      kCopy,         kCopy,         kAll),
    Row(Q(LastRead),            RA(LastRead),            kWiden,        kLowHalf,      kAll),
    Row(Q(Security),            RA(Security),            kCopy,         kCopy,         kAll),
    Row(Q(CallCount),           RA(CallCount),           kWiden,        kLowHalf,      kAll),
    Row(Q(UploadCount),         RA(UploadCount),         kWiden,        kLowHalf,      kAll),
    Row(Q(DownloadCount),       RA(DownloadCount),       kWiden,        kLowHalf,      kAll),
    Row(Q(UploadKb),            RA(UploadKb),            kWiden,        kLowHalf,      kAll),
    Row(Q(DownloadKb),          RA(DownloadKb),          kWiden,        kLowHalf,      kAll),
    Row(Q275(TodayKb),          RA(TodayKb),             kWiden,        kLowHalf,      k275),
    Row(Q(TodayKb),             RA(TodayKb),             kWidenSigned,  kLowHalf,      k276Up),
    Row(Q(ElapsedMinutes),      RA(ElapsedMinutes),      kCopy,         kCopy,         kAll),
    Row(Q(ScreenLength),        RA(ScreenLength),        kCopy,         kCopy,         kAll),
    Row(Q275(BirthDatePacked),  RA(BirthDate),           kBySteps,      kBySteps,      k275),
    Row(Q(NetMailEntered),      RA(NetMailEntered),      kCopy,         kCopy,         kAll),
    Row(Q(EchoMailEntered),     RA(EchoMailEntered),     kCopy,         kCopy,         kAll),
    Row(Q(LoginTime),           RA(LoginTime),           TextTo(5),     TextTo(5),     kAll),
    Row(Q(LoginDate),           RA(LoginDate),           TextTo(8),     TextTo(8),     kAll),
    Row(Q(TimeLimit),           RA(TimeLimit),           kCopy,         kCopy,         kAll),
    Row(Q(LoginSeconds),        RA(LoginSeconds),        kCopy,         kCopy,         kAll),
    Row(Q(UserRecordNumber),    RA(UserRecordNumber),    kCopy,         kCopy,         kAll),
    Row(Q(ReadThrough),         RA(ReadThrough),         kCopy,         kCopy,         kAll),
    Row(Q(PageCount),           RA(PageCount),           kCopy,         kCopy,         kAll),
    Row(Q(DownloadLimit),       RA(DownloadLimit),       kCopy,         kCopy,         kAll),
    Row(Q(WantsChat),           RA(WantsChat),           kCopy,         kCopy,         kAll),
    Row(Q(MenuStackPointer),    RA(MenuStackPointer),    kCopy,         kCopy,         kAll),
    Each(Q_EACH(MenuStack),     RA_EACH(MenuStack),      TextTo(8),     TextTo(8),     20, kAll),
    Row(Q(ErrorFreeConnect),    RA(ErrorFreeConnect),    kCopy,         kCopy,         k276Up),
    Row(Q(PageReason),          RA(PageReason),          TextTo(80),    TextTo(48),    k276Up),
    Row(Q(Byte700),             kNoField,                kNotWritten,   kBySteps,      k276Up),
};
// clang-format on
static_assert(FieldMapIsSound(kQbbsMap, kQbbs275Size, kVersion275));
static_assert(FieldMapIsSound(kQbbsMap, kQbbs276Size, kVersion276));
static_assert(FieldMapIsSound(kQbbsMap, kQbbs280Size, kVersion280));

// Offsets for the fields that QbbsForward and QbbsRestore handle themselves, in the directions the
// map marks kBySteps. Those taken from ExitInfo276Record also serve the other versions wherever
// the steps use them, which holds only while the layouts agree there.
constexpr uint16_t kUserName = offsetof(ExitInfo276Record, UserName);
constexpr uint16_t kPassword = offsetof(ExitInfo276Record, Password);
constexpr uint16_t kAttribute = offsetof(ExitInfo276Record, Attribute);
constexpr uint16_t kBirthDatePacked = offsetof(ExitInfo275Record, BirthDatePacked);
constexpr uint16_t kByte700 = offsetof(ExitInfo276Record, Byte700);
constexpr uint16_t kRaUserName = offsetof(ExitInfoRecord, UserName);
constexpr uint16_t kRaHandle = offsetof(ExitInfoRecord, Handle);
constexpr uint16_t kRaPasswordCrc = offsetof(ExitInfoRecord, PasswordCrc);
constexpr uint16_t kRaSex = offsetof(ExitInfoRecord, Sex);
constexpr uint16_t kRaBirthDate = offsetof(ExitInfoRecord, BirthDate);
// The full stored size of the name, length byte included. QbbsRestore passes it for the handle as
// well, so both 2.00 fields must stay the same size.
constexpr uint16_t kNameSize = sizeof(ExitInfoRecord::UserName);

#undef Q
#undef Q_EACH
#undef Q275
#undef Q280
#undef RA
#undef RA_EACH

// Writes exactly two characters and no terminator. Higher digits are dropped: 7 gives 07 and 105
// gives 05.
void PutTwoDigits(uint16_t value, char* to) {
  to[0] = static_cast<char>('0' + value / 10u % 10u);
  to[1] = static_cast<char>('0' + value % 10u);
}

// The date half of a DOS packed date and time as MM-DD-YY.
void PackedDateText(const uint8_t* board, char* text) {
  // The packed value is four bytes, the time in the first two and the date in the last two. The
  // date holds the year since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in bits 0
  // to 4: 14B1h has 10, 5 and 17 and becomes 05-17-90.
  uint16_t date = Get16(board + kBirthDatePacked + 2);
  uint16_t year = static_cast<uint16_t>(1980u + (date >> 9));
  PutTwoDigits((date >> 5) & 0x0Fu, text);
  text[2] = '-';
  PutTwoDigits(date & 0x1Fu, text + 3);
  text[5] = '-';
  PutTwoDigits(year % 100u, text + 6);
}

constexpr uint8_t kBirthTextSize = 8;

void BirthDateFromPacked(const uint8_t* board, uint8_t* ra200) {
  uint8_t* field = ra200 + kRaBirthDate;
  field[0] = kBirthTextSize;
  PackedDateText(board, reinterpret_cast<char*>(field + 1));
}

// The number in `count` characters from 0-based `from` of the text, by the
// kit's number rule: missing characters and anything not a number give 0.
int32_t NumberAt(const Text<8>& text, uint8_t from, uint8_t count) {
  // Must come before the subtraction below, which then leaves at least one character. With the
  // text 05-1, the day at 3 shrinks to one character and gives 1, and the year at 6 gives 0.
  if (from >= text.length) return 0;
  if (count > text.length - from) count = static_cast<uint8_t>(text.length - from);
  NumberResult n = ParseNumber(text.chars + from, count);
  return n.code == 0 ? n.value : 0;
}

// The backup's whole packed value stays while the 2.00 birth text is the
// one the conversion wrote from it: a two-digit year cannot tell 1905 from
// 2005, and the time half has no place in the 2.00 record. A changed text
// goes back as MM-DD-YY with years below 80 in 2000 and on (the packed
// date starts at 1980); the sum wraps in 16 bits and the time half stays.
void BirthDateToPacked(const uint8_t* ra200, uint8_t* board) {
  const uint8_t* field = ra200 + kRaBirthDate;
  // Rebuilds the text the forward conversion would have written, from the packed value still in
  // the board record. Nothing in QbbsRestore may change that field before this runs.
  char unchanged[kBirthTextSize];
  PackedDateText(board, unchanged);
  // The length is compared too, since the characters behind a shorter text could still match.
  // Returning here leaves all four packed bytes alone.
  if (field[0] == kBirthTextSize && MemCompare(field + 1, unchanged, kBirthTextSize) == 0) return;
  Text<8> text;
  TakeStoredText(field, 8, &text);
  uint32_t month = static_cast<uint32_t>(NumberAt(text, 0, 2));
  uint32_t day = static_cast<uint32_t>(NumberAt(text, 3, 2));
  uint32_t two_digits = static_cast<uint32_t>(NumberAt(text, 6, 2));
  // 79 gives 2079 and 80 gives 1980. An empty text gives month 0, day 0 and year 2000.
  uint32_t year = (two_digits < 80u ? 2000u : 1900u) + two_digits;
  // The parts are added, not masked: 05-17-90 gives 10 * 512 + 5 * 32 + 17 = 5297, which is 14B1h.
  // A day above 31 carries into the month, and a month above 15 into the year. Unsigned arithmetic
  // keeps the wrap defined if a parsed number is negative.
  Put16(board + kBirthDatePacked + 2,
        static_cast<uint16_t>((year - 1980u) * 512u + month * 32u + day));
}

void QbbsForward(uint8_t version, const uint8_t* board, uint8_t* ra200) {
  RunForward(kQbbsMap, version, board, ra200);
  // For 2.80 the map has already copied the stored checksum, and this step would overwrite it.
  if (version != kVersion280) {
    Put32(ra200 + kRaPasswordCrc, StoredTextCrc(board + kPassword, 15));
  }
  ra200[kRaSex] = (board[kAttribute] & kFemaleBit) ? kSexFemale : kSexMale;
  if (version == kVersion275) BirthDateFromPacked(board, ra200);
}

// The board record must hold the backup on entry: the birth date is compared with it, and fields
// marked kNotWritten, such as the password, keep what it has.
void QbbsRestore(uint8_t version, const uint8_t* ra200, uint8_t* board) {
  // User name first, then the handle over it: the name written back is the
  // handle, and behind a shorter handle the filler keeps the user name's.
  ApplyMove(TextTo(35), ra200 + kRaUserName, kNameSize, board + kUserName);
  ApplyMove(TextTo(35), ra200 + kRaHandle, kNameSize, board + kUserName);
  RunRestore(kQbbsMap, version, ra200, board);
  // No 2.00 field feeds this byte, so it is cleared on each restore, but not in a 2.75 record.
  if (version != kVersion275) board[kByte700] = 0;
  // Has to follow RunRestore: the map copies the whole Attribute from the 2.00 record, which would
  // undo a sex bit set earlier.
  SexIntoAttribute(ra200[kRaSex], board + kAttribute);
  if (version == kVersion275) BirthDateToPacked(ra200, board);
}

}  // namespace

void Qbbs275Forward(const uint8_t* board, uint8_t* ra200) {
  QbbsForward(kVersion275, board, ra200);
}
void Qbbs275Restore(const uint8_t* ra200, uint8_t* board) {
  QbbsRestore(kVersion275, ra200, board);
}
void Qbbs276Forward(const uint8_t* board, uint8_t* ra200) {
  QbbsForward(kVersion276, board, ra200);
}
void Qbbs276Restore(const uint8_t* ra200, uint8_t* board) {
  QbbsRestore(kVersion276, ra200, board);
}
void Qbbs280Forward(const uint8_t* board, uint8_t* ra200) {
  QbbsForward(kVersion280, board, ra200);
}
// Clears Byte700 as for 2.76 and leaves the stored password checksum as the backup has it.
void Qbbs280Restore(const uint8_t* ra200, uint8_t* board) {
  QbbsRestore(kVersion280, ra200, board);
}
