/*
 * Lays out the three tabs and binds each input control to the model by its id. List items, checks
 * and enabled states come from the model, so the lists are left empty here. Widgets are created
 * without a parent and get one when a form, a tab or the dialog's layout takes them in, so one
 * that is created but not added would have no owner.
 */
#include "settings/dialogs/DolbyDigitalDialogView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv::settings {

DolbyDigitalDialogView::DolbyDigitalDialogView(DolbyDigitalDialogModel& model, QWidget* parent)
    : ModelDialog(model, parent) {
  using Model = DolbyDigitalDialogModel;
  // Binds the box as it is made, so that a row cannot be added without its tie to the model.
  auto combo = [this](int id) {
    auto* box = new QComboBox;
    Bind(id, box);
    return box;
  };
  // The check box carries its own text, so its form row needs no label.
  auto check = [this](int id, const char* text) {
    auto* box = new QCheckBox(tr(text));
    Bind(id, box);
    return box;
  };

  // Audio Service Configuration.
  auto* service = new QWidget;
  auto* serviceForm = new QFormLayout(service);
  serviceForm->addRow(tr("Audio Coding Mode"), combo(Model::kIdCodingMode));
  // Puts both buttons into one form row; the stretch after them keeps them together at the left.
  auto* channels = new QHBoxLayout;
  auto* left = new QRadioButton(tr("L"));
  auto* right = new QRadioButton(tr("R"));
  // The model keeps the pair exclusive; Qt's own grouping would fight it.
  left->setAutoExclusive(false);
  right->setAutoExclusive(false);
  Bind(Model::kIdChannelL, left);
  Bind(Model::kIdChannelR, right);
  channels->addWidget(left);
  channels->addWidget(right);
  channels->addStretch();
  serviceForm->addRow(tr("Channel Assignment"), channels);
  serviceForm->addRow(tr("Bit Stream Mode"), combo(Model::kIdBitStreamMode));
  serviceForm->addRow(tr("Bitrate"), combo(Model::kIdBitRate));

  // Processing.
  auto* processing = new QWidget;
  auto* processingForm = new QFormLayout(processing);
  processingForm->addRow(tr("Compression"), combo(Model::kIdCompression));
  processingForm->addRow(check(Model::kIdRfProtection, "RF Overmodulation Protection"));
  processingForm->addRow(check(Model::kIdLowpass, "Channel Bandwidth  Lowpass Filter"));
  processingForm->addRow(check(Model::kIdDcFilter, "DC Filter"));
  processingForm->addRow(tr("Digital De-emphasis"), combo(Model::kIdDeemphasis));

  // Bit Stream Information.
  auto* info = new QWidget;
  auto* infoForm = new QFormLayout(info);
  infoForm->addRow(tr("Dolby Surround Mode"), combo(Model::kIdSurround));
  infoForm->addRow(check(Model::kIdCopyright, "Copyright Bit"));
  infoForm->addRow(check(Model::kIdOriginal, "Original Bit Stream"));
  // The frame without a title sets apart the check box and the two lists that the model enables
  // with it.
  auto* production = new QGroupBox;
  auto* productionForm = new QFormLayout(production);
  productionForm->addRow(check(Model::kIdProductionInfo, "Audio Production Info. Exists"));
  productionForm->addRow(tr("Mixing Level"), combo(Model::kIdMixLevel));
  productionForm->addRow(tr("Room Type"), combo(Model::kIdRoomType));
  infoForm->addRow(production);
  infoForm->addRow(tr("Dialog Normalization"), combo(Model::kIdDialogNormalization));

  auto* tabs = new QTabWidget;
  tabs->setMinimumWidth(460);
  // addTab makes the tab widget the parent of each page; the order of the calls is the order of
  // the tabs.
  tabs->addTab(service, tr("Audio Service Configuration"));
  tabs->addTab(processing, tr("Processing"));
  tabs->addTab(info, tr("Bit Stream Information"));

  auto* defaults = new QPushButton(tr("Default"));
  Bind(Model::kIdDefault, defaults);
  QHBoxLayout* buttons = EndButtons(defaults);

  // Constructed on the dialog itself, so the tabs and the button row become the dialog's own
  // content.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addLayout(buttons);
}

}  // namespace qv::settings
