#include "platform/board/TestPatternSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qv::board {

namespace {

// 75 % colour bars in Y'CbCr (BT.601, studio range): white, yellow, cyan, green, magenta, red, blue, black.
constexpr uint8_t kBars[8][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                 {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

// Digits 0-9 and the colon, 5 columns by 7 rows, a row per byte with bit 4 the leftmost column.
constexpr uint8_t kGlyphs[11][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}};
constexpr int kColon = 10;

void FillRect(const PictureView& v, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, const uint8_t* yuv) {
  const uint32_t x1 = std::min(v.width, x0 + w), y1 = std::min(v.height, y0 + h);
  if (x0 >= x1 || y0 >= y1) return;
  for (uint32_t y = y0; y < y1; ++y) std::memset(v.plane[0] + size_t(y) * v.stride[0] + x0, yuv[0], x1 - x0);
  for (uint32_t y = y0 / 2; y < (y1 + 1) / 2; ++y) {
    std::memset(v.plane[1] + size_t(y) * v.stride[1] + x0 / 2, yuv[1], (x1 + 1) / 2 - x0 / 2);
    std::memset(v.plane[2] + size_t(y) * v.stride[2] + x0 / 2, yuv[2], (x1 + 1) / 2 - x0 / 2);
  }
}

}  // namespace

TestPatternSource::TestPatternSource(uint32_t width, uint32_t height, uint32_t rateNum, uint32_t rateDen,
                                     std::optional<TimeCode> firstTimeCode, bool dropFrame)
    : m_width(width),
      m_height(height),
      m_framesPerSecond((rateNum + rateDen - 1) / rateDen),
      m_timeCode{firstTimeCode, TimeCodeNumbering::For(rateNum, rateDen, dropFrame)} {
  m_markPeriod = uint64_t{m_framesPerSecond} * kLiveSampleRate * rateDen / rateNum;
  m_burst = uint64_t{kLiveSampleRate} * rateDen / rateNum;
}

void TestPatternSource::Picture(uint64_t frame, const TimeCode& timeCode, const PictureView& out) {
  const bool mark = frame % m_framesPerSecond == 0;
  if (mark) {
    static constexpr uint8_t kWhite[3] = {235, 128, 128};
    FillRect(out, 0, 0, out.width, out.height, kWhite);
  } else {
    for (uint32_t bar = 0; bar < 8; ++bar) {
      const uint32_t x0 = out.width * bar / 8 & ~1u, x1 = out.width * (bar + 1) / 8 & ~1u;
      FillRect(out, x0, 0, x1 - x0, out.height, kBars[bar]);
    }
    // The moving box, in the lower third, over a grey strip so that its motion has something to be seen against.
    static constexpr uint8_t kGrey[3] = {60, 128, 128}, kBox[3] = {210, 90, 150};
    const uint32_t boxSize = std::max<uint32_t>(16, out.height / 8) & ~1u;
    const uint32_t stripY = out.height * 2 / 3 & ~1u;
    FillRect(out, 0, stripY, out.width, boxSize, kGrey);
    const uint32_t travel = out.width > boxSize ? out.width - boxSize : 1;
    FillRect(out, static_cast<uint32_t>(frame * 8 % travel) & ~1u, stripY, boxSize, boxSize, kBox);
  }

  // The time code, "HH:MM:SS:FF", white on black.
  const int digits[11] = {timeCode.hours / 10,   timeCode.hours % 10,   kColon, timeCode.minutes / 10,
                          timeCode.minutes % 10, kColon,                timeCode.seconds / 10,
                          timeCode.seconds % 10, kColon,                timeCode.frames / 10, timeCode.frames % 10};
  const uint32_t scale = std::max<uint32_t>(1, out.width / 180);
  const uint32_t cell = 6 * scale;
  static constexpr uint8_t kBlack[3] = {16, 128, 128}, kText[3] = {235, 128, 128};
  const uint32_t left = 2 * scale & ~1u, top = 2 * scale & ~1u;
  FillRect(out, left, top, cell * 11 + 2 * scale, 9 * scale + 2, kBlack);
  for (int i = 0; i < 11; ++i) {
    for (uint32_t row = 0; row < 7; ++row) {
      for (uint32_t col = 0; col < 5; ++col) {
        if (!(kGlyphs[digits[i]][row] >> (4 - col) & 1)) continue;
        const uint32_t x = left + scale + i * cell + col * scale, y = top + scale + row * scale;
        for (uint32_t dy = 0; dy < scale && y + dy < out.height; ++dy) {
          for (uint32_t dx = 0; dx < scale && x + dx < out.width; ++dx) {
            out.plane[0][size_t(y + dy) * out.stride[0] + x + dx] = kText[0];
          }
        }
      }
    }
  }
}

void TestPatternSource::Sound(uint64_t first, size_t count, int16_t* out) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  for (size_t n = 0; n < count; ++n) {
    const uint64_t i = first + n;
    const uint64_t inPeriod = i % m_markPeriod;
    double value;
    if (inPeriod < m_burst) {
      value = kBurstAmplitude * std::sin(kTwoPi * 1000.0 * static_cast<double>(inPeriod) / kLiveSampleRate);
    } else {
      value = kToneAmplitude * std::sin(kTwoPi * 440.0 * static_cast<double>(i % kLiveSampleRate) / kLiveSampleRate);
    }
    const auto sample = static_cast<int16_t>(std::lround(value));
    out[2 * n] = sample;
    out[2 * n + 1] = sample;
  }
}

}  // namespace qv::board
