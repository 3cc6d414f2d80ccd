// A scratch directory for DOS service tests, and the process state they
// change (current drive and directory, drive mappings) put back after each.
// The directory lies under $TMPDIR or /tmp, which must keep user extended attributes
// (ext4, xfs, btrfs and tmpfs with user_xattr do).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dos_dirs.h"
#include "dos_files.h"
#include "runtime.h"
#include "support/files.h"
#include "support/temp_dir.h"

class DosDirTest : public ::testing::Test {
 public:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    start_cwd_ = cwd;
  }

  void TearDown() override {
    for (const std::string& name : mapped_) unsetenv(name.c_str());
    DosChangeDir(start_cwd_.c_str());  // the host tree again, as at the start
    ASSERT_EQ(chdir(start_cwd_.c_str()), 0);
  }

  // Maps drive `letter` to `sub` below the scratch directory.
  void MapDrive(char letter, const std::string& sub = "") {
    std::string name = std::string("DOSDRIVE_") + letter;
    setenv(name.c_str(), Host(sub).c_str(), 1);
    mapped_.push_back(name);
  }

  std::string Host(const std::string& rel) const { return rel.empty() ? dir_ : dir_ + "/" + rel; }

  void Write(const std::string& rel, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << content;
  }
  void MakeDir(const std::string& rel) { std::filesystem::create_directories(Host(rel)); }
  void SetDosAttrib(const std::string& rel, const std::string& raw) {
    ASSERT_EQ(setxattr(Host(rel).c_str(), "user.DOSATTRIB", raw.data(), raw.size(), 0), 0)
        << "the scratch file system must keep user extended attributes";
  }

  std::string Read(const std::string& rel) const { return support::ReadFile(Host(rel)); }

  // Names in a directory of the scratch tree, as spelled on disk.
  std::set<std::string> Names(const std::string& rel = "") const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Host(rel))) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  // The DOS path of an entry below the scratch directory, written with
  // backslashes and a case of its own.
  std::string Dos(const std::string& rel) const {
    std::string path = dir_ + "\\" + rel;
    std::replace(path.begin() + dir_.size(), path.end(), '/', '\\');
    return path;
  }

  std::string start_cwd_;
  support::TempDir temp_{"dos"};
  std::string dir_ = temp_.str();
  std::vector<std::string> mapped_;
};
