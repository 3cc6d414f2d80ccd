// The board's files as a test's board directory holds them.
#pragma once

#include <string>

namespace support {

// A QuickBBS 2.76 exit-information record (702 bytes): the bytes 2-169,
// which the system never reads, hold a pattern that must come back intact;
// everything else is zero.
std::string QuickBbs276Record();

struct DropFileCaller {
  int minutes = 60;
  bool ansi = true;
  std::string port = "COM1";
};
// dorinfo1.def of a remote caller, JANE CALLER of Testville, at security
// level 100 on 38400 baud.
std::string DropFile(const DropFileCaller& caller = {});

}  // namespace support
