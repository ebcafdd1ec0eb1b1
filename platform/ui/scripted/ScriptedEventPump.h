#pragma once

#include <cstddef>
#include <functional>
#include <map>

#include "platform/ui/EventPump.h"

namespace qv::ui {

/// An event pump for tests: counts the pumps and, at the pump a test chose, runs the action it gave there, as if
/// that event had been waiting (a Stop pressed during the third step).
class ScriptedEventPump final : public EventPump {
 public:
  /// Runs `action` during pump number `step` (1 the first).
  void At(size_t step, std::function<void()> action) { m_actions[step] = std::move(action); }
  void Pump() override;
  [[nodiscard]] size_t Pumps() const { return m_pumps; }

 private:
  size_t m_pumps = 0;
  std::map<size_t, std::function<void()>> m_actions;
};

}  // namespace qv::ui
