// The kit started from nothing, the program living in a temporary
// directory where its debug log lands.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door_fixture.h"

// Starts the kit from nothing for each test, on an emulated machine and in a throwaway directory.
// SetUp fixes the probes, the clock, the console and the driver double, resets Session, Kit and
// Hooks, and makes the directory the program's home. A test then prepares the environment and
// calls Start, which sets the command line before running the kit's defaults and start-up. What
// the kit logged comes back through Log as separate lines, ready to compare with those KitLine
// builds.
inline std::string MakeTempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vok-kit-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X characters in place, so it needs a writable buffer ended by a null
  // byte. On failure the empty result trips the assertion in SetUp.
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return std::string();
  return std::string(buffer.data());
}

// A file that can't be opened reads as empty text, which CrLfLines turns into no lines at all.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lines of a file ended by CR LF; a last line without one is kept as it is.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      // The mark makes an unfinished line fail a comparison: "a\r\nb" gives "a" and "b<no line
      // end>".
      lines.push_back(text.substr(from) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOK_LOCAL", "off", 1);
    // Values from the shell that runs the tests would otherwise steer the start-up.
    for (const char* name : {"QN_DEBUG", "OUTBUFF", "RASEM", "DOSDRIVE_C", "VOK_HOME"})
      unsetenv(name);
    HostSetProbes("vga");
    HostUseAnonymousImage();
    HostClockManual(kTestDate, kTestTime);
    ConsoleStart();
    FossilDoubleInstall();
    Session = DoorSession{};
    Kit = KitSwitches{};
    Hooks = KitHooks{};
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    SetProgram({});
  }
  void TearDown() override {
    for (const char* name : {"QN_DEBUG", "OUTBUFF", "RASEM", "DOSDRIVE_C", "VOK_HOME"})
      unsetenv(name);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    HostClockReal();
  }

  // The program as $dir/vok with these parameters.
  void SetProgram(const std::vector<std::string>& params) {
    std::vector<std::string> args = {dir_ + "/vok"};
    args.insert(args.end(), params.begin(), params.end());
    std::vector<const char*> argv;
    // Pointers are taken only once args is complete; growing it afterwards could move the strings
    // and leave argv dangling.
    for (const std::string& a : args) argv.push_back(a.c_str());
    HostSetCommandLine(static_cast<int>(argv.size()), argv.data());
  }

  // Can be called again within a test. The clock, the environment and the files in dir_ carry over
  // from the earlier start.
  void Start(const std::vector<std::string>& params) {
    SetProgram(params);
    KitModuleDefaults();
    KitStartup();
  }

  std::vector<std::string> Log(const char* name = "DEBUG001.QND") const {
    return CrLfLines(ReadFile(dir_ + "/" + name));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    // The order of the entries is unspecified, so a test expecting several files has to sort them.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename());
    return names;
  }

  std::string dir_;
};

// A text as a POSIX extended regular expression matching just itself.
inline std::string Literally(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (std::string(".[]{}()*+?^$|\\").find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r;
}

// " % " + MM-DD-YY + two blanks + HH:MM:SS.hh + three blanks + message.
inline std::string KitLine(const std::string& stamp_time, const std::string& message) {
  return " % 07-27-94  " + stamp_time + "   " + message;
}
