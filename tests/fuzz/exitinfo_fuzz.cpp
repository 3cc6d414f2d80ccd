// The exit-information converter on arbitrary EXITINFO.BBS files, with
// QUICK, SBBS, both or neither set: convert, then restore. The board's
// record is never lost: after a failed conversion it is whole under its own
// name or in the backup; after the restore it is back under its own name,
// as long as it was, and the bytes a QuickBBS 2.76 record keeps to itself
// are untouched. A record of the size QuickBBS 2.75 and SuperBBS 1.17 share
// is read as the environment names it (an empty QUICK names nothing).
#include <dirent.h>
#include <strings.h>

#include <vector>

#include "exitinfo/convert.h"
#include "exitinfo/layouts.h"
#include "fuzz_support.h"

using namespace doorkit;

namespace {

// Most inputs are cut or padded to a size the converter knows, so the
// fuzzer spends its time inside the conversions.
constexpr uint16_t kSizes[] = {kRa110Size, kQbbs275Size, kQbbs276Size, kQbbs280Size, kRa200Size};

// The names of the record's files in the scratch directory, any spelling.
std::vector<std::string> RecordFiles() {
  std::vector<std::string> names;
  if (DIR* d = opendir(fuzz::ScratchDir().c_str())) {
    while (dirent* e = readdir(d)) {
      if (strncasecmp(e->d_name, "EXITINFO.", 9) == 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

void Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& name : RecordFiles()) fuzz::RemoveScratch(name);
  fuzz::FreshKit();
  // First byte: environment flag (bits 0-1), size choice (bits 2-4), log.
  uint8_t mode = size ? data[0] : 0;
  if (size) ++data, --size;
  unsetenv("QUICK");
  unsetenv("SBBS");
  if ((mode & 3) == 1) setenv("QUICK", "1", 1);
  if ((mode & 3) == 2) setenv("SBBS", "1", 1);
  if ((mode & 3) == 3) {  // both, QUICK set but empty: SBBS counts
    setenv("QUICK", "", 1);
    setenv("SBBS", "1", 1);
  }
  std::string record(reinterpret_cast<const char*>(data), size);
  uint8_t choice = (mode >> 2) & 7;
  if (choice < 5) record.resize(kSizes[choice], '\0');
  Kit.DebugLog = (mode & 0x20) != 0;
  std::string dir = fuzz::ScratchDir();
  dir.back() = '\\';
  const String board_dir = dir.c_str();
  fuzz::WriteScratch("EXITINFO.BBS", reinterpret_cast<const uint8_t*>(record.data()),
                     record.size());

  int halted = fuzz::Guarded([&] { ConvertExitInfo(board_dir); });
  if (halted >= 0) {
    bool whole = fuzz::ReadScratch("EXITINFO.BBS") == record;
    for (const std::string& name : RecordFiles())
      whole = whole || fuzz::ReadScratch(name) == record;
    if (!whole) Fail("a failed conversion lost the board's record");
    fuzz::RemoveScratch("DEBUG001.QND");
    return 0;
  }
  bool converted = Converter.Converted;
  if (record.size() == kQbbs275Size &&
      ((Converter.Layout == BoardLayout::kQbbs275) != ((mode & 3) == 1) ||
       (Converter.Layout == BoardLayout::kSbbs117) != ((mode & 3) >= 2))) {
    Fail("the environment chose the wrong layout for a 2.75-size record");
  }
  halted = fuzz::Guarded([] { RestoreExitInfo(); });
  if (halted >= 0) Fail("the restore failed");
  bool present = false;
  std::string back = fuzz::ReadScratch("EXITINFO.BBS", &present);
  if (!present) Fail("EXITINFO.BBS is gone");
  if (RecordFiles().size() != 1) Fail("a backup was left behind");
  if (back.size() != record.size()) Fail("the record changed its size");
  if (!converted && back != record) Fail("a record that was not converted changed");
  if (record.size() == kQbbs276Size && back.compare(2, 168, record, 2, 168) != 0) {
    Fail("bytes 2-169 of the 2.76 record changed");
  }
  fuzz::RemoveScratch("DEBUG001.QND");
  return 0;
}
