/*
 * Lays out the Advanced Video dialog in two columns, with time code, filter and encoder switches
 * on the left and splicing, aspect ratio and entry points on the right. Controls are tied to the
 * model by id, and the model fills, checks, enables and hides them. The start time code takes a
 * second path: its edit widget works directly on the model's TimeCodeEditModel, and the spin
 * buttons step that widget.
 */
#include "settings/dialogs/AdvancedVideoDialogView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/SpinButtons.h"
#include "settings/timecode/CTimeCodeEdit.h"

namespace qv::settings {

// The edit control is built on a reference into the model, a further reason why the model must
// outlive the view. It is created without a parent and gets one when its layout joins the group
// box.
AdvancedVideoDialogView::AdvancedVideoDialogView(AdvancedVideoDialogModel& model, QWidget* parent)
    : ModelDialog(model, parent), m_start(new CTimeCodeEdit(model.StartTimeCode())) {
  using Model = AdvancedVideoDialogModel;
  // Returns the widget with its own type, so that a control can be created, bound and placed in
  // one expression.
  auto bound = [this](int id, auto* widget) {
    Bind(id, widget);
    return widget;
  };
  auto check = [this](int id, const char* text) {
    auto* box = new QCheckBox(tr(text));
    Bind(id, box);
    return box;
  };
  auto radio = [this](int id, const char* text) {
    auto* button = new QRadioButton(tr(text));
    // The model keeps each group exclusive; Qt's own grouping would fight it.
    button->setAutoExclusive(false);
    Bind(id, button);
    return button;
  };

  // Time-code generation.
  auto* timeCode = new QGroupBox(tr("Time-Code"));
  auto* timeCodeGrid = new QGridLayout(timeCode);
  timeCodeGrid->addWidget(check(Model::kIdGenerate, "Generate Time-Code"), 0, 0, 1, 2);
  timeCodeGrid->addWidget(new QLabel(tr("Time-Code Format")), 1, 0);
  timeCodeGrid->addWidget(bound(Model::kIdTcFormat, new QComboBox), 1, 1);
  timeCodeGrid->addWidget(new QLabel(tr("Start Time-Code")), 2, 0);
  auto* start = new QHBoxLayout;
  start->setSpacing(2);
  m_start->setMinimumWidth(110);
  // The id covers the control's state, while the text itself lives in the model's StartTimeCode().
  BindState(Model::kIdStartTimeCode, m_start);
  start->addWidget(m_start);
  // The callback runs long after the constructor, so it captures this and reaches the edit through
  // the member, not through a local variable.
  auto* spin = new ui::SpinButtons([this](int step) { m_start->Step(step); });
  BindState(Model::kIdSpin, spin);
  start->addWidget(spin);
  start->addSpacing(6);
  start->addWidget(bound(Model::kIdSetTimeCode, new QPushButton(tr("Set..."))));
  start->addStretch();
  timeCodeGrid->addLayout(start, 2, 1);

  // Filter, start line and the encoder's switches.
  auto* picture = new QGridLayout;
  picture->addWidget(new QLabel(tr("Softness Filter")), 0, 0);
  // The combos start empty. OnInitDialog supplies the items, and their order carries meaning
  // because the model stores the index.
  picture->addWidget(bound(Model::kIdSoftness, new QComboBox), 0, 1);
  picture->addWidget(new QLabel(tr("NTSC Start Line")), 1, 0);
  picture->addWidget(bound(Model::kIdStartLine, new QComboBox), 1, 1);
  picture->setColumnStretch(2, 1);
  auto* switches = new QVBoxLayout;
  switches->addWidget(check(Model::kIdClipping, "CCIR 601 Clipping"));
  switches->addWidget(check(Model::kIdClosedGop, "Closed GOP"));
  switches->addWidget(check(Model::kIdSceneChange, "SCD ( Scene Change Detect )"));
  // The model keeps this box disabled, so it only displays the stored setting.
  switches->addWidget(check(Model::kIdFadeDetect, "Fade-In Fade-Out Detection"));

  auto* left = new QVBoxLayout;
  left->addWidget(timeCode);
  left->addLayout(picture);
  left->addLayout(switches);
  left->addStretch();

  // Splicing.
  auto* splicing = new QGroupBox(tr("Splicing"));
  auto* splicingLayout = new QVBoxLayout(splicing);
  splicingLayout->addWidget(check(Model::kIdSplicing, "Splicing Mode"));
  // The three buttons are indented under their switch. They can be used while Splicing Mode is
  // off: the model then remembers the position but keeps the no-splicing values.
  auto* positions = new QHBoxLayout;
  positions->addSpacing(16);
  positions->addWidget(radio(Model::kIdBeginning, "Beginning"));
  positions->addWidget(radio(Model::kIdMiddle, "Middle"));
  positions->addWidget(radio(Model::kIdEnd, "End"));
  positions->addStretch();
  splicingLayout->addLayout(positions);

  auto* aspect = new QGroupBox(tr("Aspect Ratio"));
  auto* aspectLayout = new QHBoxLayout(aspect);
  aspectLayout->addWidget(radio(Model::kIdAspect4x3, "4 : 3"));
  aspectLayout->addWidget(radio(Model::kIdAspect16x9, "16 : 9"));
  aspectLayout->addStretch();

  // The frame has its own id so that the border and title disappear with the check box and the
  // Edit button when the time code is not fixed.
  auto* entries = new QGroupBox(tr("Entry Points"));
  BindState(Model::kIdEntryFrame, entries);
  auto* entriesLayout = new QHBoxLayout(entries);
  entriesLayout->addWidget(check(Model::kIdEntryPoints, "Entry Point List"));
  entriesLayout->addStretch();
  entriesLayout->addWidget(bound(Model::kIdEdit, new QPushButton(tr("Edit..."))));

  auto* right = new QVBoxLayout;
  right->addWidget(splicing);
  right->addWidget(aspect);
  right->addWidget(entries);
  right->addStretch();

  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addSpacing(8);
  top->addLayout(right);

  // Handed to EndButtons below so that it shares the row of the closing buttons. Its click only
  // resets the working state, and nothing is stored until OK.
  auto* defaults = new QPushButton(tr("Default"));
  Bind(Model::kIdDefault, defaults);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(EndButtons(defaults));
}

}  // namespace qv::settings
