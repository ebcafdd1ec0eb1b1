#include "platform/board/tools/ModeNames.h"

#include <cstring>
#include <map>
#include <sstream>

#include "platform/sys/ReadWholeFile.h"

namespace qv::board::tools {

namespace {

struct NumberRange {
  int first;
  int last;
};
constexpr NumberRange kModeNumbers[] = {{6005, 6019}, {7190, 7198}};

}  // namespace

std::optional<std::vector<std::string>> ReadModeNames(const std::string& path, std::string* error) {
  std::string text;
  if (const int e = sys::ReadWholeFile(path, &text); e != 0) {
    *error = path + ": " + std::strerror(e);
    return std::nullopt;
  }
  std::map<int, std::string> texts;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string::npos || line.find_first_not_of("0123456789") != tab) continue;
    texts[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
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
