// The sample-rate converter: set-up results and trace lines, block sizes and latencies, exact output lengths, the
// place of a click, a sine's frequency and level, and its signal-to-noise ratio and image rejection measured
// beside libswresample's best resampler (SoX's, at 28-bit precision) on the same input.

#include "controller/input/CSampleRateConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "controller/input/ReaderResult.h"
#include "controller/input/SrcFilterBank.h"
#include "MemoryTrace.h"

namespace {

using Samples = std::vector<int16_t>;
using qv::controller::SrcFilterBank;

constexpr char kRates[] = {'0', '1', '2', '3', '4', '5', '6', '7'};
constexpr int kRateHz[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100};
int RateHz(char rate) { return kRateHz[rate - '0']; }

using Trace = qv::controller::testing::MemoryTrace;

/// Converts all of `input` (`channels` interleaved) as the reader does: whole blocks, the last one short, one
/// flush, and exactly outputs(length) samples taken.
Samples Convert(CSampleRateConverter& src, char rate, char quality, int channels, const Samples& input) {
  const uint32_t length = static_cast<uint32_t>(input.size() / static_cast<size_t>(channels));
  uint32_t block = 0, outputs = 0;
  EXPECT_EQ(kReaderOk, src.Setup(rate, '8', 16, channels, quality, &block, length, &outputs));
  for (uint32_t at = 0; at < length; at += block) {
    const uint32_t n = std::min(block, length - at);
    EXPECT_EQ(kReaderOk, src.Feed(n, input.data() + static_cast<size_t>(at) * static_cast<size_t>(channels)));
  }
  EXPECT_EQ(kReaderOk, src.Flush());
  EXPECT_GE(src.Buffered(), outputs);
  Samples out(static_cast<size_t>(outputs) * static_cast<size_t>(channels));
  EXPECT_EQ(kReaderOk, src.Take(outputs, out.data()));
  return out;
}

Samples Convert(char rate, char quality, int channels, const Samples& input) {
  Trace trace;
  CSampleRateConverter src(trace.File());
  return Convert(src, rate, quality, channels, input);
}

Samples Sine(int rate, double frequency, double amplitude, size_t length) {
  Samples s(length);
  for (size_t i = 0; i < length; ++i) {
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate)));
  }
  return s;
}

/// libswresample with the SoX resampler at 28-bit precision (its best), mono 16-bit, all of `input`.
Samples Swresample(int rate, const Samples& input) {
  SwrContext* swr = swr_alloc();
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_opt_set_chlayout(swr, "in_chlayout", &mono, 0);
  av_opt_set_chlayout(swr, "out_chlayout", &mono, 0);
  av_opt_set_int(swr, "in_sample_rate", rate, 0);
  av_opt_set_int(swr, "out_sample_rate", 48000, 0);
  av_opt_set_sample_fmt(swr, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0);
  av_opt_set_sample_fmt(swr, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0);
  av_opt_set_int(swr, "resampler", SWR_ENGINE_SOXR, 0);
  av_opt_set_double(swr, "precision", 28, 0);
  Samples out;
  if (swr_init(swr) == 0) {
    out.resize(input.size() * 48000 / static_cast<size_t>(rate) + 4096);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(input.data());
    uint8_t* to = reinterpret_cast<uint8_t*>(out.data());
    int done = swr_convert(swr, &to, static_cast<int>(out.size()), &in, static_cast<int>(input.size()));
    to = reinterpret_cast<uint8_t*>(out.data() + std::max(done, 0));
    const int tail = swr_convert(swr, &to, static_cast<int>(out.size()) - done, nullptr, 0);
    out.resize(static_cast<size_t>(std::max(done, 0) + std::max(tail, 0)));
  }
  swr_free(&swr);
  return out;
}

/// A sine fitted at `frequency` to x[from, to): amplitude, and the power of what is left (the rest of x).
struct Fit {
  double amplitude;
  double residualPower;
};
Fit FitSine(const Samples& x, size_t from, size_t to, double frequency, int rate) {
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * std::numbers::pi * frequency * double(i) / rate;
    const double c = std::cos(w), s = std::sin(w);
    cc += c * c, ss += s * s, cs += c * s, xc += x[i] * c, xs += x[i] * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
  double residual = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * std::numbers::pi * frequency * double(i) / rate;
    const double e = x[i] - a * std::cos(w) - b * std::sin(w);
    residual += e * e;
  }
  return {std::hypot(a, b), residual / double(to - from)};
}

/// Magnitude spectrum of x[from, from + 2^k) under a 4-term Blackman-Harris window (side lobes at -92 dB).
std::vector<double> Spectrum(const Samples& x, size_t from, size_t size) {
  std::vector<std::complex<double>> a(size);
  for (size_t i = 0; i < size; ++i) {
    const double t = 2 * std::numbers::pi * double(i) / double(size);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = x[from + i] * w;
  }
  for (size_t i = 1, j = 0; i < size; ++i) {  // bit reversal
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= size; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(len));
    for (size_t i = 0; i < size; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> magnitude(size / 2);
  for (size_t i = 0; i < size / 2; ++i) magnitude[i] = std::abs(a[i]);
  return magnitude;
}

/// Where the images of a tone at `f` from `rate` fall at 48 kHz: k x rate +- f, folded into 0 - 24 kHz.
std::vector<double> ImageFrequencies(int rate, double f) {
  std::vector<double> images;
  const int period = 48000 / std::gcd(rate, 48000);
  for (int k = 1; k <= period; ++k) {
    for (double image : {double(k) * rate - f, double(k) * rate + f}) {
      image = std::fmod(image, 48000.0);
      if (image > 24000) image = 48000 - image;
      if (std::abs(image - f) > 50) images.push_back(image);
    }
  }
  return images;
}

struct Quality {
  double sinadDb;  // the tone against everything else
  double imageDb;  // the tone against its strongest image
  double gain;     // the tone's level out / in
};
Quality Measure(const Samples& out, int rate, double f, double amplitude) {
  constexpr size_t kSize = 32768;
  const size_t from = 4096;  // clear of the start
  EXPECT_GE(out.size(), from + kSize + 4096);
  const Fit fit = FitSine(out, from, from + kSize, f, 48000);
  const std::vector<double> spectrum = Spectrum(out, from, kSize);
  auto peak = [&](double frequency) {
    const long bin = std::lround(frequency * double(kSize) / 48000.0);
    double m = 0;
    for (long b = std::max(0L, bin - 3); b <= std::min(long(kSize / 2) - 1, bin + 3); ++b) {
      m = std::max(m, spectrum[static_cast<size_t>(b)]);
    }
    return m;
  };
  double strongest = 1e-12;
  for (double image : ImageFrequencies(rate, f)) strongest = std::max(strongest, peak(image));
  return {10 * std::log10(fit.amplitude * fit.amplitude / 2 / fit.residualPower),
          20 * std::log10(peak(f) / strongest), fit.amplitude / amplitude};
}

TEST(CSampleRateConverterTest, SetupRefusals) {
  struct Case {
    const char* what;
    char rate, target;
    int bits, channels;
    char quality;
    uint16_t result;
  };
  const Case cases[] = {
      {"rate below '0'", '/', '8', 16, 2, '0', kReaderCannotConvert},
      {"rate '8'", '8', '8', 16, 2, '0', kReaderCannotConvert},
      {"target '7'", '7', '7', 16, 2, '0', kReaderBadTarget},
      {"target 0", '7', 0, 16, 2, '0', kReaderBadTarget},
      {"8 bits", '7', '8', 8, 2, '0', kReaderCannotConvert},
      {"24 bits", '7', '8', 24, 2, '0', kReaderCannotConvert},
      {"no channel", '7', '8', 16, 0, '0', kReaderCannotConvert},
      {"three channels", '7', '8', 16, 3, '0', kReaderCannotConvert},
      {"quality '4'", '7', '8', 16, 2, '4', kReaderCannotConvert},
      {"quality '/'", '7', '8', 16, 2, '/', kReaderCannotConvert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trace trace;
    CSampleRateConverter src(trace.File());
    uint32_t block = 7, outputs = 7;
    EXPECT_EQ(c.result, src.Setup(c.rate, c.target, c.bits, c.channels, c.quality, &block, 1000, &outputs));
    EXPECT_EQ("", trace.Text());
  }
  // Nothing set up: nothing to feed or flush.
  Trace trace;
  CSampleRateConverter src(trace.File());
  const int16_t sample = 0;
  EXPECT_EQ(kReaderInternal, src.Feed(1, &sample));
  EXPECT_EQ(kReaderInternal, src.Flush());
}

TEST(CSampleRateConverterTest, BlocksLatenciesAndTraceLines) {
  struct Case {
    char rate;
    uint32_t inputBlock, outputBlock;
    int latency[4];
    const char* stages;
  };
  // Latency: (taps / 2 - L) / M; two stages: trunc(that x 48 / 44.1) + 26.
  const Case cases[] = {
      {'0', 500, 3000, {77, 160, 238, 561}, "8 -> 48 kHz conversion\n"},
      {'1', 588, 2560, {81, 142, 199, 433}, "11.025 -> 44.1 kHz conversion\n44.1 -> 48 kHz conversion\n"},
      {'2', 700, 2800, {51, 107, 159, 374}, "12 -> 48 kHz conversion\n"},
      {'3', 1000, 3000, {38, 80, 119, 280}, "16 -> 48 kHz conversion\n"},
      {'4', 1176, 2560, {53, 83, 111, 229}, "22.05 -> 44.1 kHz conversion\n44.1 -> 48 kHz conversion\n"},
      {'5', 1500, 3000, {25, 53, 79, 187}, "24 -> 48 kHz conversion\n"},
      {'6', 2000, 3000, {20, 42, 62, 146}, "32 -> 48 kHz conversion\n"},
      {'7', 2352, 2560, {26, 26, 26, 26}, "44.1 -> 48 kHz conversion\n"},
  };
  const char* grades[] = {"low quality conversion\n", "moderate quality conversion\n", "high quality conversion\n",
                          "super high quality conversion\n"};
  for (const Case& c : cases) {
    for (char q = '0'; q <= '3'; ++q) {
      SCOPED_TRACE(std::string("rate ") + c.rate + " quality " + q);
      Trace trace;
      CSampleRateConverter src(trace.File());
      uint32_t block = 0, outputs = 0;
      ASSERT_EQ(kReaderOk, src.Setup(c.rate, '8', 16, 2, q, &block, 10 * c.inputBlock + 1, &outputs));
      EXPECT_EQ(c.inputBlock, block);
      EXPECT_EQ(c.outputBlock, src.OutputBlock());
      EXPECT_EQ(10 * c.outputBlock + c.outputBlock / c.inputBlock, outputs);
      const int latency = c.latency[q - '0'];
      EXPECT_EQ(latency, src.Latency());
      char line[64];
      std::snprintf(line, sizeof line, "latency: %d sample / %f msec \n", latency, latency / 48.0);
      EXPECT_EQ(std::string(c.stages) + grades[q - '0'] + line, trace.Text());
    }
  }
  // The examples everyone quotes.
  Trace trace;
  CSampleRateConverter src(trace.File());
  uint32_t block = 0, outputs = 0;
  ASSERT_EQ(kReaderOk, src.Setup('7', '8', 16, 2, '3', &block, 44100, &outputs));
  EXPECT_EQ(48000u, outputs);
  EXPECT_EQ("44.1 -> 48 kHz conversion\nsuper high quality conversion\nlatency: 26 sample / 0.541667 msec \n",
            trace.Text());
}

TEST(CSampleRateConverterTest, ExactLengthsForEveryRateAndGrade) {
  std::mt19937 random(3);
  for (char rate : kRates) {
    for (char q = '0'; q <= '3'; ++q) {
      Trace trace;
      CSampleRateConverter src(trace.File());
      uint32_t block = 0, outputs = 0;
      ASSERT_EQ(kReaderOk, src.Setup(rate, '8', 16, 1, q, &block, 0, &outputs));
      // Shorter than a block, a block, around block edges, several blocks and a random length.
      for (uint32_t length : {1u, block - 1, block, block + 1, 3 * block - 1, 3 * block,
                              static_cast<uint32_t>(random() % (5 * block)) + 1}) {
        SCOPED_TRACE(std::string("rate ") + rate + " quality " + q + " length " + std::to_string(length));
        const Samples out = Convert(src, rate, q, 1, Samples(length, 1000));
        EXPECT_EQ(uint64_t{length} * 48000 / static_cast<uint64_t>(RateHz(rate)), out.size());
        // More than there is: refused, and what is held stays.
        const uint32_t held = src.Buffered();
        std::vector<int16_t> spare(held + 1);
        EXPECT_EQ(kReaderInternal, src.Take(held + 1, spare.data()));
        EXPECT_EQ(held, src.Buffered());
      }
    }
  }
}

TEST(CSampleRateConverterTest, OneSecondAt44100GivesOneSecondAt48000) {
  const Samples out = Convert('7', '0', 2, Samples(2 * 44100, 0));
  EXPECT_EQ(2u * 48000, out.size());
}

TEST(CSampleRateConverterTest, LongBlocksAreRefused) {
  Trace trace;
  CSampleRateConverter src(trace.File());
  uint32_t block = 0, outputs = 0;
  ASSERT_EQ(kReaderOk, src.Setup('3', '8', 16, 1, '0', &block, 5000, &outputs));
  const Samples input(block + 1, 0);
  EXPECT_EQ(kReaderInternal, src.Feed(block + 1, input.data()));
  EXPECT_EQ(0u, src.Buffered());
}

TEST(CSampleRateConverterTest, ClickKeepsItsPlace) {
  // The latency drops the filters' delay less one input period (L up-sampled samples, plus what its integer
  // divisions drop): a click lands that much after its exact place, and never before it.
  std::printf("%-6s %-7s %8s %9s %9s\n", "rate", "quality", "latency", "delay", "residual");
  for (char rate : kRates) {
    for (char q = '0'; q <= '3'; ++q) {
      SCOPED_TRACE(std::string("rate ") + rate + " quality " + q);
      const int hz = RateHz(rate);
      const uint32_t at = 1234;  // in the first block for some rates, in a later one for others
      Samples input(4000, 0);
      input[at] = 20000;
      Trace trace;
      CSampleRateConverter src(trace.File());
      const Samples out = Convert(src, rate, q, 1, input);
      const auto peak = std::max_element(out.begin(), out.end(), [](int16_t a, int16_t b) {
        return std::abs(a) < std::abs(b);
      });
      // The filters' group delay in output samples: half the taps at each stage's up-sampled rate.
      const double ratio = 48000.0 / hz;
      const bool twoStages = rate == '1' || rate == '4';
      const int taps = rate == '7' ? 8192 : SrcFilterBank::StageOneTaps(rate, q);
      const int m = rate == '7' ? 147 : rate == '6' ? 2 : 1;
      const double last = (8192 - 1) / 2.0 / 147;
      const double delay = twoStages ? (taps - 1) / 2.0 * 48000 / 44100 + last : (taps - 1) / 2.0 / m;
      const double residual = delay - src.Latency();
      std::printf("%-6d %-7c %8d %9.2f %9.2f\n", hz, q, src.Latency(), delay, residual);
      EXPECT_GE(residual, 0);
      EXPECT_LT(residual, ratio + 3.0);
      EXPECT_NEAR(at * ratio + residual, double(peak - out.begin()), 1.0);
      // Between two output samples the click's energy is split between them.
      EXPECT_GT(*peak, 20000 * 0.7);
    }
  }
}

TEST(CSampleRateConverterTest, SineKeepsFrequencyAndLevel) {
  for (char rate : kRates) {
    for (char q = '0'; q <= '3'; ++q) {
      SCOPED_TRACE(std::string("rate ") + rate + " quality " + q);
      const int hz = RateHz(rate);
      const double f = 1000;
      const Samples out = Convert(rate, q, 1, Sine(hz, f, 10000, static_cast<size_t>(hz)));
      // One second: 2000 zero crossings of 1 kHz, counted in the middle half.
      int crossings = 0;
      for (size_t i = 12000; i < 36000; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
      EXPECT_NEAR(1000, crossings, 1);
      const double gain = rate == '7' ? 1.0 : q >= '2' ? 0.9988 : rate == '6' ? 1.0 : 0.93;
      const Fit fit = FitSine(out, 4000, 44000, f, 48000);
      EXPECT_NEAR(gain, fit.amplitude / 10000, 0.002);
    }
  }
}

TEST(CSampleRateConverterTest, MonoIsTheLeftChannelOfStereo) {
  for (char rate : {'0', '4', '7'}) {
    SCOPED_TRACE(rate);
    const int hz = RateHz(rate);
    const Samples left = Sine(hz, 700, 9000, 3000), right = Sine(hz, 1900, 5000, 3000);
    Samples stereo(6000);
    for (size_t i = 0; i < 3000; ++i) stereo[2 * i] = left[i], stereo[2 * i + 1] = right[i];
    const Samples both = Convert(rate, '2', 2, stereo);
    const Samples mono = Convert(rate, '2', 1, left);
    const Samples other = Convert(rate, '2', 1, right);
    ASSERT_EQ(2 * mono.size(), both.size());
    for (size_t i = 0; i < mono.size(); ++i) {
      ASSERT_EQ(mono[i], both[2 * i]) << i;
      ASSERT_EQ(other[i], both[2 * i + 1]) << i;
    }
  }
}

TEST(CSampleRateConverterTest, SetupStartsAgainFromSilence) {
  Trace trace;
  CSampleRateConverter src(trace.File());
  const Samples tone = Sine(16000, 440, 12000, 5000);
  const Samples first = Convert(src, '3', '1', 1, tone);
  // A half-used conversion in between leaves nothing behind.
  uint32_t block = 0, outputs = 0;
  ASSERT_EQ(kReaderOk, src.Setup('7', '8', 16, 2, '0', &block, 100000, &outputs));
  ASSERT_EQ(kReaderOk, src.Feed(block, Samples(2 * block, 3000).data()));
  EXPECT_EQ(first, Convert(src, '3', '1', 1, tone));
}

TEST(CSampleRateConverterTest, SignalToNoiseAndImagesBesideSwresample) {
  // A tone at 37 % of the input rate, 6 dB below full scale: the images of the up-sampling fall at 63 % of the
  // rate and beyond, inside every grade's stop band.
  std::printf("%-6s %-7s %10s %10s %12s %12s\n", "rate", "quality", "SINAD dB", "images dB", "swr SINAD", "swr images");
  for (char rate : kRates) {
    const int hz = RateHz(rate);
    const double f = 0.37 * hz;
    const Samples input = Sine(hz, f, 16384, static_cast<size_t>(hz));
    const Quality peer = Measure(Swresample(hz, input), hz, f, 16384);
    EXPECT_GT(peer.sinadDb, 85);
    for (char q = '0'; q <= '3'; ++q) {
      SCOPED_TRACE(std::string("rate ") + rate + " quality " + q);
      const Quality ours = Measure(Convert(rate, q, 1, input), hz, f, 16384);
      std::printf("%-6d %-7c %10.1f %10.1f %12.1f %12.1f\n", hz, q, ours.sinadDb, ours.imageDb, peer.sinadDb,
                  peer.imageDb);
      const bool high = q >= '2' || rate == '7';
      EXPECT_GT(ours.imageDb, high ? 78 : 58);
      EXPECT_GT(ours.sinadDb, high ? 75 : 55);
    }
  }
}

}  // namespace
