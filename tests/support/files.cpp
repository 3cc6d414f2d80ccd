/*
 * Moves whole files in binary mode, so line ends stay untouched, and splits CR LF text into lines
 * for comparison.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace support {

fs::path BuildDir() {
  return VOK_BUILD_DIR;
}

fs::path SourceDir() {
  return VOK_SOURCE_DIR;
}

fs::path FixturePath(const std::string& relative) {
  return SourceDir() / "tests" / "files" / relative;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing first flushes the buffer, so a write that fails only then still shows in the result.
  out.close();
  return static_cast<bool>(out);
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    // A CR LF at the very end adds no empty line: "a" and CR LF give just "a".
    size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

}  // namespace support
