#pragma once
// What the main window's message output needs of the remote-control server in batch mode: the server's status
// and its log, which the remote client reads instead of a message box.

#include <cstdint>
#include <string>

namespace qv::controller {

/// Status values during which a message goes to the remote log instead of a box: an encode runs, or waits.
constexpr uint32_t kRemoteStatusEncoding = 4;
constexpr uint32_t kRemoteStatusStandbyEncode = 16;
/// The log flag of the main window's and the encode dialogs' messages.
constexpr int kRemoteLogFlagDialog = 2;

class RemoteLog {
 public:
  virtual ~RemoteLog() = default;
  [[nodiscard]] virtual uint32_t GetStatus() const = 0;
  virtual void SendLog(const std::string& text, int flag) = 0;
};

}  // namespace qv::controller
