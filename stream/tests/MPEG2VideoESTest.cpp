// The video elementary stream against streams in the board's form: an ffmpeg-made .m2v is cut into pictures,
// given picture headers and trailing stuffing as the board's firmware writes them, and served the way the video
// FIFO stream serves them (whole chunks or nothing, headers through the -32 read).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "stream/areas/CPESArea.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/es/PESConstants.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/BoardStream.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::BoardStream;
using qv::test::BoardVideoInput;
using qv::test::MakeBoardStream;
using qv::test::Picture;
using qv::test::WithSequenceEnd;


struct Packet {
  std::vector<uint8_t> bytes;
  uint32_t frames = 0;
  uint32_t attribute = 0;
};

/// Reads packets until isEnd, feeding a block whenever the stream asks to be called again.
std::vector<Packet> ReadAll(CMPEG2VideoES& es, BoardVideoInput& input) {
  std::vector<Packet> packets;
  input.Feed();
  for (int guard = 0; guard < 1000000; ++guard) {
    CVideoVOB_PES pes;
    uint32_t isEnd = 0;
    const int32_t status = es.Read(&pes, &isEnd);
    EXPECT_EQ(0, status);
    if (status < 0) break;
    if (!pes.IsEmpty()) {
      CPESArea* area = nullptr;
      Packet p;
      (void)pes.GetPESArea(&area);
      (void)pes.GetFrameCount(&p.frames);
      (void)pes.GetAttribute(&p.attribute);
      p.bytes = qv::test::Bytes(*area);
      delete area;
      packets.push_back(std::move(p));
    } else if (!isEnd) {
      input.Feed();
    }
    if (isEnd) break;
  }
  return packets;
}

uint32_t TimeStamp(const uint8_t* b) {
  return static_cast<uint32_t>((uint64_t{(b[0] >> 1) & 0x07u} << 30) | (uint32_t{b[1]} << 22) |
                               (uint32_t{b[2]} >> 1 << 15) | (uint32_t{b[3]} << 7) | (b[4] >> 1));
}

class MPEG2VideoESTest : public qv::test::RootedTest {};

struct RateCase {
  const char* name;
  const char* size;
  const char* rate;
  uint32_t frameRate;
  uint32_t rateCode;
  uint32_t period;
};

const RateCase kRates[] = {
    {"29.97", "720x480", "30000/1001", 299700, 4, 3003},
    {"25", "720x576", "25", 250000, 3, 3600},
};

std::string MakeM2v(const std::string& dir, const RateCase& rate) {
  const std::string out = dir + "/v" + std::to_string(rate.rateCode) + ".m2v";
  const bool made = qv::test::Ffmpeg(qv::test::TestPattern(rate.size, rate.rate) + " -t 2 " +
                                     qv::test::BoardVideo("6M", 15, 2) + " " + out);
  return made ? out : std::string();
}

TEST_F(MPEG2VideoESTest, BoardStreamBecomesVOBPackets) {
  QV_REQUIRE_ORACLES("ffmpeg");
  for (const RateCase& rate : kRates) {
    SCOPED_TRACE(rate.name);
    const std::string path = MakeM2v(m_root.root(), rate);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> m2v = qv::test::ReadFileBytes(path);
    const std::vector<uint8_t> es = WithSequenceEnd(m2v);
    const BoardStream board = MakeBoardStream(es, rate.rateCode);
    ASSERT_GT(board.pictures.size(), 30u);
    // The pictures tile the stream up to its sequence end code, the data of the end header.
    ASSERT_EQ(0u, board.pictures.front().begin);
    for (size_t k = 0; k < board.pictures.size(); ++k) {
      const uint32_t next = k + 1 < board.pictures.size() ? board.pictures[k + 1].begin : board.esSize - 4;
      ASSERT_EQ(next, board.pictures[k].begin + board.pictures[k].size) << "picture " << k;
    }
    uint32_t gops = 0;  // ffmpeg's GOPs are not all of -g pictures: count the GOP headers
    for (const Picture& p : board.pictures) gops += p.gop;

    for (uint32_t deleteSequenceEnd : {0u, 1u}) {
      SCOPED_TRACE(deleteSequenceEnd ? "without sequence end" : "with sequence end");
      std::vector<std::vector<Packet>> runs;
      const std::vector<std::vector<uint32_t>> feeds = {{}, {4096}, {1, 777, 33, 5003, 2}, {2048 + 192}};
      for (const auto& blocks : feeds) {
        BoardVideoInput input(board, blocks);
        CMPEG2VideoES es;
        SVideoVOBParam param{};
        ASSERT_EQ(0, es.GetVOBParam(&param));
        param.isDeleteSequenceEnd = deleteSequenceEnd;
        ASSERT_EQ(0, es.SetVOBParam(&param));
        ASSERT_EQ(0, es.Open(&input, nullptr));
        ASSERT_EQ(0, es.SetFrameRate(rate.frameRate));
        runs.push_back(ReadAll(es, input));
      }
      // The resume states: however the data arrives, the packets are the same.
      for (size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[0].size(), runs[r].size()) << "feed " << r;
        for (size_t i = 0; i < runs[0].size(); ++i) {
          ASSERT_EQ(runs[0][i].bytes, runs[r][i].bytes) << "feed " << r << " packet " << i;
          ASSERT_EQ(runs[0][i].attribute, runs[r][i].attribute) << "feed " << r << " packet " << i;
          ASSERT_EQ(runs[0][i].frames, runs[r][i].frames) << "feed " << r << " packet " << i;
        }
      }

      const std::vector<Packet>& packets = runs[0];
      ASSERT_FALSE(packets.empty());
      std::vector<uint8_t> payload;
      uint32_t frames = 0, refEnds = 0, gop = 0, picturesBefore = 0;
      size_t nextPicture = 0;
      for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const std::vector<uint8_t>& b = packets[i].bytes;
        ASSERT_EQ(kVOBPESSize, b.size());
        EXPECT_EQ(0x000001E0u, (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
        const uint32_t attribute = packets[i].attribute;
        const bool stamped = attribute & kVideoAttrGOPStart;
        EXPECT_EQ(0x81, b[6]);
        EXPECT_EQ(stamped ? (i == 0 ? 0xC1 : 0xC0) : 0x00, b[7]);
        const uint32_t headerLength = 9u + b[8];
        const uint32_t packetLength = (uint32_t{b[4]} << 8) | b[5];
        const uint32_t dataSize = packetLength + 6 - headerLength;
        for (uint32_t j = stamped ? (i == 0 ? 22 : 19) : 9; j < headerLength; ++j) EXPECT_EQ(0xFF, b[j]);
        payload.insert(payload.end(), b.begin() + headerLength, b.begin() + headerLength + dataSize);
        const uint32_t rest = kVOBPESSize - headerLength - dataSize;
        if (rest) {
          ASSERT_GE(rest, 8u);
          EXPECT_EQ(0xBE, b[headerLength + dataSize + 3]);
          EXPECT_EQ(rest - 6, (uint32_t{b[headerLength + dataSize + 4]} << 8) | b[headerLength + dataSize + 5]);
        }
        if (stamped) {
          // A GOP packet begins with the GOP's first picture; DTS is one period before the first PTS plus the
          // pictures of the GOPs before, and the I picture is shown one period after it is decoded.
          while (nextPicture < board.pictures.size() && !board.pictures[nextPicture].gop) ++nextPicture;
          ASSERT_LT(nextPicture, board.pictures.size());
          EXPECT_EQ(std::vector<uint8_t>(es.begin() + board.pictures[nextPicture].begin,
                                         es.begin() + board.pictures[nextPicture].begin + 8),
                    std::vector<uint8_t>(b.begin() + headerLength, b.begin() + headerLength + 8));
          const uint32_t dts = kPESDefaultInitialPTS - rate.period + picturesBefore * rate.period;
          EXPECT_EQ(0x30, b[9] & 0xF0);
          EXPECT_EQ(0x10, b[14] & 0xF0);
          EXPECT_EQ(dts + rate.period, TimeStamp(b.data() + 9));
          EXPECT_EQ(dts, TimeStamp(b.data() + 14));
          if (i == 0) {
            EXPECT_EQ((std::vector<uint8_t>{0x1E, 0x60, 0xE8}), std::vector<uint8_t>(b.begin() + 19, b.begin() + 22));
          }
          ++gop;
          // Pictures of this GOP, counted for the next one.
          size_t end = nextPicture + 1;
          while (end < board.pictures.size() && !board.pictures[end].gop) ++end;
          picturesBefore += static_cast<uint32_t>(end - nextPicture);
          nextPicture = end;
        }
        // A GOP end closes the packet: the next one opens a GOP.
        if ((attribute & kVideoAttrGOPEnd) && i + 1 < packets.size()) {
          EXPECT_TRUE(packets[i + 1].attribute & kVideoAttrGOPStart);
        }
        frames += packets[i].frames;
        refEnds += !!(attribute & kVideoAttrRefEnd) + !!(attribute & kVideoAttrRefEnd2) +
                   !!(attribute & kVideoAttrRefEnd3);
      }
      // Without the sequence end code the packets carry exactly the encoder's pictures.
      std::vector<uint8_t> expected = es;
      if (deleteSequenceEnd) {
        expected.resize(expected.size() - 4);
        if (es.size() != m2v.size()) {
          EXPECT_TRUE(expected == m2v);
        }
      }
      const auto mismatch = std::mismatch(payload.begin(), payload.end(), expected.begin(), expected.end());
      EXPECT_TRUE(payload == expected) << "payload " << payload.size() << " bytes, input " << expected.size()
                                       << ", first difference at " << (mismatch.first - payload.begin());
      EXPECT_EQ(board.pictures.size(), frames);
      uint32_t references = 0;
      for (const Picture& p : board.pictures) references += (p.type == 1 || p.type == 2);
      EXPECT_EQ(references, refEnds);
      EXPECT_EQ(gops, gop);
      const uint32_t last = packets.back().attribute;
      EXPECT_TRUE(last & kVideoAttrGOPEnd);
      EXPECT_EQ(deleteSequenceEnd ? 0u : kVideoAttrEndOfData, last & kVideoAttrEndOfData);
    }
  }
}

}  // namespace
