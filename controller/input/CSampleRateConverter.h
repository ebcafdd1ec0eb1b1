#pragma once
// Converts 16-bit PCM (mono or stereo) at 8, 11.025, 12, 16, 22.05, 24, 32 or 44.1 kHz to 48 kHz, block by
// block, for an off-line encode whose audio must be 48 kHz.
//
// One polyphase stage (L/M: 6/1, 4/1, 3/1, 2/1, 3/2, 160/147), or, for 11.025 and 22.05 kHz, an integer stage to
// 44.1 kHz followed by the 160/147 stage. Input blocks are N1 x M1 samples, output blocks N x L of the last
// stage. The latency (the filters' delay less about one input period, in output samples) is dropped from the
// first block, and a flush of silence after the last block pushes the delayed end out, so that n input samples
// give outputs(n) = trunc(n x 48000 / rate) samples, starting with the input's start.
//
// Set-up writes its trace lines to the controller's standard output (or the stream given at construction).
// Each converter keeps its own filter state, so several may run at once; the filter tables are shared.
// One thread at a time.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "controller/input/PolyphaseStage.h"

class CSampleRateConverter {
 public:
  /// `trace` receives the set-up's trace lines (borrowed).
  explicit CSampleRateConverter(std::FILE* trace = stdout);
  ~CSampleRateConverter();
  CSampleRateConverter(const CSampleRateConverter&) = delete;
  CSampleRateConverter& operator=(const CSampleRateConverter&) = delete;

  /// Prepares a conversion from input rate character `rate` ('0' 8000 ... '7' 44100 Hz) to `target` ('8',
  /// 48000 Hz) of `bits`-bit samples (16) in `channels` channels (1 or 2) at quality `quality` ('0' low ... '3'
  /// super high). Gives the input block size and the output length of `sourceLength` input samples. Results:
  /// kReaderCannotConvert for a rate, bits, channels or quality outside those, kReaderBadTarget for another
  /// target. Drops everything converted before and starts again from silence.
  [[nodiscard]] uint16_t Setup(char rate, char target, int bits, int channels, char quality, uint32_t* inputBlock,
                               uint32_t sourceLength, uint32_t* outputLength);

  /// Converts one input block of `count` sample frames (the last of a signal may be short: the rest is silence).
  /// kReaderInternal when `count` exceeds the input block, kReaderNoMemory.
  [[nodiscard]] uint16_t Feed(uint32_t count, const int16_t* samples);
  /// After the last block: when the silence that padded it does not push out the filters' delay, feeds the
  /// silence that does. kReaderInternal when that needs more than a block.
  [[nodiscard]] uint16_t Flush();
  /// Copies the next `count` converted sample frames into `buffer`. kReaderInternal when fewer are held.
  [[nodiscard]] uint16_t Take(uint32_t count, int16_t* buffer);

  /// Converted sample frames held, ready to take.
  uint32_t Buffered() const { return m_buffered; }
  uint32_t InputBlock() const { return m_inputBlock; }
  uint32_t OutputBlock() const { return m_outputBlock; }
  int Latency() const { return m_latency; }
  /// Output samples of n input samples, and input samples of n output samples (whole blocks exactly; exact
  /// integer arithmetic, so n x 48000 / rate truncated).
  uint32_t Outputs(uint32_t n) const;
  uint32_t Inputs(uint32_t n) const;

 private:
  struct Block {
    std::vector<int16_t> samples;  // output block, interleaved
    uint32_t readPosition = 0;     // sample frame
    uint32_t remaining = 0;
  };

  std::FILE* m_trace;
  int m_channels = 0;
  uint32_t m_inputBlock = 0;
  uint32_t m_outputBlock = 0;
  int m_latency = 0;
  bool m_firstBlock = true;
  uint32_t m_zeroCount = 0;  // silent samples added after the signal so far
  uint32_t m_buffered = 0;
  std::deque<Block> m_queue;
  // The stages of each channel: [channel][stage]; the second stage only on the two-stage path.
  std::vector<std::unique_ptr<qv::controller::PolyphaseStage>> m_stageOne;
  std::vector<std::unique_ptr<qv::controller::PolyphaseStage>> m_stageTwo;
  std::vector<int16_t> m_intermediate;  // one channel's 44.1 kHz block between the stages
};
