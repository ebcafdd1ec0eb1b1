/*
 * Builds the rate group that the System Parameters views share, binding each widget to the
 * caller's view and leaving range, text and state to the model.
 */
#include "settings/dialogs/SystemRateView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace qv::settings {

// The group is created without a parent, so the caller must add it to a layout that gives it one,
// as PsSystemDialogView does.
QGroupBox* SystemRateGroup(ui::ModelDialog& view, const SystemRateEdit::Ids& ids, const QString& maximum) {
  auto* group = new QGroupBox(QObject::tr("System Bit-Rate"));
  auto* layout = new QVBoxLayout(group);
  auto* automatic = new QCheckBox(QObject::tr("Automatically Adjust For Video Bit-Rate"));
  view.Bind(ids.automatic, automatic);
  layout->addWidget(automatic);
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit;
  edit->setMaximumWidth(90);
  view.Bind(ids.edit, edit);
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setMinimumWidth(160);
  view.Bind(ids.slider, slider);
  row->addWidget(edit);
  row->addWidget(new QLabel(QObject::tr("Mbps   0.7Mbps")));
  row->addWidget(slider, 1);
  row->addWidget(new QLabel(maximum));
  layout->addLayout(row);
  return group;
}

}  // namespace qv::settings
