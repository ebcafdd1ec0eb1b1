// The video PES state machine against a stream in the board's form (picture headers, the stuffing that finishes
// each picture coming after the next header): payload boundaries, the resume points when the input runs dry,
// the form's hooks, and the accounting of a read cut short by the input's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stream/CStream.h"
#include "stream/areas/CMultiPluralArea.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/VideoPESAssembler.h"
#include "stream/es/VideoPESForm.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/BoardStream.h"

namespace {

using qv::stream::VideoPayload;
using qv::stream::VideoPESAssembler;
using qv::stream::VideoResumePoint;
using qv::test::BoardStream;
using qv::test::BoardVideoInput;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFrameRate = 299700;
constexpr uint32_t kRateCode = 4;

/// An elementary stream with `gops` GOPs of `perGop` pictures (I, then P and B) of varied sizes, each GOP behind a
/// sequence and a GOP header, ending with the sequence end code. Payload bytes have the top bit set, so no
/// start code appears by chance.
Bytes SyntheticStream(uint32_t gops, uint32_t perGop) {
  Bytes es;
  uint32_t fill = 0;
  auto put = [&](std::initializer_list<uint8_t> b) { es.insert(es.end(), b); };
  auto body = [&](uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) es.push_back(static_cast<uint8_t>(0x80 | (fill++ % 127)));
  };
  for (uint32_t g = 0; g < gops; ++g) {
    put({0x00, 0x00, 0x01, 0xB3});
    body(8);
    put({0x00, 0x00, 0x01, 0xB8});
    body(4);
    for (uint32_t k = 0; k < perGop; ++k) {
      const uint32_t type = k == 0 ? 1 : (k % 3 == 0 ? 2 : 3);
      put({0x00, 0x00, 0x01, 0x00, static_cast<uint8_t>(k >> 2), static_cast<uint8_t>((k & 3) << 6 | type << 3)});
      body(200 + (k * 517 + g * 91) % 2600);
    }
  }
  put({0x00, 0x00, 0x01, 0xB7});
  return es;
}

/// A form that only records: the request stays as given, reads are as large as it allows.
class RecordingForm : public qv::stream::VideoPESForm {
 public:
  RecordingForm(VideoPESAssembler& pes, uint32_t request, bool deleteSequenceEnd = false)
      : m_pes(pes), m_request(request), m_deleteSequenceEnd(deleteSequenceEnd) {}

  /// The request of the next Gather call.
  virtual uint32_t PacketRequest() const { return m_request; }

  uint32_t FrameRate() const override { return kFrameRate; }
  bool DeletesSequenceEnd() const override { return m_deleteSequenceEnd; }
  bool TracesSteps() const override { return false; }
  int32_t OnPictureHeader(uint32_t*) override {
    ++headers;
    return 0;
  }
  uint32_t NextChunk(uint32_t* request, bool) override {
    const uint32_t done = m_pes.ReadSize();
    return *request > done ? std::min(m_pes.RestSize(), *request - done) : 0;
  }
  void OnChunkRead(bool, uint32_t) override {}
  void OnStuffingEnd() override { ++stuffingEnds; }
  void OnGOPEnd() override { ++gopEnds; }
  int32_t OnDeliver(uint32_t readSize) override {
    delivered.push_back(readSize);
    return 0;
  }

  uint32_t headers = 0, stuffingEnds = 0, gopEnds = 0;
  std::vector<uint32_t> delivered;  // the read size of each payload handed out

 protected:
  VideoPESAssembler& m_pes;
  uint32_t m_request;
  bool m_deleteSequenceEnd;
};

/// One picture a payload: its video, then the stuffing that finishes it.
class PictureForm : public RecordingForm {
 public:
  PictureForm(VideoPESAssembler& pes, bool deleteSequenceEnd) : RecordingForm(pes, 0, deleteSequenceEnd) {}
  uint32_t PacketRequest() const override {
    return m_pes.ReadSize() == 0 ? m_pes.VideoSize() : m_pes.ReadSize() + m_pes.StuffingSize();
  }
  int32_t OnPictureHeader(uint32_t* request) override {
    *request = PacketRequest();
    return RecordingForm::OnPictureHeader(request);
  }
  uint32_t NextChunk(uint32_t*, bool) override { return m_pes.RestSize(); }
};

struct Payload {
  Bytes bytes;
  uint32_t frames = 0;
  uint32_t attribute = 0;
  bool operator==(const Payload&) const = default;
};

constexpr VideoPESAssembler::Setup kSetup = {-1, -2, false, true};

/// Gathers until the end, feeding a block whenever nothing came; `waits` collects the resume points met.
std::vector<Payload> GatherAll(VideoPESAssembler& pes, RecordingForm& form, BoardVideoInput& input,
                               std::set<VideoResumePoint>* waits = nullptr) {
  CAVStream av;
  EXPECT_EQ(0, av.Open(&input));
  std::vector<Payload> out;
  input.Feed();
  for (int guard = 0; guard < 100000; ++guard) {
    VideoPayload payload;
    uint32_t isEnd = 0;
    const int32_t status = pes.Gather(av, form, form.PacketRequest(), &payload, &isEnd);
    EXPECT_EQ(0, status);
    std::unique_ptr<CMultiPluralArea> area(payload.area);
    if (status < 0) break;
    if (area && payload.dataSize > 0) {
      const Bytes bytes = qv::test::Bytes(*area);
      EXPECT_EQ(payload.dataSize, bytes.size());
      out.push_back({bytes, payload.frameCount, payload.attribute});
      pes.SetFirstPES(false);  // as the PES header writers do
    } else if (!isEnd) {
      if (waits) waits->insert(pes.ResumePoint());
      input.Feed();
    }
    if (isEnd) break;
  }
  return out;
}

Bytes Joined(const std::vector<Payload>& payloads) {
  Bytes all;
  for (const Payload& p : payloads) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
  return all;
}

const std::vector<std::vector<uint32_t>> kFeeds = {{}, {4096}, {1, 777, 33, 5003, 2}, {2048 + 192}};

TEST(VideoPESAssemblerTest, ResumesWhereThePacketWaited) {
  const Bytes es = SyntheticStream(4, 9);
  const BoardStream board = qv::test::MakeBoardStream(es, kRateCode);
  ASSERT_EQ(36u, board.pictures.size());
  std::vector<std::vector<Payload>> runs;
  for (const auto& blocks : kFeeds) {
    SCOPED_TRACE(::testing::PrintToString(blocks));
    BoardVideoInput input(board, blocks);
    VideoPESAssembler pes(kSetup);
    RecordingForm form(pes, 2025);
    std::set<VideoResumePoint> waits;
    runs.push_back(GatherAll(pes, form, input, &waits));
    EXPECT_EQ(VideoResumePoint::kNewPacket, pes.ResumePoint());
    if (blocks.size() > 1) {
      // Small blocks leave packets waiting for a header and inside a section.
      EXPECT_TRUE(waits.count(VideoResumePoint::kPictureHeader));
      EXPECT_TRUE(waits.count(VideoResumePoint::kPictureData));
    }
    EXPECT_EQ(board.headers.size(), form.headers);
    EXPECT_EQ(board.pictures.size(), form.stuffingEnds);
  }
  for (size_t r = 1; r < runs.size(); ++r) EXPECT_TRUE(runs[0] == runs[r]) << "feed " << r;
  EXPECT_EQ(es, Joined(runs[0]));
  for (size_t i = 0; i + 1 < runs[0].size(); ++i) {
    // A packet is full unless it ends a GOP.
    if (!(runs[0][i].attribute & kVideoAttrGOPEnd)) {
      EXPECT_EQ(2025u, runs[0][i].bytes.size()) << i;
    }
  }
}

TEST(VideoPESAssemblerTest, OnePictureAPayload) {
  const Bytes es = SyntheticStream(3, 7);
  const BoardStream board = qv::test::MakeBoardStream(es, kRateCode);
  ASSERT_EQ(21u, board.pictures.size());
  for (bool deleteSequenceEnd : {false, true}) {
    SCOPED_TRACE(deleteSequenceEnd ? "without sequence end" : "with sequence end");
    for (const auto& blocks : kFeeds) {
      SCOPED_TRACE(::testing::PrintToString(blocks));
      BoardVideoInput input(board, blocks);
      VideoPESAssembler pes(kSetup);
      PictureForm form(pes, deleteSequenceEnd);
      const std::vector<Payload> payloads = GatherAll(pes, form, input);
      ASSERT_GE(payloads.size(), board.pictures.size());
      for (size_t k = 0; k < board.pictures.size(); ++k) {
        SCOPED_TRACE("picture " + std::to_string(k));
        const qv::test::Picture& p = board.pictures[k];
        EXPECT_TRUE(Bytes(es.begin() + p.begin, es.begin() + p.begin + p.size) == payloads[k].bytes);
        EXPECT_EQ(1u, payloads[k].frames);
        EXPECT_EQ(p.gop, (payloads[k].attribute & kVideoAttrGOPStart) != 0);
      }
      const Bytes expected = deleteSequenceEnd ? Bytes(es.begin(), es.end() - 4) : es;
      EXPECT_EQ(expected, Joined(payloads));
      EXPECT_TRUE(payloads.back().attribute & kVideoAttrGOPEnd);
      // Every GOP's end is told, the first one's too once a PES header has been written.
      EXPECT_EQ(3u, form.gopEnds);
    }
  }
}

// Until the first PES header is written the previous picture's flags are not taken from the headers: every
// picture finished in the first packet counts as an I picture there, the B picture too.
TEST(VideoPESAssemblerTest, TheFirstPacketTakesNoPreviousFlags) {
  const Bytes es = SyntheticStream(1, 6);  // I B B P B B
  const BoardStream board = qv::test::MakeBoardStream(es, kRateCode);
  ASSERT_EQ(3u, board.pictures[1].type);
  ASSERT_EQ(3u, board.pictures[2].type);
  BoardVideoInput input(board, {});
  VideoPESAssembler pes(kSetup);
  RecordingForm form(pes, board.pictures[2].begin);  // the first packet holds pictures 0 and 1 whole
  const std::vector<Payload> payloads = GatherAll(pes, form, input);
  ASSERT_GE(payloads.size(), 2u);
  EXPECT_EQ(2u, payloads[0].frames);
  EXPECT_EQ(kVideoAttrGOPStart | kVideoAttrRefEnd | kVideoAttrRefEnd2, payloads[0].attribute);
  // From the second packet on, picture 2 is known as the B picture it is: no reference ends with it.
  EXPECT_EQ(0u, payloads[1].attribute & kVideoAttrRefEnd);
}

TEST(VideoPESAssemblerTest, AShortReadAtTheEndCountsAsSet) {
  const Bytes es = SyntheticStream(2, 6);
  BoardStream board = qv::test::MakeBoardStream(es, kRateCode);
  // The input ends 300 bytes into the third picture's video.
  board.video.resize(kVideoStartSkip + board.pictures[2].begin + 300);
  for (bool countsRequest : {true, false}) {
    SCOPED_TRACE(countsRequest ? "counts the request" : "counts what came");
    BoardVideoInput input(board, {});
    VideoPESAssembler::Setup setup = kSetup;
    setup.shortReadCountsRequest = countsRequest;
    VideoPESAssembler pes(setup);
    RecordingForm form(pes, 100000);
    const std::vector<Payload> payloads = GatherAll(pes, form, input);
    ASSERT_EQ(1u, payloads.size());
    EXPECT_EQ(Bytes(es.begin(), es.begin() + board.pictures[2].begin + 300), payloads[0].bytes);
    EXPECT_EQ(kVideoAttrGOPEnd | kVideoAttrEndOfData, payloads[0].attribute & (kVideoAttrGOPEnd | kVideoAttrEndOfData));
    ASSERT_EQ(1u, form.delivered.size());
    const uint32_t videoOfThird = board.headers[2][4] - board.headers[2][3];
    const uint32_t missing = countsRequest ? videoOfThird - 300 : 0;
    EXPECT_EQ(payloads[0].bytes.size() + missing, form.delivered[0]);
  }
}

}  // namespace
