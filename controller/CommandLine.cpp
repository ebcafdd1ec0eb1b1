#include "controller/CommandLine.h"

namespace qv::controller {

CommandLine ParseCommandLine(std::string_view text) {
  CommandLine line;
  if (text.empty()) return line;
  if (text.find("/BATCH") != std::string_view::npos) {
    // The batch switch sets the flags outright, so it comes before the other one.
    line.remoteFlags = kRemoteBatch;
    line.remoteMode = kRemoteModeBatch;
  }
  if (text.find("/ENCDLG-OFF") != std::string_view::npos) line.remoteFlags |= kRemoteEncodeDialogsOff;
  return line;
}

}  // namespace qv::controller
