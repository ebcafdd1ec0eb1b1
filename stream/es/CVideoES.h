#pragma once
// The base of the video elementary stream, as the multiplexers and the format threads see it.

#include <cstdint>

#include "stream/CAVStream.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/PSMuxPort.h"

/// The frame rate is in frames per 10,000 seconds (299700, 250000).
class CVideoES : public CAVStream {
 public:
  CVideoES() = default;
  ~CVideoES() override = default;

  int32_t SetFrameRate(uint32_t rate) { m_udwFrameRate = rate; return 0; }
  int32_t GetFrameRate(uint32_t* rate) const { *rate = m_udwFrameRate; return 0; }

  [[nodiscard]] virtual int32_t ReadForPS(CVideoVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) = 0;
  [[nodiscard]] virtual int32_t Read(CVideoVOB_PES* pes, uint32_t* isEnd) = 0;
  /// Takes a copy of the multiplexer's parameter record; needed before the first ReadForPS.
  [[nodiscard]] virtual int32_t CopyPSParams(qv::stream::PSMuxPort* mux) = 0;
  /// Write mode: pictures read and the output's size, high word first.
  [[nodiscard]] virtual int32_t WriteInfo(uint32_t* frames, uint32_t size[2]) = 0;

 protected:
  uint32_t m_udwFrameRate = 0;
};
