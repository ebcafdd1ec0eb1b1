#include "controller/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace qv::controller {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A server start: "/Embedding" or "/Automation" (or with "-") as a word of its own.
bool StartedAsServer(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t begin = text.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(" \t", begin), text.size());
    const std::string_view word = text.substr(begin, end - begin);
    if (word.size() > 1 && (word[0] == '/' || word[0] == '-') &&
        (SameIgnoringCase(word.substr(1), "Embedding") || SameIgnoringCase(word.substr(1), "Automation"))) {
      return true;
    }
    at = end;
  }
  return false;
}

}  // namespace

CommandLine ParseCommandLine(std::string_view text) {
  CommandLine line;
  if (text.empty()) return line;
  line.showSplash = !StartedAsServer(text);
  if (text.find("/BATCH") != std::string_view::npos) {
    // The batch switch sets the flags outright, so it comes before the other one.
    line.remoteFlags = kRemoteBatch;
    line.remoteMode = kRemoteModeBatch;
  }
  if (text.find("/ENCDLG-OFF") != std::string_view::npos) line.remoteFlags |= kRemoteEncodeDialogsOff;
  return line;
}

}  // namespace qv::controller
