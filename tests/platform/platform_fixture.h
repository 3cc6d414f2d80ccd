// A temporary directory per test, removed afterwards, and the environment
// variables a test sets put back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

// Gives a test its own directory and notes in saved_ how a variable stood before SetEnv changes
// it, for TearDown to work through.
class TempDirTest : public ::testing::Test {
 public:
  void TearDown() override {
    for (auto& [name, value, had] : saved_) {
      if (had) {
        setenv(name.c_str(), value.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void SetEnv(const char* name, const char* value) {
    const char* old = getenv(name);
    // Copied before setenv, which may invalidate getenv's pointer; had tells an unset variable
    // from an empty one.
    saved_.push_back({name, old ? old : "", old != nullptr});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  support::TempDir temp_{"platform"};
  // Initialised from temp_, so temp_ must stay declared first.
  std::string dir_ = temp_.str();

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved_;
};
