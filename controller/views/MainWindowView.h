#pragma once
// The main window (dialog 102): the Qt view of CQvMpgCtrlDlg. It lays out the controls by their ids, runs the
// model's start-up, closing and shutdown from its own events, and opens the About box and Properties.

#include <QWidget>
#include <functional>
#include <memory>

#include "controller/CQvMpgCtrlDlg.h"
#include "controller/views/OffLineEncodeView.h"
#include "platform/ui/ModelDialog.h"

class QComboBox;
class QMenu;
class QMenuBar;

namespace qv::controller {

class MainWindowView : public QWidget, public MainWindowHost {
  Q_OBJECT

 public:
  /// How the view runs a modal dialog, given its model and its view: on screen (the view's Run) or driven by a
  /// test. True when it ended with OK.
  using DialogRunner = std::function<bool(ui::DialogModel& model, ui::ModelDialog& view)>;

  /// `ui` stays the caller's; `splashWaitMs` is how long start-up shows the splash window.
  explicit MainWindowView(ui::UiServices ui, uint32_t splashWaitMs = kSplashWaitMs);
  ~MainWindowView() override;

  CQvMpgCtrlDlg& Model() { return *m_model; }

  /// Creates the window's content and runs start-up (OnCreate, then OnInitDialog). True when start-up completed.
  bool Create();
  /// 5 shows the window at its place (centred when the INI file held none), 0 hides it.
  void ShowMainWindow(int showState);

  /// The About box and the Properties command, run through `runner` (the screen's exec() by default).
  void OnAbout();
  void OnProperties();
  void SetDialogRunner(DialogRunner runner) { m_runner = std::move(runner); }

  /// What the last close came to; kEndProcess ends the program with exit code 0 and without the window's
  /// shutdown steps.
  CloseResult LastClose() const { return m_lastClose; }

  // MainWindowHost
  ui::UiServices Ui() override { return m_ui; }
  void ShowSplashAndWait() override;
  void SetWindowText(const std::string& text) override;
  void PostClose() override;
  RecentMenu& FileMenu() override;
  bool AppendChecked() override;
  void ShowSettings() override;
  void TransferControlsToMembers() override;
  void EnableEncodeButton(bool enable) override;
  void SetWaitCursor(bool wait) override;
  void EndProcess(int exitCode) override;

  /// The File menu (the first of the menu bar).
  QMenu* File() const { return m_file; }

 signals:
  /// The program should end with `exitCode`.
  void Finished(int exitCode);

 protected:
  void closeEvent(QCloseEvent* event) override;
  /// The window's accelerators come before its edits: Ctrl+A, Ctrl+O and Ctrl+S reach the File commands while an
  /// edit or an editable combo has the focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FillHistories();
  void ShowTimeCodes();
  void Destroy();

  ui::UiServices m_ui;
  uint32_t m_splashWaitMs;
  QvMpgManager m_manager;  // the encode's manager: the library's exports
  std::unique_ptr<CQvMpgCtrlDlg> m_model;
  std::unique_ptr<QtEncodeDialogs> m_encodeDialogs;
  DialogRunner m_runner;
  QMenuBar* m_menu = nullptr;
  QMenu* m_file = nullptr;
  std::unique_ptr<RecentMenu> m_recentMenu;
  QComboBox* m_histories[kHistoryLists] = {};
  CloseResult m_lastClose = CloseResult::kStayOpen;
  bool m_destroyed = false;
  bool m_placed = false;  // the window has a place of its own: the stored one, or where it was shown
};

}  // namespace qv::controller
