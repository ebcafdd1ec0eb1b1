/*
 * Lays out the Advanced Input dialog as three blocks above the end buttons: video input, setup
 * level with video type, and audio. The view makes no decisions of its own. It binds widgets to
 * the model's ids, and the model fills the lists, checks the radio buttons and hides what the
 * board lacks. Small local helpers create a widget, bind it and return it, so that it can go
 * straight into a layout.
 */
#include "settings/dialogs/AdvancedInputDialogView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace qv::settings {

AdvancedInputDialogView::AdvancedInputDialogView(AdvancedInputDialogModel& model, QWidget* parent)
    : ModelDialog(model, parent) {
  using Model = AdvancedInputDialogModel;
  auto radio = [this](int id, const char* text) {
    auto* button = new QRadioButton(tr(text));
    // The model keeps each pair exclusive; Qt's own grouping would fight it.
    button->setAutoExclusive(false);
    Bind(id, button);
    return button;
  };
  auto labelled = [this](int id, const char* text) {
    auto* label = new QLabel(tr(text));
    BindState(id, label);
    return label;
  };
  // The box is left empty here, since the model supplies the items in OnInitDialog. OnOk stores
  // the item index, so the order of the items matters and must not be changed by the view, for
  // instance by sorting.
  auto combo = [this](int id) {
    auto* box = new QComboBox;
    box->setMinimumWidth(90);
    Bind(id, box);
    return box;
  };

  // The group box has an id of its own because the model must hide the border and title along with
  // the two radio buttons.
  auto* input = new QGroupBox(tr("Video Input"));
  BindState(Model::kIdInputFrame, input);
  auto* inputRow = new QHBoxLayout(input);
  inputRow->addWidget(radio(Model::kIdSVideo, "S-Video"));
  inputRow->addWidget(radio(Model::kIdComponent, "Component"));
  inputRow->addStretch();

  // Each label is bound separately from its combo, so that the model can hide or disable both
  // together. For example, choosing S-Video on a component board greys the Video Type label and
  // its combo.
  auto* video = new QGridLayout;
  video->addWidget(labelled(Model::kIdSetupLevelLabel, "Setup Level"), 0, 0);
  video->addWidget(combo(Model::kIdSetupLevel), 0, 1);
  video->addWidget(labelled(Model::kIdVideoTypeLabel, "Video Type"), 1, 0);
  video->addWidget(combo(Model::kIdVideoType), 1, 1);
  // The empty third column takes the spare width, which keeps the combos next to their labels.
  video->setColumnStretch(2, 1);

  auto* audio = new QGroupBox(tr("Audio"));
  BindState(Model::kIdAudioFrame, audio);
  auto* audioRow = new QHBoxLayout(audio);
  audioRow->addWidget(radio(Model::kIdBalance, "BALANCE"));
  audioRow->addWidget(radio(Model::kIdUnbalance, "UNBALANCE"));
  audioRow->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // hidden groups give their room back
  layout->addWidget(input);
  layout->addLayout(video);
  layout->addWidget(audio);
  layout->addLayout(EndButtons());
  // The same width however few groups show.
  layout->addSpacerItem(new QSpacerItem(220, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

}  // namespace qv::settings
