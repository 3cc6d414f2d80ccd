// RemoteAccess 1.10 and RemoteAccess 2.00: most fields keep their place,
// counters grow from 16 to 32 bits, and the two plain passwords become
// checksums.
#include "exitinfo/transfers.h"

namespace {

// Each map row pairs a field of the 1.10 record with its 2.00 counterpart through these macros, so
// a field that moves within a record struct needs no change here. The numbers in TextTo and
// BlockOf are separate and do not follow by themselves.
#define OLD(field) VOK_FIELD(ExitInfo110Record, field)
// Names one entry of an array, which Each repeats for the 50 menu names and the 25 combined areas.
// The areas cannot move as one block, since every entry is widened on the way to 2.00 and cut to
// its low byte on the way back.
#define OLD_EACH(field) VOK_ENTRY(ExitInfo110Record, field)
#define RA(field) VOK_FIELD(ExitInfoRecord, field)
#define RA_EACH(field) VOK_ENTRY(ExitInfoRecord, field)

// clang-format off
constexpr FieldMapRow kRa110Map[] = {
    //  RemoteAccess 1.10            RemoteAccess 2.00         forward        restore
    Row(OLD(BaudRate),              RA(BaudRate),             kCopy,         kCopy),
    Row(OLD(SystemInfo),            RA(SystemInfo),           BlockOf(168),  BlockOf(168)),
    Row(OLD(TimeLog),               RA(TimeLog),              BlockOf(71),   BlockOf(71)),
    Row(OLD(UserName),              RA(UserName),             TextTo(35),    TextTo(35)),
    Row(OLD(Location),              RA(Location),             TextTo(25),    TextTo(25)),
    Row(OLD(Password),              RA(PasswordCrc),          kBySteps,      kNotWritten),
    Row(OLD(DataPhone),             RA(DataPhone),            TextTo(15),    TextTo(12)),
    Row(OLD(VoicePhone),            RA(VoicePhone),           TextTo(15),    TextTo(12)),
    Row(OLD(LastCallTime),          RA(LastCallTime),         TextTo(5),     TextTo(5)),
    Row(OLD(LastCallDate),          RA(LastCallDate),         TextTo(8),     TextTo(8)),
    Row(OLD(Attribute),             RA(Attribute),            kCopy,         kCopy),
    Row(OLD(AccessFlags),           RA(AccessFlags),          BlockOf(4),    BlockOf(4)),
    Row(OLD(Credit),                RA(Credit),               kWiden,        kLowHalf),
    Row(OLD(Pending),               RA(Pending),              kWiden,        kLowHalf),
    Row(OLD(MessagesPosted),        RA(MessagesPosted),       kCopy,         kCopy),
    Row(OLD(LastRead),              RA(LastRead),             kWiden,        kLowHalf),
    Row(OLD(Security),              RA(Security),             kCopy,         kCopy),
    Row(OLD(CallCount),             RA(CallCount),            kWiden,        kLowHalf),
    Row(OLD(UploadCount),           RA(UploadCount),          kWiden,        kLowHalf),
    Row(OLD(DownloadCount),         RA(DownloadCount),        kWiden,        kLowHalf),
    Row(OLD(UploadKb),              RA(UploadKb),             kWiden,        kLowHalf),
    Row(OLD(DownloadKb),            RA(DownloadKb),           kWiden,        kLowHalf),
    Row(OLD(TodayKb),               RA(TodayKb),              kWidenSigned,  kLowHalf),
    Row(OLD(ElapsedMinutes),        RA(ElapsedMinutes),       kCopy,         kCopy),
    Row(OLD(ScreenLength),          RA(ScreenLength),         kCopy,         kCopy),
    Row(OLD(LastPasswordChange),    RA(LastPasswordChange),   kCopy,         kCopy),
    Row(OLD(Attribute2),            RA(Attribute2),           kCopy,         kCopy),
    Row(OLD(UserGroup),             RA(UserGroup),            kWiden,        kLowByte),
    Row(OLD(EventInfo),             RA(EventInfo),            BlockOf(19),   BlockOf(19)),
    Row(OLD(NetMailEntered),        RA(NetMailEntered),       kCopy,         kCopy),
    Row(OLD(EchoMailEntered),       RA(EchoMailEntered),      kCopy,         kCopy),
    Row(OLD(LoginTime),             RA(LoginTime),            TextTo(5),     TextTo(5)),
    Row(OLD(LoginDate),             RA(LoginDate),            TextTo(8),     TextTo(8)),
    Row(OLD(TimeLimit),             RA(TimeLimit),            kCopy,         kCopy),
    Row(OLD(LoginSeconds),          RA(LoginSeconds),         kCopy,         kCopy),
    Row(OLD(UserRecordNumber),      RA(UserRecordNumber),     kCopy,         kCopy),
    Row(OLD(ReadThrough),           RA(ReadThrough),          kCopy,         kCopy),
    Row(OLD(PageCount),             RA(PageCount),            kCopy,         kCopy),
    Row(OLD(DownloadLimit),         RA(DownloadLimit),        kCopy,         kCopy),
    Row(OLD(CreationTime),          RA(CreationTime),         TextTo(5),     TextTo(5)),
    Row(OLD(LogonPassword),         RA(LogonPasswordCrc),     kBySteps,      kNotWritten),
    Row(OLD(WantsChat),             RA(WantsChat),            kCopy,         kCopy),
    Row(OLD(DeductedTime),          RA(DeductedTime),         kCopy,         kCopy),
    Each(OLD_EACH(MenuStack),       RA_EACH(MenuStack),       TextTo(8),     TextTo(8),  50),
    Row(OLD(MenuStackPointer),      RA(MenuStackPointer),     kCopy,         kCopy),
    Row(OLD(Handle),                RA(Handle),               TextTo(35),    TextTo(35)),
    Row(OLD(Comment),               RA(Comment),              TextTo(80),    TextTo(80)),
    Row(OLD(FirstCallDate),         RA(FirstCallDate),        TextTo(8),     TextTo(8)),
    Each(OLD_EACH(CombinedAreas),   RA_EACH(CombinedAreas),   kWiden,        kLowByte,   25),
    Row(OLD(BirthDate),             RA(BirthDate),            TextTo(8),     TextTo(8)),
    Row(OLD(SubscriptionDate),      RA(SubscriptionDate),     TextTo(8),     TextTo(8)),
    Row(OLD(ScreenWidth),           RA(ScreenWidth),          kCopy,         kCopy),
    Row(OLD(MessageArea),           RA(MessageArea),          kWiden,        kLowByte),
    Row(OLD(FileArea),              RA(FileArea),             kWiden,        kLowByte),
    Row(OLD(Language),              RA(Language),             kCopy,         kCopy),
    Row(OLD(DateFormat),            RA(DateFormat),           kCopy,         kCopy),
    Row(OLD(ForwardTo),             RA(ForwardTo),            TextTo(35),    TextTo(35)),
    Row(OLD(ErrorFreeConnect),      RA(ErrorFreeConnect),     kCopy,         kCopy),
    Row(OLD(SysopNext),             RA(SysopNext),            kCopy,         kCopy),
    Row(OLD(EmsiSession),           RA(EmsiSession),          kCopy,         kCopy),
    Row(OLD(EmsiTerminal),          RA(EmsiTerminal),         TextTo(40),    TextTo(40)),
    Row(OLD(EmsiProtocols),         RA(EmsiProtocols),        TextTo(40),    TextTo(40)),
    Row(OLD(EmsiCapabilities),      RA(EmsiCapabilities),     TextTo(40),    TextTo(40)),
    Row(OLD(EmsiRequests),          RA(EmsiRequests),         TextTo(40),    TextTo(40)),
    Row(OLD(EmsiSoftware),          RA(EmsiSoftware),         TextTo(40),    TextTo(40)),
    Row(OLD(HoldAttribute1),        RA(HoldAttribute1),       kCopy,         kCopy),
    Row(OLD(HoldAttribute2),        RA(HoldAttribute2),       kCopy,         kCopy),
    Row(OLD(HoldLength),            RA(HoldLength),           kCopy,         kCopy),
};
// clang-format on
static_assert(FieldMapIsSound(kRa110Map, kRa110Size));

// Offsets for the two passwords, whose rows are marked kBySteps forward and kNotWritten back; the
// map leaves them to Ra110Forward.
constexpr uint16_t kPassword = offsetof(ExitInfo110Record, Password);
constexpr uint16_t kLogonPassword = offsetof(ExitInfo110Record, LogonPassword);
// The checksums are written with Put32, so both of these fields in the 2.00 record must stay 32
// bits wide.
constexpr uint16_t kPasswordCrc = offsetof(ExitInfoRecord, PasswordCrc);
constexpr uint16_t kLogonPasswordCrc = offsetof(ExitInfoRecord, LogonPasswordCrc);
// Longest password text, not counting the length byte in front of it. One limit serves both
// passwords and the copy in StoredPassword.
constexpr uint8_t kPasswordCapacity = 15;

#undef OLD
#undef OLD_EACH
#undef RA
#undef RA_EACH

}  // namespace

// The map fills the 2.00 record field by field, and the steps behind it add the two checksums.
// Besides the 2.00 record the call also changes StoredPassword, so converting another record
// replaces the password kept there. The board record is only read.
void Ra110Forward(const uint8_t* board, uint8_t* ra200) {
  // Counters widen without loss: 40000 stays 40000. TodayKb is widened with its sign, so FFFFh
  // becomes -1 and not 65535. The rows name no versions, hence kAllVersions.
  RunForward(kRa110Map, kAllVersions, board, ra200);
  // The new record holds the passwords only as checksums.
  TakeStoredText(board + kPassword, kPasswordCapacity, &StoredPassword);
  // Computed from the record and not from StoredPassword, in the same way as the logon password
  // below, so it does not depend on the step above.
  Put32(ra200 + kPasswordCrc, StoredTextCrc(board + kPassword, kPasswordCapacity));
  // The logon password is carried on only as this checksum; its plain text is not kept in
  // StoredPassword.
  Put32(ra200 + kLogonPasswordCrc, StoredTextCrc(board + kLogonPassword, kPasswordCapacity));
}

// The plain passwords stay as the backup holds them.
void Ra110Restore(const uint8_t* ra200, uint8_t* board) {
  // Restoring is not the exact reverse. A checksum cannot be turned back into text, so the
  // password rows are kNotWritten and the board record must already hold the backup. Widened
  // counters go back as their low 16 bits: 40000 returns as it was, while 70000 becomes 4464.
  // Areas and the user group go back as their low byte, so 300 becomes 44. Phone numbers come in
  // with up to 15 characters and go back with up to 12.
  RunRestore(kRa110Map, kAllVersions, ra200, board);
}
