#pragma once
// The main window's model: the controller INI file, the start-up board scan and open, the board type code, the
// settings library's start, the factory settings, closing with the save question, and shutdown. The view (a Qt
// window) owns the widgets and calls these steps from its own events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QvMpgMan.h"
#include "QvMpgUIRecords.h"
#include "controller/BoardIdentity.h"
#include "controller/CEncodeErrorDlg.h"
#include "controller/CPropertiesDlg.h"
#include "controller/ControllerIni.h"
#include "controller/ControllerRecords.h"
#include "controller/DebugTrace.h"
#include "controller/EncodeDialogs.h"
#include "controller/EncodeRules.h"
#include "controller/EncoderManager.h"
#include "controller/MediaReader.h"
#include "controller/ProjectFile.h"
#include "controller/RecentFiles.h"
#include "controller/RemoteControl.h"
#include "platform/ui/UiServices.h"
#include "settings/timecode/TimeCodeEditModel.h"

namespace qv::controller {

/// Where the window's title is kept for the programs that look for the controller's window.
constexpr char kControllerKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\KR-Ruzozududi";

/// How long start-up shows the splash window before it goes on.
constexpr uint32_t kSplashWaitMs = 2000;

/// The values of the main window's controls that the encode start reads, as the window's data exchange holds them.
struct MainWindowControls {
  int frameType = 0;      // combo 1001
  int outputFormat = 0;   // combo 1006
  std::string videoPath;  // combo 1008
  std::string audioPath;  // combo 1011
  int audioRadio = 0;     // radios 1147-1149: 0 PCM, 1 MPEG audio, 2 Dolby Digital
  int samplingIndex = 0;  // combo 1154: 0 48 kHz, 1 44.1 kHz, 2 32 kHz, 3 Auto
  bool append = false;    // box 1164
  bool tsMpeg = false;    // box 1170 "MPEG-Audio"
  bool tsDolby = false;   // box 1171 "Dolby Digital"
};

/// Whether the settings may be encoded; 1 refuses (its message shown), 0 lets the encode go on.
class EncodeSettingsCheck {
 public:
  virtual ~EncodeSettingsCheck() = default;
  [[nodiscard]] virtual int CheckEncodeSettings() = 0;
};

/// What the encode start reaches outside the window; each borrowed, none means the program's own.
struct EncodeSeams {
  EncoderManager* manager = nullptr;
  MediaReaderFactory* readers = nullptr;
  EncodeDialogs* dialogs = nullptr;
  EncodeSettingsCheck* check = nullptr;
};

/// What the model asks of the window it runs in.
class MainWindowHost {
 public:
  virtual ~MainWindowHost() = default;
  /// The message boxes, file dialogs and timers the window and its dialogs use.
  virtual ui::UiServices Ui() = 0;
  ui::MessageBoxes& Boxes() { return Ui().messages; }
  /// Shows the splash window, then waits kSplashWaitMs.
  virtual void ShowSplashAndWait() = 0;
  virtual void SetWindowText(const std::string& text) = 0;
  /// Asks the window to close, after the events in hand (a fatal error's message).
  virtual void PostClose() = 0;

  // What the project commands ask of the window.
  /// The File menu, whose recent entries the commands rebuild.
  virtual RecentMenu& FileMenu() = 0;
  /// The Append check box (1164).
  [[nodiscard]] virtual bool AppendChecked() = 0;
  /// Takes the controls' values into the records and the model's MainWindowControls, and shows both again on the
  /// controls (with the estimates refreshed); the window's controls join these as they are built.
  virtual void TransferControlsToMembers() {}
  virtual void ShowSettings() {}

  // What the encode start asks of the window.
  virtual void EnableEncodeButton(bool enable) = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  /// Ends the process at once with `exitCode`, without the window's shutdown steps.
  virtual void EndProcess(int exitCode) = 0;
  /// The deck program: reached once the deck client is built; until then each does nothing and gives 0.
  virtual int ConnectDeck() { return 0; }
  virtual int DisconnectDeck() { return 0; }
  virtual int SetDeckTimeFormat() { return 0; }
  virtual int RegisterVtrCallbacks() { return 0; }
};

/// What closing the window comes to.
enum class CloseResult {
  kStayOpen,    // the operator cancelled, or chose to save and nothing could be saved
  kDestroy,     // destroy the window; the program ends after it
  kEndProcess,  // start-up never completed: end the process at once with exit code 0
};

class CQvMpgCtrlDlg {
 public:
  explicit CQvMpgCtrlDlg(MainWindowHost& host);
  ~CQvMpgCtrlDlg();
  CQvMpgCtrlDlg(const CQvMpgCtrlDlg&) = delete;
  CQvMpgCtrlDlg& operator=(const CQvMpgCtrlDlg&) = delete;

  /// The command line's flags (bit value 2: batch mode), given by the application before the window is created.
  void SetRemoteFlags(uint32_t flags);
  /// kRemoteModeNormal, kRemoteModeBatch at start (batch mode is kept; its remote-control server comes with remote
  /// control) and kRemoteModeStop at exit (-1 when batch mode had no server to stop). 0 otherwise.
  int SetRemoteMode(uint32_t mode);

  /// Reads the INI file; without one every setting takes its default and the window is centred. 0.
  int OnCreate();
  /// Start-up: the board scan and open, the type code, the settings library's start and the factory settings.
  /// True once it completed; false after a failure it has shown (a fatal one has asked the window to close).
  bool OnInitDialog();
  /// Close box, Escape, Exit and OK alike.
  CloseResult OnClose();
  /// The window goes: ends the settings library and writes the histories and positions. `histories` are the
  /// four history combos' items.
  void OnDestroy(const std::vector<std::string> (&histories)[kHistoryLists]);

  /// Sets the window text and keeps it in the registry value "Title".
  void SetTitle(const std::string& text);

  /// The Properties command: fills the dialog's fields, runs it through `run` (true after OK) and takes its
  /// results into the INI file and the records.
  void OnProperties(const std::function<bool(CPropertiesDlg&)>& run);

  /// The start, stop and duration edits (1132, 1133, 1134).
  timecode::TimeCodeEditModel& StartEdit() { return m_tcStartEdit; }
  timecode::TimeCodeEditModel& StopEdit() { return m_tcStopEdit; }
  timecode::TimeCodeEditModel& DurationEdit() { return m_tcDurationEdit; }
  /// Puts the records' start and stop time codes into the edits, in the mode of the video standard.
  void ShowTimeCodes();

  // State the view shows and other windows read.
  bool InitDone() const { return m_bInitDone; }
  bool DefaultPos() const { return m_bDefaultPos; }
  bool TestMode() const { return m_testMode; }
  uint16_t TypeCode() const { return m_wTypeCode; }
  uint32_t Revision() const { return m_dwRevision; }
  uint32_t BoardId() const { return m_dwBoardID; }
  uint32_t FuncId() const { return m_dwFuncID; }
  uint32_t Aif() const { return m_dwAIF; }
  uint16_t AudioOption() const { return m_wAudioOption; }
  uint32_t UiHandle() const { return m_hUI; }
  const SqvUiInit& UiInit() const { return m_uiInit; }
  const SqvInitQV& InitQV() const { return *m_initQV; }
  const SqvCtrlParam& CtrlParam() const { return m_ctrlParam; }
  SqvCtrlParam& CtrlParam() { return m_ctrlParam; }
  const SqvUiParam& UiParam() const { return m_uiParam; }
  SqvUiParam& UiParam() { return m_uiParam; }
  ControllerIni& Ini() { return m_ini; }
  const ControllerIni& Ini() const { return m_ini; }
  bool TapeDeckControl() const { return IsOn(m_ini.Settings().vtrControlMode); }
  bool Ntsc() const { return IsNtsc(m_ini.Settings().vsignal); }
  /// The frame type selects AVI/WAV input (index 2 under NTSC, 1 under PAL) rather than the board's inputs.
  bool FileInput() const { return m_ctrlParam.uwFrameType == (Ntsc() ? 2 : 1); }
  /// The time-code mode of the start, stop and duration edits: 2 under PAL, 0 under NTSC.
  uint16_t TimeCodeMode() const { return Ntsc() ? 0 : 2; }

  /// The report path handed to the encode dialogs.
  const std::string& ReportPath() const { return m_reportPath; }

  // ---- Project files and the project commands ----
  /// Open Project: the open-file dialog, then the chosen project is loaded and becomes the most recent entry. A
  /// failed load keeps the new path and title without a file behind them, so the next Save asks for a name.
  void OnOpenProject();
  /// Save Project: to the current project, or as Save As when there is none. True when the project was written.
  bool OnSaveProject();
  /// Save Project As: the save-file dialog, then the project is written there and becomes the most recent entry.
  /// True when it was written; a cancelled dialog or a failed write changes nothing.
  bool OnSaveProjectAs();
  /// Set As User Default: the project beside the program that start-up loads.
  void WriteUserDefault();
  /// Loads recent entry `index` (0 the oldest); on success it becomes the current and most recent project.
  void OpenRecent(int index);
  /// Writes both records to `path` as version 400 with the save commands' extras (estimates, the Append box)
  /// and keeps them as the saved copies. False when nothing could be written; nothing is shown then.
  [[nodiscard]] bool WriteProject(const std::string& path);
  /// Loads the current project path; with `addToRecent` it becomes the most recent entry. True when it loaded;
  /// otherwise its message was shown and the settings are as they were.
  bool LoadProject(bool addToRecent);
  /// Start-up: loads the user default when there is one; a missing one is silent and a refused one leaves the
  /// factory settings.
  void LoadDefaultProject();

  const std::string& ProjectPath() const { return m_strProjectPath; }
  const std::string& ProjectTitle() const { return m_strProjectTitle; }
  bool HasPath() const { return m_bHasPath; }
  const RecentFiles& Recent() const { return m_recent; }
  /// The size estimates a saved project carries (all 0 until the estimates are computed).
  SizeEstimates& Estimates() { return m_estimates; }

  /// The main window's message output: a box, except in batch mode, where a message is dropped without a
  /// remote-control server and goes to its log while an encode runs or waits; those answer OK.
  ui::MessageAnswer ShowMessage(uint32_t number, const std::string& text, uint32_t caption, ui::MessageIcon icon,
                                ui::MessageButtons buttons = ui::MessageButtons::kOk);
  /// The remote-control server of batch mode (borrowed; none by default).
  void SetRemoteServer(RemoteControl* server) { m_remoteServer = server; }

  // ---- The encode start ----
  /// The Encode button (1047).
  void OnEncode();
  /// From the settings to an open board, the encode dialog and the closed board, each step's trace mark first.
  void RunEncode();
  /// Replaces the seams the encode start reaches (a test's fakes); fields left empty keep the program's own.
  void SetEncodeSeams(const EncodeSeams& seams);
  MainWindowControls& Controls() { return m_controls; }
  const MainWindowControls& Controls() const { return m_controls; }
  /// 1 when the encode takes the board's inputs: never for type codes 0 and 5, else unless the frame type selects
  /// AVI/WAV input.
  [[nodiscard]] int IsLiveInput() const;
  /// The audio code of the audio-format radio and the sampling-rate combo.
  [[nodiscard]] uint16_t GetAudioCode() const;
  /// 1 when input audio at `rate` Hz is converted to 48 kHz for the record's audio code.
  [[nodiscard]] int NeedsRateConversion(uint32_t rate) const;
  /// The settings library's format record and the encoder part of the user settings, from the main record.
  void FillClientParam();
  const SqvUiClientParam& ClientParam() const { return m_clientParam; }
  const SqvAllParam& AllParam() const { return m_allParam; }
  /// What the encode dialogs were last handed.
  const RealTimeHandOver& RealTimeDialogInput() const { return *m_rtHandOver; }
  const OfflineHandOver& OfflineDialogInput() const { return *m_offHandOver; }
  int TsTwoAudio() const { return m_bTsTwoAudio; }
  /// Appends one line to the debug trace.
  void DebugTrace(std::string_view text) { m_trace.Write(text); }
  const DebugTraceFile& Trace() const { return m_trace; }

 private:
  bool ScanBoard(SqvSpecQV* scanned);
  bool OpenBoard();
  void FillUiInit();
  void ResetParams();
  void FillProperties(CPropertiesDlg& dialog) const;
  void TakeProperties(const CPropertiesDlg& dialog);
  void TakeVideoStandard(bool pal);
  void TakeTapeDeckControl(bool on);
  bool WriteProjectFile(const std::string& path, bool saveCommand);
  bool ReadProjectInto(const std::string& path, bool startUp, SqvCtrlParam* ctrl, SqvUiParam* ui);
  bool LoadFrom(const std::string& path, const std::string& title, bool addToRecent);
  void SetOutputs(const OutputChoice& choice, EncodeHandOver& handOver, uint16_t* outType, void* (&out)[2]);
  /// Examines the input file into the off-line condition and hand-over; false when the encode ends there.
  bool DescribeInput(SqvEncCondition& condition);
  void EndEncode();
  void AfterLoad();
  void SetProjectTitle();

  MainWindowHost& m_host;
  CEncodeErrorDlg m_errorDlg;
  ControllerIni m_ini;
  std::string m_reportPath;
  bool m_bDefaultPos = true;
  bool m_testMode = false;
  uint16_t m_wTypeCode = kUnknownTypeCode;
  uint32_t m_dwRevision = 0;
  uint32_t m_dwFuncID = 0;
  uint32_t m_dwBoardID = 0;
  uint32_t m_dwAIF = 0;
  uint16_t m_wAudioOption = 0;
  uint32_t m_hUI = 0;
  SqvUiInit m_uiInit{};
  SqvUiClientParam m_clientParam{};
  SqvUiParam m_uiParam{};
  SqvCtrlParam m_ctrlParam{};
  SqvUiParam m_savedUiParam{};
  SqvCtrlParam m_savedCtrlParam{};
  std::unique_ptr<SqvInitQV> m_initQV;  // large: kept off the stack of the view that owns this model
  SqvInfoQV m_infoQV{};
  HQV m_hQV = nullptr;
  uint32_t m_dwRemoteFlags = 0;
  bool m_bInitDone = false;
  timecode::TimeCodeEditModel m_tcStartEdit{0, timecode::TimeCodeEditOptions::Controller(false)};
  timecode::TimeCodeEditModel m_tcStopEdit{0, timecode::TimeCodeEditOptions::Controller(false)};
  timecode::TimeCodeEditModel m_tcDurationEdit{0, timecode::TimeCodeEditOptions::Controller(true)};

  // Project files and the project commands.
  std::string m_strProjectPath;
  std::string m_strProjectTitle;
  bool m_bHasPath = false;
  bool m_bWriteFailed = false;  // the last project write could not create or write its file
  RecentFiles m_recent;
  SizeEstimates m_estimates;
  RemoteControl* m_remoteServer = nullptr;

  // The encode start.
  QvMpgManager m_ownManager;
  AviWaveMediaReaderFactory m_ownReaders;
  CancelledEncodeDialogs m_ownDialogs;
  std::unique_ptr<EncodeSettingsCheck> m_ownCheck;
  EncodeSeams m_seams;
  MainWindowControls m_controls;
  DebugTraceFile m_trace;
  int m_bTsTwoAudio = 0;
  SqvAllParam m_allParam{};
  std::unique_ptr<RealTimeHandOver> m_rtHandOver;
  std::unique_ptr<OfflineHandOver> m_offHandOver;
};

}  // namespace qv::controller
