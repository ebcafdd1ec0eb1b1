#pragma once
// Events with the semantics of Windows' events: set and reset by any thread, waited on with the waits of
// Waitable.h.

#include "platform/sys/Waitable.h"

namespace qv::sys {

/// An event: manual reset (stays signalled until Reset) or auto reset (one wait takes the signal).
class Event : public Waitable {
 public:
  explicit Event(bool manualReset = true, bool initialState = false) : Waitable(manualReset, initialState) {}

  void Set() { Signal(); }
  void Reset() { Unsignal(); }
};

}  // namespace qv::sys
