/*
 * Stacks an up and a down arrow and turns every click, including the repeats while an arrow is
 * held, into a step of +1 or -1 for one callback.
 */
#include "platform/ui/SpinButtons.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

SpinButtons::SpinButtons(std::function<void(int step)> stepped, QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_up->setObjectName(QStringLiteral("spinUp"));
  m_down->setObjectName(QStringLiteral("spinDown"));
  for (QToolButton* button : {m_up, m_down}) {
    button->setFixedSize(18, 11);
    // With a focus policy, clicking an arrow would take the keyboard focus away from the edit
    // beside it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    layout->addWidget(button);
  }
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  connect(m_up, &QToolButton::clicked, this, [stepped] { stepped(1); });
  connect(m_down, &QToolButton::clicked, this, [stepped] { stepped(-1); });
}

}  // namespace qv::ui
