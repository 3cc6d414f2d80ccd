// SuperBBS 1.17 and RemoteAccess 2.00: the offsets of QuickBBS 2.75, signed
// credits, and the plain password held in memory for the restore.
#include "exitinfo/converter_support.h"
#include "exitinfo/transfers.h"

namespace {

// Converts a SuperBBS 1.17 record to a RemoteAccess 2.00 record and back, mostly from one table
// whose rows pair two fields with a move for each direction. What the rows mark kBySteps is done
// by code in the two functions: the names on restore, the password both ways. StoredPassword links
// the directions, so the forward transfer of the same record has to run before its restore, in the
// same program run.
#define S(field) VOK_FIELD(ExitInfo117Record, field)
#define S_EACH(field) VOK_ENTRY(ExitInfo117Record, field)
#define RA(field) VOK_FIELD(ExitInfoRecord, field)
#define RA_EACH(field) VOK_ENTRY(ExitInfoRecord, field)

// clang-format off
constexpr FieldMapRow kSbbsMap[] = {
    //  SuperBBS                 RemoteAccess 2.00        forward        restore
    Row(S(BaudRate),            RA(BaudRate),            kCopy,         kCopy),
    Row(S(UserName),            RA(UserName),            TextTo(35),    kBySteps),
    Row(S(UserName),            RA(Handle),              TextTo(35),    kBySteps),
    Row(S(Location),            RA(Location),            TextTo(25),    TextTo(25)),
    Row(S(Password),            kNoField,                kBySteps,      kBySteps),
    Row(S(DataPhone),           RA(DataPhone),           TextTo(15),    TextTo(12)),
    Row(S(VoicePhone),          RA(VoicePhone),          TextTo(15),    TextTo(12)),
    Row(S(LastCallTime),        RA(LastCallTime),        TextTo(5),     TextTo(5)),
    Row(S(LastCallDate),        RA(LastCallDate),        TextTo(8),     TextTo(8)),
    Row(S(Attribute),           RA(Attribute),           kCopy,         kCopy),
    Row(S(AccessFlags),         RA(AccessFlags),         BlockOf(4),    BlockOf(4)),
    Row(S(Credit),              RA(Credit),              kWidenSigned,  kLowHalf),
    Row(S(Pending),             RA(Pending),             kWidenSigned,  kLowHalf),
    Row(S(LastRead),            RA(LastRead),            kWiden,        kLowHalf),
    Row(S(Security),            RA(Security),            kCopy,         kCopy),
    Row(S(CallCount),           RA(CallCount),           kWiden,        kLowHalf),
    Row(S(UploadCount),         RA(UploadCount),         kWiden,        kLowHalf),
    Row(S(DownloadCount),       RA(DownloadCount),       kWiden,        kLowHalf),
    Row(S(UploadKb),            RA(UploadKb),            kWiden,        kLowHalf),
    Row(S(DownloadKb),          RA(DownloadKb),          kWiden,        kLowHalf),
    Row(S(TodayKb),             RA(TodayKb),             kWidenSigned,  kLowHalf),
    Row(S(ElapsedMinutes),      RA(ElapsedMinutes),      kCopy,         kCopy),
    Row(S(ScreenLength),        RA(ScreenLength),        kCopy,         kCopy),
    Row(S(NetMailEntered),      RA(NetMailEntered),      kCopy,         kCopy),
    Row(S(EchoMailEntered),     RA(EchoMailEntered),     kCopy,         kCopy),
    Row(S(LoginTime),           RA(LoginTime),           TextTo(5),     TextTo(5)),
    Row(S(LoginDate),           RA(LoginDate),           TextTo(8),     TextTo(8)),
    Row(S(TimeLimit),           RA(TimeLimit),           kCopy,         kCopy),
    Row(S(LoginSeconds),        RA(LoginSeconds),        kCopy,         kCopy),
    Row(S(UserRecordNumber),    RA(UserRecordNumber),    kCopy,         kCopy),
    Row(S(ReadThrough),         RA(ReadThrough),         kCopy,         kCopy),
    Row(S(PageCount),           RA(PageCount),           kCopy,         kCopy),
    Row(S(DownloadLimit),       RA(DownloadLimit),       kCopy,         kCopy),
    Row(S(WantsChat),           RA(WantsChat),           kCopy,         kCopy),
    Row(S(MenuStackPointer),    RA(MenuStackPointer),    kCopy,         kCopy),
    Each(S_EACH(MenuStack),     RA_EACH(MenuStack),      TextTo(8),     TextTo(8),  20),
};
// clang-format on
static_assert(FieldMapIsSound(kSbbsMap, kSbbs117Size));

constexpr uint16_t kUserName = offsetof(ExitInfo117Record, UserName);
constexpr uint16_t kPassword = offsetof(ExitInfo117Record, Password);
constexpr uint16_t kAttribute = offsetof(ExitInfo117Record, Attribute);
constexpr uint16_t kRaUserName = offsetof(ExitInfoRecord, UserName);
constexpr uint16_t kRaHandle = offsetof(ExitInfoRecord, Handle);
constexpr uint16_t kRaSex = offsetof(ExitInfoRecord, Sex);
// Passed as the source size for both UserName and Handle, so the two 2.00 fields must stay equally
// large.
constexpr uint16_t kNameSize = sizeof(ExitInfoRecord::UserName);

#undef S
#undef S_EACH
#undef RA
#undef RA_EACH

}  // namespace

// PasswordCrc, Sex, MessagesPosted and TimeLog are not carried: the 2.00
// record keeps them 0, as nothing in the door reads them.
void Sbbs117Forward(const uint8_t* board, uint8_t* ra200) {
  // Relies on the caller having cleared ra200, as ReadBackup does with MemFill.
  RunForward(kSbbsMap, kAllVersions, board, ra200);
  // The password has no 2.00 field to travel in. A length byte above 15 is cut to 15, and the text
  // replaces whatever an earlier conversion stored.
  TakeStoredText(board + kPassword, 15, &StoredPassword);
  // The line says that the password is kept, never what it is.
  ConverterDebug("Stored Password is : ");
}

void Sbbs117Restore(const uint8_t* ra200, uint8_t* board) {
  // Writes the length byte and that many characters; the bytes behind them keep the backup's
  // values.
  PutStoredText(StoredPassword, board + kPassword);
  // User name first, then the handle over it, as in the QuickBBS restore.
  ApplyMove(TextTo(35), ra200 + kRaUserName, kNameSize, board + kUserName);
  // Both moves target the same field, so the order decides which name stands. Forward fills both
  // 2.00 names from UserName, so an unchanged run gets its own name back.
  ApplyMove(TextTo(35), ra200 + kRaHandle, kNameSize, board + kUserName);
  // Widened numbers return as their low 16 bits: a Credit of -5 survives, but 70000 comes back as
  // 4464. Phone numbers are limited to 12 characters here, against 15 forward.
  RunRestore(kSbbsMap, kAllVersions, ra200, board);
  // Has to follow RunRestore, whose Attribute row copies the whole byte and would undo the bit.
  // With Attribute 0x03, Sex 2 gives 0x43; Sex 0, which the forward transfer leaves, changes
  // nothing.
  SexIntoAttribute(ra200[kRaSex], board + kAttribute);
}
