/*
 * Builds the widgets of the entry-point dialog, lays them out as a list column beside a button
 * column, and binds each control to its id in the model. All of it happens in the constructor, and
 * no dialog state is kept here beyond two widget pointers. Two paths run through lambdas instead
 * of an id: text dropped on the list goes straight to the model, and spin steps go to the value
 * edit.
 */
#include "settings/dialogs/EntryPointDialogView.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/SpinButtons.h"
#include "settings/dialogs/DragDropList.h"
#include "settings/timecode/CTimeCodeEdit.h"

namespace qv::settings {

EntryPointDialogView::EntryPointDialogView(EntryPointDialogModel& model, QWidget* parent)
    : ModelDialog(model, parent),
      m_value(new CTimeCodeEdit(model.Value())),
      m_list(new DragDropList([&model](const std::string& text) { model.DropOnList(text); })) {
  using Model = EntryPointDialogModel;
  // With MultiSelection a click toggles one item and leaves the others, which fits the one flag
  // per item kept by EntryPointList.
  m_list->setSelectionMode(QAbstractItemView::MultiSelection);
  m_list->setMinimumHeight(220);
  m_value->setMinimumWidth(110);

  auto* count = new QLabel;
  auto* setButton = new QPushButton(tr("Set..."));
  auto* add = new QPushButton(tr("&Add"));
  auto* remove = new QPushButton(tr("&Remove"));
  auto* clearAll = new QPushButton(tr("&Clear All"));
  auto* import = new QPushButton(tr("&Import..."));
  auto* exportButton = new QPushButton(tr("&Export..."));
  auto* ok = new QPushButton(tr("OK"));
  auto* cancel = new QPushButton(tr("Cancel"));
  ok->setDefault(true);

  auto* listHeader = new QHBoxLayout;
  listHeader->addWidget(new QLabel(tr("Entry Points:")));
  listHeader->addStretch();
  listHeader->addWidget(count);
  auto* listColumn = new QVBoxLayout;
  listColumn->addLayout(listHeader);
  listColumn->addWidget(m_list);

  auto* valueRow = new QHBoxLayout;
  valueRow->setSpacing(2);
  valueRow->addWidget(m_value);
  valueRow->addWidget(new ui::SpinButtons([this](int step) { m_value->Step(step); }));
  valueRow->addSpacing(6);
  valueRow->addWidget(setButton);

  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(new QLabel(tr("Time-Code:")));
  buttons->addLayout(valueRow);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addWidget(clearAll);
  buttons->addWidget(line);
  buttons->addWidget(import);
  buttons->addWidget(exportButton);
  // The stretch takes up the spare height, so OK and Cancel stay at the bottom of the column.
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  // The widgets above are created without a parent. Adding the nested layouts to one installed on
  // the dialog makes the dialog their parent, and so their owner.
  auto* layout = new QHBoxLayout(this);
  // Stretch 1 gives all extra width to the list.
  layout->addLayout(listColumn, 1);
  layout->addLayout(buttons);

  Bind(Model::kIdList, m_list);
  Bind(Model::kIdCount, count);
  // The value edit already runs on its own model, passed to its constructor, so it is attached
  // with BindState and not Bind.
  BindState(Model::kIdValue, m_value);
  Bind(Model::kIdSet, setButton);
  Bind(Model::kIdAdd, add);
  Bind(Model::kIdRemove, remove);
  Bind(Model::kIdClearAll, clearAll);
  Bind(Model::kIdImport, import);
  Bind(Model::kIdExport, exportButton);
  Bind(ui::kEndOk, ok);
  Bind(ui::kEndCancel, cancel);
}

}  // namespace qv::settings
