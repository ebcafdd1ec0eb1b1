/*
 * Builds the three pages of the MPEG audio dialog and registers each control with ModelDialog
 * under the model's number. Lists and labels start empty and no setting is interpreted here; only
 * the titles and the arrangement are fixed. Three small helpers create and register a control in
 * one step, so that it can go straight into a form row.
 */
#include "settings/dialogs/MpegAudioDialogView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv::settings {

MpegAudioDialogView::MpegAudioDialogView(MpegAudioDialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  using Model = MpegAudioDialogModel;
  auto combo = [this](int id) {
    auto* box = new QComboBox;
    Bind(id, box);
    return box;
  };
  auto check = [this](int id, const char* text) {
    auto* box = new QCheckBox(tr(text));
    Bind(id, box);
    return box;
  };
  // For labels whose text changes while the dialog is open; fixed titles are passed to the form
  // directly.
  auto label = [this](int id) {
    auto* text = new QLabel;
    Bind(id, text);
    return text;
  };

  // Basic Parameter.
  auto* basic = new QWidget;
  auto* basicForm = new QFormLayout(basic);
  basicForm->addRow(tr("Coding Mode"), combo(Model::kIdCodingMode));
  auto* channels = new QHBoxLayout;
  auto* left = new QRadioButton(tr("L"));
  auto* right = new QRadioButton(tr("R"));
  // The model keeps the pair exclusive; Qt's own grouping would fight it.
  left->setAutoExclusive(false);
  // Both buttons need this, since they share a parent widget and Qt would otherwise uncheck one by
  // itself.
  right->setAutoExclusive(false);
  Bind(Model::kIdChannelL, left);
  Bind(Model::kIdChannelR, right);
  // The row reads from left to right: with L checked in 1+1 it shows Ch1, the two buttons, then
  // Ch2 and R. In 2/0 the three labels are empty and only the buttons remain.
  channels->addWidget(label(Model::kIdChannelFirstLabel));
  channels->addWidget(left);
  channels->addWidget(right);
  channels->addSpacing(12);
  channels->addWidget(label(Model::kIdChannelSecondLabel));
  channels->addWidget(label(Model::kIdChannelSecondSide));
  channels->addStretch();
  basicForm->addRow(tr("Channel Assignment"), channels);
  basicForm->addRow(tr("Bit-Rate"), combo(Model::kIdBitRate));

  // Processing.
  auto* processing = new QWidget;
  auto* processingForm = new QFormLayout(processing);
  processingForm->addRow(check(Model::kIdLowpass, "Bandwidth Limiting Lowpass Filter"));
  processingForm->addRow(tr("Joint Stereo"), combo(Model::kIdJointStereo));

  // Header Information.
  auto* header = new QWidget;
  auto* headerForm = new QFormLayout(header);
  headerForm->addRow(check(Model::kIdCrc, "CRC"));
  headerForm->addRow(check(Model::kIdPrivateBit, "Private Bit"));
  headerForm->addRow(check(Model::kIdCopyright, "Copyright Bit"));
  headerForm->addRow(check(Model::kIdOriginal, "Original Bit Stream"));
  headerForm->addRow(tr("Emphasis"), combo(Model::kIdEmphasis));

  // The tab widget switches its pages itself and is not registered, so the model does not learn
  // which page is in front.
  auto* tabs = new QTabWidget;
  tabs->setMinimumWidth(460);
  tabs->addTab(basic, tr("Basic Parameter"));
  tabs->addTab(processing, tr("Processing"));
  tabs->addTab(header, tr("Header Information"));

  auto* defaults = new QPushButton(tr("Default"));
  Bind(Model::kIdDefault, defaults);
  // Default joins the row of closing buttons but is registered like any other control, so pressing
  // it is the model's affair.
  QHBoxLayout* buttons = EndButtons(defaults);

  // Placing the tabs and the button row in the dialog's own layout gives their widgets the dialog
  // as parent.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addLayout(buttons);
}

}  // namespace qv::settings
