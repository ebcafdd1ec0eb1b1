#include "platform/sys/Timeouts.h"

namespace qv::sys {

Timeouts& CurrentTimeouts() {
  static Timeouts timeouts;
  return timeouts;
}

ScopedTimeouts::ScopedTimeouts(const Timeouts& replacement) : m_saved(CurrentTimeouts()) {
  CurrentTimeouts() = replacement;
}

ScopedTimeouts::~ScopedTimeouts() { CurrentTimeouts() = m_saved; }

}  // namespace qv::sys
