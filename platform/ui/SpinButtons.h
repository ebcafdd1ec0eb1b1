#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

namespace qv::ui {

/// The two arrows of a spin control beside an edit that steps its own value: up calls back with +1, down with -1.
class SpinButtons : public QWidget {
 public:
  explicit SpinButtons(std::function<void(int step)> stepped, QWidget* parent = nullptr);

 private:
  QToolButton* m_up;
  QToolButton* m_down;
};

}  // namespace qv::ui
