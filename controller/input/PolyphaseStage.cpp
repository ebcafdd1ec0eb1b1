#include "controller/input/PolyphaseStage.h"

#include <algorithm>

namespace qv::controller {

PolyphaseStage::PolyphaseStage(const std::vector<double>& prototype, int l, int m, int blocks)
    : m_h(prototype),
      m_l(l),
      m_m(m),
      m_blocks(blocks),
      m_size(prototype.size() / static_cast<size_t>(l) + 1),
      m_history(2 * m_size, 0.0) {}

void PolyphaseStage::Reset() {
  std::fill(m_history.begin(), m_history.end(), 0.0);
  m_newest = 0;
}

void PolyphaseStage::Run(const int16_t* in, size_t inStride, int16_t* out, size_t outStride) {
  const int taps = static_cast<int>(m_h.size());
  const double* h = m_h.data();
  // The phase is the output's place between two input samples, in up-sampled samples; a block ends where it
  // began, so each block starts at L (take the first input at once).
  int c = m_l;
  const int outputs = m_blocks * m_l;
  for (int k = 0; k < outputs; ++k) {
    if (c >= m_l) {
      m_newest = m_newest == 0 ? m_size - 1 : m_newest - 1;
      m_history[m_newest] = m_history[m_newest + m_size] = *in;
      in += inStride;
      c -= m_l;
    }
    // Only the taps of this phase: c, c + L, c + 2L, ... against the newest samples.
    const double* x = &m_history[m_newest];
    double sum = 0;
    for (int t = c; t < taps; t += m_l) sum += *x++ * h[t];
    const double y = std::clamp(m_l * sum, -32768.0, 32767.0);
    *out = static_cast<int16_t>(y);  // toward zero
    out += outStride;
    c += m_m;
  }
}

}  // namespace qv::controller
