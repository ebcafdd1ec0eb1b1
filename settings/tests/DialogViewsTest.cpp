// The views of Set Time-Code and Setting Entry Points, offscreen: their widgets follow the models, the user's
// clicks reach them, and the exports run them through the library's own host. And the frame every settings
// dialog shares: where it opens, its caption, and where it reports it closed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>

#include "QvMpgUI.h"
#include "platform/ui/scripted/ScriptedDragSource.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/QtDialogHost.h"
#include "settings/SettingsProfile.h"
#include "settings/dialogs/DragDropList.h"
#include "settings/dialogs/EntryPointDialogView.h"
#include "settings/dialogs/TimeCodeDialogView.h"
#include "settings/tests/FakeDeck.h"
#include "settings/timecode/CTimeCodeEdit.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace qv::settings {
namespace {

using qv::test::Val;

template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
  return dialog.findChild<Widget*>(QStringLiteral("ctl%1").arg(id));
}

void Click(QWidget& dialog, int id) {
  QPushButton* button = Control<QPushButton>(dialog, id);
  ASSERT_NE(nullptr, button) << id;
  button->click();
}

/// Runs `step` once the dialog's modal loop is running.
void WhenShown(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

class DialogViewsTest : public qv::test::RootedTest {
 protected:
  ui::ScriptedUi ui;
};

TEST_F(DialogViewsTest, EntryPointsWidgetsFollowTheModel) {
  EntryPointDialog dialog;
  dialog.entries = {SqvTimeCode{0, 0, 10, 0}, SqvTimeCode{0, 0, 5, 0}};
  EntryPointDialogModel model(dialog, ui.Services(), {});
  EntryPointDialogView view(model);
  WhenShown([&] {
    EXPECT_EQ("Setting Entry Points", view.windowTitle());
    QListWidget* list = Control<QListWidget>(view, EntryPointDialogModel::kIdList);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2, list->count());
    EXPECT_EQ("00:00:05:00", list->item(0)->text());
    EXPECT_EQ("002", Control<QLabel>(view, EntryPointDialogModel::kIdCount)->text());

    // Typed into the value edit, then added.
    view.ValueEdit()->setFocus();
    QTest::keyClick(view.ValueEdit(), Qt::Key_Home);
    QTest::keyClicks(view.ValueEdit(), "000007");
    Click(view, EntryPointDialogModel::kIdAdd);
    EXPECT_EQ(3, list->count());
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_EQ("00:00:07:00", list->item(1)->text());
    EXPECT_EQ("003", Control<QLabel>(view, EntryPointDialogModel::kIdCount)->text());

    // Selected by the user, removed.
    list->item(1)->setSelected(false);
    list->item(0)->setSelected(true);
    Click(view, EntryPointDialogModel::kIdRemove);
    EXPECT_EQ(2, list->count());
    EXPECT_EQ("00:00:07:00", list->item(0)->text());

    // Text dropped on the list is added.
    QMimeData data;
    data.setText("00:00:20:00");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.List()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.List()->viewport(), &drop);
    EXPECT_EQ(3, list->count());

    Click(view, ui::kEndOk);
  });
  EXPECT_EQ(ui::kEndOk, view.Run());
  ASSERT_EQ(3u, dialog.entries.size());
  EXPECT_EQ(20, Val(dialog.entries[2].bSecond));
}

TEST_F(DialogViewsTest, TheListDragsTheSelectedItemAsACopy) {
  EntryPointDialog dialog;
  dialog.entries = {SqvTimeCode{0, 0, 5, 0}};
  EntryPointDialogModel model(dialog, ui.Services(), {});
  EntryPointDialogView view(model);
  ui::ScriptedDragSource drag;
  view.List()->SetDragSource(&drag);
  model.OnInitDialog();
  view.show();
  QListWidget* list = view.List();
  const QPoint at = list->visualItemRect(list->item(0)).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 0)), list->viewport()->mapToGlobal(QPointF(at)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 0));
  ASSERT_EQ(1u, drag.Drags().size());
  EXPECT_EQ("00:00:05:00", drag.Drags()[0].text);
  EXPECT_FALSE(drag.Drags()[0].allowMove);
}

TEST_F(DialogViewsTest, SetTimeCodeWidgetsFollowTheModel) {
  ASSERT_TRUE(WriteTimeCodeHistory(3, {"00:20:00:00", "00:10:00:00"}));
  TimeCodeDialog dialog;
  dialog.purpose = 3;
  TimeCodeDialogModel model(dialog, ui.Services());
  TimeCodeDialogView view(model);
  WhenShown([&] {
    EXPECT_EQ("Set Time-Code", view.windowTitle());
    EXPECT_EQ("01:00:00:00", view.ValueEdit()->text());
    EXPECT_FALSE(Control<QPushButton>(view, TimeCodeDialogModel::kIdGetCurrent)->isEnabled());
    QListWidget* history = Control<QListWidget>(view, TimeCodeDialogModel::kIdHistory);
    ASSERT_EQ(2, history->count());
    history->item(1)->setSelected(true);
    EXPECT_EQ("00:10:00:00", view.ValueEdit()->text());
    Click(view, ui::kEndOk);
  });
  EXPECT_EQ(ui::kEndOk, view.Run());
  EXPECT_EQ(10, Val(dialog.timeCode.bMinute));
  EXPECT_EQ((std::vector<std::string>{"00:10:00:00", "00:20:00:00"}), TimeCodeHistory(3));
}

// ---- Placement and caption of a settings dialog -------------------------------------------------------------------

/// A settings dialog reduced to its frame: the caption it shows and an OK button.
class FrameModel : public ui::DialogModel {
 public:
  explicit FrameModel(const SettingsDialog& dialog) : m_dialog(&dialog) {}
  void OnInitDialog() override { SetCaption(DialogCaption(m_dialog->id, m_dialog->request).value_or("Own")); }

 private:
  const SettingsDialog* m_dialog;
};

TEST_F(DialogViewsTest, SettingsDialogsArePlacedAsAskedAndReportWhereTheyClosed) {
  struct Case {
    const char* name;
    uint32_t position;
    int32_t horizon, vertical;
    const char* title;
    bool moved;  // the user moves the dialog by (10, 20) before OK
    const char* caption;
    ui::Point reported;
  };
  const Case kCases[] = {
      {"absolute", 1, 40, 30, "", false, "Advanced Video", {40, 30}},
      {"absolute, moved", 1, 40, 30, "", true, "Advanced Video", {50, 50}},
      {"offset", 0, 25, -15, "Video", false, "Video", {25, -15}},
      {"offset, moved", 0, 25, -15, "", true, "Advanced Video", {35, 5}},
      {"centred", 2, 99, 99, "", false, "Advanced Video", {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SettingsDialog dialog;
    dialog.id = DialogId::kAdvancedVideo;
    dialog.request.dwPosition = c.position;
    dialog.request.dwHorizon = c.horizon;
    dialog.request.dwVertical = c.vertical;
    std::snprintf(dialog.request.szTitle, sizeof(dialog.request.szTitle), "%s", c.title);
    FrameModel model(dialog);
    ui::ModelDialog view(model);
    auto* ok = new QPushButton("OK", &view);
    view.Bind(ui::kEndOk, ok);
    QString caption;
    QtDialogHost::SetOpenedHook([&](QDialog& shown) {
      caption = shown.windowTitle();
      if (c.moved) shown.move(shown.pos() + QPoint(10, 20));
      ok->click();
    });
    EXPECT_TRUE(RunPlaced(view, dialog));
    QtDialogHost::SetOpenedHook({});
    EXPECT_EQ(c.caption, caption.toStdString());
    EXPECT_EQ(c.reported.x, dialog.posX);
    EXPECT_EQ(c.reported.y, dialog.posY);
  }
}

// ---- The exports through the library's own host ------------------------------------------------------------------

class ExportsOnScreenTest : public qv::test::RootedTest {
 protected:
  ~ExportsOnScreenTest() override { QtDialogHost::SetOpenedHook({}); }
};

TEST_F(ExportsOnScreenTest, TcSettingRunsSetTimeCode) {
  QtDialogHost::SetOpenedHook([](QDialog& dialog) {
    auto* edit = dialog.findChild<CTimeCodeEdit*>();
    ASSERT_NE(nullptr, edit);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, "02");
    Click(dialog, ui::kEndOk);
  });
  SqvTimeCode tc{};
  uint32_t cancelled = 7;
  EXPECT_EQ(kQvUiOk, qvUiTCSetting(nullptr, 4, kQvUiTcPal, 0, &tc, &cancelled));
  EXPECT_EQ(0u, cancelled);
  EXPECT_EQ(2, Val(tc.bHour));
  EXPECT_EQ((std::vector<std::string>{"02:00:00:00"}), TimeCodeHistory(4));

  QtDialogHost::SetOpenedHook([](QDialog& dialog) { Click(dialog, ui::kEndCancel); });
  EXPECT_EQ(kQvUiOk, qvUiTCSetting(nullptr, 4, kQvUiTcPal, 0, &tc, &cancelled));
  EXPECT_EQ(1u, cancelled);
}

TEST_F(ExportsOnScreenTest, SetEntryPointRunsTheListAndItsSetTimeCode) {
  SqvTimeCode list[256] = {{0, 0, 5, 0}};
  SqvUiEntryRecord record{1, list};
  int opened = 0;
  QtDialogHost::SetOpenedHook([&opened](QDialog& dialog) {
    if (++opened == 1) {
      // Set... opens Set Time-Code over the list; its value goes to the list's edit and is added.
      Click(dialog, EntryPointDialogModel::kIdSet);
      Click(dialog, EntryPointDialogModel::kIdAdd);
      Click(dialog, ui::kEndOk);
    } else {
      EXPECT_EQ("Set Time-Code", dialog.windowTitle());
      Click(dialog, ui::kEndOk);
    }
  });
  EXPECT_EQ(kQvUiEntryPointOk, SetEntryPoint(&record, 0, kQvUiTcNonDrop, nullptr));
  EXPECT_EQ(2, opened);
  ASSERT_EQ(2, Val(record.wNumData));
  EXPECT_EQ(5, Val(list[0].bSecond));
  EXPECT_EQ(1, Val(list[1].bHour));  // Set Time-Code's one hour

  QtDialogHost::SetOpenedHook([](QDialog& dialog) { Click(dialog, ui::kEndCancel); });
  EXPECT_EQ(kQvUiEntryPointCancel, SetEntryPoint(&record, 0, kQvUiTcNonDrop, nullptr));
  EXPECT_EQ(3, SetEntryPoint(&record, 0, 3, nullptr));  // a mode above 2 is refused as it stands
}

}  // namespace
}  // namespace qv::settings
