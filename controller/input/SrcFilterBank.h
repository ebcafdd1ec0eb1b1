#pragma once
// The prototype low-pass filters of the sample-rate converter: symmetric (linear-phase) FIR filters at a stage's
// up-sampled rate, one for each input rate family and quality grade of the first stage, and one for the
// 44.1 -> 48 kHz stage. Designed once, on first use, and shared by every converter (they never change).
//
// Each is a Kaiser-windowed sinc (the window, for a given length, trades transition width for stop-band depth
// with one parameter, and Kaiser's formulas give both):
// - High and super-high grades, and the 44.1 -> 48 kHz filter, reject images by 80 dB: the stop band begins at
//   the lower Nyquist frequency (the input's half rate; 22.05 kHz for 44.1 -> 48), and the cut-off sits half
//   the transition width below it. The longer the filter, the narrower the transition: super high keeps 97 % of
//   the band, high 94 %.
// - Low and moderate grades keep the whole band instead: the cut-off (the -6 dB point) is at the Nyquist
//   frequency itself, with a 60 dB window, so images of tones near the band's top leak through the transition
//   band, as the price of their short filters.
// - DC gains are the grades' output levels: 0.93 (-0.63 dB) for low and moderate (1.0 at 32 kHz), 0.9988 for
//   high and super high, 1.0 for the 44.1 -> 48 kHz stage. Each table is scaled to its gain exactly; the
//   polyphase stage multiplies by L, so every phase of a table sums to about the gain.

#include <cstdint>
#include <vector>

namespace qv::controller {

class SrcFilterBank {
 public:
  /// How a table is made.
  struct Design {
    int taps;
    int interpolation;   // L of the stage: the filter runs at L times the input rate
    double cutoff;       // -6 dB point, in cycles per up-sampled sample (0.5 is that rate's Nyquist frequency)
    double beta;         // Kaiser window parameter
    double dcGain;       // sum of the coefficients
  };

  /// Taps of the first stage for input rate character '0'-'6' and quality '0'-'3' (0 for other characters).
  [[nodiscard]] static int StageOneTaps(char rate, char quality);
  [[nodiscard]] static Design StageOneDesign(char rate, char quality);
  [[nodiscard]] static Design Stage44To48Design();

  /// The tables, designed on first use. The first stage's for rate '0'-'6' and quality '0'-'3' only.
  [[nodiscard]] static const std::vector<double>& StageOne(char rate, char quality);
  [[nodiscard]] static const std::vector<double>& Stage44To48();

  /// The windowed sinc of `design`, centred at (taps - 1) / 2 and scaled to its DC gain.
  [[nodiscard]] static std::vector<double> KaiserSinc(const Design& design);

  static constexpr int kTaps44To48 = 8192;
  static constexpr int kL44To48 = 160;
  static constexpr int kM44To48 = 147;
};

}  // namespace qv::controller
