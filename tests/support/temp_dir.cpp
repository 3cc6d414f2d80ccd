/*
 * Makes a uniquely named directory and later removes it, ignoring errors on the way out.
 */
#include "support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace support {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& what) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vok-" + what + "-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    perror(("test support: cannot make a temporary directory " + pattern).c_str());
    abort();
  }
  path_ = name.data();
}

TempDir::~TempDir() {
  RemoveTree(path_);
}

void RemoveTree(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Must happen before increment, which opens this directory to descend into it.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path, ec);
}

}  // namespace support
