/*
 * Exercises DialogModel without any widgets, through a small model that logs the events it
 * receives. The tests call the UserSet methods as a view would, then compare the stored control
 * state with those logs. They also cover the defaults of unset controls, the ending of a dialog
 * and the observer's notifications.
 */
#include "platform/ui/DialogModel.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// A dialog with a name edit, a check box that enables it, a list and an OK that refuses an empty name.
class NameModel : public DialogModel {
 public:
  enum : int { kName = 10, kUse = 11, kList = 12, kClear = 13 };

  void OnInitDialog() override {
    SetCaption("Name");
    SetCheck(kUse, true);
    SetItems(kList, {"a", "b", "c"});
  }
  void OnCommand(int id) override {
    commands.push_back(id);
    // The new check state is already stored when this runs, so it can be read back from the
    // control.
    if (id == kUse) Enable(kName, Control(kUse).checked);
    if (id == kClear) SetText(kName, "");
  }
  void OnTextEdited(int id) override { edited.push_back(id); }
  void OnSelectionChanged(int id) override { selected.push_back(id); }
  void OnDoubleClick(int id, int item) override { clicked.emplace_back(id, item); }
  void OnOk() override {
    // With an empty name nothing is called, so Result() stays empty and the dialog goes on.
    if (!Control(kName).text.empty()) EndDialog(kEndOk);
  }

  std::vector<int> commands, edited, selected;
  std::vector<std::pair<int, int>> clicked;
};

TEST(DialogModelTest, UserActionsStoreTheStateThenRunTheEvent) {
  NameModel model;
  model.OnInitDialog();
  model.UserSetText(NameModel::kName, "x");
  model.UserSetText(NameModel::kName, "x");  // unchanged: no event
  model.UserSetCheck(NameModel::kUse, false);
  // The list has items 0 to 2, so 7 is dropped, the second 2 is merged and the rest is sorted,
  // giving {0, 2}.
  model.UserSetSelection(NameModel::kList, {2, 0, 2, 7});
  model.OnDoubleClick(NameModel::kList, 1);
  EXPECT_EQ("x", model.Control(NameModel::kName).text);
  EXPECT_FALSE(model.Control(NameModel::kName).enabled);
  EXPECT_EQ((std::vector<int>{0, 2}), model.Control(NameModel::kList).selection);
  EXPECT_EQ((std::vector<int>{NameModel::kName}), model.edited);
  // One entry only: the SetCheck in OnInitDialog changed the same box but raised no command, which
  // is kept for the user's actions.
  EXPECT_EQ((std::vector<int>{NameModel::kUse}), model.commands);
  EXPECT_EQ((std::vector<int>{NameModel::kList}), model.selected);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{NameModel::kList, 1}}), model.clicked);
}

TEST(DialogModelTest, NewItemsClearTheSelectionAndUnsetControlsReadAsDefaults) {
  NameModel model;
  model.OnInitDialog();
  model.SetSelection(NameModel::kList, {1});
  model.SetItems(NameModel::kList, {"z"});
  // Index 1 was valid for three items but would point past the end of the new list of one.
  EXPECT_TRUE(model.Control(NameModel::kList).selection.empty());
  // No call has set up control 999, yet reading it works and yields an enabled, visible control
  // without text.
  const ControlState& unset = model.Control(999);
  EXPECT_TRUE(unset.enabled);
  EXPECT_TRUE(unset.visible);
  EXPECT_TRUE(unset.text.empty());
  model.Show(NameModel::kClear, false);
  EXPECT_FALSE(model.Control(NameModel::kClear).visible);
}

TEST(DialogModelTest, TheModelDecidesWhetherOkEndsTheDialog) {
  NameModel model;
  model.OnInitDialog();
  model.OnOk();
  EXPECT_FALSE(model.Result());
  model.UserSetText(NameModel::kName, "n");
  model.OnOk();
  EXPECT_EQ(kEndOk, model.Result());
}

TEST(DialogModelTest, TheObserverHearsEveryChangeByControlId) {
  NameModel model;
  std::vector<int> heard;
  // Set before OnInitDialog so that the changes made during initialisation are heard too.
  model.SetObserver([&](int id) { heard.push_back(id); });
  model.OnInitDialog();
  model.UserSetText(NameModel::kName, "q");
  model.OnCancel();
  // The id 0 reports a change of the dialog itself: first the caption, last the end through
  // OnCancel. Between them come the check box, the list and the edited name, in the order they
  // were changed.
  EXPECT_EQ((std::vector<int>{0, NameModel::kUse, NameModel::kList, NameModel::kName, 0}), heard);
  EXPECT_EQ(kEndCancel, model.Result());
}

}  // namespace
}  // namespace qv::ui
