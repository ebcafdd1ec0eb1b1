/*
 * Holds the main window's logic and leaves controls, menus and the cursor to m_host. OnInitDialog
 * identifies the board, fills the parameter records with factory settings, tries the board and
 * loads the default project. Project commands and the Properties dialog then change those records,
 * and a copy of m_ctrlParam taken at each load or save lets OnClose see unsaved changes. RunEncode
 * turns the records into an encode condition, opens the board and passes everything to the
 * real-time or the off-line dialog; EndEncode closes the board again.
 */
#include "controller/CQvMpgCtrlDlg.h"

#include <cstdio>
#include <cstring>

#include "QvMpgUI.h"
#include "controller/CommandLine.h"
#include "controller/input/ReaderResult.h"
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

// ScanBoard raises this code itself when the scan succeeds but does not find exactly one board.
constexpr int32_t kErrHardwareNotFound = -16224;
// The one open failure that is tolerated: start-up goes on, and an encode is given up without
// ending the program.
constexpr int32_t kErrBoardInUse = -16400;

/// Type codes of boards with live inputs whose audio interface must match the main board's.
bool NeedsAifMatch(uint16_t t) { return (t >= 1 && t <= 3) || (t >= 6 && t <= 8); }

// TakeVideoStandard puts the start, stop and output time codes back to 01:00:00:00 when the
// standard changes.
constexpr SqvTimeCode kOneHour{1, 0, 0, 0};

// The project loader's messages.
constexpr uint32_t kMesCannotOpenProject = 6507;
// The text of this message is a format string that takes the board's model name.
constexpr uint32_t kMesOtherHardware = 6690;
constexpr uint32_t kMesParametersBroken = 6695;
constexpr uint32_t kMesOtherVideoStandard = 6905;

/// Until the validation before an encode is built, every setting is let through.
class UncheckedSettings final : public EncodeSettingsCheck {
 public:
  // RunEncode gives up on a result of 1, so 0 lets it go on.
  int CheckEncodeSettings() override { return 0; }
};

constexpr char kProjectFilter[] = "Parameter Files (*.vel) | *.vel; ||";
/// Where the program-stream block's reserve keeps the Append check box: a u32 at 388 of the settings record.
constexpr size_t kAppendFlagAt = 16;

}  // namespace

CQvMpgCtrlDlg::CQvMpgCtrlDlg(MainWindowHost& host)
    : m_host(host),
      m_errorDlg(host.Boxes(), [&host] { host.PostClose(); }),
      m_ini(ProgramFile(".ini")),
      m_reportPath(ProgramFile(".log")),
      m_initQV(std::make_unique<SqvInitQV>()),
      m_ownCheck(std::make_unique<UncheckedSettings>()),
      m_rtHandOver(std::make_unique<RealTimeHandOver>()),
      m_offHandOver(std::make_unique<OfflineHandOver>()) {
  // An empty set selects the window's own objects, so no seam is null when RunEncode uses it.
  SetEncodeSeams({});
}

CQvMpgCtrlDlg::~CQvMpgCtrlDlg() = default;

// The batch bit is tested first and returns, so a mode with both bits set enters batch mode and
// does not stop it. The error dialog keeps its own copy of the flags and has to be told of each
// change.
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
  // An INI file that cannot be loaded is no failure: the window just opens at its default
  // position.
  if (!m_ini.Load()) {
    m_bDefaultPos = true;
    return 0;
  }
  const Position& main = m_ini.MainPosition();
  // Both corners must be known; one of them missing centres the window.
  m_bDefaultPos = main.x == -1 || main.y == -1;
  return 0;
}

// Start-up uses this twice: first to identify the board, then from OpenBoard after the board was
// closed again. The second call serves as a check and refreshes m_dwRevision; its scan record is
// dropped.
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

// The order matters: the board's identity steers the factory settings, these are converted before
// the board is opened, and the default project goes over them last. A return of false leaves
// m_bInitDone false, and OnClose then asks nothing and answers kEndProcess.
bool CQvMpgCtrlDlg::OnInitDialog() {
  m_bInitDone = false;
  m_trace.Restart();
  m_recent.LoadRecentList(m_ini);
  m_recent.BuildRecentMenu(m_host.FileMenu());
  std::memset(m_initQV.get(), 0, sizeof(SqvInitQV));
  m_infoQV = SqvInfoQV{};

  const std::string test = m_ini.ReadTestMode();
  // Any value but "x" takes the board's identity from the INI file instead of a scan. The value
  // "o" also skips opening the board further down; other test values still open it.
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
  // FillProperties offers no PAL button for these same boards, so the two conditions must stay in
  // step.
  if (m_dwAIF == 0 && NeedsAifMatch(m_wTypeCode)) s.vsignal = "NTS";
  if (BoardIdentity::IsFileOnly(m_wTypeCode) && IsOn(s.vtrControlMode)) s.vtrControlMode = "x";

  // Both calls read the type code and the audio interface revision, so they must follow the
  // identification above.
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
    // The record was cleared above and the copy stops one byte short of the field, so the text
    // stays terminated even when it is cut.
    std::strncpy(m_initQV->szDownloadMode, mode.c_str(), sizeof(m_initQV->szDownloadMode) - 1);
    m_initQV->udwQVID = scanned.udwQVID;
    if (!OpenBoard()) return false;
  }

  (void)qvUiInitialize(&m_uiInit, &m_hUI);
  SetTitle(Message(kMesProduct));
  LoadDefaultProject();
  // FillUiInit chose the action mode by board type alone. With the default project loaded,
  // FileInput() decides instead, and the library has to be told again.
  m_uiInit.dwActionMode = FileInput() ? 1 : 0;
  (void)qvUiInitialize(&m_uiInit, &m_hUI);
  // The baseline for OnClose. LoadDefaultProject sets it only when it loads a file, so a start
  // from the factory settings needs it here.
  m_savedCtrlParam = m_ctrlParam;
  m_savedUiParam = m_uiParam;
  ShowTimeCodes();
  m_bInitDone = true;
  return true;
}

// Opens the board just long enough to read its information. On success m_hQV is null again, and
// RunEncode opens the board anew for each encode.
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
  // The board is closed even when reading failed. The read's status wins over the close's, so the
  // error shown is the one that came first.
  if (status == 0) status = closed;
  if (status != 0) {
    m_errorDlg.DoModal(status, kModuleController, status);
    return false;
  }
  // The revision read from the open board must equal the one from the scan. A board of type 2
  // scanned with revision 0 that reports 1, for example, gets the message, asks the window to
  // close and fails the start.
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
  // Only a setup level that begins with "B" sets the last flag; an empty level counts as not "B".
  // RunEncode repeats this test for hardware generation 0.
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

// The result tells the caller how to go on: kStayOpen after Cancel or a save that did not happen,
// kEndProcess when start-up did not finish, otherwise kDestroy. Answering No goes on to close and
// drops the changes.
CloseResult CQvMpgCtrlDlg::OnClose() {
  if (m_bInitDone && std::memcmp(&m_ctrlParam, &m_savedCtrlParam, sizeof m_ctrlParam) != 0) {
    const ui::MessageAnswer answer = ShowMessage(kMesSaveChanges, Message(kMesSaveChanges), kMesProduct,
                                                 ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNoCancel);
    if (answer == ui::MessageAnswer::kCancel) return CloseResult::kStayOpen;
    // A save that was cancelled or failed would lose the changes: the window stays open instead, and a write that
    // failed says so (the save commands themselves stay silent).
    if (answer == ui::MessageAnswer::kYes) {
      // Cleared first, so a true value afterwards can only come from this save. OnSaveProject also
      // returns false when the user cancels the file dialog, and then no warning is shown.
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

// The caller passes one vector for each history list, indexed by the HistoryList values.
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
  // The title is also kept in the registry. A failure there is ignored, and the window gets its
  // text all the same.
  if (key.Create(sys::HKEY_LOCAL_MACHINE, kControllerKey) == 0) (void)sys::RegSetString(key.Get(), "Title", text);
  m_host.SetWindowText(text);
}

// `run` shows the dialog and says whether to take its result. The dialog saves its controls into
// its fields on Cancel too, so this return value alone keeps a cancelled edit out of the settings.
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
    // Two digits for each part: {1, 0, 0, 0} becomes "01:00:00:00", eleven characters and the
    // terminator.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
    edit.SetText(text);
  };
  put(m_tcStartEdit, TimeCodeMode(), m_ctrlParam.tcStart);
  put(m_tcStopEdit, TimeCodeMode(), m_ctrlParam.tcStop);
  // The record has one stop field for both edits. WriteProjectFile and RunEncode read it back from
  // either the stop or the duration edit, so both are filled from it.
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
  // Boards of types 1-3 and 6-8 need an audio interface for PAL, while types 0, 4, 5 and 9 get it
  // without one. Type 2 with revision 0 gives 0; type 2 with revision 1, or type 4 with revision
  // 0, gives 1.
  dialog.isPalOffered = (m_dwAIF != 0 || t == 0 || t == 4 || t == 5 || t == 9) ? 1 : 0;
  dialog.boardType = t;
}

void CQvMpgCtrlDlg::TakeVideoStandard(bool pal) {
  SettingInformation& s = m_ini.Settings();
  // `pal` equals Ntsc() exactly when the choice differs from the current standard. Only then are
  // the frame type and the time codes reset; confirming the dialog with the same standard keeps
  // the user's time codes.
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
  // The extension is rebuilt with one "*." in front, whatever form was typed: "*.m2v", ".m2v" and
  // "m2v" all give "*.m2v". The cut to the field's width applies to the whole text, prefix
  // included.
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
  // The output object is made anew for each message, so it works with the remote flags and the
  // server of that moment.
  MessageOutput output(m_host.Boxes(), kRemoteLogWarning);
  output.SetRemoteFlags(m_dwRemoteFlags);
  output.SetRemoteServer(m_remoteServer);
  return output.Show(number, text, caption, icon, buttons);
}

// Gathers the time-code edits and the other controls into the parameter records, then writes these
// as one image. The records keep the gathered values even when the write fails, but the saved
// copies move only after a successful one, so OnClose still finds the changes unsaved.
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
    // Copied as bytes, because the flag has no field of its own in this block.
    std::memcpy(m_uiParam.IoParam.psParam.ubReserved + kAppendFlagAt, &append, sizeof append);
  }
  // These two follow the estimates, because EstimatedSizes replaces the whole header.
  header.product = m_wTypeCode;
  header.ntsc = Ntsc();
  if (!WriteProjectImage(path, BuildProjectImage(header, m_ctrlParam, m_uiParam))) {
    // Lets OnClose tell a failed write from a cancelled file dialog, since both come back as
    // false.
    m_bWriteFailed = true;
    return false;
  }
  m_savedCtrlParam = m_ctrlParam;
  m_savedUiParam = m_uiParam;
  return true;
}

bool CQvMpgCtrlDlg::WriteProject(const std::string& path) { return WriteProjectFile(path, true); }

void CQvMpgCtrlDlg::WriteUserDefault() { (void)WriteProjectFile(ProgramFile(".vel"), false); }

// Reads into the caller's copies, so a file that turns out unusable leaves the window's own
// records alone. `startUp` silences only a file that cannot be opened; a broken one, or one for
// another board or standard, is reported at start-up too.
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
    // A file that could not be opened has already left above. A refused one fails here without a
    // message.
    case ProjectLoad::kCannotOpen:
    case ProjectLoad::kRefused:
      return false;
    case ProjectLoad::kBroken:
      number = kMesParametersBroken;
      text = Message(number);
      break;
    case ProjectLoad::kOtherBoard: {
      number = kMesOtherHardware;
      // Leaves 32 bytes beyond the message buffer's size for the model name; snprintf cuts a
      // longer result instead of writing past the end.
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
  // From here on the loaded project counts as unchanged.
  m_savedCtrlParam = m_ctrlParam;
  m_savedUiParam = m_uiParam;
}

void CQvMpgCtrlDlg::SetProjectTitle() { SetTitle(Message(kMesProduct) + "-" + m_strProjectTitle); }

bool CQvMpgCtrlDlg::LoadFrom(const std::string& path, const std::string& title, bool addToRecent) {
  // Cleared before the load: after a failure no project is current, and the next Save asks for a
  // path instead of writing over a file that was not loaded.
  m_bHasPath = false;
  SqvCtrlParam ctrl = m_ctrlParam;
  SqvUiParam ui = m_uiParam;
  if (!ReadProjectInto(path, false, &ctrl, &ui)) return false;
  m_ctrlParam = ctrl;
  m_uiParam = ui;
  // LoadProject passes these two members themselves, so both assignments can be to self, which
  // std::string permits.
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

// Sets no path, no title and no recent entry, so the default file does not become the project that
// Save writes to.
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
  // A copy and not a reference into the list, because LoadFrom hands the path to AddRecent, which
  // changes that list.
  const std::string path = m_recent.Entry(index);
  (void)LoadFrom(path, RecentFiles::TitleFromPath(path), true);
}

void CQvMpgCtrlDlg::OnOpenProject() {
  ui::FileRequest request;
  request.filters = ui::ParseWindowsFilter(kProjectFilter);
  const std::optional<std::string> path = m_host.Ui().files.OpenFile(request);
  if (!path) return;
  // LoadProject takes path and title from these members. If the load fails they keep the new
  // names, but m_bHasPath is false by then, so Save does not use them.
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

// ---- The encode start ----

void CQvMpgCtrlDlg::SetEncodeSeams(const EncodeSeams& seams) {
  // A null entry falls back to the window's own object. The pointers are kept, so an object passed
  // in must live as long as encodes can run.
  m_seams.manager = seams.manager ? seams.manager : &m_ownManager;
  m_seams.readers = seams.readers ? seams.readers : &m_ownReaders;
  m_seams.dialogs = seams.dialogs ? seams.dialogs : &m_ownDialogs;
  m_seams.check = seams.check ? seams.check : m_ownCheck.get();
}

int CQvMpgCtrlDlg::IsLiveInput() const {
  // The board type comes first: a file-only board has no live input, whatever FileInput() says.
  if (BoardIdentity::IsFileOnly(m_wTypeCode)) return 0;
  return FileInput() ? 0 : 1;
}

uint16_t CQvMpgCtrlDlg::GetAudioCode() const { return AudioCodeOf(m_controls.audioRadio, m_controls.samplingIndex); }

int CQvMpgCtrlDlg::NeedsRateConversion(uint32_t rate) const {
  return RateConversionNeeded(rate, m_ctrlParam.uwAudioFormat) ? 1 : 0;
}

// Fills the format record and the rate fields of m_uiParam from the settings. It must run before
// qvUiConvert, which takes both records as its input.
void CQvMpgCtrlDlg::FillClientParam() {
  m_clientParam.fuwOutputType = m_ctrlParam.uwOutputFormat;
  m_clientParam.fuwInputVideoSize = m_ctrlParam.uwResolution;
  m_clientParam.fuwOutputVideoSize = m_ctrlParam.uwResolution;
  // PAL gives 2 whatever the frame type is; NTSC gives 0 for frame type 0 and 1 for the others.
  m_clientParam.fuwOutFrameSize = !Ntsc() ? 2 : (m_ctrlParam.uwFrameType == 0 ? 0 : 1);
  // Read from the controls again before it is copied on, so the record and the settings hold the
  // same code.
  m_ctrlParam.uwAudioFormat = GetAudioCode();
  m_clientParam.fuwAudioFormat = m_ctrlParam.uwAudioFormat;
  m_clientParam.fuwAudioChannelConfig = 3;
  m_uiParam.avParam.fuwPreference = m_ctrlParam.uwPreference;
  m_uiParam.avParam.fuwEncodingForm = m_ctrlParam.uwRateMode;
  // The settings keep the bit rate in units of 100000 bits per second: 80 becomes 8000000.
  m_uiParam.avParam.udwVideoBitRate = m_ctrlParam.udwBitRate * 100000;
}

void CQvMpgCtrlDlg::OnEncode() { RunEncode(); }

void CQvMpgCtrlDlg::SetOutputs(const OutputChoice& choice, EncodeHandOver& handOver, uint16_t* outType,
                               void* (&out)[2]) {
  const bool append = m_controls.append;
  *outType = append ? kQvOutTypeTarget : kQvOutTypeFile;
  if (append) {
    handOver.append[kAppendVideo] = MakeAppendTarget(m_ctrlParam.szVideoFile);
    handOver.append[kAppendAudio] = MakeAppendTarget(m_ctrlParam.szAudioFile);
  }
  // Program streams of one medium append to the video path's file whichever medium they carry.
  const bool oneMediumPs = m_ctrlParam.uwOutputFormat == 15 || m_ctrlParam.uwOutputFormat == 16;
  for (int i = 0; i < 2; ++i) {
    // Both slots are written, so one the choice does not use is null.
    out[i] = nullptr;
    if (choice.out[i] == OutPath::kNone) continue;
    const bool video = choice.out[i] == OutPath::kVideo || (append && oneMediumPs);
    if (append) {
      // The slots hold pointers, not copies: into the hand-over's append targets here, into the
      // path buffers of m_ctrlParam below. Neither may be changed or freed until the encode has
      // ended.
      out[i] = &handOver.append[video ? kAppendVideo : kAppendAudio];
    } else {
      out[i] = video ? m_ctrlParam.szVideoFile : m_ctrlParam.szAudioFile;
    }
  }
}

namespace {

// Clears the whole field and copies at most size - 1 characters, so the text is terminated even
// when it is cut. `size` must be at least 1.
void CopyText(char* to, size_t size, const std::string& text) {
  std::memset(to, 0, size);
  std::strncpy(to, text.c_str(), size - 1);
}

/// The rate-code field of an audio part: 0 48 kHz, 1 44.1 kHz, 2 32 kHz; other rates leave it.
void SetRateCode(uint16_t* field, uint32_t rate) {
  if (rate == 48000) *field = 0;
  if (rate == 44100) *field = 1;
  if (rate == 32000) *field = 2;
}

}  // namespace

// Examines the input file up to its first audio stream and fills the off-line condition from what
// it finds. The reader serves this examination only and is closed at the end; the hand-over
// carries the path on to the encode. Each failure enables the Encode button again, so the caller
// can simply return.
bool CQvMpgCtrlDlg::DescribeInput(SqvEncCondition& condition) {
  SqvEncConditionOFF& off = condition.off;
  OfflineHandOver& handOver = *m_offHandOver;
  DebugTrace("E-No10");
  // Starts from the converted parameters; the audio branch at the end replaces only the fields the
  // file itself decides.
  off.encParam = m_allParam.defEnc;
  std::unique_ptr<MediaReader> reader = m_seams.readers->Create(handOver.inputPath);
  const auto failed = [this](uint16_t code) {
    m_errorDlg.DoModal(kErrMediaReader, kModuleReader, code);
    m_host.EnableEncodeButton(true);
    return false;
  };
  if (const uint16_t rc = reader->Open(); rc != 0) return failed(rc);

  DebugTrace("E-No11");
  SMediaFileInfo file{};
  if (const uint16_t rc = reader->GetInfo(&file); rc != 0) return failed(rc);

  DebugTrace("E-No12");
  uint32_t bitsPerPixel = 24;
  int64_t audioStream = -1;
  SMediaStreamInfo info{};
  for (uint32_t n = 0; n < file.dwStreams; ++n) {
    uint16_t rc = reader->OpenStream(n, bitsPerPixel);
    // A stream that cannot be delivered at 24 bits is released and tried once more at 32. The
    // depth then stays at 32 for the streams after it, and its last value sets the pixel type and
    // the line length below.
    if (rc == kReaderDepthRefused || rc == kReaderNoDecompressor) {
      (void)reader->ReleaseStream(n);
      bitsPerPixel = 32;
      rc = reader->OpenStream(n, bitsPerPixel);
    }
    if (rc != 0) return failed(rc);
    if (rc = reader->GetStreamInfo(n, &info); rc != 0) return failed(rc);
    if (info.fccType == kStreamAudio) {
      // Leaves the loop with the stream still open, because the conversion calls below work on it;
      // it is released after them.
      audioStream = n;
      break;
    }
    (void)reader->ReleaseStream(n);
  }
  // Without audio, `info` still describes the last stream examined. Cleared, it gives a rate of 0
  // and no channels.
  if (audioStream < 0) info = SMediaStreamInfo{};

  // The rate as the encoder gets it: converted to 48 kHz when the audio code asks for it.
  uint32_t rate = 0;
  if (m_ctrlParam.uwOutputFormat != 2) {
    DebugTrace("E-No13");
    // A stream without a scale has no rate: nothing is divided and nothing converted.
    rate = info.dwScale != 0 ? info.dwRate / info.dwScale : 0;
    handOver.inputRate = rate;
    handOver.conversion = info.dwScale != 0 ? NeedsRateConversion(rate) : 0;
    if (handOver.conversion) {
      handOver.quality = ConversionQualityFor(rate, m_ini.ReadConversionQuality());
      // The index is valid here: without an audio stream the cleared `info` has scale 0, and the
      // conversion flag stays 0.
      const uint32_t n = static_cast<uint32_t>(audioStream);
      if (reader->SetupConversion(n, QualityCharacter(handOver.quality), '8') != 0 ||
          reader->GetConvertedInfo(n, &info) != 0) {
        m_host.EnableEncodeButton(true);
        return false;
      }
      // The conversion replaced `info`, so the rate is worked out again: 192000 over a scale of 4
      // gives 48000.
      rate = info.dwScale != 0 ? info.dwRate / info.dwScale : 0;
    }
  }

  DebugTrace("E-No14");
  if (audioStream >= 0) (void)reader->ReleaseStream(static_cast<uint32_t>(audioStream));
  (void)reader->Close();

  SqvVideoInfo& video = off.videoInfo;
  // Frames in 10000 seconds: 29.97 * 10000 = 299700 and 25 * 10000 = 250000.
  video.udwFramePer10000Second = Ntsc() ? 299700 : 250000;
  video.fuwPixelType = bitsPerPixel == 24 ? 2 : 1;
  video.wNumPixelOfLine = static_cast<int16_t>(file.dwWidth);
  video.wNumLine = static_cast<int16_t>(file.dwHeight);
  handOver.startLine = 0;
  if (Ntsc() && file.dwWidth == 720 && file.dwHeight == 486) {
    // Only 480 of the 486 lines are encoded, and the start line says where they begin. With 6 the
    // last line used is 6 + 480 = 486, the end of the frame, hence the upper limit.
    video.wNumLine = 480;
    int32_t startLine = m_ini.ReadAviStartLine();
    if (!StartLineValid(startLine)) {
      // Any line outside 0-6 would have the feed read past the 486 lines of the frame.
      char line[64];
      std::snprintf(line, sizeof line, "StartLine %d out of 0-6: %d used", static_cast<int>(startLine),
                    static_cast<int>(kDefaultStartLine));
      DebugTrace(line);
      startLine = kDefaultStartLine;
    }
    handOver.startLine = startLine;
  }
  // A 720-pixel line takes 720 * 3 = 2160 bytes at 24 bits and 720 * 4 = 2880 at 32. The hand-over
  // gets the same value as the condition.
  video.wByteOfLineAlign = static_cast<int16_t>(file.dwWidth * (bitsPerPixel == 24 ? 3 : 4));
  handOver.lineBytes = video.wByteOfLineAlign;
  video.isQuarterRes = 0;
  video.fuwLineOrderType = 2;
  video.fuwFieldType = 2;
  video.fuwOption = 1;

  SqvAudioInfo& audio = off.audioInfo;
  // The rate after conversion, which is what the encoder receives; handOver.inputRate keeps the
  // file's own.
  audio.udwSamplePerSec = rate;
  audio.wNumChannel = static_cast<int16_t>(info.wfFormat.wf.nChannels);
  audio.wBitPerSample = static_cast<int16_t>(info.wfFormat.wBitsPerSample);
  if (audioStream >= 0) {
    const uint16_t code = m_ctrlParam.uwAudioFormat;
    SqvEncParam& enc = off.encParam;
    // The audio code picks the parameter part that takes the file's rate: 0 PCM, 1-4 AC-3, 5-8
    // MP2. For PCM the sample size and the channels follow the file as well; for the others they
    // stay as converted.
    if (code == 0) {
      SetRateCode(&enc.pcmParam.fuwSampleRate, rate);
      enc.pcmParam.fuwQuantization = audio.wBitPerSample == 16 ? 1 : 0;
      enc.pcmParam.fuwChannelConfig = audio.wNumChannel == 2 ? 3 : 0;
    } else if (code <= 4) {
      SetRateCode(&enc.ac3Param.fuwSampleRate, rate);
    } else if (code <= 8) {
      SetRateCode(&enc.mp2Param.fuwSampleRate, rate);
    }
  }
  return true;
}

// Carries one encode from the controls to the closed board, tracing its steps as it goes. The
// settings are checked and the input file is examined before the board is opened, so a failure
// there has nothing to close; once it is open, EndEncode has to run.
void CQvMpgCtrlDlg::RunEncode() {
  // E-No1: the controls.
  m_trace.Restart();
  DebugTrace("E-No1");
  m_host.TransferControlsToMembers();
  CopyText(m_ctrlParam.szVideoFile, sizeof m_ctrlParam.szVideoFile, m_controls.videoPath);
  CopyText(m_ctrlParam.szAudioFile, sizeof m_ctrlParam.szAudioFile, m_controls.audioPath);
  m_ctrlParam.uwAudioFormat = GetAudioCode();
  m_bTsTwoAudio = 0;
  // For format 5 the two check boxes name the audio. Both set means two audio streams, and the
  // radio choice stays; a single one moves the radio to its kind, so the audio code read above is
  // out of date and is read again.
  if (m_ctrlParam.uwOutputFormat == 5) {
    if (m_controls.tsMpeg && m_controls.tsDolby) {
      m_bTsTwoAudio = 1;
    } else {
      if (m_controls.tsMpeg) m_controls.audioRadio = kRadioMpeg;
      if (m_controls.tsDolby) m_controls.audioRadio = kRadioDolby;
      m_host.ShowSettings();
      m_ctrlParam.uwAudioFormat = GetAudioCode();
    }
  }

  // E-No2: validation and the time-code texts.
  DebugTrace("E-No2");
  // The Encode button is still enabled at this point, so a refusal can just return.
  if (m_seams.check->CheckEncodeSettings() == 1) return;
  const int live = IsLiveInput();
  RealTimeHandOver& rt = *m_rtHandOver;
  OfflineHandOver& off = *m_offHandOver;
  // Deck mode needs deck control switched on, a live input and stop mode 0, the mode for which the
  // real-time condition below uses the time-code method.
  rt.vtrMode = (TapeDeckControl() && live == 1 && m_ctrlParam.uwStopMode == 0) ? 1 : 0;
  rt.stopMode = m_ctrlParam.uwStopMode;
  rt.typeCode = off.typeCode = m_wTypeCode;
  rt.videoMode = off.videoMode = VideoModeCode(Ntsc(), m_ctrlParam.uwFrameType);
  CopyText(rt.startText, sizeof rt.startText, m_tcStartEdit.Text());
  m_ctrlParam.tcStart = m_tcStartEdit.GetTimeCode();
  // The same choice as in WriteProjectFile. Text and value both come from the chosen edit, so the
  // hand-over and the settings agree on the stop.
  timecode::TimeCodeEditModel& stop =
      (m_ctrlParam.uwStartMode == 1 && m_ctrlParam.uwStopSelect == 1) ? m_tcDurationEdit : m_tcStopEdit;
  CopyText(rt.stopText, sizeof rt.stopText, stop.Text());
  m_ctrlParam.tcStop = stop.GetTimeCode();

  // E-No3: the format record.
  DebugTrace("E-No3");
  FillClientParam();

  // E-No4: flags.
  DebugTrace("E-No4");
  m_uiParam.IoParam.isVobSplitFlg = IsOn(m_ini.Settings().split) ? 1 : 0;
  m_uiInit.dwActionMode = FileInput() ? 1 : 0;

  DebugTrace("E-No5");
  (void)qvUiInitialize(&m_uiInit, &m_hUI);

  // E-No6: the conversion into the encoder's parameters.
  DebugTrace("E-No6");
  // The generation is m_dwAIF, stored by FillUiInit. The setup level is read afresh here and
  // overrides the input choice a loaded project may have brought.
  if (m_uiInit.dwHardwareGeneration == 0) {
    const std::string vt = m_ini.ReadSetupLevel();
    m_uiParam.IoParam.fuwInComponent = (!vt.empty() && vt[0] == 'B') ? 0 : 1;
  }
  // Must be set before the two conversions that follow: the first fills m_allParam, whose defEnc
  // part goes into the encode condition, and the second fills the parameters the board is opened
  // with.
  m_uiParam.avParam.isAddTimeCode = IsOn(m_ini.Settings().ac3tc) ? 1 : 0;
  (void)qvUiConvert(nullptr, m_hUI, &m_clientParam, &m_uiParam, &m_allParam);
  (void)qvUiConvert(nullptr, m_hUI, &m_clientParam, &m_uiParam, &m_initQV->param);
  SqvEncCondition condition;
  // Fields that the chosen branch does not set are passed on as zero.
  std::memset(&condition, 0, sizeof condition);
  // From here each way out has to enable the button again or end the process.
  m_host.EnableEncodeButton(false);

  // E-No7: the firmware.
  DebugTrace("E-No7");
  const std::string mode = Message(DownloadModeMessage({m_controls.audioRadio, m_wTypeCode, m_wAudioOption,
                                                        m_ctrlParam.uwOutputFormat, m_bTsTwoAudio != 0,
                                                        m_controls.tsMpeg, m_controls.tsDolby}));
  CopyText(m_initQV->szDownloadMode, sizeof m_initQV->szDownloadMode, mode);
  const OutputChoice outputs = ChooseOutputs(m_ctrlParam.uwOutputFormat, m_controls.audioRadio, m_controls.tsMpeg,
                                             m_controls.tsDolby, live == 1);
  if (live) {
    DebugTrace("E-No8");
    SqvEncConditionRT& c = condition.rt;
    condition.fuwMethod = kQvMethodRealtime;
    CopyText(c.szDownloadMode, sizeof c.szDownloadMode, mode);
    c.fuwOutFormat = outputs.fuwOutFormat;
    SetOutputs(outputs, rt, &c.fuwOutType, c.pOut);
    c.encParam = m_allParam.defEnc;
    c.rencMethod.fudwMethod = m_ctrlParam.uwStopMode == 0 ? kQvREncTimeCode : kQvREncManual;
    c.rencMethod.fuwTcMode = Ntsc() ? 4 : 3;
    c.rencMethod.tcStart = m_ctrlParam.tcStart;
    c.rencMethod.tcEnd = m_ctrlParam.tcStop;
    // The start sample is the word the settings record keeps right after its input part.
    std::memcpy(&c.rencMethod.wStartSample, m_uiParam.ubUnused1, sizeof c.rencMethod.wStartSample);
  } else {
    DebugTrace("E-No9");
    SqvEncConditionOFF& c = condition.off;
    condition.fuwMethod = kQvMethodOffline;
    // DescribeInput opens the file by the hand-over's path, so the path has to be in place before
    // that call.
    CopyText(off.inputPath, sizeof off.inputPath, m_ctrlParam.szInputFile);
    CopyText(c.szDownloadMode, sizeof c.szDownloadMode, mode);
    c.fuwOutFormat = outputs.fuwOutFormat;
    SetOutputs(outputs, off, &c.fuwOutType, c.pOut);
    off.fuwOutFormat = outputs.fuwOutFormat;
    if (!DescribeInput(condition)) return;
  }

  // E-No16: the board.
  DebugTrace("E-No16");
  m_host.SetWaitCursor(true);
  int32_t status = m_seams.manager->OpenQV(m_initQV.get(), &m_infoQV, &m_hQV);
  m_host.SetWaitCursor(false);
  if (status != 0) {
    m_hQV = nullptr;
    m_errorDlg.DoModal(status, kModuleController, status);
    // A board that another program holds ends this encode only; any other failure ends the program.
    if (status == kErrBoardInUse) {
      m_host.EnableEncodeButton(true);
    } else {
      m_host.EndProcess(0);
    }
    return;
  }

  EncodeHandOver& handOver = live ? static_cast<EncodeHandOver&>(rt) : off;
  // Copying the condition copies its output pointers as they are: they still lead to the path
  // buffers of m_ctrlParam or to the hand-over's append targets, not into the copy of the settings
  // made below.
  handOver.condition = condition;
  handOver.board = m_hQV;
  handOver.outputKind = m_bTsTwoAudio ? 1 : m_ctrlParam.uwOutputFormat;
  handOver.ctrlParam = m_ctrlParam;
  handOver.uiParam = m_uiParam;
  handOver.commandLineFlags = m_dwRemoteFlags;
  handOver.remoteFlags = m_dwRemoteFlags;
  handOver.remoteServer = m_remoteServer;
  handOver.tsTwoAudio = m_bTsTwoAudio;
  handOver.reportPath = m_reportPath;
  handOver.reportEnabled = IsOn(m_ini.Settings().log);
  handOver.boardId = m_dwBoardID;
  if (live) {
    rt.gain = m_uiParam.uwAudioInputGain;
    rt.funcId = m_dwFuncID;
    (void)m_seams.dialogs->RunRealTime(rt);
    // The gain the dialog leaves in the hand-over is taken back, so the next encode starts with it
    // and a saved project contains it.
    m_uiParam.uwAudioInputGain = rt.gain;
  } else {
    DebugTrace("E-No17");
    // The deck is let go for the off-line encode and taken back afterwards. Both calls hang on the
    // same switch, so they come in pairs.
    if (TapeDeckControl()) (void)m_host.DisconnectDeck();
    DebugTrace("E-No18");
    off.flag = 1;
    (void)m_seams.dialogs->RunOffline(off);
    DebugTrace("E-No19");
    if (TapeDeckControl()) (void)m_host.ConnectDeck();
  }
  EndEncode();
}

// Follows both dialogs whatever they return, since RunEncode ignores their results. The handle is
// cleared before the status is looked at, so it is gone after a failed close too; such a failure
// ends the program, with the button left disabled.
void CQvMpgCtrlDlg::EndEncode() {
  DebugTrace("E-No20");
  const int32_t status = m_seams.manager->CloseQV(m_hQV);
  m_hQV = nullptr;
  if (status != 0) {
    m_errorDlg.DoModal(status, kModuleController, status);
    m_host.EndProcess(0);
    return;
  }
  m_host.EnableEncodeButton(true);
  m_host.ShowSettings();
}

}  // namespace qv::controller
