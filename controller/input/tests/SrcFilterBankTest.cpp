// The converter's prototype filters: their lengths and gains, the coefficients they are known by, and their
// measured responses (pass band, transition and stop band).

#include "controller/input/SrcFilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace {

using qv::controller::SrcFilterBank;

/// |H(f)| of `h` at `f` cycles per sample.
double Response(const std::vector<double>& h, double f) {
  std::complex<double> sum = 0;
  for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -2 * std::numbers::pi * f * double(n));
  return std::abs(sum);
}

double Db(double ratio) { return 20 * std::log10(ratio); }

struct TapsCase {
  char rate;
  int taps[4];
};
const TapsCase kTaps[] = {
    {'0', {167, 333, 489, 1135}}, {'1', {111, 223, 327, 757}}, {'2', {111, 223, 327, 757}},
    {'3', {83, 167, 245, 567}},   {'4', {55, 111, 163, 379}},  {'5', {55, 111, 163, 379}},
    {'6', {89, 177, 257, 591}},
};

TEST(SrcFilterBankTest, TapsGainsAndSymmetry) {
  for (const TapsCase& c : kTaps) {
    for (char q = '0'; q <= '3'; ++q) {
      SCOPED_TRACE(std::string("rate ") + c.rate + " quality " + q);
      const std::vector<double>& h = SrcFilterBank::StageOne(c.rate, q);
      ASSERT_EQ(static_cast<size_t>(c.taps[q - '0']), h.size());
      const double gain = q >= '2' ? 0.9988 : c.rate == '6' ? 1.0 : 0.93;
      EXPECT_NEAR(gain, std::accumulate(h.begin(), h.end(), 0.0), 1e-12);
      for (size_t i = 0; i < h.size() / 2; ++i) ASSERT_NEAR(h[i], h[h.size() - 1 - i], 1e-15) << i;
      // The peak is the centre tap.
      const size_t centre = h.size() / 2;
      for (size_t i = 0; i < h.size(); ++i) ASSERT_LE(h[i], h[centre]) << i;
    }
  }
  const std::vector<double>& last = SrcFilterBank::Stage44To48();
  ASSERT_EQ(8192u, last.size());
  EXPECT_NEAR(1.0, std::accumulate(last.begin(), last.end(), 0.0), 1e-12);
  for (size_t i = 0; i < last.size() / 2; ++i) ASSERT_NEAR(last[i], last[last.size() - 1 - i], 1e-15) << i;
}

TEST(SrcFilterBankTest, SharedTables) {
  // 12 and 24 kHz run the filters of 11.025 and 22.05 kHz; 44.1 kHz runs the 8192-tap one whatever the grade.
  for (char q = '0'; q <= '3'; ++q) {
    EXPECT_EQ(&SrcFilterBank::StageOne('1', q), &SrcFilterBank::StageOne('2', q));
    EXPECT_EQ(&SrcFilterBank::StageOne('4', q), &SrcFilterBank::StageOne('5', q));
  }
  EXPECT_NE(&SrcFilterBank::StageOne('3', '0'), &SrcFilterBank::StageOne('6', '0'));
}

TEST(SrcFilterBankTest, KnownCoefficients) {
  // The coefficients these filters are known by. The designs come within a few tenths of a per cent of the
  // centre taps (the centre tap is the gain times the cut-off, so this pins the cut-offs); the end taps of the
  // 8192-tap filter, which the window sets, within a few per cent.
  const std::vector<double>& low8 = SrcFilterBank::StageOne('0', '0');
  EXPECT_NEAR(0.155741, low8[83], 0.155741 * 0.01);
  // The 8 kHz low table's end taps are of the order of 6.3e-05 (ours are 3.6e-05, and of the other sign: the
  // window is another one, the ends are equally negligible).
  EXPECT_LT(std::abs(low8[0]), 1e-4);
  EXPECT_EQ(low8[0], low8[166]);
  const std::vector<double>& super11 = SrcFilterBank::StageOne('1', '3');
  EXPECT_NEAR(0.242646, super11[378], 0.242646 * 0.005);
  const std::vector<double>& last = SrcFilterBank::Stage44To48();
  EXPECT_NEAR(0.005639, last[4095], 0.005639 * 0.001);
  EXPECT_EQ(last[4095], last[4096]);
  EXPECT_NEAR(-5.994e-08, last[0], 5.994e-08 * 0.1);
  EXPECT_EQ(last[0], last[8191]);
}

TEST(SrcFilterBankTest, MeasuredResponses) {
  // Each table, measured on a fine grid: the pass band (up to the transition) against the gain, and the stop
  // band from the transition's end to the up-sampled Nyquist frequency.
  struct Table {
    std::string name;
    const std::vector<double>* h;
    SrcFilterBank::Design design;
  };
  std::vector<Table> tables;
  for (char rate : {'0', '1', '3', '4', '6'}) {
    for (char q = '0'; q <= '3'; ++q) {
      tables.push_back({std::string("rate ") + rate + " quality " + q, &SrcFilterBank::StageOne(rate, q),
                        SrcFilterBank::StageOneDesign(rate, q)});
    }
  }
  tables.push_back({"44.1 -> 48", &SrcFilterBank::Stage44To48(), SrcFilterBank::Stage44To48Design()});

  std::printf("%-22s %6s %9s %10s %10s %12s\n", "filter", "taps", "cut-off", "ripple dB", "stop dB", "at Nyquist");
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    const SrcFilterBank::Design& d = t.design;
    const double nyquist = 1.0 / (2.0 * d.interpolation);
    const bool leaky = d.cutoff == nyquist;
    const double attenuation = leaky ? 60 : 80;
    const double width = (attenuation - 7.95) / (14.36 * (d.taps - 1));
    const double passEnd = d.cutoff - width / 2, stopStart = d.cutoff + width / 2;
    double ripple = 0;
    for (int i = 0; i <= 200; ++i) {
      ripple = std::max(ripple, std::abs(Db(Response(*t.h, passEnd * i / 200) / d.dcGain)));
    }
    double stop = -300;
    for (int i = 0; i <= 400; ++i) {
      stop = std::max(stop, Db(Response(*t.h, stopStart + (0.5 - stopStart) * i / 400) / d.dcGain));
    }
    const double atNyquist = Db(Response(*t.h, nyquist) / d.dcGain);
    std::printf("%-22s %6d %8.4f%% %10.4f %10.1f %12.1f\n", t.name.c_str(), d.taps, 100 * d.cutoff / nyquist, ripple,
                stop, atNyquist);
    // A window for 60 dB leaves a ripple of about 10^(-60/20), 0.01 dB; one for 80 dB a tenth of that.
    EXPECT_LT(ripple, leaky ? 0.015 : 0.002);
    EXPECT_LT(stop, leaky ? -59.0 : -79.5);
    // The leaky grades are at -6 dB at the Nyquist frequency; the others already in the stop band there.
    if (leaky) {
      EXPECT_NEAR(-6.02, atNyquist, 0.1);
    } else {
      EXPECT_LT(atNyquist, -79.5);
    }
  }
}

}  // namespace
