#include "controller/views/OffLineEncodeView.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/QtEventPump.h"

namespace qv::controller {

OffLineEncodeView::OffLineEncodeView(COffLineEncodeDlg& model, QWidget* parent) : ui::ModelDialog(model, parent) {
  setWindowTitle(QStringLiteral("Off-Line Encoding"));
  auto* layout = new QVBoxLayout(this);
  auto* status = new QLabel(this);
  Bind(kOffStatusLine, status);
  layout->addWidget(status);
  auto* bar = new QProgressBar(this);
  Bind(kOffProgress, bar);
  layout->addWidget(bar);
  auto* sizes = new QGridLayout;
  const int ids[2][2] = {{kOffFirstLabel, kOffFirstSize}, {kOffSecondLabel, kOffSecondSize}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      auto* label = new QLabel(this);
      Bind(ids[row][column], label);
      sizes->addWidget(label, row, column);
    }
  }
  layout->addLayout(sizes);
  for (int id : {kOffHidden1, kOffHidden2}) {
    auto* hidden = new QLabel(this);
    BindState(id, hidden);
    layout->addWidget(hidden);
  }
  // OK and Stop share one place: Stop while the encode runs, OK at the end.
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* stop = new QPushButton(QStringLiteral("Stop"), this);
  Bind(kOffOk, ok);
  Bind(kOffStop, stop);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(stop);
  layout->addLayout(buttons);
}

QtEncodeDialogs::QtEncodeDialogs(EncoderManager& manager, ui::UiServices ui, QWidget* parent,
                                 std::function<void()> closeMainWindow)
    : m_manager(manager), m_ui(ui), m_parent(parent), m_closeMainWindow(std::move(closeMainWindow)) {}

int QtEncodeDialogs::RunOffline(OfflineHandOver& handOver) {
  ui::QtEventPump pump;
  COffLineEncodeDlg model(handOver, OffLineServices{m_manager, m_readers, pump, m_ui, m_closeMainWindow});
  OffLineEncodeView view(model, m_parent);
  // "/ENCDLG-OFF": never seen; the dialog closes itself at its end.
  if (model.Hidden()) view.setWindowOpacity(0.0);
  const int result = view.Run();
  m_stopped = model.StoppedByUser();
  return result;
}

}  // namespace qv::controller
