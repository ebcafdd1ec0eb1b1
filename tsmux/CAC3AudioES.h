#pragma once
// The AC-3 input of the transport-stream multiplexer: the stream pipeline's AC-3 source with a transport-stream
// read, whose packer (CAC3TSSrc) also takes 44.1 and 32 kHz.

#include <cstdint>
#include <memory>

#include "stream/es/CAC3AudioES.h"
#include "tsmux/CAC3TSSrc.h"

class CAudioPES;

namespace qv::tsmux {

/// Read mode only; one thread.
class CAC3AudioES : public ::CAC3AudioES {
 public:
  CAC3AudioES() = default;
  ~CAC3AudioES() override = default;

  /// One PES into `pes`, or none. `*isEnd` is 1 once the stream is over; the packer is then dropped.
  [[nodiscard]] int32_t ReadForTS(CAudioPES* pes, uint32_t* isEnd);

  const CAC3TSSrc* TSSrc() const { return m_pTSSrc.get(); }

 protected:
  /// Drops the transport-stream packer as well.
  void ReleaseCodecState() override { m_pTSSrc.reset(); }

 private:
  class TSSteps;

  uint32_t m_udwTSByteOfFrame = 0;  // nominal frame bytes (the shorter at 44.1 kHz)
  std::unique_ptr<CAC3TSSrc> m_pTSSrc;
};

}  // namespace qv::tsmux
