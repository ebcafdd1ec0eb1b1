/*
 * Shows one splash picture at a time and takes it down when its time is up or on the first key or
 * mouse press. ShowSplashScreen creates the window and keeps it in g_current, which the timer, the
 * event filter and the destructor all use to end it. SplashEventFilter works only once it is
 * installed on the application, and it passes events on untouched while no splash is up.
 */
#include "controller/views/CSplashWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "controller/Messages.h"

namespace qv::controller {
namespace {

bool g_enabled = true;
// The one splash on screen, or null. The window is not owned through it: HideSplashScreen
// schedules the deletion.
CSplashWindow* g_current = nullptr;

}  // namespace

void CSplashWindow::EnableSplashScreen(bool enable) { g_enabled = enable; }

CSplashWindow* CSplashWindow::Current() { return g_current; }

void CSplashWindow::ShowSplashScreen(QWidget* parent, ui::Timers& timers) {
  if (!g_enabled || g_current) return;
  g_current = new CSplashWindow(parent, timers);
  g_current->show();
  // Paints at once, so the picture is there even if start-up work keeps the event loop waiting.
  g_current->repaint();
}

void CSplashWindow::HideSplashScreen() {
  if (!g_current) return;
  CSplashWindow* window = g_current;
  // Cleared first, so that a call made while the window is being hidden returns early.
  g_current = nullptr;
  QWidget* owner = window->parentWidget();
  window->hide();
  // Deleted later because the call may come from the window's own timer callback, which is still
  // running.
  window->deleteLater();
  if (owner) owner->update();
}

bool CSplashWindow::PreTranslateAppMessage(QEvent* event) {
  if (!g_current) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Claimed, so that no shortcut fires: the key press that follows closes the window and goes no further.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      HideSplashScreen();
      return true;
    default:
      return false;
  }
}

QPixmap CSplashWindow::Picture() {
  // Drawing on a pixmap needs a running GUI application, so this cannot be called before one
  // exists.
  QPixmap picture(400, 240);
  QPainter p(&picture);
  QLinearGradient sky(0, 0, 0, picture.height());
  sky.setColorAt(0, QColor(16, 40, 96));
  sky.setColorAt(1, QColor(70, 130, 200));
  p.fillRect(picture.rect(), sky);
  p.setPen(Qt::white);
  QFont title("Sans", 26, QFont::Black);
  p.setFont(title);
  p.drawText(picture.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QString::fromStdString(Message(kMesProduct)));
  QFont line("Sans", 11);
  p.setFont(line);
  p.drawText(picture.rect().adjusted(0, 90, 0, 0), Qt::AlignCenter, QStringLiteral("MPEG-2 Encoder Controller"));
  return picture;
}

CSplashWindow::CSplashWindow(QWidget* parent, ui::Timers& timers)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(Picture()),
      m_timer(timers.CreateTimer()) {
  setObjectName(QStringLiteral("splash"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setCursor(Qt::ArrowCursor);
  setFixedSize(m_picture.size());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
  m_timer->Start(std::chrono::milliseconds(kSplashShowMs), [this] {
    m_timer->Stop();
    HideSplashScreen();
  });
}

CSplashWindow::~CSplashWindow() {
  // Covers a window destroyed by its parent, which would otherwise leave g_current dangling.
  if (g_current == this) g_current = nullptr;
}

void CSplashWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_picture);
}

bool SplashEventFilter::eventFilter(QObject* watched, QEvent* event) {
  if (CSplashWindow::PreTranslateAppMessage(event)) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace qv::controller
