/*
 * Builds the main window and joins it to its model: the model decides, while this view creates the
 * widgets, copies values between them and the model, and runs the dialogs. Create must come first,
 * since it builds the controls that nearly all the other methods look up by id, and ShowMainWindow
 * then sizes and places the window. Menu and button signals go to the model, which calls back
 * through this view's methods. Closing asks the model what to do; on the full way out the
 * histories and the window's place are handed back to it before Finished ends the program.
 */
#include "controller/views/MainWindowView.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "controller/Messages.h"
#include "controller/views/AboutView.h"
#include "controller/views/CSplashWindow.h"
#include "controller/views/ControlId.h"
#include "controller/views/OffLineEncodeView.h"
#include "controller/views/PropertiesView.h"
#include "platform/ui/WindowPlace.h"
#include "settings/timecode/CTimeCodeEdit.h"

namespace qv::controller {
namespace {

// Menu commands.
constexpr int kCmdOpenProject = 32779;
constexpr int kCmdSaveProject = 32772;
constexpr int kCmdSaveProjectAs = 32773;
constexpr int kCmdSetUserDefault = 32781;
constexpr int kCmdExit = 32774;
constexpr int kCmdProperties = 32775;
constexpr int kCmdAbout = 32778;

/// The height the window's normal placement keeps.
constexpr int kMainHeight = 505;

/// The caption panel: "System Information" in a heavy 16-pixel face, a white copy one pixel right and down under
/// the black one.
class CaptionPanel : public QWidget {
 public:
  // The panel has no layout to give it a size, so this minimum is what keeps a strip free for it:
  // 24 pixels for a 16-pixel face and its shadow.
  explicit CaptionPanel(QWidget* parent) : QWidget(parent) { setMinimumHeight(24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont face(QStringLiteral("Arial"));
    face.setPixelSize(16);
    face.setWeight(QFont::Black);
    p.setFont(face);
    const QString caption = QStringLiteral("System Information");
    // drawText takes the baseline, not the top, of the text; using the ascent puts the top of the
    // letters at the panel's upper edge.
    const int baseline = QFontMetrics(face).ascent();
    // White goes first so that the black copy covers it where the two overlap.
    p.setPen(Qt::white);
    p.drawText(1, baseline + 1, caption);
    p.setPen(Qt::black);
    p.drawText(0, baseline, caption);
  }
};

/// The File menu's recent entries, each opening its project when chosen.
class QtRecentMenu : public RecentMenu {
 public:
  // Both are borrowed. The entries' handlers also hold this object, so it has to live as long as
  // the entries can be chosen.
  QtRecentMenu(QMenu* menu, CQvMpgCtrlDlg& model) : m_menu(menu), m_model(model) {}

  void RemoveCommand(int id) override {
    const QString name = QString::number(id);
    // actions() returns a list of its own, so taking an action out of the menu does not disturb
    // the loop. The deletion is deferred because an entry may be removed while its own triggered
    // signal is still running.
    for (QAction* action : m_menu->actions()) {
      if (action->objectName() == name) {
        m_menu->removeAction(action);
        action->deleteLater();
      }
    }
  }
  void InsertSeparator(int position) override {
    auto* separator = new QAction(m_menu);
    separator->setSeparator(true);
    m_menu->insertAction(At(position), separator);
  }
  void InsertCommand(int position, int id, const std::string& text) override {
    auto* action = new QAction(QString::fromStdString(text), m_menu);
    action->setObjectName(QString::number(id));
    // The command id becomes the entry's index in the recent list: kRecentCommand opens entry 0,
    // kRecentCommand + 2 opens entry 2.
    QObject::connect(action, &QAction::triggered, m_menu, [this, id] { m_model.OpenRecent(id - kRecentCommand); });
    m_menu->insertAction(At(position), action);
  }

 private:
  /// The action at `position`, or none to append.
  QAction* At(int position) const {
    // Positions count separators too. As first built, the File menu has Exit at 6, after three
    // project commands, a separator, the user default and another separator; so 6 inserts in front
    // of Exit, and 7 gives null, with which insertAction appends.
    const QList<QAction*> actions = m_menu->actions();
    return position < actions.size() ? actions[position] : nullptr;
  }

  QMenu* m_menu;
  CQvMpgCtrlDlg& m_model;
};

// The parent owns the new widget, so callers keep the pointer only to set it up. The id is what
// FindControl finds it by later.
template <typename T>
T* Make(QWidget* parent, int id) {
  auto* control = new T(parent);
  SetControlId(control, id);
  return control;
}

QPushButton* Button(QWidget* parent, int id, const QString& text) {
  auto* button = new QPushButton(text, parent);
  SetControlId(button, id);
  return button;
}

QLabel* Label(QWidget* parent, int id, const QString& text) {
  auto* label = new QLabel(text, parent);
  SetControlId(label, id);
  return label;
}

// A path list that can be typed into. Text entered with Return goes in at the top while there is
// room, so the items stand newest first, and Destroy reads them back in that order.
QComboBox* History(QWidget* parent, int id) {
  auto* combo = Make<QComboBox>(parent, id);
  combo->setEditable(true);
  combo->setMaxCount(kHistoryMax);
  combo->setInsertPolicy(QComboBox::InsertAtTop);
  combo->setMinimumContentsLength(28);
  return combo;
}

// The id becomes the action's object name, the same name the test console's "menu" command
// searches for.
QAction* Command(QMenu* menu, int id, const QString& text, const QKeySequence& keys = {}) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::number(id));
  if (!keys.isEmpty()) action->setShortcut(keys);
  return action;
}

}  // namespace

// The model gets this window as its view before a single control exists. That lets the command
// line be applied to the model early, but the view's methods that look up controls must wait until
// Create has built them.
MainWindowView::MainWindowView(ui::UiServices ui, uint32_t splashWaitMs)
    : QWidget(nullptr),
      m_ui(ui),
      m_splashWaitMs(splashWaitMs),
      m_model(std::make_unique<CQvMpgCtrlDlg>(*this)),
      m_encodeDialogs(std::make_unique<QtEncodeDialogs>(m_manager, ui, this, [this] { PostClose(); })) {
  m_model->SetEncodeSeams({&m_manager, nullptr, m_encodeDialogs.get(), nullptr});
  setObjectName(QStringLiteral("dlg102"));
  // A dialog's frame: a title, the system menu and minimize, but no maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Runs a dialog and is true only when it ended with OK. OnAbout and OnProperties both open their
  // dialogs through it.
  m_runner = [](ui::DialogModel&, ui::ModelDialog& view) { return view.Run() == ui::kEndOk; };
}

// Left to itself, QWidget would delete its children only after this class's members, m_model among
// them, were already gone.
MainWindowView::~MainWindowView() {
  // The time-code edits show the model's edit models to their end: the widgets go before the model.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Called once, from Create. The numbers are the ids by which the other methods find these widgets,
// and they use the result without a null check, so an id changed here must be changed in each
// lookup as well.
void MainWindowView::BuildControls() {
  auto* top = new QVBoxLayout(this);
  m_menu = new QMenuBar(this);
  top->setMenuBar(m_menu);
  QMenu* file = m_file = m_menu->addMenu(QStringLiteral("&File"));
  // The recent projects go between the two separators, in front of Exit.
  connect(Command(file, kCmdOpenProject, QStringLiteral("&Open Project..."), QKeySequence(QStringLiteral("Ctrl+O"))),
          &QAction::triggered, this, [this] { m_model->OnOpenProject(); });
  connect(Command(file, kCmdSaveProject, QStringLiteral("&Save Project"), QKeySequence(QStringLiteral("Ctrl+S"))),
          &QAction::triggered, this, [this] { (void)m_model->OnSaveProject(); });
  connect(Command(file, kCmdSaveProjectAs, QStringLiteral("Save Project &As..."),
                  QKeySequence(QStringLiteral("Ctrl+A"))),
          &QAction::triggered, this, [this] { (void)m_model->OnSaveProjectAs(); });
  file->addSeparator();
  connect(Command(file, kCmdSetUserDefault, QStringLiteral("Set As &User Default")), &QAction::triggered, this,
          [this] { m_model->WriteUserDefault(); });
  file->addSeparator();
  // FileMenu() dereferences this pointer, so the model can ask for the recent menu only after this
  // line has run.
  m_recentMenu = std::make_unique<QtRecentMenu>(file, *m_model);
  // Exit takes the same way as the close box, through closeEvent, so the model can still refuse
  // it.
  connect(Command(file, kCmdExit, QStringLiteral("E&xit")), &QAction::triggered, this, &QWidget::close);
  QMenu* options = m_menu->addMenu(QStringLiteral("&Option"));
  connect(Command(options, kCmdProperties, QStringLiteral("&Properties...")), &QAction::triggered, this,
          &MainWindowView::OnProperties);
  QMenu* help = m_menu->addMenu(QStringLiteral("&Help"));
  connect(Command(help, kCmdAbout, QStringLiteral("&About...")), &QAction::triggered, this,
          &MainWindowView::OnAbout);

  auto* caption = new CaptionPanel(this);
  SetControlId(caption, 1136);
  top->addWidget(caption);

  // Input.
  auto* input = new QGroupBox(QStringLiteral("Input"), this);
  auto* inputGrid = new QGridLayout(input);
  inputGrid->addWidget(new QLabel(QStringLiteral("Frame Type :"), input), 0, 0);
  inputGrid->addWidget(Make<QComboBox>(input, 1001), 0, 1);
  inputGrid->addWidget(Label(input, 1002, QStringLiteral("AVI / WAV File :")), 1, 0);
  inputGrid->addWidget(m_histories[kHistoryInput] = History(input, 1003), 1, 1);
  inputGrid->addWidget(Button(input, 1004, QStringLiteral("Browse...")), 1, 2);
  inputGrid->addWidget(Button(input, 1005, QStringLiteral("Advanced...")), 0, 2);
  top->addWidget(input);

  // Output.
  auto* output = new QGroupBox(QStringLiteral("Output"), this);
  auto* outGrid = new QGridLayout(output);
  outGrid->addWidget(new QLabel(QStringLiteral("Format :"), output), 0, 0);
  auto* format = Make<QComboBox>(output, 1006);
  // The position in this list is the outputFormat number: 0 for VOB up to 3 for Audio ES. Create
  // appends PS as 4 and TS as 5, so reordering the items would change what a stored number
  // selects.
  format->addItems({QStringLiteral("VOB (Video + Audio)"), QStringLiteral("Video ES + Audio ES"),
                    QStringLiteral("Video ES"), QStringLiteral("Audio ES")});
  outGrid->addWidget(format, 0, 1);
  auto* append = Make<QCheckBox>(output, 1164);
  append->setText(QStringLiteral("Append"));
  outGrid->addWidget(append, 0, 2);
  outGrid->addWidget(Label(output, 1007, QStringLiteral("Video File : ")), 1, 0);
  outGrid->addWidget(m_histories[kHistoryVideo] = History(output, 1008), 1, 1);
  outGrid->addWidget(Button(output, 1009, QStringLiteral("Browse...")), 1, 2);
  outGrid->addWidget(Label(output, 1010, QStringLiteral("Audio File :")), 2, 0);
  outGrid->addWidget(m_histories[kHistoryAudio] = History(output, 1011), 2, 1);
  outGrid->addWidget(Button(output, 1012, QStringLiteral("Browse...")), 2, 2);
  outGrid->addWidget(Label(output, 1019, QStringLiteral("         Title :")), 3, 0);
  outGrid->addWidget(m_histories[kHistoryTitle] = History(output, 1018), 3, 1);
  outGrid->addWidget(Button(output, 1013, QStringLiteral("Advanced...")), 3, 2);
  outGrid->addWidget(Label(output, 1084, QString(16, QLatin1Char(' '))), 4, 1);
  top->addWidget(output);

  // Start / Stop.
  auto* startStop = new QGroupBox(QStringLiteral("Start / Stop"), this);
  auto* ssGrid = new QGridLayout(startStop);
  ssGrid->addWidget(Label(startStop, 1135, QStringLiteral("Start :")), 0, 0);
  ssGrid->addWidget(Make<QComboBox>(startStop, 1016), 0, 1);
  // The three time-code edits work directly on edit models owned by the main model. Values changed
  // there show up only after Refresh, which ShowTimeCodes calls.
  auto* start = new CTimeCodeEdit(m_model->StartEdit(), startStop);
  SetControlId(start, 1132);
  ssGrid->addWidget(start, 0, 2);
  ssGrid->addWidget(Button(startStop, 1020, QStringLiteral("Set...")), 0, 3);
  ssGrid->addWidget(Label(startStop, 1014, QStringLiteral("Stop :")), 1, 0);
  ssGrid->addWidget(Make<QComboBox>(startStop, 1017), 1, 1);
  auto* stop = new CTimeCodeEdit(m_model->StopEdit(), startStop);
  SetControlId(stop, 1133);
  ssGrid->addWidget(stop, 1, 2);
  ssGrid->addWidget(Button(startStop, 1021, QStringLiteral("Set...")), 1, 3);
  ssGrid->addWidget(Label(startStop, 1015, QStringLiteral("Duration :")), 2, 0);
  auto* duration = new CTimeCodeEdit(m_model->DurationEdit(), startStop);
  SetControlId(duration, 1134);
  ssGrid->addWidget(duration, 2, 2);
  for (CTimeCodeEdit* edit : {start, stop, duration}) {
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:00")) + 16);
  }

  // Video.
  auto* video = new QGroupBox(QStringLiteral("Video"), this);
  auto* videoGrid = new QGridLayout(video);
  videoGrid->addWidget(new QLabel(QStringLiteral("Preference :"), video), 0, 0);
  videoGrid->addWidget(Make<QComboBox>(video, 1023), 0, 1, 1, 2);
  videoGrid->addWidget(new QLabel(QStringLiteral("Resolution :"), video), 1, 0);
  videoGrid->addWidget(Make<QComboBox>(video, 1025), 1, 1, 1, 2);
  auto* cbr = Make<QRadioButton>(video, 1079);
  cbr->setText(QStringLiteral("CBR"));
  auto* vbr = Make<QRadioButton>(video, 1080);
  vbr->setText(QStringLiteral("VBR"));
  auto* rateModes = new QButtonGroup(video);
  rateModes->addButton(cbr);
  rateModes->addButton(vbr);
  videoGrid->addWidget(cbr, 2, 0);
  videoGrid->addWidget(vbr, 2, 1);
  auto* bitRate = Make<QLineEdit>(video, 1029);
  bitRate->setMaxLength(5);
  videoGrid->addWidget(new QLabel(QStringLiteral("Bit-Rate (Mbps) :"), video), 3, 0);
  videoGrid->addWidget(bitRate, 3, 1);
  auto* slider = Make<QSlider>(video, 1030);
  slider->setOrientation(Qt::Horizontal);
  videoGrid->addWidget(Label(video, 1031, QString()), 4, 0);
  videoGrid->addWidget(slider, 4, 1);
  videoGrid->addWidget(Label(video, 1033, QString()), 4, 2);
  videoGrid->addWidget(Button(video, 1034, QStringLiteral("Advanced...")), 5, 2);

  // Audio: the audio box and the transport stream's audio box share one place.
  auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
  auto* audioLayout = new QVBoxLayout(audio);
  auto* formatBox = Make<QGroupBox>(audio, 1146);
  formatBox->setTitle(QStringLiteral("Format"));
  auto* formatRow = new QHBoxLayout(formatBox);
  const char* radios[] = {"PCM", "MPEG Audio", "Dolby Digital"};
  // The loop index is the audioRadio number: 0 is PCM (1147), 1 MPEG Audio (1148), 2 Dolby Digital
  // (1149). ShowSettings and TransferControlsToMembers do the same sum. Sharing one parent makes
  // the radios exclude each other.
  for (int i = 0; i < 3; ++i) {
    auto* radio = Make<QRadioButton>(formatBox, 1147 + i);
    radio->setText(QString::fromLatin1(radios[i]));
    formatRow->addWidget(radio);
  }
  audioLayout->addWidget(formatBox);
  auto* tsBox = Make<QGroupBox>(audio, 1150);
  tsBox->setTitle(QStringLiteral("Format"));
  auto* tsGrid = new QGridLayout(tsBox);
  auto* tsMpeg = Make<QCheckBox>(tsBox, 1170);
  tsMpeg->setText(QStringLiteral("MPEG-Audio"));
  auto* tsDolby = Make<QCheckBox>(tsBox, 1171);
  tsDolby->setText(QStringLiteral("Dolby Digital"));
  tsGrid->addWidget(tsMpeg, 0, 0);
  tsGrid->addWidget(Button(tsBox, 1039, QStringLiteral("Advanced...")), 0, 1);
  tsGrid->addWidget(tsDolby, 1, 0);
  tsGrid->addWidget(Button(tsBox, 1040, QStringLiteral("Advanced...")), 1, 1);
  // A hidden widget takes no room in its layout, which is how the two boxes can share one place.
  tsBox->hide();
  audioLayout->addWidget(tsBox);
  auto* rateRow = new QHBoxLayout;
  rateRow->addWidget(new QLabel(QStringLiteral("Sampling Rate :"), audio));
  rateRow->addWidget(Make<QComboBox>(audio, 1154), 1);
  rateRow->addWidget(Button(audio, 1037, QStringLiteral("Advanced...")));
  audioLayout->addLayout(rateRow);

  auto* middle = new QHBoxLayout;
  middle->addWidget(startStop);
  middle->addWidget(video);
  middle->addWidget(audio);
  top->addLayout(middle);

  // Batch editing (shown only in batch mode), then the buttons.
  auto* bottom = new QHBoxLayout;
  auto* jobLabel = new QLabel(QStringLiteral("Job name :"), this);
  jobLabel->setObjectName(QStringLiteral("jobNameLabel"));
  auto* jobName = Make<QLineEdit>(this, 1157);
  jobName->setMaxLength(30);
  auto* setJob = Button(this, 1158, QStringLiteral("Set Job"));
  auto* cancelJob = Button(this, 1159, QStringLiteral("Cancel"));
  for (QWidget* w : {static_cast<QWidget*>(jobLabel), static_cast<QWidget*>(jobName),
                     static_cast<QWidget*>(setJob), static_cast<QWidget*>(cancelJob)}) {
    bottom->addWidget(w);
    // Hidden explicitly, since children that were merely never shown would appear together with
    // the window.
    w->hide();
  }
  bottom->addStretch();
  bottom->addWidget(Button(this, 1067, QStringLiteral("Make INI")));
  bottom->addWidget(Button(this, 57670, QStringLiteral("Help")));
  auto* encode = Button(this, 1047, QStringLiteral("Encode"));
  connect(encode, &QPushButton::clicked, this, [this] { m_model->OnEncode(); });
  bottom->addWidget(encode);
  top->addLayout(bottom);
}

// The loop number serves both as the HistoryList value and as the index into m_histories, so the
// two must keep the same order. Items are appended as read, which preserves their stored order.
void MainWindowView::FillHistories() {
  for (int list = 0; list < kHistoryLists; ++list) {
    for (const std::string& item : m_model->Ini().ReadHistory(static_cast<HistoryList>(list))) {
      m_histories[list]->addItem(QString::fromStdString(item));
    }
  }
}

// The order matters: the model's OnCreate runs before the controls are built, and the controls are
// built, filtered and filled before OnInitDialog may use them. The result is that of OnInitDialog;
// when it is false the window still exists, but the frame types are not filled in and the audio
// format box stays hidden.
bool MainWindowView::Create() {
  (void)m_model->OnCreate();
  // The stored place holds for a window that stays hidden (a batch run) too: exit writes back what it holds.
  if (!m_model->DefaultPos()) {
    ui::PlaceWindow(*this, {m_model->Ini().MainPosition().x, m_model->Ini().MainPosition().y});
    m_placed = true;
  }
  BuildControls();
  // An editable combo hands the override to its edit directly, past the edit's filters: it needs one of its own.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
  for (QComboBox* combo : findChildren<QComboBox*>()) combo->installEventFilter(this);
  setWindowTitle(QString::fromStdString(Message(kMesProduct)));
  setWindowIcon(QIcon(CSplashWindow::Picture().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));

  // Hidden until start-up decides: the audio format box and its radios, Append, the output "Advanced..." (shown
  // again at once), Make INI and Help.
  for (int id : {1146, 1147, 1148, 1149, 1164, 1067, 57670}) FindControl<QWidget>(this, id)->hide();
  auto* format = FindControl<QComboBox>(this, 1006);
  // Added before OnInitDialog, so that formats 4 and 5 already pass the check against the item
  // count in ShowSettings. With four items, format 5 would be passed over without a sign.
  format->addItem(QStringLiteral("PS (Video + Audio)"));
  format->addItem(QStringLiteral("TS (Video + Audio)"));
  FillHistories();

  const bool done = m_model->OnInitDialog();
  if (m_model->TestMode()) FindControl<QWidget>(this, 1067)->show();
  if (m_model->TestMode() && m_model->Ini().ReadTestMode() == "o") FindControl<QWidget>(this, 1047)->hide();
  if (done) {
    auto* frameType = FindControl<QComboBox>(this, 1001);
    // The position in the list is the uwFrameType number, and its meaning depends on the video
    // standard: 1 is drop-frame for NTSC but the AVI / WAV file for PAL. For NTSC the file is 2.
    if (m_model->Ntsc()) {
      frameType->addItems({QStringLiteral("NTSC (29.97fps) Non-Drop "), QStringLiteral("NTSC (29.97fps) Drop "),
                           QStringLiteral("AVI / WAV File")});
    } else {
      frameType->addItems({QStringLiteral("PAL (25fps)"), QStringLiteral("AVI / WAV File")});
    }
    frameType->setCurrentIndex(m_model->CtrlParam().uwFrameType);
    ShowTimeCodes();
    // The audio format box with PCM and MPEG Audio; Dolby Digital only on the 760 series' boards with it.
    for (int id : {1146, 1147, 1148}) FindControl<QWidget>(this, id)->show();
    FindControl<QWidget>(this, 1149)->setVisible(m_model->TypeCode() > 4);
  }
  return done;
}

// Only 0 is told apart, and it keeps the window hidden; other values all show it in the same way.
// A hidden window is not sized here and keeps the place Create may have given it.
void MainWindowView::ShowMainWindow(int showState) {
  if (showState == 0) {
    hide();
    return;
  }
  // The final size, after layout, and fixed: the window is neither resized nor maximized. Centring needs it.
  adjustSize();
  // A layout that needs 480 pixels is raised to 505, while one that needs 560 keeps its 560.
  setFixedSize(width(), std::max(height(), kMainHeight));
  if (m_model->DefaultPos()) {
    ui::PlaceWindow(*this, ui::HomePosition(ui::DesktopArea(), width(), height()));
  } else {
    const Position& place = m_model->Ini().MainPosition();
    ui::PlaceWindow(*this, {place.x, place.y});
  }
  show();
  m_placed = true;
  // Paints at once instead of when the event loop next gets a turn, so the window is not left
  // blank if start-up work follows.
  repaint();
}

void MainWindowView::ShowSplashAndWait() {
  CSplashWindow::ShowSplashScreen(this, m_ui.timers);
  // No wait in the test mode, where the program passes 0; the splash window then runs out its time
  // during the normal event loop.
  if (m_splashWaitMs == 0) return;
  // The events go on meanwhile, so the splash window paints and its own time runs out.
  QEventLoop wait;
  std::unique_ptr<ui::Timer> timer = m_ui.timers.CreateTimer();
  // The callback refers to two locals. That holds because exec() returns only after quit(), and
  // the timer, declared after the loop, is destroyed before it.
  timer->Start(std::chrono::milliseconds(m_splashWaitMs), [&wait, &timer] {
    timer->Stop();
    wait.quit();
  });
  wait.exec();
}

void MainWindowView::ShowTimeCodes() {
  for (int id : {1132, 1133, 1134}) FindControl<CTimeCodeEdit>(this, id)->Refresh();
}

void MainWindowView::SetWindowText(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

RecentMenu& MainWindowView::FileMenu() { return *m_recentMenu; }

bool MainWindowView::AppendChecked() { return FindControl<QCheckBox>(this, 1164)->isChecked(); }

// Copies the model's values to the controls, the opposite way to TransferControlsToMembers. Values
// that do not fit a list or the radios are passed over, and the control keeps what it showed.
void MainWindowView::ShowSettings() {
  auto* frameType = FindControl<QComboBox>(this, 1001);
  // The frame types are filled in only after OnInitDialog has succeeded, so the list may still be
  // empty here.
  if (frameType->count() > 0) frameType->setCurrentIndex(m_model->CtrlParam().uwFrameType);
  const MainWindowControls& c = m_model->Controls();
  auto* format = FindControl<QComboBox>(this, 1006);
  if (c.outputFormat < format->count()) format->setCurrentIndex(c.outputFormat);
  // Changes the text in the edit field only; the path is not added to the history list.
  FindControl<QComboBox>(this, 1008)->setEditText(QString::fromStdString(c.videoPath));
  FindControl<QComboBox>(this, 1011)->setEditText(QString::fromStdString(c.audioPath));
  // Checking one radio clears its siblings. For example, audioRadio 2 checks control 1149, and a
  // number outside 0 to 2 leaves the choice alone.
  if (c.audioRadio >= 0 && c.audioRadio <= 2) FindControl<QRadioButton>(this, 1147 + c.audioRadio)->setChecked(true);
  auto* sampling = FindControl<QComboBox>(this, 1154);
  if (c.samplingIndex < sampling->count()) sampling->setCurrentIndex(c.samplingIndex);
  FindControl<QCheckBox>(this, 1164)->setChecked(c.append);
  FindControl<QCheckBox>(this, 1170)->setChecked(c.tsMpeg);
  FindControl<QCheckBox>(this, 1171)->setChecked(c.tsDolby);
  ShowTimeCodes();
}

// A combo box with nothing selected gives -1, as the frame type does while its list is empty. If
// no audio radio is checked, audioRadio keeps its former value.
void MainWindowView::TransferControlsToMembers() {
  MainWindowControls& c = m_model->Controls();
  c.frameType = FindControl<QComboBox>(this, 1001)->currentIndex();
  c.outputFormat = FindControl<QComboBox>(this, 1006)->currentIndex();
  c.videoPath = FindControl<QComboBox>(this, 1008)->currentText().toStdString();
  c.audioPath = FindControl<QComboBox>(this, 1011)->currentText().toStdString();
  for (int i = 0; i < 3; ++i) {
    if (FindControl<QRadioButton>(this, 1147 + i)->isChecked()) c.audioRadio = i;
  }
  c.samplingIndex = FindControl<QComboBox>(this, 1154)->currentIndex();
  c.append = FindControl<QCheckBox>(this, 1164)->isChecked();
  c.tsMpeg = FindControl<QCheckBox>(this, 1170)->isChecked();
  c.tsDolby = FindControl<QCheckBox>(this, 1171)->isChecked();
}

void MainWindowView::EnableEncodeButton(bool enable) { FindControl<QWidget>(this, 1047)->setEnabled(enable); }

void MainWindowView::SetWaitCursor(bool wait) {
  if (wait) {
    // Qt stacks override cursors, so each call with true needs one with false. After two with true
    // and one with false, the wait cursor is still showing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MainWindowView::EndProcess(int exitCode) {
  // At once: neither the window's shutdown steps nor the program's clean-up run.
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers and need not write out buffered C streams, which is
  // why they are flushed just before it.
  std::_Exit(exitCode);
}

// Queued, so the close happens from the event loop after the caller has returned, not in the
// middle of its work. The encode dialogs get this as their way to close the window.
void MainWindowView::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

void MainWindowView::OnAbout() {
  // Declared before the view that shows it, so the view is destroyed first. OnAbout has no use for
  // how the box ended.
  CAboutDlg about(m_model->Revision(), m_model->BoardId(), m_model->TypeCode());
  AboutView view(about, this);
  (void)m_runner(about, view);
}

void MainWindowView::OnProperties() {
  // The model supplies the dialog's data and calls back here to have it shown; the value returned
  // tells it whether OK was chosen. The time codes are refreshed afterwards in either case.
  m_model->OnProperties([this](CPropertiesDlg& dialog) {
    PropertiesView view(dialog, this);
    return m_runner(dialog, view);
  });
  ShowTimeCodes();
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts, and a widget
  // that accepts it gets the key for itself. Returning true here keeps the event from the edit.
  // The modifiers must be Ctrl alone, so Ctrl+Shift+S takes the usual way.
  if (event->type() == QEvent::ShortcutOverride) {
    const QKeyCombination keys = static_cast<QKeyEvent*>(event)->keyCombination();
    // Left unaccepted, the key goes to the shortcut, not to the edit (whose Ctrl+A would select all).
    if (keys.keyboardModifiers() == Qt::ControlModifier &&
        (keys.key() == Qt::Key_A || keys.key() == Qt::Key_O || keys.key() == Qt::Key_S)) {
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The model's answer decides the way out. Both accepting cases emit Finished, which ends the
// program's event loop, since closing the last window does not; only kDestroy first hands the
// histories and the place back through Destroy.
void MainWindowView::closeEvent(QCloseEvent* event) {
  m_lastClose = m_model->OnClose();
  switch (m_lastClose) {
    case CloseResult::kStayOpen:
      event->ignore();
      return;
    case CloseResult::kEndProcess:
      event->accept();
      emit Finished(0);
      return;
    case CloseResult::kDestroy:
      event->accept();
      Destroy();
      emit Finished(0);
      return;
  }
}

// Runs its steps once, however often it is called. It must come while the combo boxes still exist,
// because the histories are read from their items.
void MainWindowView::Destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  std::vector<std::string> histories[kHistoryLists];
  for (int list = 0; list < kHistoryLists; ++list) {
    for (int i = 0; i < m_histories[list]->count(); ++i) {
      histories[list].push_back(m_histories[list]->itemText(i).toStdString());
    }
  }
  // Without a place set by Create or ShowMainWindow, as in a hidden run with the default position,
  // the stored one is left alone. The place goes into the model's Ini() before OnDestroy, so the
  // model finds it up to date there.
  if (m_placed) {
    const ui::Point at = ui::WindowPlace(*this);
    Position& place = m_model->Ini().MainPosition();
    place.x = at.x;
    place.y = at.y;
  }
  m_model->OnDestroy(histories);
}

}  // namespace qv::controller
