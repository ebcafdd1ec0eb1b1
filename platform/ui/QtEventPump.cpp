#include "platform/ui/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace qv::ui {

void QtEventPump::Pump() {
  // Posted events (queued calls, deferred deletes aside) and window-system events; without WaitForMoreEvents the
  // call returns as soon as nothing is left.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qv::ui
