#pragma once
// Lets a long step on the main thread keep the window alive: it hands over, now and then, to the events that are
// waiting (a click on Stop, a repaint, a call from another program) and goes on at once.

namespace qv::ui {

class EventPump {
 public:
  virtual ~EventPump() = default;
  /// Dispatches every event pending on the calling thread and returns; never waits for one to arrive.
  virtual void Pump() = 0;
};

}  // namespace qv::ui
