#include "controller/input/SrcFilterBank.h"

#include <array>
#include <cassert>
#include <cmath>
#include <mutex>
#include <numbers>

namespace qv::controller {
namespace {

// Kaiser's design formulas: the window parameter for a stop-band attenuation A (dB), and the transition width
// (as a fraction of the sampling rate) that a filter of n taps achieves with it.
constexpr double kImageRejection = 80.0;  // high grades and the 44.1 -> 48 kHz stage
constexpr double kLeakyRejection = 60.0;  // low and moderate grades

double KaiserBeta(double attenuation) { return 0.1102 * (attenuation - 8.7); }
double TransitionWidth(double attenuation, int taps) { return (attenuation - 7.95) / (14.36 * (taps - 1)); }

/// The modified Bessel function of the first kind, order 0, by its power series (converges for any x).
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; term > 1e-17 * sum; ++k) {
    const double f = x / (2.0 * k);
    term *= f * f;
    sum += term;
  }
  return sum;
}

/// Input rate families of the first stage: L of the stage (the filter's rate is L times the input's, so the
/// input's Nyquist frequency is 1 / (2L) there) and the taps of the four grades. 12 and 24 kHz share the tables of
/// 11.025 and 22.05 kHz: their stages have the same L, and so the same filters relative to their rates.
struct Family {
  int interpolation;
  std::array<int, 4> taps;
};
constexpr std::array<Family, 5> kFamilies = {{
    {6, {167, 333, 489, 1135}},  // '0' 8 kHz
    {4, {111, 223, 327, 757}},   // '1' 11.025 kHz, '2' 12 kHz
    {3, {83, 167, 245, 567}},    // '3' 16 kHz
    {2, {55, 111, 163, 379}},    // '4' 22.05 kHz, '5' 24 kHz
    {3, {89, 177, 257, 591}},    // '6' 32 kHz
}};

int FamilyOf(char rate) {
  switch (rate) {
    case '0': return 0;
    case '1': case '2': return 1;
    case '3': return 2;
    case '4': case '5': return 3;
    case '6': return 4;
    default: return -1;
  }
}

}  // namespace

int SrcFilterBank::StageOneTaps(char rate, char quality) {
  const int family = FamilyOf(rate);
  if (family < 0 || quality < '0' || quality > '3') return 0;
  return kFamilies[static_cast<size_t>(family)].taps[static_cast<size_t>(quality - '0')];
}

SrcFilterBank::Design SrcFilterBank::StageOneDesign(char rate, char quality) {
  const int family = FamilyOf(rate);
  assert(family >= 0 && quality >= '0' && quality <= '3');
  Design d{};
  d.taps = StageOneTaps(rate, quality);
  d.interpolation = kFamilies[static_cast<size_t>(family)].interpolation;
  const double nyquist = 1.0 / (2.0 * d.interpolation);
  if (quality >= '2') {
    d.beta = KaiserBeta(kImageRejection);
    d.cutoff = nyquist - TransitionWidth(kImageRejection, d.taps) / 2;
    d.dcGain = 0.9988;
  } else {
    d.beta = KaiserBeta(kLeakyRejection);
    d.cutoff = nyquist;
    d.dcGain = rate == '6' ? 1.0 : 0.93;
  }
  return d;
}

SrcFilterBank::Design SrcFilterBank::Stage44To48Design() {
  Design d{};
  d.taps = kTaps44To48;
  d.interpolation = kL44To48;
  d.beta = KaiserBeta(kImageRejection);
  d.cutoff = 1.0 / (2.0 * kL44To48) - TransitionWidth(kImageRejection, d.taps) / 2;
  d.dcGain = 1.0;
  return d;
}

std::vector<double> SrcFilterBank::KaiserSinc(const Design& design) {
  const int n = design.taps;
  const double centre = (n - 1) / 2.0;
  const double scale = 1.0 / BesselI0(design.beta);
  std::vector<double> h(static_cast<size_t>(n));
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double x = i - centre;
    const double sinc = x == 0 ? 2 * design.cutoff
                               : std::sin(2 * std::numbers::pi * design.cutoff * x) / (std::numbers::pi * x);
    const double r = 2.0 * i / (n - 1) - 1.0;
    const double window = BesselI0(design.beta * std::sqrt(std::max(0.0, 1.0 - r * r))) * scale;
    h[static_cast<size_t>(i)] = sinc * window;
    sum += h[static_cast<size_t>(i)];
  }
  for (double& v : h) v *= design.dcGain / sum;
  return h;
}

const std::vector<double>& SrcFilterBank::StageOne(char rate, char quality) {
  // One table per family and grade; 12 and 24 kHz find the tables of 11.025 and 22.05 kHz.
  static std::array<std::vector<double>, 20> tables;
  static std::array<std::once_flag, 20> made;
  const int family = FamilyOf(rate);
  assert(family >= 0 && quality >= '0' && quality <= '3');
  const size_t slot = static_cast<size_t>(family * 4 + (quality - '0'));
  std::call_once(made[slot], [&] { tables[slot] = KaiserSinc(StageOneDesign(rate, quality)); });
  return tables[slot];
}

const std::vector<double>& SrcFilterBank::Stage44To48() {
  static const std::vector<double> table = KaiserSinc(Stage44To48Design());
  return table;
}

}  // namespace qv::controller
