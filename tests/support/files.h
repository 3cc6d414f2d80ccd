// Where the build and the sources are, and whole files read and written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

namespace fs = std::filesystem;

fs::path BuildDir();   // the programs vok, brux, vokpc
fs::path SourceDir();  // the repository
// A fixture file of tests/files/.
fs::path FixturePath(const std::string& relative);

// The whole file; empty when it cannot be read.
std::string ReadFile(const fs::path& path);
// Replaces the file by `bytes`; false when it could not be written.
bool WriteFile(const fs::path& path, const std::string& bytes);

// Lines ended by CR LF; a last line without one is kept with
// "<no line end>" behind it, so a missing line end shows in a comparison.
std::vector<std::string> CrLfLines(const std::string& text);

}  // namespace support
