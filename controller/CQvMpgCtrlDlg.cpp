#include "controller/CQvMpgCtrlDlg.h"

#include <cstdio>
#include <cstring>

#include "QvMpgUI.h"
#include "controller/CommandLine.h"
#include "controller/FactoryDefaults.h"
#include "controller/MessageOutput.h"
#include "controller/Messages.h"
#include "controller/ProgramFiles.h"
#include "platform/sys/Registry.h"
#include "platform/ui/FileDialogs.h"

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

// The project loader's messages.
constexpr uint32_t kMesCannotOpenProject = 6507;
constexpr uint32_t kMesOtherHardware = 6690;
constexpr uint32_t kMesParametersBroken = 6695;
constexpr uint32_t kMesOtherVideoStandard = 6905;

constexpr char kProjectFilter[] = "Parameter Files (*.vel) | *.vel; ||";
/// Where the program-stream block's reserve keeps the Append check box: a u32 at 388 of the settings record.
constexpr size_t kAppendFlagAt = 16;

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
  m_recent.LoadRecentList(m_ini);
  m_recent.BuildRecentMenu(m_host.FileMenu());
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
    // The board opens with the factory settings converted, the Dolby Digital time code as the INI file says; the
    // conversion's status is not a reason to stop here.
    m_uiParam.avParam.isAddTimeCode = IsOn(s.ac3tc) ? 1 : 0;
    (void)qvUiConvert(nullptr, m_hUI, &m_clientParam, &m_uiParam, &m_initQV->param);
    const std::string mode = Message(identity.DownloadModeMessage());
    std::strncpy(m_initQV->szDownloadMode, mode.c_str(), sizeof(m_initQV->szDownloadMode) - 1);
    m_initQV->udwQVID = scanned.udwQVID;
    if (!OpenBoard()) return false;
  }

  (void)qvUiInitialize(&m_uiInit, &m_hUI);
  SetTitle(Message(kMesProduct));
  LoadDefaultProject();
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
    // Batch mode shows no box: the message goes the way every message of the window goes.
    (void)ShowMessage(kMesAifMismatch, Message(kMesAifMismatch), kMesProduct, ui::MessageIcon::kError);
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
  m_uiInit.dwBoardType = BoardIdentity::SeriesWordOf(m_wTypeCode);
  const OptionWords words = BoardIdentity::OptionWordsOf(m_wTypeCode);
  m_uiInit.dwBoardOption1 = words.option1;
  m_uiInit.dwBoardOption2 = words.option2;
  m_uiInit.dwBoardOption3 = words.option3;
  m_uiInit.dwHardwareGeneration = m_dwAIF;
}

CloseResult CQvMpgCtrlDlg::OnClose() {
  if (m_bInitDone && std::memcmp(&m_ctrlParam, &m_savedCtrlParam, sizeof m_ctrlParam) != 0) {
    const ui::MessageAnswer answer = ShowMessage(kMesSaveChanges, Message(kMesSaveChanges), kMesProduct,
                                                 ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNoCancel);
    if (answer == ui::MessageAnswer::kCancel) return CloseResult::kStayOpen;
    // A save that was cancelled or failed would lose the changes: the window stays open instead, and a write that
    // failed says so (the save commands themselves stay silent).
    if (answer == ui::MessageAnswer::kYes) {
      m_bWriteFailed = false;
      if (!OnSaveProject()) {
        if (m_bWriteFailed) {
          (void)ShowMessage(kMesCannotOpenProject, Message(kMesCannotOpenProject), kMesProduct,
                            ui::MessageIcon::kWarning);
        }
        return CloseResult::kStayOpen;
      }
    }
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
  m_recent.SaveRecentList(m_ini);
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

// ---- Project files and the project commands ----

ui::MessageAnswer CQvMpgCtrlDlg::ShowMessage(uint32_t number, const std::string& text, uint32_t caption,
                                             ui::MessageIcon icon, ui::MessageButtons buttons) {
  MessageOutput output(m_host.Boxes(), kRemoteLogWarning);
  output.SetRemoteFlags(m_dwRemoteFlags);
  output.SetRemoteServer(m_remoteServer);
  return output.Show(number, text, caption, icon, buttons);
}

bool CQvMpgCtrlDlg::WriteProjectFile(const std::string& path, bool saveCommand) {
  m_ctrlParam.tcStart = m_tcStartEdit.GetTimeCode();
  // A manual start with the stop combo's second entry takes its stop from the duration edit.
  const bool durationStop = m_ctrlParam.uwStartMode == 1 && m_ctrlParam.uwStopSelect == 1;
  m_ctrlParam.tcStop = (durationStop ? m_tcDurationEdit : m_tcStopEdit).GetTimeCode();
  m_host.TransferControlsToMembers();

  // The user default carries no estimates: it is no job of its own.
  ProjectHeader header;
  if (saveCommand) {
    header = EstimatedSizes(m_estimates, m_wTypeCode, FileInput(), m_ctrlParam.uwStopMode);
    const uint32_t append = m_host.AppendChecked() ? 1 : 0;
    std::memcpy(m_uiParam.IoParam.psParam.ubReserved + kAppendFlagAt, &append, sizeof append);
  }
  header.product = m_wTypeCode;
  header.ntsc = Ntsc();
  if (!WriteProjectImage(path, BuildProjectImage(header, m_ctrlParam, m_uiParam))) {
    m_bWriteFailed = true;
    return false;
  }
  m_savedCtrlParam = m_ctrlParam;
  m_savedUiParam = m_uiParam;
  return true;
}

bool CQvMpgCtrlDlg::WriteProject(const std::string& path) { return WriteProjectFile(path, true); }

void CQvMpgCtrlDlg::WriteUserDefault() { (void)WriteProjectFile(ProgramFile(".vel"), false); }

bool CQvMpgCtrlDlg::ReadProjectInto(const std::string& path, bool startUp, SqvCtrlParam* ctrl, SqvUiParam* ui) {
  const ProjectLoad result = ReadProject(path, ProjectExpectations{m_wTypeCode, m_ini.Settings().vsignal}, ctrl, ui);
  if (result == ProjectLoad::kCannotOpen) {
    // A user default that is not there is no fault: start-up begins from the factory settings.
    if (!startUp) {
      (void)ShowMessage(kMesCannotOpenProject, Message(kMesCannotOpenProject), kMesProduct,
                        ui::MessageIcon::kWarning);
    }
    return false;
  }
  // The file is open: until it has loaded, the window names no project.
  if (!startUp) SetTitle(Message(kMesProduct));
  uint32_t number = 0;
  std::string text;
  switch (result) {
    case ProjectLoad::kLoaded:
      return true;
    case ProjectLoad::kCannotOpen:
    case ProjectLoad::kRefused:
      return false;
    case ProjectLoad::kBroken:
      number = kMesParametersBroken;
      text = Message(number);
      break;
    case ProjectLoad::kOtherBoard: {
      number = kMesOtherHardware;
      char formatted[kQvUiMessageBufferSize + 32];
      std::snprintf(formatted, sizeof formatted, Message(number).c_str(),
                    BoardIdentity::ModelName(m_wTypeCode).c_str());
      text = formatted;
      break;
    }
    case ProjectLoad::kOtherStandard:
      number = kMesOtherVideoStandard;
      text = Message(number);
      break;
  }
  (void)ShowMessage(number, text, kMesProduct, ui::MessageIcon::kWarning);
  return false;
}

void CQvMpgCtrlDlg::AfterLoad() {
  // Automatic de-emphasis is for the boards with digital audio only.
  if (m_uiParam.avParam.fuwDigitalDeempasis == 2 && !(m_wTypeCode == 3 || m_wTypeCode == 4 || m_wTypeCode == 8 ||
                                                      m_wTypeCode == 9)) {
    m_uiParam.avParam.fuwDigitalDeempasis = 0;
  }
  ShowTimeCodes();
  m_host.ShowSettings();
  m_savedCtrlParam = m_ctrlParam;
  m_savedUiParam = m_uiParam;
}

void CQvMpgCtrlDlg::SetProjectTitle() { SetTitle(Message(kMesProduct) + "-" + m_strProjectTitle); }

bool CQvMpgCtrlDlg::LoadFrom(const std::string& path, const std::string& title, bool addToRecent) {
  m_bHasPath = false;
  SqvCtrlParam ctrl = m_ctrlParam;
  SqvUiParam ui = m_uiParam;
  if (!ReadProjectInto(path, false, &ctrl, &ui)) return false;
  m_ctrlParam = ctrl;
  m_uiParam = ui;
  m_strProjectPath = path;
  m_strProjectTitle = title;
  SetProjectTitle();
  m_bHasPath = true;
  if (addToRecent) {
    m_recent.AddRecent(path);
    m_recent.BuildRecentMenu(m_host.FileMenu());
  }
  AfterLoad();
  return true;
}

bool CQvMpgCtrlDlg::LoadProject(bool addToRecent) {
  return LoadFrom(m_strProjectPath, m_strProjectTitle, addToRecent);
}

void CQvMpgCtrlDlg::LoadDefaultProject() {
  SqvCtrlParam ctrl = m_ctrlParam;
  SqvUiParam ui = m_uiParam;
  if (!ReadProjectInto(ProgramFile(".vel"), true, &ctrl, &ui)) return;
  m_ctrlParam = ctrl;
  m_uiParam = ui;
  AfterLoad();
}

void CQvMpgCtrlDlg::OpenRecent(int index) {
  if (index < 0 || index >= m_recent.Count()) return;
  const std::string path = m_recent.Entry(index);
  (void)LoadFrom(path, RecentFiles::TitleFromPath(path), true);
}

void CQvMpgCtrlDlg::OnOpenProject() {
  ui::FileRequest request;
  request.filters = ui::ParseWindowsFilter(kProjectFilter);
  const std::optional<std::string> path = m_host.Ui().files.OpenFile(request);
  if (!path) return;
  m_strProjectPath = *path;
  m_strProjectTitle = RecentFiles::TitleFromPath(*path);
  (void)LoadProject(true);
}

bool CQvMpgCtrlDlg::OnSaveProject() {
  if (m_bHasPath) return WriteProject(m_strProjectPath);
  return OnSaveProjectAs();
}

bool CQvMpgCtrlDlg::OnSaveProjectAs() {
  ui::FileRequest request;
  request.filters = ui::ParseWindowsFilter(kProjectFilter);
  request.defaultExtension = "vel";
  request.initialPath = "*.vel";
  const std::optional<std::string> path = m_host.Ui().files.SaveFile(request);
  if (!path) return false;
  // Path, title and list follow only a written file: a failed write leaves the old project current.
  if (!WriteProject(*path)) return false;
  m_strProjectPath = *path;
  m_strProjectTitle = RecentFiles::TitleFromPath(*path);
  m_bHasPath = true;
  SetProjectTitle();
  m_recent.AddRecent(m_strProjectPath);
  m_recent.BuildRecentMenu(m_host.FileMenu());
  return true;
}

}  // namespace qv::controller
