/*
 * Runs real widgets against dialog models and checks that changes travel both ways. A model holds
 * the state of its controls by id, Bind ties an id to a widget, and Run shows the dialog and
 * blocks until the model or a bound button ends it. The checks therefore sit in a step queued
 * before Run, which executes inside the modal loop. What outlives the loop, such as the end code
 * and the reported placement, is checked after Run returns.
 */
#include "platform/ui/ModelDialog.h"
#include "platform/ui/WindowPlace.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

namespace qv::ui {
namespace {

// Model with one control of each common kind. It fills them in OnInitDialog, reacts to commands by
// changing other controls, and refuses the first cancel so that a test can tell a request to close
// from the closing itself.
class SampleModel : public DialogModel {
 public:
  enum : int { kEdit = 10, kLabel = 11, kCheck = 12, kList = 13, kCombo = 14, kFill = 15 };
  void OnInitDialog() override {
    SetCaption("Sample");
    SetText(kLabel, "Label");
    SetItems(kList, {"one", "two", "three"});
    SetItems(kCombo, {"x", "y"});
    // The items go in first, so that index 1 has an entry to select.
    SetSelection(kCombo, {1});
  }
  void OnCommand(int id) override {
    if (id == kFill) SetText(kEdit, "filled");
    // The new check state is already in the model when the command arrives, so the edit can be set
    // to its opposite: checked means disabled.
    if (id == kCheck) Enable(kEdit, !Control(kCheck).checked);
  }
  void OnDoubleClick(int id, int item) override { doubleClicked = {id, item}; }
  void OnCancel() override {
    ++cancels;
    if (cancels > 1) EndDialog(kEndCancel);
  }
  // No item has index -1, so a double click that never arrived cannot pass for one on the first
  // item.
  std::pair<int, int> doubleClicked{0, -1};
  int cancels = 0;
};

// A slider whose value shows in a label, tabs, and an edit that reports being left.
class RangeModel : public DialogModel {
 public:
  enum : int { kSlider = 20, kValue = 21, kTabs = 22, kEdit = 23 };
  void OnInitDialog() override {
    SetRange(kSlider, 5, 90);
    SetValue(kSlider, 80);
    SetItems(kTabs, {"Video", "Audio"});
    SetSelection(kTabs, {0});
  }
  void OnValueChanged(int id) override {
    // Reads the value back from the model, which must have taken it over from the slider before
    // this call.
    if (id == kSlider) SetText(kValue, std::to_string(Control(kSlider).value));
  }
  void OnEditLeft(int id) override { left.push_back(id); }
  std::vector<int> left;
};

// Dialog for SampleModel. The member initialisers create the widgets before the constructor body
// runs, so the body can lay them out and bind them. The layout makes the dialog their parent, and
// with that their owner.
class SampleDialog : public ModelDialog {
 public:
  explicit SampleDialog(SampleModel& model) : ModelDialog(model) {
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{edit, label, check, list, combo, fill, ok, cancel}) {
      layout->addWidget(widget);
    }
    check->setCheckable(true);
    // The test selects two rows at once, which the default single selection would not allow.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Bind(SampleModel::kEdit, edit);
    Bind(SampleModel::kLabel, label);
    Bind(SampleModel::kCheck, check);
    Bind(SampleModel::kList, list);
    Bind(SampleModel::kCombo, combo);
    Bind(SampleModel::kFill, fill);
    // The two closing buttons are bound under the end codes themselves, not under ids of the
    // model.
    Bind(kEndOk, ok);
    Bind(kEndCancel, cancel);
  }
  QLineEdit* edit = new QLineEdit;
  QLabel* label = new QLabel;
  QCheckBox* check = new QCheckBox("Lock");
  QListWidget* list = new QListWidget;
  QComboBox* combo = new QComboBox;
  QPushButton* fill = new QPushButton("Fill");
  QPushButton* ok = new QPushButton("OK");
  QPushButton* cancel = new QPushButton("Cancel");
};

/// Runs `step` once the dialog's modal loop is running.
void WhenShown(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

TEST(ModelDialogTest, WidgetsFollowTheModelAndUserActionsReachIt) {
  SampleModel model;
  SampleDialog dialog(model);
  WhenShown([&] {
    EXPECT_EQ("Sample", dialog.windowTitle());
    EXPECT_EQ("Label", dialog.label->text());
    EXPECT_EQ(3, dialog.list->count());
    EXPECT_EQ(1, dialog.combo->currentIndex());
    // A bound widget can be found by name: "ctl" followed by its id, here 10.
    EXPECT_EQ(dialog.edit, dialog.findChild<QLineEdit*>("ctl10"));

    QTest::keyClicks(dialog.edit, "typed");
    EXPECT_EQ("typed", model.Control(SampleModel::kEdit).text);
    QTest::mouseClick(dialog.fill, Qt::LeftButton);
    EXPECT_EQ("filled", dialog.edit->text());
    dialog.check->click();
    EXPECT_TRUE(model.Control(SampleModel::kCheck).checked);
    EXPECT_FALSE(dialog.edit->isEnabled());

    // Selected as 2, then 0, but the model is expected to list the rows in ascending order.
    dialog.list->item(2)->setSelected(true);
    dialog.list->item(0)->setSelected(true);
    EXPECT_EQ((std::vector<int>{0, 2}), model.Control(SampleModel::kList).selection);
    // Replaces the user's selection instead of adding to it: row 1 is selected and row 0 no longer
    // is.
    model.SetSelection(SampleModel::kList, {1});
    EXPECT_TRUE(dialog.list->item(1)->isSelected());
    EXPECT_FALSE(dialog.list->item(0)->isSelected());
    emit dialog.list->itemDoubleClicked(dialog.list->item(1));
    EXPECT_EQ(std::make_pair(int{SampleModel::kList}, 1), model.doubleClicked);

    // Escape asks the model, which refuses the first time.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.ok, Qt::LeftButton);
  });
  // Blocks until the OK click at the end of the step, so the checks above have run by the time it
  // returns.
  EXPECT_EQ(kEndOk, dialog.Run());
  // Only Escape reached OnCancel; the OK button ends the dialog without asking it.
  EXPECT_EQ(1, model.cancels);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(ModelDialogTest, OpensAtTheRequestedPlaceAndReportsWhereItClosed) {
  SampleModel model;
  SampleDialog dialog(model);
  dialog.SetPlacement(kPlaceAbsolute, 40, 30);
  Point openedAt;
  WhenShown([&] {
    openedAt = WindowPlace(dialog);
    // Moves the open window, so that the opening place and the closing place differ and cannot be
    // mixed up.
    PlaceWindow(dialog, {60, 70});
    // Two presses are needed, because the model refuses the first cancel.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(kEndCancel, dialog.Run());
  EXPECT_EQ((Point{40, 30}), openedAt);
  EXPECT_EQ((Point{60, 70}), dialog.ReportedPlacement());
}

TEST(ModelDialogTest, AnOffsetIsReportedFromHome) {
  SampleModel model;
  SampleDialog dialog(model);
  dialog.SetPlacement(kPlaceOffset, 25, -15);
  WhenShown([&] { QTest::mouseClick(dialog.ok, Qt::LeftButton); });
  EXPECT_EQ(kEndOk, dialog.Run());
  // The window was not moved, so the offset comes back as it was given, whatever the size of the
  // screen.
  EXPECT_EQ((Point{25, -15}), dialog.ReportedPlacement());
}

}  // namespace
}  // namespace qv::ui

namespace qv::ui {
namespace {

TEST(ModelDialogTest, SlidersTabBarsAndLeavingAnEditReachTheModel) {
  RangeModel model;
  ModelDialog dialog(model);
  auto* slider = new QSlider(Qt::Horizontal);
  auto* value = new QLabel;
  auto* tabs = new QTabBar;
  auto* edit = new QLineEdit;
  auto* other = new QLineEdit;
  auto* layout = new QVBoxLayout(&dialog);
  for (QWidget* widget : std::initializer_list<QWidget*>{tabs, slider, value, edit, other}) layout->addWidget(widget);
  dialog.Bind(RangeModel::kSlider, slider);
  dialog.Bind(RangeModel::kValue, value);
  dialog.Bind(RangeModel::kTabs, tabs);
  dialog.Bind(RangeModel::kEdit, edit);
  WhenShown([&] {
    EXPECT_EQ(5, slider->minimum());
    EXPECT_EQ(90, slider->maximum());
    EXPECT_EQ(80, slider->value());
    EXPECT_EQ(2, tabs->count());
    EXPECT_EQ("Audio", tabs->tabText(1));
    // One change makes the whole round: slider to model, OnValueChanged to SetText, and from there
    // to the label.
    slider->setValue(33);
    EXPECT_EQ(33, model.Control(RangeModel::kSlider).value);
    EXPECT_EQ("33", value->text());
    // 200 lies above the maximum, so the slider stops at 90.
    model.SetValue(RangeModel::kSlider, 200);
    EXPECT_EQ(90, slider->value());
    tabs->setCurrentIndex(1);
    EXPECT_EQ((std::vector<int>{1}), model.Control(RangeModel::kTabs).selection);
    // The new list replaces the old tabs: three are expected, not five.
    model.SetItems(RangeModel::kTabs, {"Video", "Audio", "System"});
    model.SetSelection(RangeModel::kTabs, {2});
    EXPECT_EQ(3, tabs->count());
    EXPECT_EQ(2, tabs->currentIndex());
    dialog.activateWindow();
    edit->setFocus();
    QTest::keyClicks(edit, "9.5");
    // Return counts as leaving the edit, even though the focus does not move to the other one. The
    // typed keys before it must not report anything, hence a single entry.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ((std::vector<int>{RangeModel::kEdit}), model.left);
    // The dialog has no closing button, so the model ends the loop; otherwise Run would keep
    // waiting.
    model.EndDialog(kEndOk);
  });
  EXPECT_EQ(kEndOk, dialog.Run());
}

}  // namespace
}  // namespace qv::ui
