#pragma once
// The off-line encode dialog's view (template 152), and the encode dialogs as the program runs them: the
// off-line one through this view, the real-time one still the stand-in that ends at once.

#include <QWidget>

#include "controller/COffLineEncodeDlg.h"
#include "controller/EncodeDialogs.h"
#include "platform/ui/ModelDialog.h"

namespace qv::controller {

class OffLineEncodeView : public ui::ModelDialog {
 public:
  OffLineEncodeView(COffLineEncodeDlg& model, QWidget* parent);
};

/// Runs the off-line encode dialog on the screen over `manager` and the program's reader, with Qt's event pump
/// and the window's services.
class QtEncodeDialogs final : public EncodeDialogs {
 public:
  /// All borrowed; `closeMainWindow` is asked after a fatal error message.
  QtEncodeDialogs(EncoderManager& manager, ui::UiServices ui, QWidget* parent, std::function<void()> closeMainWindow);
  int RunRealTime(RealTimeHandOver& handOver) override { return m_realTime.RunRealTime(handOver); }
  int RunOffline(OfflineHandOver& handOver) override;
  /// The last off-line dialog's stopped-by-user flag.
  bool StoppedByUser() const { return m_stopped; }

 private:
  EncoderManager& m_manager;
  ui::UiServices m_ui;
  QWidget* m_parent;
  std::function<void()> m_closeMainWindow;
  AviWaveMediaReaderFactory m_readers;
  CancelledEncodeDialogs m_realTime;
  bool m_stopped = false;
};

}  // namespace qv::controller
