/*
 * Reads case files into lists of key and value pairs for table-driven tests. ReadGoldenCases goes
 * line by line, trims, splits at the first colon, takes off quotes and passes the value through
 * DecodeEscapes; the first bad line stops the reading. Lookups scan the fields in file order, so
 * repeated keys keep their sequence. Get answers a missing key and an empty value alike, and Has
 * tells them apart.
 */
#include "support/golden_cases.h"

#include <algorithm>
#include <sstream>

#include "support/files.h"

namespace support {

std::string GoldenCase::Get(const std::string& key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return v;
  return std::string();
}

bool GoldenCase::Has(const std::string& key) const {
  for (const auto& field : fields)
    if (field.first == key) return true;
  return false;
}

std::vector<std::string> GoldenCase::All(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& [k, v] : fields)
    if (k == key) values.push_back(v);
  return values;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// CR is dropped only at the end, for files with CR LF line ends. For a lone CR the length npos - 0
// + 1 wraps to 0, so such a line comes back empty and still parts blocks.
std::string Trimmed(const std::string& s) {
  size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return std::string();
  size_t to = s.find_last_not_of(" \t\r");
  return s.substr(from, to - from + 1);
}

}  // namespace

// Only sets *error and never clears it, so the caller passes an empty string. On a bad escape the
// bytes decoded up to it come back; columns in the messages count from 0 in `text`.
std::string DecodeEscapes(const std::string& text, std::string* error) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) {
      *error = "a \\ at the end";
      return bytes;
    }
    switch (text[i]) {
      case 'e':
        bytes += '\x1b';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case '\\':
        bytes += '\\';
        break;
      case '"':
        bytes += '"';
        break;
      case 'x': {
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = "\\x needs two hex digits at column " + std::to_string(i);
          return bytes;
        }
        // For \x1b this is 1 * 16 + 11 = 27; i then moves to the last digit and the loop steps
        // past it.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + text[i] + " at column " + std::to_string(i);
        return bytes;
    }
  }
  return bytes;
}

std::vector<GoldenCase> ReadGoldenCases(const std::filesystem::path& path, std::string* error) {
  std::vector<GoldenCase> cases;
  error->clear();
  if (!std::filesystem::is_regular_file(path)) {
    *error = path.string() + ": cannot be read";
    return cases;
  }
  std::istringstream lines(ReadFile(path));
  std::string line;
  bool in_block = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string where = path.filename().string() + ":" + std::to_string(number);
    std::string text = Trimmed(line);
    if (text.empty()) {
      in_block = false;
      continue;
    }
    // in_block stays as it is, so a comment line inside a block does not split the case.
    if (text[0] == '#') continue;
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
      *error = where + ": not a \"key: value\" line";
      return cases;
    }
    std::string value = Trimmed(text.substr(colon + 1));
    // Quotes go after trimming, so blanks inside them survive; a lone quote character is kept as
    // the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    std::string escape_error;
    std::string decoded = DecodeEscapes(value, &escape_error);
    if (!escape_error.empty()) {
      *error = where + ": " + escape_error;
      return cases;
    }
    if (!in_block) {
      cases.push_back(GoldenCase{path.filename().string(), number, {}});
      in_block = true;
    }
    cases.back().fields.emplace_back(Trimmed(text.substr(0, colon)), decoded);
  }
  return cases;
}

std::vector<std::filesystem::path> CaseFiles(const std::filesystem::path& dir,
                                             const std::string& extension) {
  std::vector<std::filesystem::path> files;
  // With ec, a directory that cannot be opened gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  // Directory order is unspecified; sorting gives the same order on each run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace support
