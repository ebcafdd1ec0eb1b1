#include "controller/input/CSampleRateConverter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "controller/input/ReaderResult.h"
#include "controller/input/SrcFilterBank.h"

using qv::controller::PolyphaseStage;
using qv::controller::SrcFilterBank;

namespace {

/// The first stage of each input rate: N phase blocks, L, M, and the trace line that names it.
struct StageOne {
  int blocks, l, m;
  bool twoStages;  // followed by the 44.1 -> 48 kHz stage
  const char* trace;
};
constexpr StageOne kStageOne[] = {
    {500, 6, 1, false, "8 -> 48 kHz conversion\n"},
    {588, 4, 1, true, "11.025 -> 44.1 kHz conversion\n"},
    {700, 4, 1, false, "12 -> 48 kHz conversion\n"},
    {1000, 3, 1, false, "16 -> 48 kHz conversion\n"},
    {1176, 2, 1, true, "22.05 -> 44.1 kHz conversion\n"},
    {1500, 2, 1, false, "24 -> 48 kHz conversion\n"},
    {1000, 3, 2, false, "32 -> 48 kHz conversion\n"},
    {16, SrcFilterBank::kL44To48, SrcFilterBank::kM44To48, false, "44.1 -> 48 kHz conversion\n"},
};
constexpr int kBlocks44To48 = 16;
constexpr const char* kTrace44To48 = "44.1 -> 48 kHz conversion\n";
constexpr const char* kGradeTrace[] = {"low quality conversion\n", "moderate quality conversion\n",
                                       "high quality conversion\n", "super high quality conversion\n"};

}  // namespace

CSampleRateConverter::CSampleRateConverter(std::FILE* trace) : m_trace(trace) {}

CSampleRateConverter::~CSampleRateConverter() = default;

uint32_t CSampleRateConverter::Outputs(uint32_t n) const {
  if (m_inputBlock == 0) return 0;
  return n == m_inputBlock ? m_outputBlock
                           : static_cast<uint32_t>(uint64_t{n} * m_outputBlock / m_inputBlock);
}

uint32_t CSampleRateConverter::Inputs(uint32_t n) const {
  if (m_outputBlock == 0) return 0;
  return n == m_outputBlock ? m_inputBlock
                            : static_cast<uint32_t>(uint64_t{n} * m_inputBlock / m_outputBlock);
}

uint16_t CSampleRateConverter::Setup(char rate, char target, int bits, int channels, char quality,
                                     uint32_t* inputBlock, uint32_t sourceLength, uint32_t* outputLength) {
  if (rate < '0' || rate > '7') return kReaderCannotConvert;
  if (target != '8') return kReaderBadTarget;
  if (bits != 16 || (channels != 1 && channels != 2) || quality < '0' || quality > '3') return kReaderCannotConvert;
  const StageOne& first = kStageOne[rate - '0'];
  const std::vector<double>* h1 = nullptr;
  try {
    h1 = rate == '7' ? &SrcFilterBank::Stage44To48() : &SrcFilterBank::StageOne(rate, quality);
    m_stageOne.clear();
    m_stageTwo.clear();
    for (int ch = 0; ch < channels; ++ch) {
      m_stageOne.push_back(std::make_unique<PolyphaseStage>(*h1, first.l, first.m, first.blocks));
      if (first.twoStages) {
        m_stageTwo.push_back(std::make_unique<PolyphaseStage>(SrcFilterBank::Stage44To48(), SrcFilterBank::kL44To48,
                                                              SrcFilterBank::kM44To48, kBlocks44To48));
      }
    }
    m_intermediate.assign(first.twoStages ? static_cast<size_t>(first.blocks * first.l) : 0, 0);
    m_queue.clear();
  } catch (const std::bad_alloc&) {
    m_stageOne.clear();
    m_stageTwo.clear();
    m_channels = 0;
    return kReaderNoMemory;
  }
  m_channels = channels;
  m_inputBlock = static_cast<uint32_t>(first.blocks * first.m);
  m_outputBlock = first.twoStages ? static_cast<uint32_t>(kBlocks44To48 * SrcFilterBank::kL44To48)
                                  : static_cast<uint32_t>(first.blocks * first.l);
  // The latency, in output samples: half a stage's taps less one input period (L up-sampled samples), by
  // integer division; the 44.1 -> 48 kHz stage adds (8192 / 2 - 160) / 147 = 26, and a first stage's count at
  // 44.1 kHz is scaled by 48 / 44.1 (480 / 441, exactly). The filters' delay proper is (taps - 1) / 2 up-sampled
  // samples, so the output keeps about one input period of it (6 samples at 8 kHz, 1.86 at 44.1 kHz, well under
  // a millisecond); the counts themselves are fixed numbers of the converter, which its trace reports.
  const int taps1 = static_cast<int>(h1->size());
  const int stageOneDelay = (taps1 / 2 - first.l) / first.m;
  m_latency = first.twoStages
                  ? stageOneDelay * 480 / 441 + (SrcFilterBank::kTaps44To48 / 2 - SrcFilterBank::kL44To48) /
                                                    SrcFilterBank::kM44To48
                  : stageOneDelay;
  m_firstBlock = true;
  m_zeroCount = 0;
  m_buffered = 0;

  std::fputs(first.trace, m_trace);
  if (first.twoStages) std::fputs(kTrace44To48, m_trace);
  std::fputs(kGradeTrace[quality - '0'], m_trace);
  std::fprintf(m_trace, "latency: %d sample / %f msec \n", m_latency, m_latency / 48.0);
  std::fflush(m_trace);

  *inputBlock = m_inputBlock;
  *outputLength = Outputs(sourceLength);
  return kReaderOk;
}

uint16_t CSampleRateConverter::Feed(uint32_t count, const int16_t* samples) {
  if (m_channels == 0 || count > m_inputBlock) return kReaderInternal;
  const size_t channels = static_cast<size_t>(m_channels);
  try {
    // A short block is the end of the signal: the missing samples are silence, and the block also carries up
    // to `latency` samples of the filters' delayed tail.
    std::vector<int16_t> input(m_inputBlock * channels, 0);
    if (count) std::memcpy(input.data(), samples, count * channels * sizeof(int16_t));
    const uint32_t missing = m_inputBlock - count;
    m_zeroCount += missing;
    const uint32_t extra = std::min(static_cast<uint32_t>(m_latency), Outputs(missing));

    Block block;
    block.samples.assign(m_outputBlock * channels, 0);
    for (size_t ch = 0; ch < channels; ++ch) {
      if (m_stageTwo.empty()) {
        m_stageOne[ch]->Run(input.data() + ch, channels, block.samples.data() + ch, channels);
      } else {
        m_stageOne[ch]->Run(input.data() + ch, channels, m_intermediate.data(), 1);
        m_stageTwo[ch]->Run(m_intermediate.data(), 1, block.samples.data() + ch, channels);
      }
    }
    if (m_firstBlock) {
      block.readPosition = static_cast<uint32_t>(m_latency);
      block.remaining = m_outputBlock - static_cast<uint32_t>(m_latency);
      m_firstBlock = false;
    } else if (count == m_inputBlock) {
      block.remaining = m_outputBlock;
    } else {
      block.remaining = std::min(m_outputBlock, Outputs(count) + extra);
    }
    m_buffered += block.remaining;
    m_queue.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    return kReaderNoMemory;
  }
  return kReaderOk;
}

uint16_t CSampleRateConverter::Flush() {
  if (m_channels == 0) return kReaderInternal;
  if (Outputs(m_zeroCount) >= static_cast<uint32_t>(m_latency)) return kReaderOk;
  const uint32_t inputs = Inputs(static_cast<uint32_t>(m_latency));
  const uint32_t silence = inputs > m_zeroCount ? inputs - m_zeroCount : 0;
  if (silence > m_inputBlock) return kReaderInternal;
  try {
    const std::vector<int16_t> zeros(silence * static_cast<size_t>(m_channels), 0);
    return Feed(silence, zeros.data());
  } catch (const std::bad_alloc&) {
    return kReaderNoMemory;
  }
}

uint16_t CSampleRateConverter::Take(uint32_t count, int16_t* buffer) {
  if (count > m_buffered) return kReaderInternal;
  const size_t channels = static_cast<size_t>(m_channels);
  while (count > 0) {
    Block& block = m_queue.front();
    const uint32_t n = std::min(count, block.remaining);
    std::memcpy(buffer, block.samples.data() + block.readPosition * channels, n * channels * sizeof(int16_t));
    buffer += n * channels;
    block.readPosition += n;
    block.remaining -= n;
    m_buffered -= n;
    count -= n;
    if (block.remaining == 0) m_queue.pop_front();
  }
  return kReaderOk;
}
