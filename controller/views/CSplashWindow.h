#pragma once
// The splash window: the program's picture in a borderless window centred on the screen, for 750 ms at start-up
// or until the operator presses a key or a mouse button, which it swallows. One at a time in the process.

#include <QWidget>
#include <memory>

#include "platform/ui/Timers.h"

namespace qv::controller {

/// How long the splash window stays.
constexpr int kSplashShowMs = 750;

class CSplashWindow : public QWidget {
  Q_OBJECT

 public:
  /// Process-wide: a disabled splash window is never shown.
  static void EnableSplashScreen(bool enable);
  /// Shows the splash window, owned by `parent`, unless it is disabled or already shown; its time runs on
  /// `timers` (borrowed while it shows).
  static void ShowSplashScreen(QWidget* parent, ui::Timers& timers);
  /// Given every event of the program first: true when it was a key or mouse-button press that closed the splash
  /// window, and must go no further.
  static bool PreTranslateAppMessage(QEvent* event);
  static void HideSplashScreen();
  /// The window while it is shown, else null.
  static CSplashWindow* Current();

  /// The program's picture (artwork of our own, drawn rather than loaded).
  static QPixmap Picture();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CSplashWindow(QWidget* parent, ui::Timers& timers);
  ~CSplashWindow() override;

  QPixmap m_picture;
  std::unique_ptr<ui::Timer> m_timer;
};

/// Sees every event of the application before its receiver and hands it to the splash window.
class SplashEventFilter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qv::controller
