#include "platform/ui/scripted/ScriptedEventPump.h"

namespace qv::ui {

void ScriptedEventPump::Pump() {
  ++m_pumps;
  const auto it = m_actions.find(m_pumps);
  if (it == m_actions.end()) return;
  // Taken out first: the action may script further pumps.
  std::function<void()> action = std::move(it->second);
  m_actions.erase(it);
  action();
}

}  // namespace qv::ui
