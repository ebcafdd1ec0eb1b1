/*
 * Keeps Qt widgets and a DialogModel in step in both directions. User signals, wired by Connect,
 * call the model; the model's observer calls Refresh with a control id, and RefreshWidget copies
 * that control's state into its widgets. Id 0 stands for the dialog itself: its caption and its
 * result. Widgets are bound before Run, which initialises the model, shows its state and enters
 * the modal loop. From then on a result in the model closes the dialog through done.
 */
#include "platform/ui/ModelDialog.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>

#include "platform/ui/TestConsole.h"
#include "platform/ui/WindowPlace.h"

namespace qv::ui {
namespace {

QStringList ToQt(const std::vector<std::string>& items) {
  QStringList out;
  for (const std::string& item : items) out << QString::fromStdString(item);
  return out;
}

std::vector<int> SelectedRows(const QListWidget& list) {
  std::vector<int> rows;
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->isSelected()) rows.push_back(row);
  }
  return rows;
}

}  // namespace

ModelDialog::ModelDialog(DialogModel& model, QWidget* parent) : QDialog(parent), m_model(&model) {
  m_model->SetObserver([this](int id) { Refresh(id); });
}

// The observer holds this pointer and the model outlives the dialog, so the observer must be
// cleared here.
ModelDialog::~ModelDialog() { m_model->SetObserver({}); }

void ModelDialog::Bind(int id, QWidget* widget) {
  if (widget->objectName().isEmpty()) widget->setObjectName(QStringLiteral("ctl%1").arg(id));
  // A multimap, so several widgets can share an id and are refreshed together.
  m_bindings.emplace(id, std::make_pair(widget, Binding::kFull));
  Connect(id, widget);
}

void ModelDialog::BindState(int id, QWidget* widget) {
  if (widget->objectName().isEmpty()) widget->setObjectName(QStringLiteral("ctl%1").arg(id));
  m_bindings.emplace(id, std::make_pair(widget, Binding::kState));
}

// The row and its buttons have no parent yet; they get one when the caller installs the row in a
// layout of the dialog.
QHBoxLayout* ModelDialog::EndButtons(QWidget* leading) {
  auto* ok = new QPushButton(tr("OK"));
  auto* cancel = new QPushButton(tr("Cancel"));
  ok->setDefault(true);
  Bind(kEndOk, ok);
  Bind(kEndCancel, cancel);
  auto* row = new QHBoxLayout;
  if (leading) row->addWidget(leading);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// textEdited, activated and clicked report user input, but valueChanged and currentChanged also
// fire when code changes the widget, so state must be written under the signal blocker in
// RefreshWidget.
void ModelDialog::Connect(int id, QWidget* widget) {
  DialogModel* model = m_model;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    connect(edit, &QLineEdit::textEdited, this,
            [model, id](const QString& text) { model->UserSetText(id, text.toStdString()); });
    connect(edit, &QLineEdit::editingFinished, this, [model, id] { model->OnEditLeft(id); });
  } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
    connect(slider, &QAbstractSlider::valueChanged, this, [model, id](int value) { model->UserSetValue(id, value); });
  } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
    connect(tabs, &QTabBar::currentChanged, this, [model, id](int index) { model->UserSetSelection(id, {index}); });
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    connect(list, &QListWidget::itemSelectionChanged, this,
            [model, id, list] { model->UserSetSelection(id, SelectedRows(*list)); });
    connect(list, &QListWidget::itemDoubleClicked, this,
            [model, id, list](QListWidgetItem* item) { model->OnDoubleClick(id, list->row(item)); });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    connect(combo, &QComboBox::activated, this, [model, id](int index) { model->UserSetSelection(id, {index}); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Tested once, at bind time, so a button must be made checkable before it is bound.
    if (button->isCheckable()) {
      connect(button, &QAbstractButton::clicked, this, [model, id](bool checked) { model->UserSetCheck(id, checked); });
    } else {
      connect(button, &QAbstractButton::clicked, this, [model, id] {
        if (id == kEndOk) {
          model->OnOk();
        } else if (id == kEndCancel) {
          model->OnCancel();
        } else {
          model->OnCommand(id);
        }
      });
    }
  }
}

void ModelDialog::Refresh(int id) {
  if (id == 0) {
    setWindowTitle(QString::fromStdString(m_model->Caption()));
    // While the dialog is hidden the result is left for Run to pick up.
    if (const auto result = m_model->Result(); result && isVisible()) done(*result);
    return;
  }
  const auto [first, last] = m_bindings.equal_range(id);
  for (auto it = first; it != last; ++it) RefreshWidget(id, it->second.first, it->second.second);
  // The counter tells a new request from one already served, so a later refresh of the same
  // control does not pull the focus back. A request for an unbound id is not marked as served.
  // Where widgets share the id, the first one bound gets the focus.
  if (m_model->FocusRequests() != m_focusRequests && m_model->Focus() == id && first != last) {
    m_focusRequests = m_model->FocusRequests();
    // Queued: the request comes while the focus is still on its way to another widget (leaving an edit).
    QWidget* widget = first->second.first;
    QMetaObject::invokeMethod(widget, [widget] { widget->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
  }
}

void ModelDialog::RefreshWidget(int id, QWidget* widget, Binding binding) {
  const ControlState& state = m_model->Control(id);
  // The widgets follow the model; their own signals would only bring the same state back.
  const QSignalBlocker block(widget);
  widget->setEnabled(state.enabled);
  widget->setVisible(state.visible);
  if (binding == Binding::kState) return;
  const QString text = QString::fromStdString(state.text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // setText moves the cursor to the end, so a text that already matches, such as one the user is
    // typing, is left alone.
    if (edit->text() != text) edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    const QStringList items = ToQt(state.items);
    bool same = list->count() == items.size();
    for (int row = 0; same && row < list->count(); ++row) same = list->item(row)->text() == items[row];
    // Rebuilding would lose the current item and the scroll position, so it happens only when the
    // count or a text differs.
    if (!same) {
      list->clear();
      list->addItems(items);
    }
    for (int row = 0; row < list->count(); ++row) {
      // The search needs the selection in ascending order: {1, 3} selects rows 1 and 3, but an
      // unsorted {3, 1} could miss rows.
      const bool selected = std::binary_search(state.selection.begin(), state.selection.end(), row);
      list->item(row)->setSelected(selected);
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    const QStringList items = ToQt(state.items);
    bool same = combo->count() == items.size();
    for (int row = 0; same && row < combo->count(); ++row) same = combo->itemText(row) == items[row];
    if (!same) {
      combo->clear();
      combo->addItems(items);
    }
    combo->setCurrentIndex(state.selection.empty() ? -1 : state.selection.front());
  } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
    // The range comes before the value because setValue clamps to the range in force: going from
    // 0..10 to 0..100 with value 50, the other order would stop at 10.
    slider->setRange(state.minimum, state.maximum);
    slider->setValue(state.value);
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    bar->setRange(state.minimum, state.maximum);
    bar->setValue(state.value);
  } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
    const QStringList items = ToQt(state.items);
    while (tabs->count() > items.size()) tabs->removeTab(tabs->count() - 1);
    for (int tab = 0; tab < items.size(); ++tab) {
      if (tab < tabs->count()) {
        tabs->setTabText(tab, items[tab]);
      } else {
        tabs->addTab(items[tab]);
      }
    }
    if (!state.selection.empty()) tabs->setCurrentIndex(state.selection.front());
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // An empty text in the state keeps the label the button was built with, such as OK or Cancel
    // from EndButtons.
    if (!state.text.empty()) button->setText(text);
    if (button->isCheckable()) button->setChecked(state.checked);
  }
}

void ModelDialog::KeepOpenOnEnter() {
  m_enterCloses = false;
  // A default or focused push button would take Enter before the dialog sees it.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setDefault(false);
    button->setAutoDefault(false);
  }
}

void ModelDialog::keyPressEvent(QKeyEvent* event) {
  // QLineEdit finishes its edit on Enter and then lets the key travel on to the dialog, where
  // QDialog would press a default button; accepting the event stops it here.
  if (!m_enterCloses && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

int ModelDialog::Run() {
  // In the test mode the console answers the dialog in its place.
  if (ConsoleChannel* console = ConsoleChannel::Active()) return RunDialogFromConsole(*m_model, *console);
  m_model->OnInitDialog();
  setWindowTitle(QString::fromStdString(m_model->Caption()));
  for (const auto& [id, binding] : m_bindings) RefreshWidget(id, binding.first, binding.second);
  // The model may have ended the dialog during OnInitDialog. Refresh does not call done on a
  // hidden dialog, so without this check exec would open one that already has its result.
  if (const auto result = m_model->Result()) return *result;
  // Placed before it shows: a window manager takes the place with the window, and keeps to it.
  Place();
  exec();
  return m_model->Result().value_or(kEndCancel);
}

void ModelDialog::SetPlacement(uint32_t mode, int32_t horizon, int32_t vertical) {
  m_placeMode = mode;
  m_horizon = horizon;
  m_vertical = vertical;
}

void ModelDialog::showEvent(QShowEvent* event) {
  Place();
  QDialog::showEvent(event);
}

void ModelDialog::Place() {
  if (m_placed) return;
  m_placed = true;
  // Must come first, because the opening position is worked out from the resulting width and
  // height.
  adjustSize();
  PlaceWindow(*this, OpeningPosition(m_placeMode, m_horizon, m_vertical, DesktopArea(), width(), height()));
}

// The base is not called here or in reject, so the dialog stays open unless the model sets a
// result, which comes back through Refresh(0) to done.
void ModelDialog::accept() { m_model->OnOk(); }

void ModelDialog::reject() { m_model->OnCancel(); }

void ModelDialog::done(int result) {
  // Read before the base hides the window, while its position still holds.
  m_reported = ReportedPosition(m_placeMode, WindowPlace(*this), DesktopArea(), width(), height());
  QDialog::done(result);
}

}  // namespace qv::ui
