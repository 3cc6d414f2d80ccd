// Case files: plain text, one case a block of "key: value" lines, blocks
// parted by blank lines, "#" lines comments. A value may stand in double
// quotes (so blanks at its ends count) and is written with C escapes:
// \e (ESC), \r, \n, \t, \xNN, \\ and \". A key may come more than once.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct GoldenCase {
  std::string file;                                         // where the block stands, for messages
  int line = 0;                                             // its first line
  std::vector<std::pair<std::string, std::string>> fields;  // key, decoded value; in order

  // The first value of `key`, or empty.
  std::string Get(const std::string& key) const;
  bool Has(const std::string& key) const;
  std::vector<std::string> All(const std::string& key) const;
  std::string Where() const { return file + ":" + std::to_string(line); }
};

// Decodes the escapes of a value; `error` tells of a bad one (and where).
std::string DecodeEscapes(const std::string& text, std::string* error);

// The cases of one file; `error` is set (and the cases read so far
// returned) on a line that is no field, a bad escape, or a file that cannot
// be read.
std::vector<GoldenCase> ReadGoldenCases(const std::filesystem::path& path, std::string* error);

// The files ending in `extension` of `dir`, sorted by name.
std::vector<std::filesystem::path> CaseFiles(const std::filesystem::path& dir,
                                             const std::string& extension);

}  // namespace support
