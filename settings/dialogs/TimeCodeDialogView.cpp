/*
 * Lays out Set Time-Code in two columns, value and history on the left and the buttons on the
 * right. The time-code edit is built directly on model.Value(), the object the model's OnOk reads,
 * while the history and the buttons are bound by control number.
 */
#include "settings/dialogs/TimeCodeDialogView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/SpinButtons.h"
#include "settings/timecode/CTimeCodeEdit.h"

namespace qv::settings {

TimeCodeDialogView::TimeCodeDialogView(TimeCodeDialogModel& model, QWidget* parent)
    : ModelDialog(model, parent), m_value(new CTimeCodeEdit(model.Value())) {
  using Model = TimeCodeDialogModel;
  m_value->setMinimumWidth(110);
  auto* history = new QListWidget;
  history->setSelectionMode(QAbstractItemView::SingleSelection);
  history->setMinimumHeight(150);
  auto* getCurrent = new QPushButton(tr("Get Current T-C"));
  auto* ok = new QPushButton(tr("OK"));
  auto* cancel = new QPushButton(tr("Cancel"));
  // Qt presses the default button on Enter, and this view does not call KeepOpenOnEnter.
  ok->setDefault(true);

  auto* valueRow = new QHBoxLayout;
  valueRow->setSpacing(2);
  valueRow->addWidget(m_value);
  valueRow->addWidget(new ui::SpinButtons([this](int step) { m_value->Step(step); }));
  valueRow->addStretch();

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(tr("Time-Code:")));
  left->addLayout(valueRow);
  left->addWidget(new QLabel(tr("History:")));
  left->addWidget(history);

  auto* right = new QVBoxLayout;
  right->addWidget(ok);
  right->addWidget(cancel);
  right->addSpacing(12);
  right->addWidget(getCurrent);
  right->addStretch();

  // Being the dialog's own layout, it makes the dialog the parent of the widgets in the nested
  // layouts, which were created without one.
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);

  BindState(Model::kIdValue, m_value);
  Bind(Model::kIdHistory, history);
  Bind(Model::kIdGetCurrent, getCurrent);
  Bind(ui::kEndOk, ok);
  Bind(ui::kEndCancel, cancel);
}

}  // namespace qv::settings
