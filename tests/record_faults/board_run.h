// A board directory of its own and the programs of the build run on it:
// a door run that plays one tiny prompt to a caller who has already
// answered, with the fault interposer preloaded, and vokpc recover.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace record_faults {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct RunResult {
  int code = -1;    // exit code, 128 + signal, -1 when it had to be killed
  std::string err;  // standard error
  std::string out;  // standard output
};

struct Fault {
  long at = 0;  // 1-based watched call; 0: none
  const char* action = "kill";
};

// A temporary directory (removed at the end) with a board in it.
class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const fs::path& dir() const { return board_; }
  // dorinfo1.def and EXITINFO.BBS; QUICK or SBBS for the door's runs.
  void Write(const Bytes& record, const char* quick, const char* sbbs);
  Bytes Read(const std::string& name) const;
  bool Has(const std::string& name) const;
  // The names in the board directory.
  std::vector<std::string> Entries() const;
  // The board directory's files copied into another board's.
  void CopyFilesTo(const Board& other) const;

  // vok TINY /! as a board starts it, with the fault and the watched
  // calls' trace (one line each) when `trace` is given.
  RunResult Door(const Fault& fault, std::vector<std::string>* trace = nullptr) const;
  RunResult Recover() const;

 private:
  fs::path scratch_;
  fs::path board_;
  std::map<std::string, std::string> env_;
};

}  // namespace record_faults
