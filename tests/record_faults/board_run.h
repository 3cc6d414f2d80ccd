// A board directory of its own and the programs of the build run on it:
// a door run that plays one tiny prompt to a caller who has already
// answered, with the fault interposer preloaded, and vokpc recover.
#pragma once

#include <stdint.h>

#include <chrono>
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
  // Not 0: SIGKILL from outside once this much time has passed.
  std::chrono::microseconds kill_after{0};
};

class Board;

// A door run on a board whose caller has not answered yet, on a machine of
// its own (another node): it plays until Answer(). Killed at destruction
// if it still runs.
class OpenDoor {
 public:
  OpenDoor(const Board& board, const std::string& tag);
  ~OpenDoor();
  OpenDoor(const OpenDoor&) = delete;
  OpenDoor& operator=(const OpenDoor&) = delete;
  void Answer() const;
  RunResult Wait();

 private:
  struct Line;
  Line* line_;
  int pid_ = -1;
  std::string out_, err_;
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
  void Put(const std::string& name, const Bytes& bytes) const;
  void Remove(const std::string& name) const;
  // The door's runs write the debug log; Log() is its text.
  void DebugLog() { env_["QN_DEBUG"] = "on"; }
  std::string Log() const;
  // Holds the board directory as a door that converted holds it; the
  // hold ends with the object's life or Release().
  void Hold();
  void Release();
  bool Has(const std::string& name) const;
  // The names in the board directory.
  std::vector<std::string> Entries() const;
  // The board directory's files copied into another board's.
  void CopyFilesTo(const Board& other) const;

  // vok TINY /! as a board starts it, with the fault and the watched
  // calls' trace (one line each) when `trace` is given.
  RunResult Door(const Fault& fault, std::vector<std::string>* trace = nullptr) const;
  // vokpc recover on the board directory, or with these arguments.
  RunResult Recover() const;
  RunResult Vokpc(const std::vector<std::string>& args) const;

 private:
  friend class OpenDoor;
  fs::path scratch_;
  fs::path board_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> door_args_ = {"TINY", "/!"};
  int hold_fd_ = -1;
};

}  // namespace record_faults
