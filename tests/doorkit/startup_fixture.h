// The kit started from nothing, the program living in a temporary
// directory where its debug log lands.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "host_tools.h"
#include "support/files.h"
#include "support/temp_dir.h"

using namespace doorkit;

using support::CrLfLines;
using support::ReadFile;

// Gives each test a simulated VGA PC with a manual clock, a FOSSIL driver double, fresh session,
// switch and hook records and a temporary directory in which the program seems to live. A test
// sets variables or probes, calls Start() with the parameters and then reads the records, the
// screen or the log. Start() may be called repeatedly in one test, but the clock, the files and
// the environment variables carry over between the calls.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOK_LOCAL", "off", 1);
    // Variables from the developer's shell would change the start values, so they are removed
    // before each test and again after it.
    for (const char* name : {"QN_DEBUG", "OUTBUFF", "RASEM", "DOSDRIVE_C", "VOK_HOME"})
      unsetenv(name);
    HostSetProbes("vga");
    HostUseAnonymousImage();
    HostClockManual(kTestDate, kTestTime);
    ConsoleStart();
    FossilDoubleInstall();
    Session = SessionRecord{};
    Kit = SwitchRecord{};
    Hooks = HookRecord{};
    // The directory must exist before SetProgram, which builds the program's path from dir_.
    temp_ = std::make_unique<support::TempDir>("kit");
    dir_ = temp_->str();
    SetProgram({});
  }
  void TearDown() override {
    for (const char* name : {"QN_DEBUG", "OUTBUFF", "RASEM", "DOSDRIVE_C", "VOK_HOME"})
      unsetenv(name);
    temp_.reset();
    HostClockReal();
  }

  // The program as $dir/vok with these parameters.
  void SetProgram(const std::vector<std::string>& params) {
    std::vector<std::string> args = {dir_ + "/vok"};
    args.insert(args.end(), params.begin(), params.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    HostSetCommandLine(static_cast<int>(argv.size()), argv.data());
  }

  void Start(const std::vector<std::string>& params) {
    SetProgram(params);
    // The defaults come before the start-up, in that order, so that a second Start() does not see
    // the switches of the first.
    KitModuleDefaults();
    KitStartup();
  }

  std::vector<std::string> Log(const char* name = "DEBUG001.QND") const {
    return CrLfLines(ReadFile(dir_ + "/" + name));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }
  // The order of a directory listing is unspecified, so compare the result directly only when at
  // most one file is expected.
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename());
    return names;
  }

  std::unique_ptr<support::TempDir> temp_;
  std::string dir_;
};

// A text as a POSIX extended regular expression matching just itself.
inline std::string Literally(const std::string& text) {
  std::string r;
  for (char c : text) {
    // Puts a backslash before each special character: "a.b" becomes "a\.b", and the dot no longer
    // matches other characters.
    if (std::string(".[]{}()*+?^$|\\").find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r;
}

// " % " + MM-DD-YY + two blanks + HH:MM:SS.hh + three blanks + message.
inline std::string KitLine(const std::string& stamp_time, const std::string& message) {
  // The date is fixed to the test clock's day, so a test that runs past midnight cannot use this.
  return " % 07-27-94  " + stamp_time + "   " + message;
}
