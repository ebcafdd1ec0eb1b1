#pragma once
// The controller's widgets carry their control ids as object names, so tests and the screenshots find them.

#include <QWidget>

namespace qv::controller {

inline void SetControlId(QObject* control, int id) { control->setObjectName(QString::number(id)); }

template <typename T>
T* FindControl(const QWidget* window, int id) {
  return window->findChild<T*>(QString::number(id));
}

}  // namespace qv::controller
