#pragma once
// When a format thread reads its inputs and when it waits for the encode FIFO's add event (and the raw FIFO's).

#include <utility>
#include <vector>

namespace qv::sys {
class Event;
}  // namespace qv::sys

namespace qv::manager {

/// The rounds of a format thread's loop. The add events are manual-reset: set while a block may be waiting, reset
/// by the reader when it found nothing. A round that moved data is followed by another at once, not by a wait: the
/// events may have been reset while data remained, and no add will set them again once the board has delivered
/// its last block. The first round that moves nothing resets the events and reads once more, so a block added
/// between that read and the reset is not missed; only a second empty round waits.
class ReadRounds {
 public:
  /// `resetTrace` is traced whenever the events are reset.
  ReadRounds(std::vector<qv::sys::Event*> events, const char* resetTrace)
      : m_events(std::move(events)), m_resetTrace(resetTrace) {}

  /// Whether the next round must wait for an add event before it reads.
  bool MustWait() const { return !m_readNow; }

  /// Records a finished round: `moved` tells whether it read and handed on anything.
  void Done(bool moved);

 private:
  std::vector<qv::sys::Event*> m_events;
  const char* m_resetTrace;
  bool m_readNow = false;     // the first round waits
  bool m_resetLast = false;   // the last round found nothing and reset the events
};

}  // namespace qv::manager
