#include "controller/CQvMpgCtrlDlg.h"

#include <cstdio>
#include <cstring>

#include "QvMpgUI.h"
#include "controller/CommandLine.h"
#include "controller/FactoryDefaults.h"
#include "controller/Messages.h"
#include "controller/ProgramFiles.h"
#include "platform/sys/Registry.h"

namespace sys = qv::sys;

namespace qv::controller {
namespace {

// Modules the error dialog names: the manager's scan (0) and the controller's own calls (1).
constexpr uint32_t kModuleScan = 0;
constexpr uint32_t kModuleController = 1;

constexpr int32_t kErrHardwareNotFound = -16224;
constexpr int32_t kErrBoardInUse = -16400;

/// Type codes of boards with live inputs whose audio interface must match the main board's.
bool NeedsAifMatch(uint16_t t) { return (t >= 1 && t <= 3) || (t >= 6 && t <= 8); }

constexpr SqvTimeCode kOneHour{1, 0, 0, 0};

}  // namespace

CQvMpgCtrlDlg::CQvMpgCtrlDlg(MainWindowHost& host)
    : m_host(host),
      m_errorDlg(host.Boxes(), [&host] { host.PostClose(); }),
      m_ini(ProgramFile(".ini")),
      m_reportPath(ProgramFile(".log")),
      m_initQV(std::make_unique<SqvInitQV>()) {}

CQvMpgCtrlDlg::~CQvMpgCtrlDlg() = default;

int CQvMpgCtrlDlg::SetRemoteMode(uint32_t mode) {
  if (mode & kRemoteModeBatch) {
    m_dwRemoteFlags |= kRemoteBatch;
    m_errorDlg.SetRemoteFlags(m_dwRemoteFlags);
    return 0;
  }
  if (mode & kRemoteModeStop) {
    // Ending batch mode stops its remote-control server; there is none yet.
    return (m_dwRemoteFlags & kRemoteBatch) ? -1 : 0;
  }
  return 0;
}

void CQvMpgCtrlDlg::SetRemoteFlags(uint32_t flags) {
  m_dwRemoteFlags = flags;
  m_errorDlg.SetRemoteFlags(flags);
}

int CQvMpgCtrlDlg::OnCreate() {
  if (!m_ini.Load()) {
    m_bDefaultPos = true;
    return 0;
  }
  const Position& main = m_ini.MainPosition();
  // Both corners must be known; one of them missing centres the window.
  m_bDefaultPos = main.x == -1 || main.y == -1;
  return 0;
}

bool CQvMpgCtrlDlg::ScanBoard(SqvSpecQV* scanned) {
  int16_t count = 0;
  const int32_t status = qvScanQV(1, scanned, &count);
  if (status != 0) {
    m_errorDlg.DoModal(status, kModuleScan, status);
    return false;
  }
  // Exactly one board is required.
  if (count != 1) {
    m_errorDlg.DoModal(kErrHardwareNotFound, kModuleScan, kErrHardwareNotFound);
    return false;
  }
  m_dwRevision = scanned->qvinfo.udwBoardType;
  return true;
}

bool CQvMpgCtrlDlg::OnInitDialog() {
  m_bInitDone = false;
  std::memset(m_initQV.get(), 0, sizeof(SqvInitQV));
  m_infoQV = SqvInfoQV{};

  const std::string test = m_ini.ReadTestMode();
  m_testMode = test != "x";
  SqvSpecQV scanned{};
  if (!m_testMode) {
    if (!ScanBoard(&scanned)) return false;
  } else {
    const ControllerIni::TestBoard board = m_ini.ReadTestBoard();
    scanned.udwBoardID = board.boardId;
    scanned.fudwFuncID = board.funcId;
    scanned.qvinfo.udwAudioDevConnect = board.audio;
    scanned.qvinfo.udwVideoDevConnect = board.video;
    scanned.qvinfo.udwVideoComponentMode = board.componentMode;
    scanned.qvinfo.udwType = board.funcId;
  }

  const BoardIdentity identity = BoardIdentity::FromScan(&scanned);
  m_dwBoardID = identity.BoardId();
  m_dwFuncID = identity.FuncId();
  m_wTypeCode = identity.TypeCode();
  m_dwAIF = identity.Aif();
  m_wAudioOption = identity.AudioOption();

  // Both hold for this run only; the INI file keeps what it says.
  SettingInformation& s = m_ini.Settings();
  if (m_dwAIF == 0 && NeedsAifMatch(m_wTypeCode)) s.vsignal = "NTS";
  if (BoardIdentity::IsFileOnly(m_wTypeCode) && IsOn(s.vtrControlMode)) s.vtrControlMode = "x";

  ResetParams();
  FillUiInit();
  if (!(m_dwRemoteFlags & kRemoteBatch)) m_host.ShowSplashAndWait();
  (void)qvUiInitialize(&m_uiInit, &m_hUI);

  if (test != "o") {
    // The board opens with the factory settings converted; its status is not a reason to stop here.
    (void)qvUiConvert(nullptr, m_hUI, &m_clientParam, &m_uiParam, &m_initQV->param);
    const std::string mode = Message(identity.DownloadModeMessage());
    std::strncpy(m_initQV->szDownloadMode, mode.c_str(), sizeof(m_initQV->szDownloadMode) - 1);
    m_initQV->udwQVID = scanned.udwQVID;
    if (!OpenBoard()) return false;
  }

  (void)qvUiInitialize(&m_uiInit, &m_hUI);
  SetTitle(Message(kMesProduct));
  m_uiInit.dwActionMode = FileInput() ? 1 : 0;
  (void)qvUiInitialize(&m_uiInit, &m_hUI);
  m_savedCtrlParam = m_ctrlParam;
  m_savedUiParam = m_uiParam;
  ShowTimeCodes();
  m_bInitDone = true;
  return true;
}

bool CQvMpgCtrlDlg::OpenBoard() {
  int32_t status = qvOpenQV(m_initQV.get(), &m_infoQV, &m_hQV);
  if (status != 0) {
    m_errorDlg.DoModal(status, kModuleController, status);
    // A board that another program holds is no reason to stop: start-up goes on without its information.
    return status == kErrBoardInUse;
  }
  SqvInfoQV info{};
  status = qvReadQVInfo(m_hQV, &info);
  const int32_t closed = qvCloseQV(m_hQV);
  m_hQV = nullptr;
  if (status == 0) status = closed;
  if (status != 0) {
    m_errorDlg.DoModal(status, kModuleController, status);
    return false;
  }
  if (NeedsAifMatch(m_wTypeCode) && info.info.udwAIFBoardRevision != m_dwAIF) {
    (void)ShowMessage(m_host.Boxes(), kMesAifMismatch, kMesProduct, ui::MessageIcon::kError);
    m_host.PostClose();
    return false;
  }
  SqvSpecQV scanned{};
  return ScanBoard(&scanned);
}

void CQvMpgCtrlDlg::ResetParams() {
  ResetCtrlParam(&m_ctrlParam);
  const std::string vt = m_ini.ReadSetupLevel();
  ResetUiParam(&m_uiParam, DefaultsBoard{m_wTypeCode, m_dwAIF, m_dwFuncID, !vt.empty() && vt[0] == 'B'});
}

void CQvMpgCtrlDlg::FillUiInit() {
  m_uiInit = SqvUiInit{};
  m_uiInit.dwActionMode = BoardIdentity::IsFileOnly(m_wTypeCode) ? 0 : 1;
  m_uiInit.dwVtrControl = TapeDeckControl() ? 1 : 0;
  m_uiInit.dwBoardType = m_dwFuncID & 1u;
  const OptionWords words = BoardIdentity::OptionWordsOf(m_wTypeCode);
  m_uiInit.dwBoardOption1 = words.option1;
  m_uiInit.dwBoardOption2 = words.option2;
  m_uiInit.dwBoardOption3 = words.option3;
  m_uiInit.dwHardwareGeneration = m_dwAIF;
}

CloseResult CQvMpgCtrlDlg::OnClose() {
  if (m_bInitDone && std::memcmp(&m_ctrlParam, &m_savedCtrlParam, sizeof m_ctrlParam) != 0) {
    const ui::MessageAnswer answer = ShowMessage(m_host.Boxes(), kMesSaveChanges, kMesProduct,
                                                 ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNoCancel);
    if (answer == ui::MessageAnswer::kCancel) return CloseResult::kStayOpen;
    // Projects cannot be saved yet: rather than lose the changes, the window stays open.
    if (answer == ui::MessageAnswer::kYes) return CloseResult::kStayOpen;
  }
  if (!m_bInitDone) return CloseResult::kEndProcess;
  return CloseResult::kDestroy;
}

void CQvMpgCtrlDlg::OnDestroy(const std::vector<std::string> (&histories)[kHistoryLists]) {
  (void)qvUiExit(m_hUI);
  for (int list = 0; list < kHistoryLists; ++list) {
    (void)m_ini.WriteHistory(static_cast<HistoryList>(list), histories[list]);
  }
  (void)m_ini.WriteDisplay();
}

void CQvMpgCtrlDlg::SetTitle(const std::string& text) {
  sys::RegKey key;
  if (key.Create(sys::HKEY_LOCAL_MACHINE, kControllerKey) == 0) (void)sys::RegSetString(key.Get(), "Title", text);
  m_host.SetWindowText(text);
}

void CQvMpgCtrlDlg::OnProperties(const std::function<bool(CPropertiesDlg&)>& run) {
  CPropertiesDlg dialog(m_host.Ui());
  FillProperties(dialog);
  if (!run(dialog)) return;
  TakeProperties(dialog);
}

void CQvMpgCtrlDlg::ShowTimeCodes() {
  char text[16];
  const auto put = [&text](timecode::TimeCodeEditModel& edit, uint16_t mode, const SqvTimeCode& tc) {
    edit.SetMode(mode);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
    edit.SetText(text);
  };
  put(m_tcStartEdit, TimeCodeMode(), m_ctrlParam.tcStart);
  put(m_tcStopEdit, TimeCodeMode(), m_ctrlParam.tcStop);
  put(m_tcDurationEdit, TimeCodeMode(), m_ctrlParam.tcStop);
}

void CQvMpgCtrlDlg::FillProperties(CPropertiesDlg& dialog) const {
  const SettingInformation& s = m_ini.Settings();
  char folder[260] = {};
  qvUiGetIniPara("SettingInformation", "BatFolder", "C:\\", sizeof folder, folder);
  dialog.batchFolder = folder;
  dialog.isInfoFile = IsOn(s.infofile);
  dialog.isVtrControl = IsOn(s.vtrControlMode);
  dialog.isAllowVobOver1G = IsOn(s.split);
  dialog.isAc3TimeCode = IsOn(s.ac3tc);
  dialog.videoExtension = s.mpegExtension;
  dialog.videoStandard = Ntsc() ? 0 : 1;
  const uint16_t t = m_wTypeCode;
  dialog.isPalOffered = (m_dwAIF != 0 || t == 0 || t == 4 || t == 5 || t == 9) ? 1 : 0;
  dialog.boardType = t;
}

void CQvMpgCtrlDlg::TakeVideoStandard(bool pal) {
  SettingInformation& s = m_ini.Settings();
  if (pal == Ntsc()) {
    s.vsignal = pal ? "PAL" : "NTS";
    m_ctrlParam.uwFrameType = BoardIdentity::IsFileOnly(m_wTypeCode) ? (pal ? 1 : 2) : 0;
    m_ctrlParam.tcStart = kOneHour;
    m_ctrlParam.tcStop = kOneHour;
    m_uiParam.avParam.tcOutInit = kOneHour;
    m_uiParam.avParam.fuwOutTcMode = 0;
    ShowTimeCodes();
  }
  (void)m_ini.WriteSetting("Vsignal", Ntsc() ? "NTSC" : "PAL");
}

void CQvMpgCtrlDlg::TakeTapeDeckControl(bool on) {
  // Connecting to and disconnecting from the deck program come with the deck client.
  SettingInformation& s = m_ini.Settings();
  s.vtrControlMode = on ? "o" : "x";
  (void)m_ini.WriteSetting("VtrControlMode", s.vtrControlMode);
}

void CQvMpgCtrlDlg::TakeProperties(const CPropertiesDlg& dialog) {
  TakeVideoStandard(dialog.videoStandard == 1);
  TakeTapeDeckControl(dialog.isVtrControl != 0);
  SettingInformation& s = m_ini.Settings();
  // The text after the last point, looked for within the first ten characters.
  const std::string head = dialog.videoExtension.substr(0, 10);
  const size_t dot = head.rfind('.');
  s.mpegExtension = ("*." + (dot == std::string::npos ? head : head.substr(dot + 1))).substr(0, kExtensionWidth - 1);
  (void)m_ini.WriteSetting("MpegExtension", s.mpegExtension);
  s.infofile = dialog.isInfoFile ? "o" : "x";
  s.split = dialog.isAllowVobOver1G ? "o" : "x";
  s.ac3tc = dialog.isAc3TimeCode ? "o" : "x";
  (void)m_ini.WriteSetting("Infofile", s.infofile);
  (void)m_ini.WriteSetting("Split", s.split);
  (void)m_ini.WriteSetting("AC3TC", s.ac3tc);
  m_uiInit.dwActionMode = FileInput() ? 1 : 0;
  m_uiInit.dwVtrControl = TapeDeckControl() ? 1 : 0;
  (void)qvUiInitialize(&m_uiInit, &m_hUI);
}

}  // namespace qv::controller
