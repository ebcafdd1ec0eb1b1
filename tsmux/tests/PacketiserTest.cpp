// Cutting PES packets into transport packets: payload and adaptation-field lengths, flags, unit start and
// continuity counters over the sizes where the layout changes, without copying the PES data.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/AreaTestSupport.h"
#include "tests/support/LoggedTest.h"
#include "tsmux/CAudioPES.h"
#include "tsmux/CPartArea.h"
#include "tsmux/CTS_PacketArea.h"
#include "tsmux/CVideoPES.h"
#include "tsmux/TsStatus.h"

namespace {

using qv::test::VectorArea;
using Bytes = std::vector<uint8_t>;
using Pieces = std::vector<std::vector<uint8_t>>;

constexpr uint32_t kPESHeader = 14;

/// Piece sizes of a PES of `total` bytes: the header, then the payload in one piece or, fragmented, in pieces of
/// at most 7 bytes ending with a 1-byte piece (so the tail trim crosses piece boundaries).
std::vector<uint32_t> Layout(uint32_t total, bool fragmented) {
  std::vector<uint32_t> sizes;
  if (total == 0) return sizes;
  sizes.push_back(std::min(total, kPESHeader));
  uint32_t rest = total - sizes[0];
  if (!fragmented) {
    if (rest) sizes.push_back(rest);
    return sizes;
  }
  while (rest > 1) {
    const uint32_t n = std::min<uint32_t>(7, rest - 1);
    sizes.push_back(n);
    rest -= n;
  }
  if (rest) sizes.push_back(1);
  return sizes;
}

/// One expected packet: payload bytes, adaptation field bytes (0: none), its flags byte, unit start, the
/// adaptation_field_control and whether it is the last of its PES.
struct Expect {
  uint32_t payload;
  uint32_t adaptation;
  uint8_t flags;
  bool unitStart;
  uint32_t afc;
  bool last;
};

struct Case {
  const char* name;
  uint32_t total;
  std::vector<Expect> packets;
};

const Expect kFirst{176, 8, 0x50, true, 3, false};
const Expect kMiddle{184, 0, 0, false, 1, false};

const std::vector<Case> kCases = {
    {"fits the first packet", 100, {{100, 84, 0x50, true, 3, true}}},
    {"fills the first packet", 176, {{176, 8, 0x50, true, 3, true}}},
    {"one byte over the first", 177, {kFirst, {1, 183, 0x00, false, 3, true}}},
    {"three packets", 500, {kFirst, kMiddle, {140, 44, 0x00, false, 3, true}}},
    {"tail of 182", 176 + 182, {kFirst, {182, 2, 0x00, false, 3, true}}},
    {"tail of 183", 176 + 183, {kFirst, {182, 2, 0x00, false, 3, false}, {1, 183, 0x00, false, 3, true}}},
    {"tail of 184", 176 + 184, {kFirst, {182, 2, 0x00, false, 3, false}, {2, 182, 0x00, false, 3, true}}},
    {"tail of 183 after a full packet", 176 + 184 + 183,
     {kFirst, kMiddle, {182, 2, 0x00, false, 3, false}, {1, 183, 0x00, false, 3, true}}},
    {"empty PES", 0, {{0, 184, 0x50, true, 2, true}}},
};

using ReadFn = std::function<int32_t(CTS_PacketArea**)>;

/// Reads until the packet marked last and checks each against `c`; the joined payload must be the PES.
void CheckCut(const Case& c, const ReadFn& read, VectorArea& pes, uint8_t ccBefore, const std::string& label) {
  SCOPED_TRACE(label + ": " + c.name);
  Bytes pesBytes;
  std::vector<std::pair<const uint8_t*, const uint8_t*>> ranges;
  uint32_t pieces = 0;
  ASSERT_EQ(0, pes.Register(&pieces));
  for (uint32_t i = 0; i < pieces; ++i) {
    uint8_t* d = nullptr;
    uint32_t s = 0;
    ASSERT_EQ(0, pes.Index(i, &d, &s));
    pesBytes.insert(pesBytes.end(), d, d + s);
    ranges.emplace_back(d, d + s);
  }
  ASSERT_EQ(c.total, pesBytes.size());

  Bytes payload;
  uint8_t cc = ccBefore;
  for (size_t k = 0; k < c.packets.size(); ++k) {
    SCOPED_TRACE("packet " + std::to_string(k));
    const Expect& e = c.packets[k];
    CTS_PacketArea* raw = nullptr;
    ASSERT_EQ(0, read(&raw));
    std::unique_ptr<CTS_PacketArea> packet(raw);
    const Bytes bytes = qv::test::Bytes(*packet);
    ASSERT_EQ(kTsPacketSize, bytes.size());
    EXPECT_EQ(0x47, bytes[0]);
    EXPECT_EQ(e.unitStart, (bytes[1] & 0x40) != 0);
    EXPECT_EQ(e.afc, uint32_t{bytes[3]} >> 4);
    if (e.afc != 2) cc = static_cast<uint8_t>((cc + 1) & 0x0F);
    EXPECT_EQ(cc, bytes[3] & 0x0F);
    uint32_t header = 4;
    if (e.adaptation) {
      EXPECT_EQ(e.adaptation - 1, bytes[4]) << "adaptation_field_length";
      EXPECT_EQ(e.flags, bytes[5]);
      for (uint32_t i = 6; i < 4 + e.adaptation; ++i) EXPECT_EQ(0xFF, bytes[i]) << "stuffing or PCR slot at " << i;
      header += e.adaptation;
    }
    EXPECT_EQ(e.payload, kTsPacketSize - header);
    uint32_t size = 0, last = 0, hasPCR = 0, got = 0;
    EXPECT_EQ(0, packet->GetPayloadSize(&size));
    EXPECT_EQ(e.payload, size);
    EXPECT_EQ(0, packet->IsLastOfPES(&last));
    EXPECT_EQ(e.last, last != 0);
    EXPECT_EQ(0, packet->HasPCR(&hasPCR));
    EXPECT_EQ(e.flags == 0x50, hasPCR != 0);
    EXPECT_EQ(0, packet->GetCC(&got));
    EXPECT_EQ(cc, got);
    payload.insert(payload.end(), bytes.begin() + header, bytes.end());

    // Zero copy: every payload piece points into the PES's own pieces.
    uint32_t count = 0;
    ASSERT_EQ(0, packet->Register(&count));
    for (uint32_t i = 1; i < count; ++i) {
      uint8_t* d = nullptr;
      uint32_t s = 0;
      ASSERT_EQ(0, packet->Index(i, &d, &s));
      bool inside = false;
      for (auto [b, end] : ranges) inside = inside || (d >= b && d + s <= end);
      EXPECT_TRUE(inside) << "piece " << i;
    }
  }
  EXPECT_EQ(pesBytes, payload);
}

class PacketiserTest : public qv::test::LoggedTest {};

TEST_F(PacketiserTest, VideoAndAudioCutTheTableOfSizes) {
  for (bool fragmented : {false, true}) {
    for (const Case& c : kCases) {
      const std::string layout = fragmented ? "fragmented" : "one piece";
      {
        CVideoPES video;
        auto* pes = new VectorArea(qv::test::CountingPieces(Layout(c.total, fragmented)));
        ASSERT_EQ(0, video.Open(pes, 1, 0x01));
        CheckCut(c, [&](CTS_PacketArea** p) { return video.Read(p); }, *pes, 0, "video, " + layout);
      }
      {
        CAudioPES audio;
        auto* pes = new VectorArea(qv::test::CountingPieces(Layout(c.total, fragmented), 7));
        ASSERT_EQ(0, audio.Open(pes, 1536, 0, 100, 4));
        CheckCut(c, [&](CTS_PacketArea** p) { return audio.Read(p); }, *pes, 0, "audio, " + layout);
      }
    }
  }
}

TEST_F(PacketiserTest, ContinuityCounterRunsOnAcrossPESAndWraps) {
  CVideoPES video;
  std::vector<uint32_t> counters;
  for (int n = 0; n < 6; ++n) {
    ASSERT_EQ(0, video.Open(new VectorArea(qv::test::CountingPieces({kPESHeader, 486})), 1, 0));
    for (uint32_t last = 0; !last;) {
      CTS_PacketArea* raw = nullptr;
      ASSERT_EQ(0, video.Read(&raw));
      std::unique_ptr<CTS_PacketArea> packet(raw);
      uint32_t cc = 0;
      ASSERT_EQ(0, packet->GetCC(&cc));
      ASSERT_EQ(0, packet->IsLastOfPES(&last));
      counters.push_back(cc);
    }
    video.Close();
  }
  const std::vector<uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2};
  EXPECT_EQ(expected, counters);

  // An adaptation-field-only packet repeats the counter.
  ASSERT_EQ(0, video.Open(new VectorArea(Pieces{}), 0, 0));
  CTS_PacketArea* raw = nullptr;
  ASSERT_EQ(0, video.Read(&raw));
  std::unique_ptr<CTS_PacketArea> packet(raw);
  uint32_t cc = 0;
  ASSERT_EQ(0, packet->GetCC(&cc));
  EXPECT_EQ(2u, cc);
}

TEST_F(PacketiserTest, AudioPacketsCountTheFramesEndingInThem) {
  const struct {
    uint32_t frameSize, frames;
    std::vector<uint32_t> perPacket;
  } cases[] = {
      {100, 4, {1, 2, 1}},          // 14 + 400 bytes: ends at 176, 360, 414
      {1000, 2, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},  // frames end at 1014 (6th packet, to 1096) and 2014 (last)
      {0, 3, {0, 0}},               // no frame size: nothing counted, no division by zero
  };
  for (const auto& c : cases) {
    CAudioPES audio;
    const uint32_t total = kPESHeader + c.frameSize * c.frames + (c.frameSize ? 0 : 200);
    ASSERT_EQ(0, audio.Open(new VectorArea(qv::test::CountingPieces({kPESHeader, total - kPESHeader})), 1152 * c.frames,
                            90000, c.frameSize, c.frames));
    uint32_t headerSize = 0;
    ASSERT_EQ(0, audio.GetHeaderSize(&headerSize));
    EXPECT_EQ(kPESHeader, headerSize);
    std::vector<uint32_t> counts;
    for (uint32_t last = 0; !last;) {
      CTS_PacketArea* raw = nullptr;
      ASSERT_EQ(0, audio.Read(&raw));
      std::unique_ptr<CTS_PacketArea> packet(raw);
      uint32_t n = 0;
      ASSERT_EQ(0, packet->GetFrameCount(&n));
      ASSERT_EQ(0, packet->IsLastOfPES(&last));
      counts.push_back(n);
    }
    EXPECT_EQ(c.perPacket, counts) << "frame size " << c.frameSize;
  }
}

TEST_F(PacketiserTest, PIDAndPCRAreSetInTheHeaderCopy) {
  CVideoPES video;
  ASSERT_EQ(0, video.Open(new VectorArea(qv::test::CountingPieces({kPESHeader, 300})), 1, 0));
  CTS_PacketArea* raw = nullptr;
  ASSERT_EQ(0, video.Read(&raw));
  std::unique_ptr<CTS_PacketArea> first(raw);
  ASSERT_EQ(0, first->SetPID(0x1ABC));
  ASSERT_EQ(0, first->SetPCR(1, 0x23456789, 0x1FF));  // base bit 32 set, extension 511
  Bytes bytes = qv::test::Bytes(*first);
  EXPECT_EQ((Bytes{0x47, 0x5A, 0xBC, 0x31, 0x07, 0x50, 0x91, 0xA2, 0xB3, 0xC4, 0xFF, 0xFF}),
            Bytes(bytes.begin(), bytes.begin() + 12));
  ASSERT_EQ(0, first->SetPID(0xFFFF));  // only 13 bits reach the header; unit start stays
  bytes = qv::test::Bytes(*first);
  EXPECT_EQ(0x5F, bytes[1]);
  EXPECT_EQ(0xFF, bytes[2]);

  ASSERT_EQ(0, video.Read(&raw));
  std::unique_ptr<CTS_PacketArea> second(raw);  // 138 bytes: adaptation field of 46 bytes without PCR
  uint32_t hasPCR = 1;
  ASSERT_EQ(0, second->HasPCR(&hasPCR));
  EXPECT_EQ(0u, hasPCR);
  EXPECT_EQ(kErrTsPacketNoPCR, second->SetPCR(0, 0, 0));
  EXPECT_TRUE(Logged("# Error: -21472 : Error! Don't Exist Adaptation-Field! (CTS_PacketArea::SetPCR)"));

  uint32_t count = 0;
  ASSERT_EQ(0, second->Register(&count));
  uint8_t* d = nullptr;
  uint32_t s = 0;
  EXPECT_EQ(kErrTsPacketIndex, second->Index(count, &d, &s));
  EXPECT_TRUE(Logged("# Error: -21471 : Error! Don't Exist Index! (CTS_PacketArea::Index)"));
}

TEST_F(PacketiserTest, PESDataLivesUntilItsLastHolderIsGone) {
  int deleted = 0;
  std::vector<std::unique_ptr<CTS_PacketArea>> packets;
  {
    CAudioPES audio;
    ASSERT_EQ(0, audio.Open(new VectorArea(qv::test::CountingPieces({kPESHeader, 486}), &deleted), 0, 0, 100, 5));
    for (uint32_t last = 0; !last;) {
      CTS_PacketArea* raw = nullptr;
      ASSERT_EQ(0, audio.Read(&raw));
      packets.emplace_back(raw);
      ASSERT_EQ(0, raw->IsLastOfPES(&last));
    }
    audio.Close();
    EXPECT_EQ(0, deleted) << "packets still to be written point into the PES";
  }
  ASSERT_EQ(3u, packets.size());
  packets.erase(packets.begin(), packets.begin() + 2);
  EXPECT_EQ(0, deleted);
  packets.clear();
  EXPECT_EQ(1, deleted);

  // A run that stops in the middle of a PES frees it as well.
  CVideoPES video;
  ASSERT_EQ(0, video.Open(new VectorArea(qv::test::CountingPieces({kPESHeader, 986}), &deleted), 1, 0));
  CTS_PacketArea* raw = nullptr;
  ASSERT_EQ(0, video.Read(&raw));
  delete raw;
  video.Close();
  EXPECT_EQ(2, deleted);
}

TEST_F(PacketiserTest, MisuseIsRefusedWithTheClassCodes) {
  CAudioPES audio;
  CVideoPES video;
  CTS_PacketArea* raw = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(kErrAudioPESNotSet, audio.Read(&raw));
  EXPECT_EQ(kErrVideoPESNotSet, video.Read(&raw));
  EXPECT_EQ(kErrAudioPESNotSet, audio.GetHeaderSize(&size));
  EXPECT_EQ(nullptr, raw);
  EXPECT_TRUE(Logged("# Error: -21453 : Not Set Data yet! \n"));
  EXPECT_TRUE(Logged("# Error: -21435 : Not Set Data yet! \n"));

  int deleted = 0;
  ASSERT_EQ(0, audio.Open(new VectorArea({{1, 2}}), 0, 0, 1, 2));
  ASSERT_EQ(0, video.Open(new VectorArea({{1, 2}}), 1, 0));
  VectorArea second({{3}}, &deleted);
  EXPECT_EQ(kErrAudioPESAlreadyOpen, audio.Open(&second, 0, 0, 1, 1));
  EXPECT_EQ(kErrVideoPESAlreadyOpen, video.Open(&second, 1, 0));
  EXPECT_TRUE(Logged("# Error: -21452 : Already Opened CAudioPES! \n"));
  EXPECT_TRUE(Logged("# Error: -21434 : Already Opened CVideoPES! \n"));
  EXPECT_EQ(0, deleted) << "a refused area stays the caller's";

  // A PES area that cannot be counted is refused and left with the caller.
  CVideoPES other;
  VectorArea broken(Pieces{{1}});
  broken.registerError = -5;
  EXPECT_EQ(kErrVideoPESReadSize3, other.Open(&broken, 1, 0));
  EXPECT_FALSE(other.IsOpen());
}

TEST_F(PacketiserTest, TransportHeaderRefusesAnUnknownAdaptationControl) {
  const qv::tsmux::PacketiserCodes codes{kErrAudioPESNotSet,    kErrAudioPESPartAlloc,  kErrAudioPESReadSize1,
                                         kErrAudioPESReadSize2, kErrAudioPESReadSize3,  kErrAudioPESReadPoint,
                                         kErrAudioPESPacketAlloc, kErrAudioPESPacketOpen,
                                         kErrAudioPESAdaptationControl};
  qv::tsmux::PESPacketiser cutter(codes);
  uint8_t h[4];
  const struct {
    uint32_t unitStart, afc;
    int32_t status;
    Bytes bytes;
  } cases[] = {
      {1, 1, 0, {0x47, 0x40, 0x00, 0x11}},
      {0, 2, 0, {0x47, 0x00, 0x00, 0x21}},  // adaptation field only: counter not advanced
      {0, 3, 0, {0x47, 0x00, 0x00, 0x32}},
      {0, 0, kErrAudioPESAdaptationControl, {0, 0, 0, 0}},
      {0, 4, kErrAudioPESAdaptationControl, {0, 0, 0, 0}},
      {0, 1, 0, {0x47, 0x00, 0x00, 0x13}},  // the refused calls left the counter alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status, cutter.MakeTSHeader(h, 4, c.unitStart, c.afc)) << c.afc;
    EXPECT_EQ(c.bytes, Bytes(h, h + 4)) << c.afc;
  }
  EXPECT_TRUE(Logged("# Error: -21462 : Illegal 'adaptation_field_control'! \n"));

  uint8_t af[10];
  qv::tsmux::PESPacketiser::MakeAdaptationField(af, 10, 1);
  EXPECT_EQ((Bytes{9, 0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), Bytes(af, af + 10));
  qv::tsmux::PESPacketiser::MakeAdaptationField(af, 2, 0);
  EXPECT_EQ((Bytes{1, 0x00}), Bytes(af, af + 2));
}

TEST_F(PacketiserTest, PartAreaKeepsPiecesItDoesNotOwn) {
  CPartArea part;
  uint32_t count = 0;
  uint8_t* d = nullptr;
  uint32_t s = 0;
  EXPECT_EQ(kErrPartAreaRegisterNotInit, part.Register(&count));
  EXPECT_EQ(kErrPartAreaIndexNotInit, part.Index(0, &d, &s));
  ASSERT_EQ(0, part.Open(2));
  EXPECT_EQ(kErrPartAreaAlreadyOpen, part.Open(2));
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(0, part.Add(buf, 3));
  ASSERT_EQ(0, part.Add(buf + 3, 5));
  EXPECT_EQ(kErrPartAreaOverflow, part.Add(buf, 1));
  EXPECT_EQ((std::vector<uint32_t>{3, 5}), qv::test::PieceSizes(part));
  EXPECT_EQ(kErrPartAreaIndexRange, part.Index(2, &d, &s));
  part.RemoveLast();
  part.RemoveLast();
  part.RemoveLast();  // nothing left: no effect
  ASSERT_EQ(0, part.Register(&count));
  EXPECT_EQ(0u, count);
  EXPECT_TRUE(Logged("# Error: -21465 : Already Opened CPartArea! \n"));
  EXPECT_TRUE(Logged("# Error: -21467 : Overflow CPartArea! \n"));
  EXPECT_TRUE(Logged("# Error: -31872 : Out of index range CPartArea\n"));
  EXPECT_TRUE(Logged("# Error: -21463 : Not Initialized yet! CPartArea\n"));
}

}  // namespace
