#include "platform/board/tools/FirmwarePlan.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qv::board::tools {

namespace {

std::vector<std::string> Words(const std::string& name) {
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t dash = name.find('-'); dash != std::string::npos; dash = name.find('-', start)) {
    words.push_back(name.substr(start, dash - start));
    start = dash + 1;
  }
  words.push_back(name.substr(start));
  return words;
}

bool IsStream(const std::string& word) {
  if (word == "TS") return true;
  return word.size() >= 2 && word[0] == 'R' &&
         std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A section name of the list that fits the records' mode field (31 characters and a NUL): printable, no
// brackets, no blanks at its ends.
bool IsModeName(const std::string& mode) {
  return !mode.empty() && mode.size() <= FirmwarePlan::kMaxModeLength && mode.front() != ' ' && mode.back() != ' ' &&
         std::all_of(mode.begin(), mode.end(), [](char c) { return c >= ' ' && c <= '~' && c != '[' && c != ']'; });
}

std::string InFolder(const std::string& file) { return std::string(FirmwarePlan::kFolder) + "\\" + file; }

// Adds the part named `name` with `extension` once; its path relative to the Windows directory.
std::string Part(std::vector<FirmwarePart>& parts, const std::string& name, const char* extension) {
  const std::string file = InFolder(name + extension);
  if (std::none_of(parts.begin(), parts.end(), [&](const FirmwarePart& p) { return p.file == file; })) {
    parts.push_back({file, name});
  }
  return file;
}

}  // namespace

std::optional<FirmwarePlan> FirmwarePlan::Make(const std::vector<std::string>& modes, std::string* error) {
  if (modes.empty()) {
    *error = "no download mode";
    return std::nullopt;
  }
  FirmwarePlan plan;
  plan.m_mpg = InFolder("qvmpg.mpg");
  std::set<std::string> seen;
  for (const std::string& mode : modes) {
    if (!IsModeName(mode)) {
      *error = "\"" + mode + "\" is no download mode name";
      return std::nullopt;
    }
    if (Lower(mode) == kPowerOn) {
      *error = "\"" + mode + "\" is the section of a board without a mode";
      return std::nullopt;
    }
    if (!seen.insert(Lower(mode)).second) {
      *error = "download mode \"" + mode + "\" named twice";
      return std::nullopt;
    }
    const std::vector<std::string> words = Words(mode);
    const auto stream = std::find_if(words.begin(), words.end(), IsStream);
    if (stream == words.end()) {
      *error = "download mode \"" + mode + "\" has no stream word (R and a digit, or TS)";
      return std::nullopt;
    }
    auto rest = stream + 1;
    std::string variant = "std";
    if (rest != words.end() && (*rest == "At" || *rest == "Av")) variant = Lower(*rest++);
    std::string coder;
    for (; rest != words.end(); ++rest) coder += (coder.empty() ? "" : "-") + Lower(*rest);
    if (coder.empty()) {
      *error = "download mode \"" + mode + "\" names no audio coder";
      return std::nullopt;
    }
    ModeFiles files;
    files.mode = mode;
    files.adsp = Part(plan.m_adsp, "adsp-" + coder, ".dsp");
    files.vdsp = Part(plan.m_vdsp, "vdsp-" + variant, ".dsp");
    files.fpga = Part(plan.m_fpga, "fpga-" + Lower(*stream), ".stp");
    files.mpg = plan.m_mpg;
    plan.m_sections.push_back(std::move(files));
  }
  // Extensions no part has: no mode names these files.
  plan.m_sections.push_back({kPowerOn, InFolder("power-on.adsp"), InFolder("power-on.vdsp"),
                             InFolder("power-on.fpga"), InFolder("power-on.mpg")});
  return plan;
}

}  // namespace qv::board::tools
