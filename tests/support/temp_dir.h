// A directory of the test's own below $TMPDIR (or /tmp), made with mkdtemp
// so tests running at the same time never meet, and removed with all it
// holds when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace support {

class TempDir {
 public:
  // `what` goes into the name, so a directory left by a crash says whose
  // it is. A directory that cannot be made ends the test program with a
  // message: nothing after it could work.
  explicit TempDir(const std::string& what = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The path as a string, for C interfaces.
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Removes a tree, first giving its directories back their write and search
// permission (tests make read-only directories).
void RemoveTree(const std::filesystem::path& path);

}  // namespace support
