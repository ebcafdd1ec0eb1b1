#include "tests/support/StreamProbe.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/Shell.h"

namespace qv::test {

std::string StreamFields::operator[](const std::string& key) const {
  const auto it = fields.find(key);
  return it == fields.end() ? "" : it->second;
}

long StreamFields::Number(const std::string& key) const { return std::atol((*this)[key].c_str()); }

StreamFields ProbeStream(const std::string& file, const std::string& stream, const std::string& entries) {
  StreamFields p;
  for (const std::string& line : Lines(ShellOutput("ffprobe -v error -select_streams " + stream + " -show_entries stream=" +
                                                   entries + " -of default=noprint_wrappers=1 " + file))) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) p.fields.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return p;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::string PictureTypes(const std::string& file) {
  std::string types;
  for (const std::string& line :
       Lines(ShellOutput("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " + file))) {
    types += line.front();
  }
  return types;
}

std::string GopStructureDiffers(const std::string& types, int n, int m, bool closedGop) {
  for (size_t i = 0; i + m < types.size(); ++i) {
    const int inGop = static_cast<int>(i % n);
    const char expected = inGop == 0 ? 'I' : inGop % m == 0 || (closedGop && inGop == n - 1) ? 'P' : 'B';
    if (types[i] != expected) {
      return "picture " + std::to_string(i) + " is " + types[i] + ", not " + expected + ": " + types;
    }
  }
  return "";
}

}  // namespace qv::test
