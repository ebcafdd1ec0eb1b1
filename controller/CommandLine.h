#pragma once
// The controller's command line: two switches, found anywhere in it, case-sensitively.

#include <cstdint>
#include <string_view>

namespace qv::controller {

/// m_dwRemoteFlags bits.
constexpr uint32_t kRemoteEncodeDialogsOff = 1;  // "/ENCDLG-OFF": the encode dialogs close themselves at the end
constexpr uint32_t kRemoteBatch = 2;             // "/BATCH": started by the batch scheduler

/// SetRemoteMode's argument.
constexpr uint32_t kRemoteModeNormal = 1;
constexpr uint32_t kRemoteModeBatch = 2;
constexpr uint32_t kRemoteModeStop = 4;

struct CommandLine {
  uint32_t remoteFlags = 0;
  uint32_t remoteMode = kRemoteModeNormal;
  /// The class library's show-splash flag: off when the program is started as an embedded or automation server.
  bool showSplash = true;
};

/// The two switches are found anywhere, and order and position do not matter. The class library's server switches
/// ("/Embedding", "/Automation", or with "-"; any case) are whole words and turn the splash window off.
[[nodiscard]] CommandLine ParseCommandLine(std::string_view text);

}  // namespace qv::controller
