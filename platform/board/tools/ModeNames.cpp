#include "platform/board/tools/ModeNames.h"

#include <charconv>
#include <cstring>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/sys/ReadWholeFile.h"

namespace qv::board::tools {

namespace {

struct NumberRange {
  int first;
  int last;
};
constexpr NumberRange kModeNumbers[] = {{6005, 6019}, {7190, 7198}};

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A decimal number that fits an int, digits only.
bool ReadNumber(std::string_view text, int* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<std::vector<std::string>> ReadModeNames(const std::string& path, std::string* error) {
  std::string text;
  if (const int e = sys::ReadWholeFile(path, &text); e != 0) {
    *error = path + ": " + std::strerror(e);
    return std::nullopt;
  }
  std::map<int, std::string> texts;
  std::istringstream lines(text);
  int lineNumber = 0;
  for (std::string line; std::getline(lines, line);) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    const std::vector<std::string_view> fields = Fields(line);
    if (fields[0] == "group" && fields.size() == 4) {
      int base = 0;
      int count = 0;
      if (!ReadNumber(fields[1], &base) || !ReadNumber(fields[2], &count)) {
        *error = where + "a group whose base or count is not a number";
        return std::nullopt;
      }
      continue;
    }
    if (fields.size() != 2 || fields[0].empty() || fields[0].find_first_not_of("0123456789") != std::string::npos) {
      *error = where + "neither a group nor a text";
      return std::nullopt;
    }
    int number = 0;
    if (!ReadNumber(fields[0], &number)) {
      *error = where + "a text number out of range";
      return std::nullopt;
    }
    texts[number] = std::string(fields[1]);
  }
  std::vector<std::string> names;
  for (const NumberRange& range : kModeNumbers) {
    for (int number = range.first; number <= range.last; ++number) {
      const auto it = texts.find(number);
      if (it == texts.end()) {
        *error = path + ": no text " + std::to_string(number) + " (a download mode's name)";
        return std::nullopt;
      }
      names.push_back(it->second);
    }
  }
  return names;
}

}  // namespace qv::board::tools
