// A board directory and a program directory of their own for every test,
// the debug log on, the clock standing still, QUICK and SBBS unset.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "doorkit/door.h"
#include "doorkit/session.h"
#include "dos_files.h"
#include "exitinfo/convert.h"
#include "exitinfo/transfers.h"
#include "file_faults.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "test_controls.h"

using namespace doorkit;

using Bytes = std::vector<uint8_t>;

constexpr DosDate kLogDate = {1994, 7, 27, 3};
constexpr DosTime kLogTime = {14, 5, 9, 33};
// Every converter line with the clock standing at kLogDate, kLogTime.
inline const std::string kLinePrefix = " * 07-27-94  14:05:09.33   ";

inline uint16_t Le16(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8);
}
inline uint32_t Le32(const Bytes& b, size_t at) {
  return Le16(b, at) | (uint32_t(Le16(b, at + 2)) << 16);
}
inline void SetLe16(Bytes& b, size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
inline void SetLe32(Bytes& b, size_t at, uint32_t v) {
  SetLe16(b, at, v & 0xFFFF);
  SetLe16(b, at + 2, v >> 16);
}
inline void SetText(Bytes& b, size_t at, const std::string& s) {
  b[at] = static_cast<uint8_t>(s.size());
  for (size_t i = 0; i < s.size(); ++i) b[at + 1 + i] = static_cast<uint8_t>(s[i]);
}
inline std::string TextAt(const Bytes& b, size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]);
}

// Random bytes, with the length byte of every text field (offset and
// capacity) within its capacity.
struct TextField {
  uint16_t at;
  uint8_t capacity;
};
inline Bytes RandomRecord(size_t size, const std::vector<TextField>& texts, std::mt19937& rng) {
  Bytes b(size);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  for (const TextField& t : texts) b[t.at] = static_cast<uint8_t>(rng() % (t.capacity + 1u));
  return b;
}

class ExitInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOK_LOCAL", "off", 1);
    unsetenv("QUICK");
    unsetenv("SBBS");
    HostUseAnonymousImage();
    HostClockManual(kLogDate, kLogTime);
    ClearFileFaults();
    // Made here, not at construction: a test may run TearDown and SetUp
    // again to start over in new directories.
    board_temp_.emplace("board");
    program_temp_.emplace("program");
    board_dir_ = board_temp_->str();
    program_dir_ = program_temp_->str();
    Session = SessionRecord{};
    Kit = SwitchRecord{};
    Kit.DebugLog = true;
    Session.NodeNumber = "001";
    Session.ProgramDir = (program_dir_ + "/").c_str();
    ResetConverter();
    SetConverterLog(WriteConverterDebug);
    StoredPassword.Clear();
  }
  void TearDown() override {
    ClearFileFaults();
    board_temp_.reset();
    program_temp_.reset();
  }

  // The drop directory as the converter's lines show it.
  std::string P() const { return board_dir_ + "\\"; }
  // The board's directory as the drop-file reader leaves it: one "\" behind.
  String Dir() const { return P().c_str(); }
  std::string BoardPath(const std::string& name) const { return board_dir_ + "/" + name; }

  void WriteBoardFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream f(BoardPath(name), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  Bytes ReadBoardFile(const std::string& name) const {
    std::string bytes = support::ReadFile(BoardPath(name));
    return Bytes(bytes.begin(), bytes.end());
  }
  bool BoardFileExists(const std::string& name) const {
    struct stat st;
    return lstat(BoardPath(name).c_str(), &st) == 0;
  }
  // The names in the board directory, exactly as spelled on the disk.
  std::set<std::string> BoardEntries() const {
    std::set<std::string> names;
    if (DIR* d = opendir(board_dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(d);
    }
    return names;
  }
  void SetDosAttributes(const std::string& name, uint8_t attributes) const {
    ASSERT_EQ(DosSetAttributes(BoardPath(name).c_str(), attributes), kDosOk);
  }

  // The messages of the log's lines; every line must carry the converter's
  // marker and the standing clock's stamps.
  std::vector<std::string> LogMessages() const {
    std::string all = LogText();
    std::vector<std::string> messages;
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find("\r\n", start);
      if (end == std::string::npos) {
        ADD_FAILURE() << "log line without CR LF: " << all.substr(start);
        break;
      }
      std::string line = all.substr(start, end - start);
      if (line.compare(0, kLinePrefix.size(), kLinePrefix) != 0) {
        ADD_FAILURE() << "not a converter line: " << line;
      } else {
        messages.push_back(line.substr(kLinePrefix.size()));
      }
      start = end + 2;
    }
    return messages;
  }
  std::string LogText() const { return support::ReadFile(program_dir_ + "/DEBUG001.QND"); }

  std::optional<support::TempDir> board_temp_;
  std::optional<support::TempDir> program_temp_;
  std::string board_dir_;
  std::string program_dir_;
};
