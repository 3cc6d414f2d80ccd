// What differs between the ten conversion procedures, one row per layout,
// and the procedures themselves.
#include "exitinfo/conversion_sequence.h"
#include "exitinfo/convert.h"

// Kept: the log lines' old spelling "Transfering"
// (tests/vok/old_spelling_texts_test.cpp holds every such text).
// clang-format off
const ExitInfoLayout kExitInfoLayouts[kLayoutCount] = {
    {kRa110Size,
     "RA V1.10 Exitinfo.bbs found - Converting to RA 2.00",
     "Opening RA 1.10 ExitInfo.Bbs", "EXITINFO.110",
     "Transfering RA 1.10 Data to RA 2.00 Format", " Trying To Create ",
     "Opening RA 1.10 ExitInfo.110", "ExitInfo.110", "Exitinfo.110",
     "Transfering RA 2.00 Data back to RA 1.10 Format", "EXITINFO.BBS  (RA 1.10)",
     Ra110Forward, Ra110Restore},
    {kQbbs275Size,
     "QBBS V2.75 Exitinfo.bbs found - Converting to RA 2.00",
     "Opening QBBS 2.75 ExitInfo.Bbs", "EXITINFO.275",
     "Transfering QBBS 2.75 Data to RA 2.00 Format", " Trying To Open ",
     "Opening QBBS 2.75 ExitInfo.275", "ExitInfo.275", "Exitinfo.275",
     "Transfering RA 2.00 Data back to QBBS 2.75 Format", "EXITINFO.BBS  (QBBS 2.75)",
     Qbbs275Forward, Qbbs275Restore},
    {kQbbs276Size,
     "QBBS V2.76 Exitinfo.bbs found - Converting to RA 2.00",
     "Opening QBBS 2.76 ExitInfo.Bbs", "EXITINFO.276",
     "Transfering QBBS 2.76 Data to RA 2.00 Format", " Trying To Open ",
     "Opening QBBS 2.76 ExitInfo.276", "ExitInfo.276", "Exitinfo.276",
     "Transfering RA 2.00 Data back to QBBS 2.76 Format", "EXITINFO.BBS  (QBBS 2.76)",
     Qbbs276Forward, Qbbs276Restore},
    // 2.80 and SuperBBS name other versions in places; the log keeps them.
    {kQbbs280Size,
     "QBBS V2.80 Exitinfo.bbs found - Converting to RA 2.00",
     "Opening QBBS 2.80 ExitInfo.Bbs", "EXITINFO.280",
     "Transfering QBBS 2.76 Data to RA 2.00 Format", " Trying To Open ",
     "Opening QBBS 2.76 ExitInfo.280", "ExitInfo.280", "Exitinfo.280",
     "Transfering RA 2.00 Data back to QBBS 2.76 Format", "EXITINFO.BBS  (QBBS 2.76)",
     Qbbs280Forward, Qbbs280Restore},
    {kSbbs117Size,
     "SuperBBS V1.17 Exitinfo.bbs found - Converting to RA 2.00",
     "Opening SuperBBS 1.17 ExitInfo.Bbs", "EXITINFO.117",
     "Transfering SuperBBS 1.17 Data to RA 2.00 Format", " Trying To Open ",
     "Opening SuperBBS 1.17 ExitInfo.117", "ExitInfo.117", "Exitinfo.117",
     "Transfering RA 2.00 Data back to SuperBBS 1.17 Format", "EXITINFO.BBS  (QBBS 2.76)",
     Sbbs117Forward, Sbbs117Restore},
};
// clang-format on

void ConvertFromRa110() {
  // A failure halts inside the sequence, so ConvertExitInfoFile marks the run as converted only
  // after the new record is in place.
  RunConversionSequence(kExitInfoLayouts[kLayoutRa110]);
}
// The file size alone does not lead here: 644 bytes also fits SuperBBS, and a non-empty QUICK
// variable decides for this layout.
void ConvertFromQbbs275() {
  RunConversionSequence(kExitInfoLayouts[kLayoutQbbs275]);
}
// Chosen by the size of 702 bytes alone, without a look at the environment.
void ConvertFromQbbs276() {
  RunConversionSequence(kExitInfoLayouts[kLayoutQbbs276]);
}
// Chosen by the size of 903 bytes alone. It needs its own row because the record holds a password
// checksum where 2.76 has the text.
void ConvertFromQbbs280() {
  RunConversionSequence(kExitInfoLayouts[kLayoutQbbs280]);
}
// Reached for a file of 644 bytes only when QUICK is unset or empty and SBBS is set, since QUICK
// is tested first.
void ConvertFromSbbs117() {
  RunConversionSequence(kExitInfoLayouts[kLayoutSbbs117]);
}

// The restores are called through kRestores, which is indexed by LayoutIndex. This one must stay
// at the place of kLayoutRa110, or a run would restore from another layout's backup.
void RestoreToRa110() {
  RunRestoreSequence(kExitInfoLayouts[kLayoutRa110]);
}
void RestoreToQbbs275() {
  RunRestoreSequence(kExitInfoLayouts[kLayoutQbbs275]);
}
// Uses the same table row as the conversion, so both directions agree on the record size of 702
// bytes.
void RestoreToQbbs276() {
  RunRestoreSequence(kExitInfoLayouts[kLayoutQbbs276]);
}
// Reads the backup ending in .280, although the row's log texts speak of 2.76.
void RestoreToQbbs280() {
  RunRestoreSequence(kExitInfoLayouts[kLayoutQbbs280]);
}
// Shares its record size with 2.75 but not its transfers, as the credits are signed here.
void RestoreToSbbs117() {
  RunRestoreSequence(kExitInfoLayouts[kLayoutSbbs117]);
}
