/*
 * Parses bar-separated filter strings into descriptions with patterns, working on views of the
 * caller's text until the results are copied, and completes paths with a default extension.
 */
#include "platform/ui/FileDialogs.h"

#include <filesystem>

namespace qv::ui {
namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Keeps empty parts, so descriptions and patterns stay paired: "a||" gives "a", "" and "". Even
// empty text yields one part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::vector<FileFilter> ParseWindowsFilter(std::string_view filter) {
  std::vector<FileFilter> filters;
  const std::vector<std::string_view> parts = Split(filter, '|');
  // Steps by pairs; a last description with no pattern field after it is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::string_view description = Trimmed(parts[i]);
    if (description.empty()) break;
    FileFilter entry{std::string(description), {}};
    for (std::string_view pattern : Split(parts[i + 1], ';')) {
      pattern = Trimmed(pattern);
      if (pattern.empty()) continue;
      // On Windows "*.*" matches names without a dot too; here "*" does.
      entry.patterns.emplace_back(pattern == "*.*" ? "*" : pattern);
    }
    // A field with no usable pattern, such as " ; ", selects every file.
    if (entry.patterns.empty()) entry.patterns.emplace_back("*");
    filters.push_back(std::move(entry));
  }
  return filters;
}

std::string WithDefaultExtension(const std::string& path, std::string_view ext) {
  if (ext.empty() || path.empty()) return path;
  // Only the file name counts: with "txt", "/a.b/notes" becomes "/a.b/notes.txt". A leading dot is
  // no extension, so ".profile" becomes ".profile.txt".
  if (std::filesystem::path(path).has_extension()) return path;
  return path + "." + std::string(ext);
}

}  // namespace qv::ui
