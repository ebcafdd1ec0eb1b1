#pragma once

#include "platform/ui/EventPump.h"

namespace qv::ui {

/// Qt's event loop of the calling thread, which must have a QCoreApplication.
class QtEventPump final : public EventPump {
 public:
  void Pump() override;
};

}  // namespace qv::ui
