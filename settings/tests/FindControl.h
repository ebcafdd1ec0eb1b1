#pragma once
// A dialog view's control by its control id (the views name each control "ctl<id>").

#include <QString>
#include <QWidget>

namespace qv::settings::test {

template <typename W>
W* Find(QWidget& parent, int id) {
  return parent.findChild<W*>(QStringLiteral("ctl%1").arg(id));
}

}  // namespace qv::settings::test
