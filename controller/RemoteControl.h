#pragma once
// What the encode dialogs and the error dialog use of the remote-control server that the batch scheduler drives
// the controller through: its status word, its message log and the progress. The server implements it; tests fake it.

#include <cstdint>
#include <string>

namespace qv::controller {

/// Status words of the remote-control server, as the remote client sees them.
constexpr uint32_t kRemoteStatusNormal = 1;         // "Normal_B": the window is shown for editing
constexpr uint32_t kRemoteStatusHide = 2;           // "Hide_B"
constexpr uint32_t kRemoteStatusEncoding = 4;       // "Encoding_B": an encode runs
constexpr uint32_t kRemoteStatusEndEncode = 8;      // "End_Enc_B"
constexpr uint32_t kRemoteStatusStandbyEncode = 16;  // "Stdby_Enc_B": an encode waits for its start

/// Flags a message carries to the remote log; the client's result word is made from their OR.
constexpr uint32_t kRemoteLogError = 1;     // the error dialog's messages
constexpr uint32_t kRemoteLogWarning = 2;   // the main window's and the encode dialogs' messages
constexpr uint32_t kRemoteLogUserStop = 4;  // "User Stopped"

class RemoteControl {
 public:
  virtual ~RemoteControl() = default;
  /// The status word while a client follows it, else 0.
  [[nodiscard]] virtual uint32_t GetStatus() const = 0;
  /// Hands `text` to the client's message log with `flag`; dropped when no client follows the log.
  virtual void SendLog(const std::string& text, uint32_t flag) = 0;
  /// Makes `status` the status word and tells the client that follows it.
  virtual void SendStatus(uint32_t status) = 0;
  /// The progress value the client reads.
  virtual void SetProgress(uint32_t value) = 0;
};

}  // namespace qv::controller
