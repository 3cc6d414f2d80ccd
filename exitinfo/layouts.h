// The six layouts of EXITINFO.BBS, one record per file, told apart by the
// size of the file. Little-endian integers, texts as a length byte and N
// character bytes. Bytes the system gives no meaning carry `Unused` names:
// a rewrite keeps them, a newly built RemoteAccess 2.00 record zeroes them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The integer members lie directly over the file's bytes, so on a big-endian machine a BaudRate
// read through the struct would come out with its bytes swapped. Get16 and Put16 work byte by byte
// and would not notice.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the records are laid out for a little-endian machine");

// A text as the records hold it: length byte L (0 to N), then N bytes of
// which the first L are the text and the rest filler.
template <size_t N>
struct __attribute__((packed)) StoredText {
  // The whole text takes N + 1 bytes: a StoredText<35> at offset 241 ends with byte 276, and the
  // next field starts at 277.
  uint8_t Length;
  // No zero byte ends the text. With Length equal to N all bytes are text, so it must not be
  // handed to code that expects a C string.
  uint8_t Chars[N];
};

// ConvertExitInfoFile picks the layout by comparing the file's size with these numbers, so each
// must equal the size on disk to the byte. A size that matches none is left unconverted.
constexpr uint16_t kRa200Size = 2363;
constexpr uint16_t kRa110Size = 1493;
constexpr uint16_t kQbbs280Size = 903;
constexpr uint16_t kQbbs276Size = 702;
constexpr uint16_t kQbbs275Size = 644;
// Equal to kQbbs275Size, so a switch over file sizes can carry only one of the two as a case
// label.
constexpr uint16_t kSbbs117Size = 644;
// A buffer of this size holds a record of any of the five older layouts. A larger old layout would
// have to take its place here.
constexpr uint16_t kLargestOldSize = kRa110Size;

// RemoteAccess 2.00: the layout the door works with.
struct __attribute__((packed)) ExitInfoRecord {
  // From here through Location the fields have the offsets and widths of 1.10. The two layouts
  // part at offset 303.
  uint16_t BaudRate;
  uint8_t SystemInfo[168];
  uint8_t TimeLog[71];
  StoredText<35> UserName;
  StoredText<25> Location;
  // The number in such a name is the offset at which the bytes start: 303 + 204 = 507, where
  // Handle begins.
  uint8_t Unused303[204];
  StoredText<35> Handle;
  StoredText<80> Comment;
  // Four bytes of checksum, while 1.10, 2.75, 2.76 and SuperBBS hold the password as text. The
  // text cannot be computed back from it.
  uint32_t PasswordCrc;
  // Three characters longer than the older phone fields. A text move back may take at most 12,
  // which MoveFits enforces through n + 1 <= 13.
  StoredText<15> DataPhone;
  StoredText<15> VoicePhone;
  StoredText<5> LastCallTime;
  StoredText<8> LastCallDate;
  uint8_t Attribute;
  uint8_t Attribute2;
  uint8_t AccessFlags[4];  // flag sets A, B, C, D
  // The older records hold 16 bits, and their sign differs: the bytes FF FF are 65535 in 1.10 but
  // -1 in SuperBBS 1.17. The widening move must suit the source.
  int32_t Credit;
  int32_t Pending;
  uint16_t MessagesPosted;
  // Security stands before LastRead here and behind it in the older records, so one block over
  // both would exchange them.
  uint16_t Security;
  uint32_t LastRead;
  uint32_t CallCount;
  uint32_t UploadCount;
  uint32_t DownloadCount;
  uint32_t UploadKb;
  uint32_t DownloadKb;
  int32_t TodayKb;
  uint16_t ElapsedMinutes;
  uint16_t ScreenLength;
  uint8_t LastPasswordChange;
  // One byte wide in 1.10, so it takes kWiden forward and kLowByte back; values up to 255 survive
  // both.
  uint16_t UserGroup;
  // Takes 400 bytes against 25 in 1.10, so no copy or block move fits the two fields as a whole.
  uint16_t CombinedAreas[200];
  StoredText<8> FirstCallDate;
  StoredText<8> BirthDate;  // MM-DD-YY where the converter builds it
  StoredText<8> SubscriptionDate;
  uint8_t ScreenWidth;
  uint8_t Language;
  uint8_t DateFormat;
  StoredText<35> ForwardTo;
  // The areas are 16 bits here and 8 bits in 1.10, where they also stand before Language and not
  // behind ForwardTo.
  uint16_t MessageArea;
  uint16_t FileArea;
  uint8_t Unused1198[4];
  uint8_t Sex;  // 0 not given, 1 male, 2 female
  uint8_t Unused1203[54];
  uint8_t EventInfo[19];
  uint8_t NetMailEntered;
  uint8_t EchoMailEntered;
  StoredText<5> LoginTime;
  StoredText<8> LoginDate;
  uint16_t TimeLimit;
  // Lies at the odd offset 1295. The packed attribute lets the compiler read it through the
  // record, but a plain uint32_t pointer to it would not be aligned.
  uint32_t LoginSeconds;
  uint16_t UserRecordNumber;
  uint16_t ReadThrough;
  uint16_t PageCount;
  uint16_t DownloadLimit;
  StoredText<5> CreationTime;
  uint32_t LogonPasswordCrc;
  uint8_t WantsChat;
  uint16_t DeductedTime;
  // Fifty entries of 9 bytes. The QuickBBS and SuperBBS records have room for 20, so a move
  // between them may count no more than 20 entries.
  StoredText<8> MenuStack[50];
  uint8_t MenuStackPointer;
  uint8_t Unused1771[200];
  // From here through HoldLength run 211 bytes with the same order and widths as in 1.10, where
  // they start at 1182.
  uint8_t ErrorFreeConnect;
  uint8_t SysopNext;
  uint8_t EmsiSession;
  StoredText<40> EmsiTerminal;
  StoredText<40> EmsiProtocols;
  StoredText<40> EmsiCapabilities;
  StoredText<40> EmsiRequests;
  StoredText<40> EmsiSoftware;
  uint8_t HoldAttribute1;
  uint8_t HoldAttribute2;
  uint8_t HoldLength;
  // Holds 80 characters against 48 in QuickBBS 2.76 and 2.80. The other older layouts have no such
  // field.
  StoredText<80> PageReason;
  uint8_t Unused2263[100];
};

// RemoteAccess 1.10.
struct __attribute__((packed)) ExitInfo110Record {
  uint16_t BaudRate;
  uint8_t SystemInfo[168];
  uint8_t TimeLog[71];
  StoredText<35> UserName;
  StoredText<25> Location;
  // Sixteen bytes, against the four of the checksum in 2.00, so from here on the offsets of the
  // two layouts differ.
  StoredText<15> Password;  // plain text
  StoredText<12> DataPhone;
  StoredText<12> VoicePhone;
  StoredText<5> LastCallTime;
  StoredText<8> LastCallDate;
  uint8_t Attribute;
  uint8_t AccessFlags[4];
  // Unsigned, so 40000 must widen with a zero high half; with the sign bit spread it would turn
  // into -25536.
  uint16_t Credit;
  uint16_t Pending;
  uint16_t MessagesPosted;
  uint16_t LastRead;
  uint16_t Security;
  uint16_t CallCount;
  uint16_t UploadCount;
  uint16_t DownloadCount;
  uint16_t UploadKb;
  uint16_t DownloadKb;
  int16_t TodayKb;
  uint16_t ElapsedMinutes;
  uint16_t ScreenLength;
  uint8_t LastPasswordChange;
  // Stands 32 bytes behind Attribute, while 2.00 has the two side by side, so they need separate
  // moves.
  uint8_t Attribute2;
  uint8_t UserGroup;
  uint8_t Unused394[5];
  uint8_t EventInfo[19];
  uint8_t NetMailEntered;
  uint8_t EchoMailEntered;
  StoredText<5> LoginTime;
  StoredText<8> LoginDate;
  uint16_t TimeLimit;
  uint32_t LoginSeconds;
  // These four bytes have no partner in 2.00, where UserRecordNumber follows LoginSeconds at once.
  // A block across them would land four bytes off.
  uint8_t Unused441[4];
  uint16_t UserRecordNumber;
  uint16_t ReadThrough;
  uint16_t PageCount;
  uint16_t DownloadLimit;
  StoredText<5> CreationTime;
  StoredText<15> LogonPassword;  // plain text
  uint8_t WantsChat;
  uint16_t DeductedTime;
  // Same entry size and count as in 2.00, so each entry can be moved with a plain copy.
  StoredText<8> MenuStack[50];
  uint8_t MenuStackPointer;
  StoredText<35> Handle;
  StoredText<80> Comment;
  StoredText<8> FirstCallDate;
  uint8_t CombinedAreas[25];
  StoredText<8> BirthDate;
  StoredText<8> SubscriptionDate;
  uint8_t ScreenWidth;
  uint8_t MessageArea;
  uint8_t FileArea;
  uint8_t Language;
  uint8_t DateFormat;
  StoredText<35> ForwardTo;
  // This record has no field for the caller's sex, which 2.00 keeps in a byte of its own.
  uint8_t Unused1139[43];
  uint8_t ErrorFreeConnect;
  uint8_t SysopNext;
  uint8_t EmsiSession;
  StoredText<40> EmsiTerminal;
  StoredText<40> EmsiProtocols;
  StoredText<40> EmsiCapabilities;
  StoredText<40> EmsiRequests;
  StoredText<40> EmsiSoftware;
  uint8_t HoldAttribute1;
  uint8_t HoldAttribute2;
  uint8_t HoldLength;
  uint8_t Unused1393[100];
};

// QuickBBS 2.75. Bit 6 of Attribute is set for a female caller.
struct __attribute__((packed)) ExitInfo275Record {
  uint16_t BaudRate;
  uint8_t Unused2[168];
  uint8_t TimeLog[71];
  StoredText<35> UserName;
  StoredText<25> Location;
  StoredText<15> Password;  // plain text
  StoredText<12> DataPhone;
  StoredText<12> VoicePhone;
  StoredText<5> LastCallTime;
  StoredText<8> LastCallDate;
  // Bit 6 is the mask 0x40, so 0x41 means a female caller with bit 0 set as well. In 2.00 the same
  // fact is the value 2 in Sex.
  uint8_t Attribute;
  uint8_t AccessFlags[4];
  uint16_t Credit;
  uint16_t Pending;
  uint16_t MessagesPosted;
  uint16_t LastRead;
  uint16_t Security;
  uint16_t CallCount;
  uint16_t UploadCount;
  uint16_t DownloadCount;
  uint16_t UploadKb;
  uint16_t DownloadKb;
  // 40000 stays 40000 here, while the same two bytes read as -25536 in the records with a signed
  // TodayKb. One map row with one widening move cannot serve both.
  uint16_t TodayKb;  // unsigned in this version only
  uint16_t ElapsedMinutes;
  uint16_t ScreenLength;
  uint8_t Unused391[4];
  // The date half holds the years since 1980 from bit 9, the month from bit 5 and the day below.
  // 15 March 1985 is 5 * 512 + 3 * 32 + 15 = 2671, or 0x0A6F, which makes the field 0x0A6F0000 at
  // midnight.
  uint32_t BirthDatePacked;  // DOS date in the high half, time in the low
  uint8_t Unused399[19];
  uint8_t NetMailEntered;
  uint8_t EchoMailEntered;
  StoredText<5> LoginTime;
  StoredText<8> LoginDate;
  uint16_t TimeLimit;
  uint32_t LoginSeconds;
  uint8_t Unused441[4];
  uint16_t UserRecordNumber;
  uint16_t ReadThrough;
  uint16_t PageCount;
  uint16_t DownloadLimit;
  uint8_t WantsChat;
  // The pointer comes before the stack here and behind it in the RemoteAccess records, so the two
  // cannot travel as one block.
  uint8_t MenuStackPointer;
  StoredText<8> MenuStack[20];
  uint8_t Unused635[9];
};

// QuickBBS 2.76: the 2.75 record without the birth date, a signed TodayKb
// and a page reason behind offset 644.
struct __attribute__((packed)) ExitInfo276Record {
  uint16_t BaudRate;
  uint8_t Unused2[168];
  uint8_t TimeLog[71];
  StoredText<35> UserName;
  StoredText<25> Location;
  StoredText<15> Password;  // plain text
  StoredText<12> DataPhone;
  StoredText<12> VoicePhone;
  StoredText<5> LastCallTime;
  StoredText<8> LastCallDate;
  uint8_t Attribute;
  uint8_t AccessFlags[4];
  uint16_t Credit;
  uint16_t Pending;
  uint16_t MessagesPosted;
  uint16_t LastRead;
  uint16_t Security;
  uint16_t CallCount;
  uint16_t UploadCount;
  uint16_t DownloadCount;
  uint16_t UploadKb;
  uint16_t DownloadKb;
  int16_t TodayKb;
  uint16_t ElapsedMinutes;
  uint16_t ScreenLength;
  // Covers the bytes that hold the packed birth date in 2.75, so a row for BirthDatePacked must
  // not apply to this version.
  uint8_t Unused391[27];
  uint8_t NetMailEntered;
  uint8_t EchoMailEntered;
  StoredText<5> LoginTime;
  StoredText<8> LoginDate;
  uint16_t TimeLimit;
  uint32_t LoginSeconds;
  uint8_t Unused441[4];
  uint16_t UserRecordNumber;
  uint16_t ReadThrough;
  uint16_t PageCount;
  uint16_t DownloadLimit;
  uint8_t WantsChat;
  uint8_t MenuStackPointer;
  StoredText<8> MenuStack[20];
  uint8_t Unused635[15];
  // Lies beyond the 644 bytes of a 2.75 file, so its row must be limited to 2.76 and 2.80.
  uint8_t ErrorFreeConnect;
  StoredText<48> PageReason;
  uint8_t Byte700;  // written 0 by a restore
  uint8_t Unused701;
};

// QuickBBS 2.80: the 2.76 record with a password checksum in place of the
// plain password, and more room behind.
struct __attribute__((packed)) ExitInfo280Record {
  uint16_t BaudRate;
  uint8_t Unused2[168];
  uint8_t TimeLog[71];
  StoredText<35> UserName;
  StoredText<25> Location;
  // The 2 bytes here, the 4 of the checksum and the 10 behind it fill the 16 bytes of the 2.76
  // password, which keeps DataPhone at 319.
  uint8_t Unused303[2];
  uint32_t PasswordCrc;  // carried as is
  uint8_t Unused309[10];
  StoredText<12> DataPhone;
  StoredText<12> VoicePhone;
  StoredText<5> LastCallTime;
  StoredText<8> LastCallDate;
  uint8_t Attribute;
  uint8_t AccessFlags[4];
  uint16_t Credit;
  uint16_t Pending;
  uint16_t MessagesPosted;
  uint16_t LastRead;
  uint16_t Security;
  uint16_t CallCount;
  uint16_t UploadCount;
  uint16_t DownloadCount;
  uint16_t UploadKb;
  uint16_t DownloadKb;
  int16_t TodayKb;
  uint16_t ElapsedMinutes;
  uint16_t ScreenLength;
  uint8_t Unused391[27];
  uint8_t NetMailEntered;
  uint8_t EchoMailEntered;
  StoredText<5> LoginTime;
  StoredText<8> LoginDate;
  uint16_t TimeLimit;
  uint32_t LoginSeconds;
  uint8_t Unused441[4];
  uint16_t UserRecordNumber;
  uint16_t ReadThrough;
  uint16_t PageCount;
  uint16_t DownloadLimit;
  uint8_t WantsChat;
  uint8_t MenuStackPointer;
  StoredText<8> MenuStack[20];
  uint8_t Unused635[15];
  uint8_t ErrorFreeConnect;
  StoredText<48> PageReason;
  uint8_t Byte700;  // written 0 by a restore
  // 202 bytes bring the record to 903, the only thing by which its file is told from one of 2.76.
  uint8_t Unused701[202];
};

// SuperBBS 1.17: the offsets of QuickBBS 2.75, signed credits, no time
// log, no message count, no birth date.
struct __attribute__((packed)) ExitInfo117Record {
  uint16_t BaudRate;
  // Spans both the 168 bytes and the 71-byte time log of the other layouts, so UserName still
  // starts at 241.
  uint8_t Unused2[239];
  StoredText<35> UserName;
  StoredText<25> Location;
  StoredText<15> Password;  // plain text
  StoredText<12> DataPhone;
  StoredText<12> VoicePhone;
  StoredText<5> LastCallTime;
  StoredText<8> LastCallDate;
  uint8_t Attribute;
  uint8_t AccessFlags[4];
  // Signed, unlike the QuickBBS credits at the same offset, so it needs kWidenSigned to keep a
  // debt negative in 32 bits.
  int16_t Credit;
  int16_t Pending;
  // Fills the place of MessagesPosted, so LastRead and the counters behind it keep the QuickBBS
  // offsets.
  uint8_t Unused369[2];
  uint16_t LastRead;
  uint16_t Security;
  uint16_t CallCount;
  uint16_t UploadCount;
  uint16_t DownloadCount;
  uint16_t UploadKb;
  uint16_t DownloadKb;
  int16_t TodayKb;
  uint16_t ElapsedMinutes;
  uint16_t ScreenLength;
  uint8_t Unused391[27];
  uint8_t NetMailEntered;
  uint8_t EchoMailEntered;
  StoredText<5> LoginTime;
  StoredText<8> LoginDate;
  uint16_t TimeLimit;
  uint32_t LoginSeconds;
  uint8_t Unused441[4];
  uint16_t UserRecordNumber;
  uint16_t ReadThrough;
  uint16_t PageCount;
  uint16_t DownloadLimit;
  uint8_t WantsChat;
  uint8_t MenuStackPointer;
  StoredText<8> MenuStack[20];
  uint8_t Unused635[9];
};

// The sizes catch padding and changed widths, but two exchanged fields of equal width would pass.
// The offset checks below find those.
static_assert(sizeof(ExitInfoRecord) == kRa200Size);
static_assert(sizeof(ExitInfo110Record) == kRa110Size);
static_assert(sizeof(ExitInfo275Record) == kQbbs275Size);
static_assert(sizeof(ExitInfo276Record) == kQbbs276Size);
static_assert(sizeof(ExitInfo280Record) == kQbbs280Size);
static_assert(sizeof(ExitInfo117Record) == kSbbs117Size);

// A failed check names the field, for example "ExitInfoRecord.Credit". The macro leaves out the
// last semicolon, so each use supplies it.
#define VOK_AT(record, field, offset) \
  static_assert(offsetof(record, field) == (offset), #record "." #field)

VOK_AT(ExitInfoRecord, BaudRate, 0);
VOK_AT(ExitInfoRecord, SystemInfo, 2);
VOK_AT(ExitInfoRecord, TimeLog, 170);
VOK_AT(ExitInfoRecord, UserName, 241);
VOK_AT(ExitInfoRecord, Location, 277);
VOK_AT(ExitInfoRecord, Handle, 507);
VOK_AT(ExitInfoRecord, Comment, 543);
VOK_AT(ExitInfoRecord, PasswordCrc, 624);
VOK_AT(ExitInfoRecord, DataPhone, 628);
VOK_AT(ExitInfoRecord, VoicePhone, 644);
VOK_AT(ExitInfoRecord, LastCallTime, 660);
VOK_AT(ExitInfoRecord, LastCallDate, 666);
VOK_AT(ExitInfoRecord, Attribute, 675);
VOK_AT(ExitInfoRecord, Attribute2, 676);
VOK_AT(ExitInfoRecord, AccessFlags, 677);
VOK_AT(ExitInfoRecord, Credit, 681);
VOK_AT(ExitInfoRecord, Pending, 685);
VOK_AT(ExitInfoRecord, MessagesPosted, 689);
VOK_AT(ExitInfoRecord, Security, 691);
VOK_AT(ExitInfoRecord, LastRead, 693);
VOK_AT(ExitInfoRecord, CallCount, 697);
VOK_AT(ExitInfoRecord, UploadCount, 701);
VOK_AT(ExitInfoRecord, DownloadCount, 705);
VOK_AT(ExitInfoRecord, UploadKb, 709);
VOK_AT(ExitInfoRecord, DownloadKb, 713);
VOK_AT(ExitInfoRecord, TodayKb, 717);
VOK_AT(ExitInfoRecord, ElapsedMinutes, 721);
VOK_AT(ExitInfoRecord, ScreenLength, 723);
VOK_AT(ExitInfoRecord, LastPasswordChange, 725);
VOK_AT(ExitInfoRecord, UserGroup, 726);
VOK_AT(ExitInfoRecord, CombinedAreas, 728);
// 728 + 200 * 2 = 1128: a change to the number of combined areas shows here first.
VOK_AT(ExitInfoRecord, FirstCallDate, 1128);
VOK_AT(ExitInfoRecord, BirthDate, 1137);
VOK_AT(ExitInfoRecord, SubscriptionDate, 1146);
VOK_AT(ExitInfoRecord, ScreenWidth, 1155);
VOK_AT(ExitInfoRecord, Language, 1156);
VOK_AT(ExitInfoRecord, DateFormat, 1157);
VOK_AT(ExitInfoRecord, ForwardTo, 1158);
VOK_AT(ExitInfoRecord, MessageArea, 1194);
VOK_AT(ExitInfoRecord, FileArea, 1196);
VOK_AT(ExitInfoRecord, Sex, 1202);
VOK_AT(ExitInfoRecord, EventInfo, 1257);
VOK_AT(ExitInfoRecord, NetMailEntered, 1276);
VOK_AT(ExitInfoRecord, EchoMailEntered, 1277);
VOK_AT(ExitInfoRecord, LoginTime, 1278);
VOK_AT(ExitInfoRecord, LoginDate, 1284);
VOK_AT(ExitInfoRecord, TimeLimit, 1293);
VOK_AT(ExitInfoRecord, LoginSeconds, 1295);
VOK_AT(ExitInfoRecord, UserRecordNumber, 1299);
VOK_AT(ExitInfoRecord, ReadThrough, 1301);
VOK_AT(ExitInfoRecord, PageCount, 1303);
VOK_AT(ExitInfoRecord, DownloadLimit, 1305);
VOK_AT(ExitInfoRecord, CreationTime, 1307);
VOK_AT(ExitInfoRecord, LogonPasswordCrc, 1313);
VOK_AT(ExitInfoRecord, WantsChat, 1317);
VOK_AT(ExitInfoRecord, DeductedTime, 1318);
VOK_AT(ExitInfoRecord, MenuStack, 1320);
// 1320 + 50 * 9 = 1770, the length byte of each menu name included.
VOK_AT(ExitInfoRecord, MenuStackPointer, 1770);
VOK_AT(ExitInfoRecord, ErrorFreeConnect, 1971);
VOK_AT(ExitInfoRecord, SysopNext, 1972);
VOK_AT(ExitInfoRecord, EmsiSession, 1973);
VOK_AT(ExitInfoRecord, EmsiTerminal, 1974);
VOK_AT(ExitInfoRecord, EmsiProtocols, 2015);
VOK_AT(ExitInfoRecord, EmsiCapabilities, 2056);
VOK_AT(ExitInfoRecord, EmsiRequests, 2097);
VOK_AT(ExitInfoRecord, EmsiSoftware, 2138);
VOK_AT(ExitInfoRecord, HoldAttribute1, 2179);
VOK_AT(ExitInfoRecord, HoldAttribute2, 2180);
VOK_AT(ExitInfoRecord, HoldLength, 2181);
VOK_AT(ExitInfoRecord, PageReason, 2182);
// The last field is checked too: 2263 + 100 gives the 2363 bytes of the file.
VOK_AT(ExitInfoRecord, Unused2263, 2263);

VOK_AT(ExitInfo110Record, BaudRate, 0);
VOK_AT(ExitInfo110Record, SystemInfo, 2);
VOK_AT(ExitInfo110Record, TimeLog, 170);
VOK_AT(ExitInfo110Record, UserName, 241);
VOK_AT(ExitInfo110Record, Location, 277);
VOK_AT(ExitInfo110Record, Password, 303);
VOK_AT(ExitInfo110Record, DataPhone, 319);
VOK_AT(ExitInfo110Record, VoicePhone, 332);
VOK_AT(ExitInfo110Record, LastCallTime, 345);
VOK_AT(ExitInfo110Record, LastCallDate, 351);
VOK_AT(ExitInfo110Record, Attribute, 360);
VOK_AT(ExitInfo110Record, AccessFlags, 361);
VOK_AT(ExitInfo110Record, Credit, 365);
VOK_AT(ExitInfo110Record, Pending, 367);
VOK_AT(ExitInfo110Record, MessagesPosted, 369);
VOK_AT(ExitInfo110Record, LastRead, 371);
VOK_AT(ExitInfo110Record, Security, 373);
VOK_AT(ExitInfo110Record, CallCount, 375);
VOK_AT(ExitInfo110Record, UploadCount, 377);
VOK_AT(ExitInfo110Record, DownloadCount, 379);
VOK_AT(ExitInfo110Record, UploadKb, 381);
VOK_AT(ExitInfo110Record, DownloadKb, 383);
VOK_AT(ExitInfo110Record, TodayKb, 385);
VOK_AT(ExitInfo110Record, ElapsedMinutes, 387);
VOK_AT(ExitInfo110Record, ScreenLength, 389);
// Attribute2 and UserGroup follow in the next two bytes, then five unused ones up to EventInfo at
// 399.
VOK_AT(ExitInfo110Record, LastPasswordChange, 391);
VOK_AT(ExitInfo110Record, Attribute2, 392);
VOK_AT(ExitInfo110Record, UserGroup, 393);
VOK_AT(ExitInfo110Record, EventInfo, 399);
VOK_AT(ExitInfo110Record, NetMailEntered, 418);
VOK_AT(ExitInfo110Record, EchoMailEntered, 419);
VOK_AT(ExitInfo110Record, LoginTime, 420);
VOK_AT(ExitInfo110Record, LoginDate, 426);
VOK_AT(ExitInfo110Record, TimeLimit, 435);
VOK_AT(ExitInfo110Record, LoginSeconds, 437);
VOK_AT(ExitInfo110Record, UserRecordNumber, 445);
VOK_AT(ExitInfo110Record, ReadThrough, 447);
VOK_AT(ExitInfo110Record, PageCount, 449);
VOK_AT(ExitInfo110Record, DownloadLimit, 451);
VOK_AT(ExitInfo110Record, CreationTime, 453);
VOK_AT(ExitInfo110Record, LogonPassword, 459);
VOK_AT(ExitInfo110Record, WantsChat, 475);
VOK_AT(ExitInfo110Record, DeductedTime, 476);
VOK_AT(ExitInfo110Record, MenuStack, 478);
VOK_AT(ExitInfo110Record, MenuStackPointer, 928);
VOK_AT(ExitInfo110Record, Handle, 929);
VOK_AT(ExitInfo110Record, Comment, 965);
VOK_AT(ExitInfo110Record, FirstCallDate, 1046);
// 1055 + 25 = 1080, where BirthDate starts.
VOK_AT(ExitInfo110Record, CombinedAreas, 1055);
VOK_AT(ExitInfo110Record, BirthDate, 1080);
VOK_AT(ExitInfo110Record, SubscriptionDate, 1089);
VOK_AT(ExitInfo110Record, ScreenWidth, 1098);
VOK_AT(ExitInfo110Record, MessageArea, 1099);
VOK_AT(ExitInfo110Record, FileArea, 1100);
VOK_AT(ExitInfo110Record, Language, 1101);
VOK_AT(ExitInfo110Record, DateFormat, 1102);
VOK_AT(ExitInfo110Record, ForwardTo, 1103);
VOK_AT(ExitInfo110Record, Unused1139, 1139);
VOK_AT(ExitInfo110Record, ErrorFreeConnect, 1182);
VOK_AT(ExitInfo110Record, SysopNext, 1183);
VOK_AT(ExitInfo110Record, EmsiSession, 1184);
VOK_AT(ExitInfo110Record, EmsiTerminal, 1185);
VOK_AT(ExitInfo110Record, EmsiProtocols, 1226);
VOK_AT(ExitInfo110Record, EmsiCapabilities, 1267);
VOK_AT(ExitInfo110Record, EmsiRequests, 1308);
VOK_AT(ExitInfo110Record, EmsiSoftware, 1349);
VOK_AT(ExitInfo110Record, HoldAttribute1, 1390);
VOK_AT(ExitInfo110Record, HoldAttribute2, 1391);
VOK_AT(ExitInfo110Record, HoldLength, 1392);
// 1393 + 100 = 1493, the size by which the file is recognized.
VOK_AT(ExitInfo110Record, Unused1393, 1393);

// The QuickBBS and SuperBBS fields every one of the four layouts holds.
#define VOK_QBBS_COMMON_AT(record)       \
  VOK_AT(record, BaudRate, 0);           \
  VOK_AT(record, UserName, 241);         \
  VOK_AT(record, Location, 277);         \
  VOK_AT(record, DataPhone, 319);        \
  VOK_AT(record, VoicePhone, 332);       \
  VOK_AT(record, LastCallTime, 345);     \
  VOK_AT(record, LastCallDate, 351);     \
  VOK_AT(record, Attribute, 360);        \
  VOK_AT(record, AccessFlags, 361);      \
  VOK_AT(record, Credit, 365);           \
  VOK_AT(record, Pending, 367);          \
  VOK_AT(record, LastRead, 371);         \
  VOK_AT(record, Security, 373);         \
  VOK_AT(record, CallCount, 375);        \
  VOK_AT(record, UploadCount, 377);      \
  VOK_AT(record, DownloadCount, 379);    \
  VOK_AT(record, UploadKb, 381);         \
  VOK_AT(record, DownloadKb, 383);       \
  VOK_AT(record, TodayKb, 385);          \
  VOK_AT(record, ElapsedMinutes, 387);   \
  VOK_AT(record, ScreenLength, 389);     \
  VOK_AT(record, Unused391, 391);        \
  VOK_AT(record, NetMailEntered, 418);   \
  VOK_AT(record, EchoMailEntered, 419);  \
  VOK_AT(record, LoginTime, 420);        \
  VOK_AT(record, LoginDate, 426);        \
  VOK_AT(record, TimeLimit, 435);        \
  VOK_AT(record, LoginSeconds, 437);     \
  VOK_AT(record, UserRecordNumber, 445); \
  VOK_AT(record, ReadThrough, 447);      \
  VOK_AT(record, PageCount, 449);        \
  VOK_AT(record, DownloadLimit, 451);    \
  VOK_AT(record, WantsChat, 453);        \
  VOK_AT(record, MenuStackPointer, 454); \
  VOK_AT(record, MenuStack, 455);        \
  VOK_AT(record, Unused635, 635)

// TimeLog, Password and MessagesPosted are not in the common list, because SuperBBS lacks the
// first and last and 2.80 the second. They are checked per record below.
VOK_QBBS_COMMON_AT(ExitInfo275Record);
VOK_QBBS_COMMON_AT(ExitInfo276Record);
VOK_QBBS_COMMON_AT(ExitInfo280Record);
VOK_QBBS_COMMON_AT(ExitInfo117Record);

VOK_AT(ExitInfo275Record, TimeLog, 170);
VOK_AT(ExitInfo275Record, Password, 303);
VOK_AT(ExitInfo275Record, MessagesPosted, 369);
// The 4 unused bytes from 391 end here, and the 4 of the date lead to 399. The common list checks
// only where Unused391 starts, not its length.
VOK_AT(ExitInfo275Record, BirthDatePacked, 395);
VOK_AT(ExitInfo275Record, Unused399, 399);

VOK_AT(ExitInfo276Record, TimeLog, 170);
VOK_AT(ExitInfo276Record, Password, 303);
VOK_AT(ExitInfo276Record, MessagesPosted, 369);
// 635 + 15 = 650; the page reason then takes 49 bytes, from 651 to 699.
VOK_AT(ExitInfo276Record, ErrorFreeConnect, 650);
VOK_AT(ExitInfo276Record, PageReason, 651);
VOK_AT(ExitInfo276Record, Byte700, 700);
VOK_AT(ExitInfo276Record, Unused701, 701);

VOK_AT(ExitInfo280Record, TimeLog, 170);
VOK_AT(ExitInfo280Record, Unused303, 303);
// An odd offset, two bytes behind the start of the password field in the other layouts.
VOK_AT(ExitInfo280Record, PasswordCrc, 305);
VOK_AT(ExitInfo280Record, Unused309, 309);
VOK_AT(ExitInfo280Record, MessagesPosted, 369);
VOK_AT(ExitInfo280Record, ErrorFreeConnect, 650);
VOK_AT(ExitInfo280Record, PageReason, 651);
VOK_AT(ExitInfo280Record, Byte700, 700);
VOK_AT(ExitInfo280Record, Unused701, 701);

VOK_AT(ExitInfo117Record, Unused2, 2);
VOK_AT(ExitInfo117Record, Password, 303);
// Two bytes from 369 lead to LastRead at 371, as the message count does in QuickBBS.
VOK_AT(ExitInfo117Record, Unused369, 369);

#undef VOK_QBBS_COMMON_AT
#undef VOK_AT
