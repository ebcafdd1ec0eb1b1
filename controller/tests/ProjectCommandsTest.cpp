// The File menu's project commands on the main window: Open, Save, Save As, the user default and the recent
// projects, with scripted file dialogs and message boxes, and the close question's Yes, which saves.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "controller/CommandLine.h"
#include "controller/FactoryDefaults.h"
#include "controller/ProgramFiles.h"
#include "controller/ProjectFile.h"
#include "controller/tests/FakeRemoteControl.h"
#include "controller/views/ControlId.h"
#include "controller/views/MainWindowView.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

constexpr uint16_t kTypeCode = 7;  // the test board of the INI file: CA of the 760 series

// The base class supplies the root folder, and the constructor puts the INI file in place before a
// test can start a window. The windows of one test share m_ui, so queued answers, asked requests
// and shown boxes carry over from one window to the next unless the test clears them.
class ProjectCommandsTest : public qv::test::RootedTest {
 protected:
  ProjectCommandsTest() {
    std::ofstream ini(ProgramFile(".ini"));
    ini << "[TEST]\nINI=o\nBORDID=42\nAUDIOD=0\nVIDEOD=0\nVIDEOM=1\nFUNCID=1\n";
  }

  // Stands for one start of the program: a second call in the same test meets the files the first
  // window left behind. A failed Create is only recorded, as a function that returns a value
  // cannot use ASSERT_TRUE.
  std::unique_ptr<MainWindowView> Start() {
    auto view = std::make_unique<MainWindowView>(m_ui.Services(), 0);
    EXPECT_TRUE(view->Create());
    return view;
  }

  std::string PathOf(const std::string& name) const { return m_root.dir() + "/" + name; }

  /// A version 400 project of our own writer with the bit rate `bitRate`.
  std::string WriteJob(const std::string& name, uint32_t bitRate, uint16_t product = kTypeCode, bool ntsc = true) {
    SqvCtrlParam ctrl;
    ResetCtrlParam(&ctrl);
    ctrl.udwBitRate = bitRate;
    SqvUiParam ui;
    // The settings come from the defaults of kTypeCode whatever the arguments; `product` and
    // `ntsc` change the header alone, so a file refused for them is refused for its header.
    ResetUiParam(&ui, DefaultsBoard{kTypeCode, 0, 1, true});
    ProjectHeader header;
    header.product = product;
    header.ntsc = ntsc;
    const std::string path = PathOf(name);
    EXPECT_TRUE(WriteProjectImage(path, BuildProjectImage(header, ctrl, ui)));
    return path;
  }

  /// The File menu's entries from the recent list on, as "<id> <text>" ("-" for a separator).
  static std::vector<std::string> MenuTail(MainWindowView& view) {
    std::vector<std::string> items;
    const QList<QAction*> actions = view.File()->actions();
    // The first five actions are skipped, so the result begins with the separator above the recent
    // projects.
    for (int i = 5; i < actions.size(); ++i) {
      items.push_back(actions[i]->isSeparator()
                          ? std::string("-")
                          : actions[i]->objectName().toStdString() + " " + actions[i]->text().toStdString());
    }
    return items;
  }

  // Looks an action up by the command id kept in its object name. It gives null for an id not in
  // the menu, so a caller that triggers the result at once must know the entry is there.
  static QAction* MenuCommand(MainWindowView& view, int id) {
    for (QAction* action : view.File()->actions()) {
      if (action->objectName() == QString::number(id)) return action;
    }
    return nullptr;
  }

  ui::ScriptedUi m_ui;
};

TEST_F(ProjectCommandsTest, SaveAsWritesThenOpenBringsItBack) {
  auto view = Start();
  CQvMpgCtrlDlg& model = view->Model();
  EXPECT_FALSE(model.HasPath());
  model.CtrlParam().udwBitRate = 55;
  model.CtrlParam().uwOutputFormat = 4;
  // The time is set in the edit alone and the Append flag in its check box; both turn up in the
  // saved file, so saving has to gather the values from the controls.
  ASSERT_TRUE(model.StartEdit().SetTimeCode("02:10:20:03"));
  FindControl<QCheckBox>(view.get(), 1164)->setChecked(true);
  // The Append flag is a whole word: bytes left over from elsewhere do not survive beside it.
  std::memset(model.UiParam().IoParam.psParam.ubReserved + 16, 0xA5, 4);
  m_ui.files.Answer(PathOf("news"));
  ASSERT_TRUE(model.OnSaveProjectAs());

  const ui::ScriptedFileDialogs::Asked& asked = m_ui.files.Requests().at(0);
  EXPECT_EQ(ui::ScriptedFileDialogs::Kind::kSave, asked.kind);
  EXPECT_EQ("vel", asked.request.defaultExtension);
  EXPECT_EQ("*.vel", asked.request.initialPath);
  ASSERT_EQ(1u, asked.request.filters.size());
  EXPECT_EQ("Parameter Files (*.vel)", asked.request.filters[0].description);
  EXPECT_EQ((std::vector<std::string>{"*.vel"}), asked.request.filters[0].patterns);

  const std::string path = PathOf("news.vel");
  EXPECT_EQ(path, model.ProjectPath());
  EXPECT_EQ("news", model.ProjectTitle());
  EXPECT_TRUE(model.HasPath());
  EXPECT_EQ("KR-Ruzozududi-news", view->windowTitle().toStdString());
  EXPECT_EQ((std::vector<std::string>{"-", "10000 &0. " + path, "-", "32774 E&xit"}), MenuTail(*view));

  const std::vector<uint8_t> file = qv::test::ReadFileBytes(path);
  ASSERT_EQ(kProjectFileSize, file.size());
  SqvCtrlParam saved;
  std::memcpy(&saved, file.data() + kProjectCtrlAt, sizeof saved);
  EXPECT_EQ(55u, saved.udwBitRate);
  EXPECT_EQ(2, saved.tcStart.bHour);
  EXPECT_EQ(10, saved.tcStart.bMinute);
  EXPECT_EQ(3, saved.tcStart.bFrame);
  EXPECT_EQ(kTypeCode, file[kProjectProductAt]);
  EXPECT_EQ(0, std::memcmp(file.data() + kProjectStandardAt, "NTSC", 4));
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}),  // the Append box, a u32
            std::vector<uint8_t>(file.begin() + kProjectUiAt + 388, file.begin() + kProjectUiAt + 392));

  // Changed and opened again: the saved settings come back, the list keeps one entry.
  model.CtrlParam().udwBitRate = 60;
  m_ui.files.Answer(path);
  // Opening replaces the unsaved 60 with the stored 55 and asks nothing first; the box list is
  // still empty at the end.
  model.OnOpenProject();
  EXPECT_EQ(ui::ScriptedFileDialogs::Kind::kOpen, m_ui.files.Requests().at(1).kind);
  EXPECT_EQ("", m_ui.files.Requests().at(1).request.defaultExtension);
  EXPECT_EQ(55u, model.CtrlParam().udwBitRate);
  EXPECT_EQ("02:10:20:03", model.StartEdit().Text());
  EXPECT_EQ(1, model.Recent().Count());
  EXPECT_EQ("KR-Ruzozududi-news", view->windowTitle().toStdString());
  // What was loaded is what is saved: closing asks nothing.
  EXPECT_TRUE(view->close());
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
  EXPECT_TRUE(m_ui.AllAnswered());
}

TEST_F(ProjectCommandsTest, SaveWritesToTheCurrentProjectOrAsksForAName) {
  auto view = Start();
  CQvMpgCtrlDlg& model = view->Model();
  // No name yet: Save is Save As, and a cancelled dialog saves nothing.
  m_ui.files.Answer(std::nullopt);
  EXPECT_FALSE(model.OnSaveProject());
  EXPECT_FALSE(model.HasPath());
  m_ui.files.Answer(PathOf("job.vel"));
  EXPECT_TRUE(model.OnSaveProject());
  // The cancelled dialog counts too, so two requests have been made; the same number after the
  // next Save shows that no third dialog came up.
  EXPECT_EQ(2u, m_ui.files.Requests().size());
  // With a name, Save asks nothing.
  model.CtrlParam().udwBitRate = 77;
  EXPECT_TRUE(model.OnSaveProject());
  EXPECT_EQ(2u, m_ui.files.Requests().size());
  SqvCtrlParam saved;
  std::memcpy(&saved, qv::test::ReadFileBytes(PathOf("job.vel")).data() + kProjectCtrlAt, sizeof saved);
  EXPECT_EQ(77u, saved.udwBitRate);
  EXPECT_TRUE(m_ui.AllAnswered());
}

TEST_F(ProjectCommandsTest, FailedSaveAsKeepsTheCurrentProject) {
  auto view = Start();
  CQvMpgCtrlDlg& model = view->Model();
  m_ui.files.Answer(PathOf("first.vel"));
  ASSERT_TRUE(model.OnSaveProjectAs());
  model.CtrlParam().udwBitRate = 90;
  // The folder does not exist, so the write fails after the name has been chosen. Path, recent
  // list and title must change only once the file is written, or the next Save would go to a
  // project that was never created.
  m_ui.files.Answer(PathOf("no/such/folder/second.vel"));
  EXPECT_FALSE(model.OnSaveProjectAs());
  EXPECT_EQ(PathOf("first.vel"), model.ProjectPath());
  EXPECT_EQ(1, model.Recent().Count());
  EXPECT_EQ("KR-Ruzozududi-first", view->windowTitle().toStdString());
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
  // The change is still unsaved.
  m_ui.messages.Answer(ui::MessageAnswer::kCancel);
  EXPECT_FALSE(view->close());
  EXPECT_EQ((std::vector<uint32_t>{6003}), m_ui.messages.Numbers());
}

// A read-only project is not written over: Save fails without a word and leaves the file as it was; Yes to the
// close question then says that the write failed, and the window stays open with the changes.
TEST_F(ProjectCommandsTest, AReadOnlyProjectIsLeftAsItWas) {
  auto view = Start();
  CQvMpgCtrlDlg& model = view->Model();
  m_ui.files.Answer(PathOf("locked.vel"));
  ASSERT_TRUE(model.OnSaveProjectAs());
  // Taken before the file is locked and the bit rate changed, so that both failed saves can be
  // compared with the same bytes.
  const std::vector<uint8_t> before = qv::test::ReadFileBytes(PathOf("locked.vel"));
  ASSERT_EQ(0, ::chmod(PathOf("locked.vel").c_str(), 0444));
  model.CtrlParam().udwBitRate = 91;
  EXPECT_FALSE(model.OnSaveProject());
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
  EXPECT_EQ(before, qv::test::ReadFileBytes(PathOf("locked.vel")));

  // The answers are used in order: Yes to the question 6003, then OK to the warning 6507 that the
  // failed save brings up.
  m_ui.messages.Answer(ui::MessageAnswer::kYes);
  m_ui.messages.Answer(ui::MessageAnswer::kOk);
  EXPECT_FALSE(view->close());
  EXPECT_EQ((std::vector<uint32_t>{6003, 6507}), m_ui.messages.Numbers());
  EXPECT_EQ(ui::MessageIcon::kWarning, m_ui.messages.Boxes()[1].request.icon);
  EXPECT_EQ(before, qv::test::ReadFileBytes(PathOf("locked.vel")));
  // No gives up the change to 91, so the window can close though the file is still read-only.
  m_ui.messages.Answer(ui::MessageAnswer::kNo);
  EXPECT_TRUE(view->close());
  EXPECT_TRUE(m_ui.AllAnswered());
}

TEST_F(ProjectCommandsTest, LoadFailuresShowTheirMessageAndChangeNoSetting) {
  struct Case {
    const char* name;
    // A function rather than a path, so that each bad file is written only when its case runs,
    // after the good project has been opened.
    std::function<std::string()> make;
    uint32_t message;
    std::string text;
  };
  const Case cases[] = {
      {"missing", [&] { return PathOf("missing.vel"); }, 6507, "Failed to open the project file."},
      {"broken",
       [&] {
         const std::string path = WriteJob("broken.vel", 50);
         std::vector<uint8_t> bytes = qv::test::ReadFileBytes(path);
         bytes[1000] ^= 0x10;
         EXPECT_TRUE(qv::test::WriteFileBytes(path, bytes));
         return path;
       },
       6695, "Parameters were broken.\rSet parameters with KR-Ruzozududi."},
      {"short",
       [&] {
         const std::string path = WriteJob("short.vel", 50);
         std::vector<uint8_t> bytes = qv::test::ReadFileBytes(path);
         bytes.resize(2000);
         EXPECT_TRUE(qv::test::WriteFileBytes(path, bytes));
         return path;
       },
       6695, "Parameters were broken.\rSet parameters with KR-Ruzozududi."},
      {"an unknown version",
       [&] {
         const std::string path = WriteJob("v500.vel", 50);
         std::vector<uint8_t> bytes = qv::test::ReadFileBytes(path);
         bytes[24] = '5';
         EXPECT_TRUE(qv::test::WriteFileBytes(path, bytes));
         return path;
       },
       6695, "Parameters were broken.\rSet parameters with KR-Ruzozududi."},
      {"another board", [&] { return WriteJob("other.vel", 50, 2); }, 6690,
       "The project file is not compatible with the KR-760CA hardware."},
      {"the other standard", [&] { return WriteJob("pal.vel", 50, kTypeCode, false); }, 6905,
       "Video format mismatch detected between current setting and specified project file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the boxes are cleared, so the count below belongs to this case alone; the file requests
    // pile up across the cases, which is why the last one is read with back().
    m_ui.messages.Clear();
    auto view = Start();
    CQvMpgCtrlDlg& model = view->Model();
    m_ui.files.Answer(WriteJob("good.vel", 45));
    model.OnOpenProject();
    ASSERT_TRUE(model.HasPath());
    model.CtrlParam().udwBitRate = 33;
    // The copy holds 33, neither the 45 of good.vel nor the 50 that WriteJob puts in the bad
    // files, so a partial load would show up in the comparison.
    const SqvCtrlParam before = model.CtrlParam();

    const std::string path = c.make();
    m_ui.files.Answer(path);
    model.OnOpenProject();
    ASSERT_EQ(1u, m_ui.messages.Boxes().size());
    const ui::MessageRequest& box = m_ui.messages.Boxes()[0].request;
    EXPECT_EQ(c.message, box.textNumber);
    EXPECT_EQ(c.text, box.text);
    EXPECT_EQ(6000u, box.captionNumber);
    EXPECT_EQ("KR-Ruzozududi", box.caption);
    EXPECT_EQ(ui::MessageIcon::kWarning, box.icon);
    EXPECT_EQ(0, std::memcmp(&before, &model.CtrlParam(), sizeof before));
    // The new name stays, without a file behind it: the next Save asks for a name.
    EXPECT_EQ(path, model.ProjectPath());
    EXPECT_FALSE(model.HasPath());
    // good.vel is opened in each round under the same path, and a failed load adds nothing, so the
    // list that is kept between windows stays at one entry.
    EXPECT_EQ(1, model.Recent().Count());
    m_ui.files.Answer(std::nullopt);
    EXPECT_FALSE(model.OnSaveProject());
    EXPECT_EQ(ui::ScriptedFileDialogs::Kind::kSave, m_ui.files.Requests().back().kind);
    // The bit rate 33 was never saved, so closing asks; No lets the window go and the next case
    // start.
    m_ui.messages.Answer(ui::MessageAnswer::kNo);
    EXPECT_TRUE(view->close());
  }
  EXPECT_TRUE(m_ui.AllAnswered());
}

TEST_F(ProjectCommandsTest, TheUserDefaultIsWhereStartUpBegins) {
  {
    auto view = Start();
    view->Model().CtrlParam().udwBitRate = 72;
    view->Model().CtrlParam().uwOutputFormat = 5;
    FindControl<QCheckBox>(view.get(), 1164)->setChecked(true);
    // Values other than zero, so that the zeros found in the file prove the estimates were left
    // out and not just unset.
    view->Model().Estimates() = SizeEstimates{10, 20, 30};
    view->Model().WriteUserDefault();
    EXPECT_FALSE(view->Model().HasPath());
    EXPECT_EQ(0, view->Model().Recent().Count());
    // The settings are saved: closing asks nothing.
    EXPECT_TRUE(view->close());
  }
  const std::vector<uint8_t> file = qv::test::ReadFileBytes(ProgramFile(".vel"));
  ASSERT_EQ(kProjectFileSize, file.size());
  // The user default carries neither estimates nor the Append box.
  EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(file.begin() + 40, file.begin() + 56));
  EXPECT_EQ(0, file[kProjectUiAt + 388]);

  // The second start takes up 72 and 5 from the file but treats them as defaults: no path, no name
  // in the title, and no entry in the recent list.
  auto view = Start();
  EXPECT_EQ(72u, view->Model().CtrlParam().udwBitRate);
  EXPECT_EQ(5, view->Model().CtrlParam().uwOutputFormat);
  EXPECT_EQ("KR-Ruzozududi", view->windowTitle().toStdString());
  EXPECT_FALSE(view->Model().HasPath());
  EXPECT_EQ(0, view->Model().Recent().Count());
  EXPECT_TRUE(view->close());
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
}

TEST_F(ProjectCommandsTest, ARefusedUserDefaultLeavesTheFactorySettings) {
  (void)WriteJob("QvMpgCtrl.vel", 72, 2);  // written on another board
  // WriteJob puts its files in the root folder, so the file is moved to the name that start-up
  // reads; it must be there before Start.
  std::filesystem::rename(PathOf("QvMpgCtrl.vel"), ProgramFile(".vel"));
  auto view = Start();
  // A refused default is reported and passed over; start-up still finishes, with the factory bit
  // rate of 40 instead of the 72 in the file.
  EXPECT_TRUE(view->Model().InitDone());
  EXPECT_EQ((std::vector<uint32_t>{6690}), m_ui.messages.Numbers());
  EXPECT_EQ(40u, view->Model().CtrlParam().udwBitRate);
  EXPECT_EQ("KR-Ruzozududi", view->windowTitle().toStdString());
  EXPECT_TRUE(view->close());
}

TEST_F(ProjectCommandsTest, EstimatesGoIntoSavedProjects) {
  auto view = Start();
  view->Model().Estimates() = SizeEstimates{0, 20, 30};
  m_ui.files.Answer(PathOf("live.vel"));
  ASSERT_TRUE(view->Model().OnSaveProjectAs());
  const std::vector<uint8_t> file = qv::test::ReadFileBytes(PathOf("live.vel"));
  uint64_t video = 0, audio = 0;
  std::memcpy(&video, file.data() + kProjectVideoBytesAt, 8);
  std::memcpy(&audio, file.data() + kProjectAudioBytesAt, 8);
  // The estimates are held in larger units and stored as bytes: 20 * 102400 = 2048000 for video
  // and 30 * 1024 = 30720 for audio.
  EXPECT_EQ(20u * 102400, video);
  EXPECT_EQ(30u * 1024, audio);
}

TEST_F(ProjectCommandsTest, RecentEntriesOpenTheirProjects) {
  const std::string a = WriteJob("a.vel", 41);
  const std::string b = WriteJob("b.vel", 42);
  {
    auto view = Start();
    CQvMpgCtrlDlg& model = view->Model();
    m_ui.files.Answer(a);
    model.OnOpenProject();
    m_ui.files.Answer(b);
    model.OnOpenProject();
    // The command id is 10000 plus the index in the list. The newest project has the highest
    // index, yet it is shown first: a is 0 and b is 1.
    EXPECT_EQ((std::vector<std::string>{"-", "10001 &1. " + b, "10000 &0. " + a, "-", "32774 E&xit"}),
              MenuTail(*view));
    // Chosen from the menu: a loads and moves to the top.
    MenuCommand(*view, 10000)->trigger();
    EXPECT_EQ(41u, model.CtrlParam().udwBitRate);
    EXPECT_EQ(a, model.ProjectPath());
    EXPECT_EQ("a", model.ProjectTitle());
    EXPECT_TRUE(model.HasPath());
    EXPECT_EQ("KR-Ruzozududi-a", view->windowTitle().toStdString());
    EXPECT_EQ((std::vector<std::string>{"-", "10001 &1. " + a, "10000 &0. " + b, "-", "32774 E&xit"}),
              MenuTail(*view));
    // An entry whose file has gone: its message, and nothing else changes.
    std::filesystem::remove(b);
    // Index 0 now means b, as opening a moved it to index 1. Unlike a failed OnOpenProject, this
    // keeps the current path, and the entry of the lost file stays in the list.
    model.OpenRecent(0);
    EXPECT_EQ((std::vector<uint32_t>{6507}), m_ui.messages.Numbers());
    EXPECT_EQ(41u, model.CtrlParam().udwBitRate);
    EXPECT_EQ(a, model.ProjectPath());
    EXPECT_EQ(2, model.Recent().Count());
    model.OpenRecent(5);  // no such entry
    EXPECT_EQ(1u, m_ui.messages.Boxes().size());
    EXPECT_TRUE(view->close());
  }
  // The list outlives the run.
  auto view = Start();
  // The order and the ids come back as they were, and b is still listed although its file is gone.
  EXPECT_EQ((std::vector<std::string>{"-", "10001 &1. " + a, "10000 &0. " + b, "-", "32774 E&xit"}),
            MenuTail(*view));
  EXPECT_TRUE(view->close());
}

TEST_F(ProjectCommandsTest, AutomaticDeemphasisOnlyWhereThereIsDigitalAudio) {
  SqvCtrlParam ctrl;
  ResetCtrlParam(&ctrl);
  SqvUiParam ui;
  ResetUiParam(&ui, DefaultsBoard{kTypeCode, 0, 1, true});
  // The file holds 2; on the test board loading turns it into 0 and still counts as a success,
  // since HasPath is true afterwards. The factory value for this type is 0 as well, so without the
  // 2 the check would show nothing.
  ui.avParam.fuwDigitalDeempasis = 2;
  ProjectHeader header;
  header.product = kTypeCode;
  ASSERT_TRUE(WriteProjectImage(PathOf("auto.vel"), BuildProjectImage(header, ctrl, ui)));
  auto view = Start();
  m_ui.files.Answer(PathOf("auto.vel"));
  view->Model().OnOpenProject();
  EXPECT_TRUE(view->Model().HasPath());
  EXPECT_EQ(0, view->Model().UiParam().avParam.fuwDigitalDeempasis);
}

TEST_F(ProjectCommandsTest, YesToTheCloseQuestionSaves) {
  auto view = Start();
  view->Model().CtrlParam().udwBitRate = 66;
  m_ui.messages.Answer(ui::MessageAnswer::kYes);
  // No project is open, so Yes leads on to the Save As dialog, and both answers have to be queued
  // before close is called.
  m_ui.files.Answer(PathOf("closing.vel"));
  EXPECT_TRUE(view->close());
  EXPECT_EQ(CloseResult::kDestroy, view->LastClose());
  SqvCtrlParam saved;
  std::memcpy(&saved, qv::test::ReadFileBytes(PathOf("closing.vel")).data() + kProjectCtrlAt, sizeof saved);
  EXPECT_EQ(66u, saved.udwBitRate);
  EXPECT_TRUE(m_ui.AllAnswered());
}

TEST_F(ProjectCommandsTest, InBatchModeMessagesGoToTheRemoteLogWhileAnEncodeRunsOrWaits) {
  auto view = Start();
  CQvMpgCtrlDlg& model = view->Model();
  model.SetRemoteFlags(kRemoteBatch);
  // Queues a file answer for each call, since OnOpenProject asks for a file even when the message
  // about it goes elsewhere.
  const auto openMissing = [&] {
    m_ui.files.Answer(PathOf("missing.vel"));
    model.OnOpenProject();
  };
  openMissing();  // no server: dropped
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
  FakeRemoteControl server;
  model.SetRemoteServer(&server);
  for (uint32_t status : {4u, 16u}) {
    server.status = status;
    openMissing();
  }
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
  // The log line keeps the six-digit number prefix, so 6507 becomes "006507 : ", and each of the
  // two statuses adds one such line.
  const std::pair<std::string, uint32_t> logged{"006507 : Failed to open the project file.", kRemoteLogWarning};
  EXPECT_EQ((std::vector{logged, logged}), server.sent);
  server.status = 1;
  openMissing();
  EXPECT_EQ((std::vector<uint32_t>{6507}), m_ui.messages.Numbers());
  EXPECT_EQ(2u, server.sent.size());
  // server is declared after view and so is destroyed first; the model must let go of its address
  // before that.
  model.SetRemoteServer(nullptr);
}

}  // namespace
}  // namespace qv::controller
