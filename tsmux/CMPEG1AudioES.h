#pragma once
// The MPEG-1 Layer II input of the transport-stream multiplexer: the stream pipeline's MPEG-1 audio source with
// a transport-stream read, whose packer (CMPEG1TSSrc) also takes 44.1 and 32 kHz.

#include <cstdint>
#include <memory>

#include "stream/es/CMPEG1AudioES.h"
#include "tsmux/CMPEG1TSSrc.h"

class CAudioPES;

namespace qv::tsmux {

/// Read mode only; one thread. Free-format streams (bit-rate index 0) and anything but ID 1 Layer II are
/// refused.
class CMPEG1AudioES : public ::CMPEG1AudioES {
 public:
  CMPEG1AudioES() = default;
  ~CMPEG1AudioES() override = default;

  /// One PES into `pes`, or none. `*isEnd` is 1 once the stream is over; the packer is then dropped.
  [[nodiscard]] int32_t ReadForTS(CAudioPES* pes, uint32_t* isEnd);

  const CMPEG1TSSrc* TSSrc() const { return m_pTSSrc.get(); }

 protected:
  /// Drops the transport-stream packer as well.
  void ReleaseCodecState() override { m_pTSSrc.reset(); }

 private:
  class TSSteps;

  std::unique_ptr<CMPEG1TSSrc> m_pTSSrc;
};

}  // namespace qv::tsmux
