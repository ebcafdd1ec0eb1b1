// The picture-header reader: a header joined from the pieces the input gives, the end-of-data header without a
// picture type, the warning when the input has none, and the counter and frame-rate checks with their traces.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "stream/CAVStream.h"
#include "stream/es/PictureHeaderReader.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/LoggedTest.h"

namespace {

using qv::stream::kErrPictureHeaderContinuity;
using qv::stream::kErrPictureHeaderFrameRate;
using qv::stream::PictureHeaderReader;
using qv::test::VectorArea;
using Header = std::array<uint32_t, 8>;

/// Serves queued headers to the -32 read, each cut into the given pieces; nothing (with `ended`) once empty.
class HeaderInput : public CStream {
 public:
  void Queue(const Header& words, std::vector<uint32_t> cuts = {32}) {
    std::vector<uint8_t> bytes(32);
    for (size_t w = 0; w < 8; ++w)
      for (size_t b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    std::vector<std::vector<uint8_t>> pieces;
    size_t at = 0;
    for (uint32_t n : cuts) {
      pieces.emplace_back(bytes.begin() + at, bytes.begin() + at + n);
      at += n;
    }
    m_queue.push_back(std::move(pieces));
  }

  int32_t Close() override { return 0; }
  int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override {
    *area = nullptr;
    *read = 0;
    *end = 0;
    EXPECT_EQ(kVideoReadPictureHeader, size);
    if (m_queue.empty()) {
      *end = ended ? 1 : 0;
      return 0;
    }
    *area = new VectorArea(std::move(m_queue.front()));
    m_queue.pop_front();
    *read = 32;
    return 0;
  }
  int32_t Unread(CPluralArea*, uint32_t) override { return -1; }
  int32_t Write(CPluralArea*, uint16_t) override { return -1; }
  int32_t Seek(uint32_t, uint32_t*) override { return -1; }
  int32_t Tell(uint32_t pos[2]) override { pos[0] = pos[1] = 0; return -1; }
  int32_t SetEndOfFile() override { return -1; }
  int32_t Flush() override { return -1; }
  int32_t GetStreamSize(uint32_t size[2]) override { size[0] = size[1] = 0; return -1; }

  bool ended = false;

 private:
  std::deque<std::vector<std::vector<uint8_t>>> m_queue;
};

/// A header with the given counter, flags word, frame-rate code and section sizes.
Header MakeHeader(uint32_t counter, uint32_t phd1, uint32_t rateCode, uint32_t stuffing = 0, uint32_t length = 0) {
  return {counter, phd1, rateCode << 16 | 0x1234, stuffing, length, 0x01020304, 6000000, 0xA5A5A5A5};
}

class PictureHeaderReaderTest : public qv::test::LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_EQ(0, m_av.Open(&m_input));
  }
  HeaderInput m_input;
  CAVStream m_av;
};

TEST_F(PictureHeaderReaderTest, JoinsTheHeaderFromItsPieces) {
  const std::vector<std::vector<uint32_t>> cuts = {{32}, {13, 19}, {1, 30, 1}, {0, 32, 0}, {4, 4, 4, 4, 4, 4, 4, 4}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(::testing::PrintToString(c));
    PictureHeaderReader reader(false);
    // A B picture (type 3) with GOP, LastPicGOP and TSdistance 2: every field has a bit of its own.
    const Header h = MakeHeader(7, 0x02 | 0x20 | 3u << 16 | 2u << 19, 4, 120, 5120);
    m_input.Queue(h, c);
    uint32_t got = 0, inputEnd = 0;
    ASSERT_EQ(0, reader.Read(m_av, &got, &inputEnd));
    EXPECT_EQ(32u, got);
    EXPECT_EQ(0u, inputEnd);
    EXPECT_EQ(0, std::memcmp(h.data(), reader.Current().Phd, 32));
    EXPECT_EQ(7u, reader.Current().Counter());
    EXPECT_EQ(3u, reader.Current().PicType());
    EXPECT_EQ(2u, reader.Current().TSdistance());
    EXPECT_EQ(120u, reader.Current().Stuffing());
    EXPECT_FALSE(reader.IsReference());
  }
  EXPECT_TRUE(Logged("*** Dump Picture-Data *** \nPhd0Counter 7\n"));
  EXPECT_TRUE(Logged("Phd5Timecode 4:3:2:1\nPhd6Bitrate 6000000\n"));
}

TEST_F(PictureHeaderReaderTest, TheEndOfDataHeaderHasNoPictureType) {
  PictureHeaderReader reader(false);
  m_input.Queue(MakeHeader(0, 0x40 | 0x10 | 2u << 16 | 1u << 19, 3));
  uint32_t got = 0, inputEnd = 0;
  ASSERT_EQ(0, reader.Read(m_av, &got, &inputEnd));
  EXPECT_TRUE(reader.Current().EndOfData());
  EXPECT_EQ(0u, reader.Current().PicType());
  EXPECT_FALSE(reader.IsReference());
  EXPECT_TRUE(reader.Current().LastPic());       // the other flags stay
  EXPECT_EQ(1u, reader.Current().TSdistance());  // and so do the bits beside the type
  EXPECT_TRUE(Logged("Phd1PicTypeflag 2\n"));    // the dump shows the header as it came
}

TEST_F(PictureHeaderReaderTest, NoHeaderIsAWarningAndTellsTheEnd) {
  for (bool ended : {false, true}) {
    SCOPED_TRACE(ended);
    ClearLog();
    m_input.ended = ended;
    PictureHeaderReader reader(false);
    uint32_t got = 99, inputEnd = 99;
    EXPECT_EQ(0, reader.Read(m_av, &got, &inputEnd));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(ended ? 1u : 0u, inputEnd);
    EXPECT_TRUE(Logged("! Warning : Cannot Read Picture-data! (CMPEG2VideoES::ReadPictureData)\n"));
  }
}

TEST_F(PictureHeaderReaderTest, PreviousFlagsAreTakenOnRequest) {
  PictureHeaderReader reader(false);
  EXPECT_EQ(1u, reader.Previous().picType);  // an I picture until a header is taken over
  m_input.Queue(MakeHeader(0, 0x10 | 0x20 | 2u << 16, 4));
  m_input.Queue(MakeHeader(1, 3u << 16, 4));
  uint32_t got = 0, inputEnd = 0;
  ASSERT_EQ(0, reader.Read(m_av, &got, &inputEnd));
  reader.TakeCurrentFlags();
  ASSERT_EQ(0, reader.Read(m_av, &got, &inputEnd));
  EXPECT_EQ(1u, reader.Previous().lastPic);
  EXPECT_EQ(1u, reader.Previous().lastPicGOP);
  EXPECT_EQ(0u, reader.Previous().endOfData);
  EXPECT_EQ(2u, reader.Previous().picType);
  EXPECT_EQ(3u, reader.Current().PicType());
  reader.Reset();
  EXPECT_EQ(0u, reader.Previous().lastPic);
  EXPECT_EQ(1u, reader.Previous().picType);
  EXPECT_EQ(0u, reader.FramePeriod());
}

struct CheckCase {
  const char* name;
  std::vector<uint32_t> counters;  // one header each; the last one is checked against `status`
  uint32_t rateCode;
  uint32_t frameRate;
  int32_t status;
  uint32_t period;  // after the last check
};

const CheckCase kCheckCases[] = {
    {"first header, any counter", {200}, 4, 299700, 0, 3003},
    {"counter goes on", {5, 6, 7}, 3, 250000, 0, 3600},
    {"counter wraps", {254, 255, 0, 1}, 4, 299700, 0, 3003},
    {"counter jumps", {5, 6, 8}, 4, 299700, kErrPictureHeaderContinuity, 3003},
    {"counter repeats", {5, 5}, 4, 299700, kErrPictureHeaderContinuity, 3003},
    {"rate code 0", {0}, 0, 299700, kErrPictureHeaderFrameRate, 0},
    {"rate code 9", {0}, 9, 299700, kErrPictureHeaderFrameRate, 0},
    {"rate code 8 is taken", {0}, 8, 250000, 0, 3600},
    {"no frame rate set", {0}, 4, 0, kErrPictureHeaderFrameRate, 0},
};

TEST_F(PictureHeaderReaderTest, ChecksCounterAndFrameRate) {
  for (bool traced : {false, true}) {
    for (const CheckCase& c : kCheckCases) {
      SCOPED_TRACE(std::string(c.name) + (traced ? " (traced)" : ""));
      ClearLog();
      PictureHeaderReader reader(traced);
      for (size_t i = 0; i < c.counters.size(); ++i) {
        m_input.Queue(MakeHeader(c.counters[i], 1u << 16, c.rateCode));
        uint32_t got = 0, inputEnd = 0;
        ASSERT_EQ(0, reader.Read(m_av, &got, &inputEnd));
        const int32_t status = reader.Check(c.frameRate);
        if (i + 1 < c.counters.size()) {
          ASSERT_EQ(0, status);
          continue;
        }
        EXPECT_EQ(c.status, status);
      }
      EXPECT_EQ(c.period, reader.FramePeriod());
      const std::string counterLine = "m_PictureData.Phd0Counter " + std::to_string(c.counters.back()) + "\n";
      EXPECT_EQ(traced, Logged(counterLine));
      if (c.status == kErrPictureHeaderContinuity) {
        // Traced, the counter comes right before the error.
        const std::string error = "# Error: -31803 : Illegal Continuous-Counter! (CMPEG2VideoES::ReadPictureData)\n";
        EXPECT_TRUE(Logged((traced ? counterLine : std::string()) + error));
      } else if (c.status == kErrPictureHeaderFrameRate) {
        EXPECT_EQ(traced, Logged("m_PictureData.Phd2FramerateCode " + std::to_string(c.rateCode) + "\n"));
        EXPECT_TRUE(Logged("# Error: -31804 : Illegal FrameRate(Picture-data)! (CMPEG2VideoES::ReadPictureData)\n"));
      } else {
        EXPECT_TRUE(Logged("dwFR " + std::to_string(c.period) + "\n"));
      }
    }
  }
}

}  // namespace
