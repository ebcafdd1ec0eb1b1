/*
 * Brackets the program's run: it takes the instance lock, reads the test switch, applies the
 * command line and starts the encoder manager, and ExitInstance undoes this at the end.
 * m_szTestMode decides whether the manager is called at all, so ReadTestSwitch has to run before
 * StartManager, and the value must stay the same until ExitInstance.
 */
#include "controller/CQvMpgCtrlApp.h"

#include "QvMpgMan.h"
#include "controller/CQvMpgCtrlDlg.h"
#include "controller/ControllerIni.h"
#include "controller/EncodeRules.h"
#include "controller/ProgramFiles.h"
#include "platform/sys/NamedMutex.h"
#include "platform/sys/Wait.h"

namespace qv::controller {

CQvMpgCtrlApp::CQvMpgCtrlApp(ui::MessageBoxes& boxes) : m_errorDlg(boxes, nullptr) {}

CQvMpgCtrlApp::~CQvMpgCtrlApp() = default;

bool CQvMpgCtrlApp::AcquireInstance() {
  // The instance that holds the mutex runs; an instance that died let it go with its death. Holding it, rather
  // than only testing that it exists, also leaves no gap between two instances started together.
  m_hMutex = qv::sys::NamedMutex::Create(kInstanceMutexName);
  // The zero timeout only polls. A wait that does not give ownership drops the object, so a null
  // m_hMutex below stands both for a lock held elsewhere and for one that could not be created.
  if (m_hMutex) {
    const uint32_t wait = m_hMutex->Wait(0);
    if (wait != qv::sys::kWaitObject0 && wait != qv::sys::kWaitAbandoned0) m_hMutex.reset();
  }
  m_bAlreadyRunning = !m_hMutex;
  return !m_bAlreadyRunning;
}

void CQvMpgCtrlApp::ReadTestSwitch() { m_szTestMode = ControllerIni(ProgramFile(".ini")).ReadTestMode(); }

int CQvMpgCtrlApp::ProcessCommandLine(CQvMpgCtrlDlg& mainDlg, std::string_view commandLine) {
  const CommandLine line = ParseCommandLine(commandLine);
  m_dwRemoteFlags = line.remoteFlags;
  m_bShowSplash = line.showSplash;
  const int result = mainDlg.SetRemoteMode(line.remoteMode);
  m_errorDlg.SetRemoteFlags(line.remoteMode == kRemoteModeBatch ? kRemoteBatch : 0);
  return result;
}

bool CQvMpgCtrlApp::StartManager() {
  if (!NormalOperation()) return true;
  SqvInit init{};
  init.szRegistoryPath = nullptr;
  const int32_t status = qvInitManager(&init, nullptr);
  if (status != 0) {
    m_errorDlg.DoModal(status, kModuleController, status);
    return false;
  }
  return true;
}

int CQvMpgCtrlApp::ExitInstance(CQvMpgCtrlDlg* mainDlg) {
  // An instance that did not get the lock has no manager to stop and no lock to release.
  if (m_bAlreadyRunning) return 0;
  if (NormalOperation()) {
    const int32_t status = qvExitManager();
    if (status != 0) {
      m_errorDlg.DoModal(status, kModuleController, status);
      return 0;
    }
  }
  if (mainDlg) (void)mainDlg->SetRemoteMode(kRemoteModeStop);
  if (m_hMutex) (void)m_hMutex->Release();
  m_hMutex.reset();
  return 0;
}

}  // namespace qv::controller
