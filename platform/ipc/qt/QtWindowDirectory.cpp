/*
 * Keeps the window directory in step with the application's widgets. An event filter on the
 * application sees windows appear, change title or change parent and passes them to Enter or
 * Leave, which keep the two maps and the owner's record in agreement. Requests come back through
 * the owner's handler to Carry, which acts on the widget.
 */
#include "platform/ipc/qt/QtWindowDirectory.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>

#include "platform/ipc/ProgramStart.h"
#include "platform/sys/DebugOutput.h"

namespace qv::ipc {
namespace {

// Compares the whole type, not bits: Qt::Tool contains the bits of Qt::Dialog and must not pass,
// nor must popups and tool tips.
bool IsTopLevel(const QWidget* widget) {
  if (!widget->isWindow()) return false;
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

}  // namespace

QtWindowDirectory::QtWindowDirectory() {
  std::string error;
  m_owner = WindowOwner::Open([this](uint32_t window, WindowRequest request) { Carry(window, request); }, &error);
  if (!m_owner) sys::OutputDebugStringA(("windows: " + error + "\n").c_str());
  // Windows made before the filter was installed may send no further event, so they are entered
  // here.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (IsTopLevel(widget) && (widget->isVisible() || !widget->windowTitle().isEmpty())) Enter(widget);
  }
  qApp->installEventFilter(this);
}

QtWindowDirectory::~QtWindowDirectory() {
  qApp->removeEventFilter(this);
  for (const auto& [object, id] : m_ids) disconnect(object, nullptr, this, nullptr);
}

bool QtWindowDirectory::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowTitleChange:
    case QEvent::ParentChange:
      if (watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (IsTopLevel(widget)) {
          Enter(widget);
        } else if (m_ids.count(widget)) {
          Leave(widget);
        }
      }
      break;
    default:
      break;
  }
  return false;
}

void QtWindowDirectory::Enter(QWidget* widget) {
  if (!m_owner) return;
  auto [it, added] = m_ids.try_emplace(widget, 0);
  if (added) {
    // A number is not given out again when its window leaves, so a late request for it finds
    // nothing in Carry.
    it->second = m_next++;
    m_widgets[it->second] = widget;
    connect(widget, &QObject::destroyed, this, [this](QObject* object) { Leave(object); });
  }
  m_owner->Set(it->second, widget->windowTitle().toStdString());
}

// Also runs from destroyed, when the QWidget part is gone, so the pointer serves only as a key.
void QtWindowDirectory::Leave(QObject* object) {
  auto it = m_ids.find(object);
  if (it == m_ids.end()) return;
  if (m_owner) m_owner->Remove(it->second);
  m_widgets.erase(it->second);
  m_ids.erase(it);
}

void QtWindowDirectory::Carry(uint32_t window, WindowRequest request) {
  auto it = m_widgets.find(window);
  if (it == m_widgets.end() || !it->second) return;
  QWidget* widget = it->second;
  switch (request) {
    case WindowRequest::kClose:
      // May delete the widget or run a nested loop, so nothing touches the widget afterwards.
      widget->close();
      break;
    case WindowRequest::kQuit:
      if (m_quit) {
        m_quit();
      } else {
        QCoreApplication::quit();
      }
      break;
    case WindowRequest::kRestore:
      widget->setWindowState(widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      widget->showNormal();
      widget->raise();
      widget->activateWindow();
      break;
  }
}

void ReportReadyWhenIdle() {
  auto* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  // The slot needs its own connection to disconnect itself, but connect returns it only after the
  // lambda is made; the shared object is filled in then.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [connection] {
    // Disconnects first, so that only the first idle moment is reported.
    QObject::disconnect(*connection);
    ReportToStarter(kReadyIdle);
  });
}

}  // namespace qv::ipc
