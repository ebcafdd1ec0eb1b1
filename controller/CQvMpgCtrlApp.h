#pragma once
// The application's start and end around the main window: one instance per user, the command line, the test
// switch and the encoder manager's start and stop.
//
// The instance lock is a named mutex in the user's runtime directory, so one controller runs per user (two users
// of one machine each get one). The running instance holds it; one that crashed leaves it free.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "controller/CEncodeErrorDlg.h"
#include "controller/CommandLine.h"
#include "platform/ui/MessageBoxes.h"

namespace qv::sys {
class NamedMutex;
}

namespace qv::controller {

class CQvMpgCtrlDlg;

/// The name of the single-instance mutex.
constexpr char kInstanceMutexName[] = "QvMpgCtrl";

class CQvMpgCtrlApp {
 public:
  explicit CQvMpgCtrlApp(ui::MessageBoxes& boxes);
  ~CQvMpgCtrlApp();
  CQvMpgCtrlApp(const CQvMpgCtrlApp&) = delete;
  CQvMpgCtrlApp& operator=(const CQvMpgCtrlApp&) = delete;

  /// Takes the instance lock and holds it on the calling thread until ExitInstance. False when another instance
  /// holds it (this process then ends at once and shows nothing) or the lock cannot be made.
  [[nodiscard]] bool AcquireInstance();
  /// Reads the test switch ([TEST] INI of the controller's INI file).
  void ReadTestSwitch();
  /// Parses the command line and sets the main window's remote mode; that result (negative aborts the start).
  [[nodiscard]] int ProcessCommandLine(CQvMpgCtrlDlg& mainDlg, std::string_view commandLine);
  /// Starts the encoder manager unless in test mode. False after showing its failure.
  [[nodiscard]] bool StartManager();
  /// Stops the manager (unless in test mode), then the remote mode, and releases the instance lock. 0.
  int ExitInstance(CQvMpgCtrlDlg* mainDlg);

  bool AlreadyRunning() const { return m_bAlreadyRunning; }
  bool NormalOperation() const { return m_szTestMode == "x"; }
  uint32_t RemoteFlags() const { return m_dwRemoteFlags; }
  bool Batch() const { return (m_dwRemoteFlags & kRemoteBatch) != 0; }
  /// The command line's show-splash flag, for the splash window.
  bool ShowSplash() const { return m_bShowSplash; }

 private:
  bool m_bAlreadyRunning = false;
  std::string m_szTestMode = "x";
  uint32_t m_dwRemoteFlags = 0;
  bool m_bShowSplash = true;
  CEncodeErrorDlg m_errorDlg;
  std::unique_ptr<qv::sys::NamedMutex> m_hMutex;
};

}  // namespace qv::controller
