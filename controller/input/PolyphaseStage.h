#pragma once
// One rational polyphase FIR stage of the sample-rate converter for one channel: up by L, filter, down by M.
// Each block takes N x M input samples and gives N x L output samples; the history of input samples carries over
// from block to block, so consecutive blocks convert as one continuous signal.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::controller {

class PolyphaseStage {
 public:
  /// A stage over `prototype` (borrowed: it must outlive the stage), with interpolation `l`, decimation `m`
  /// (m <= l) and `blocks` (N) phase blocks per block.
  PolyphaseStage(const std::vector<double>& prototype, int l, int m, int blocks);

  /// Forgets every input sample (silence before the next block).
  void Reset();

  /// Converts one block: N x M samples read from `in` every `inStride` samples, N x L samples written to `out`
  /// every `outStride` samples (interleaved channels stride by the channel count).
  void Run(const int16_t* in, size_t inStride, int16_t* out, size_t outStride);

  int InputCount() const { return m_blocks * m_m; }
  int OutputCount() const { return m_blocks * m_l; }

 private:
  const std::vector<double>& m_h;
  int m_l;
  int m_m;
  int m_blocks;
  // The newest taps / L + 1 input samples, newest first, kept twice over (at p and p + size) so that they are
  // always one contiguous run from m_newest.
  size_t m_size;
  std::vector<double> m_history;
  size_t m_newest = 0;
};

}  // namespace qv::controller
