/*
 * Installs a process-wide Qt message handler that drops messages containing "propagateSizeHints",
 * whatever their type, and passes the rest to qt_message_output.
 */
#include "platform/ui/OffscreenQuiet.h"

#include <QString>
#include <QtGlobal>

namespace qv::ui {
namespace {

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("propagateSizeHints"))) return;
  qt_message_output(type, context, message);
}

}  // namespace

void QuietOffscreenWarnings() { qInstallMessageHandler(QuietHandler); }

}  // namespace qv::ui
