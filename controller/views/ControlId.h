#pragma once
// The main window's widgets carry their control ids as object names ("ctl<id>", as the dialogs' bound widgets
// do), so tests and the screenshots find them.

#include <QWidget>

namespace qv::controller {

inline void SetControlId(QObject* control, int id) { control->setObjectName(QStringLiteral("ctl%1").arg(id)); }

template <typename T>
T* FindControl(const QObject* window, int id) {
  return window->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

}  // namespace qv::controller
