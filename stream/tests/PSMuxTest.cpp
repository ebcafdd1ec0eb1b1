// The program-stream multiplexer: timing, the system header and stream map, the request decisions and the
// video buffer model, with the stream map's CRC checked by crcmod.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "QvOutput.h"
#include "stream/areas/CPESArea.h"
#include "stream/mux/CPS_AVSystem.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace {

using Bytes = std::vector<uint8_t>;

SPSParams Params(uint16_t format, uint32_t systemBitRate, uint32_t audioBitRate, uint16_t pack = 2048) {
  SPSParams p{};
  p.dbSamplingRate = 48000;
  p.dbFrameRate = 299700;
  p.udwVOBID = p.udwCELLID = p.udwStartPTM = 0xFFFFFFFF;
  p.udwAudioBitRate = audioBitRate;
  p.udwVideoBitRate = 6000000;
  p.udwAudioBound = (format & kQvOutMPEG1Audio) ? 1 : 0;
  p.udwSystemBitRate = systemBitRate;
  p.udwAudioID = 0xC0;
  p.udwVideoID = 0xE0;
  p.uwPackSize = pack;
  p.fuwAudioCodingMode = 2;
  p.fuwOutFormat = format | kQvOutProgram;
  const bool video = format & kQvOutVideoES, mpa = format & kQvOutMPEG1Audio, ac3 = format & kQvOutAC3;
  p.uwSystemHeaderSize = static_cast<uint16_t>(12 + (video ? 3 : 0) + (mpa || ac3 ? 3 : 0));
  p.uwProgramStreamMapSize = static_cast<uint16_t>(16 + (video ? 9 : 0) + (mpa ? 7 : 0) + (ac3 ? 18 : 0));
  return p;
}

uint32_t PackSCRBase(const Bytes& h) {
  return (uint32_t{(h[4] >> 3) & 3u} << 30) | (uint32_t{h[4] & 3u} << 28) | (uint32_t{h[5]} << 20) |
         (uint32_t{h[6]} >> 3 << 15) | (uint32_t{h[6] & 3u} << 13) | (uint32_t{h[7]} << 5) | (h[8] >> 3);
}
uint32_t PackSCRExt(const Bytes& h) { return (uint32_t{h[8] & 3u} << 7) | (h[9] >> 1); }

class PSMuxTest : public qv::test::RootedTest {};

TEST_F(PSMuxTest, TimingFromRatesAndPackSize) {
  struct Case {
    uint16_t pack;
    uint32_t systemBitRate, audioBitRate;
    uint32_t delta, extStep, fracStep, precede;
  } cases[] = {
      {2048, 10080000, 384000, 146, 85, 900000, 3840 + 3 * 147},
      {2048, 10080000, 0, 146, 85, 900000, 5760 + 3 * 147},
      {2048, 10080000, 768000, 146, 85, 900000, 1920},
      {2324, 8000000, 448000, 209, 48, 0, 2324u * 720000 / 448000 + 3 * 210},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemBitRate);
    qv::test::CaptureStream sink;
    CPS_AVSystem mux;
    const SPSParams p = Params(kQvOutVideoES | kQvOutMPEG1Audio, c.systemBitRate, c.audioBitRate, c.pack);
    ASSERT_EQ(0, mux.SetPSParams(&p));
    uint16_t request = 0;
    ASSERT_EQ(0, mux.Open(&sink, &request, nullptr));
    EXPECT_EQ(c.delta, mux.SCR().udwDeltaSCR);
    EXPECT_EQ(c.extStep, mux.SCR().extensionStep);
    EXPECT_EQ(c.fracStep, mux.SCR().fractionStep);
    EXPECT_EQ(c.systemBitRate / 8, mux.SCR().fractionBase);
    EXPECT_EQ(c.precede, mux.PrecedeAudioTime());
    EXPECT_EQ(kPSRequestVideo, request);  // an empty video buffer asks for video first
  }
}

TEST_F(PSMuxTest, OpenRefusesUnusableParameters) {
  struct Case {
    const char* name;
    uint32_t systemBitRate;
    uint16_t pack;
    int mapDelta;
    int32_t code;
  } cases[] = {
      {"byte rate 0", 7, 2048, 0, kErrPSSystemBitRate},
      {"no room for a packet", 10080000, 14 + 18 + 43 + 10, 0, kErrPSPackSize},
      {"record's map size wrong", 10080000, 2048, 1, kErrPSHeaderSizes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::CaptureStream sink;
    CPS_AVSystem mux;
    SPSParams p = Params(kQvOutVideoES | kQvOutAC3, c.systemBitRate, 448000, c.pack);
    p.uwProgramStreamMapSize = static_cast<uint16_t>(p.uwProgramStreamMapSize + c.mapDelta);
    ASSERT_EQ(0, mux.SetPSParams(&p));
    uint16_t request = 0;
    EXPECT_EQ(c.code, mux.Open(&sink, &request, nullptr));
    EXPECT_TRUE(sink.writes.empty());
    EXPECT_EQ(nullptr, mux.Stream());  // closed again
  }
}

TEST_F(PSMuxTest, StreamMapLayoutAndCRC) {
  struct Case {
    const char* name;
    uint16_t format, acmod;
    uint32_t size;
    Bytes entries;
  } cases[] = {
      {"video + MPEG audio", kQvOutVideoES | kQvOutMPEG1Audio, 2, 32,
       {0x02, 0xE0, 0x00, 0x05, 0x02, 0x03, 0x22, 0x48, 0x5F, 0x03, 0xC0, 0x00, 0x03, 0x03, 0x01, 0x67}},
      {"video + AC-3", kQvOutVideoES | kQvOutAC3, 2, 43,
       {0x02, 0xE0, 0x00, 0x05, 0x02, 0x03, 0x22, 0x48, 0x5F, 0x81, 0xC2, 0x00, 0x0E, 0x05, 0x04, 'A', 'C', '-',
        '3', 0x81, 6, (2 << 5) | 8, (15 << 2) | 1, (0 << 5) | (2 << 1) | 1, 0x00, 0x1F, 0x00}},
      {"video + AC-3 1+1", kQvOutVideoES | kQvOutAC3, 0, 44,
       {0x02, 0xE0, 0x00, 0x05, 0x02, 0x03, 0x22, 0x48, 0x5F, 0x81, 0xC2, 0x00, 0x0F, 0x05, 0x04, 'A', 'C', '-',
        '3', 0x81, 7, (2 << 5) | 8, (15 << 2) | 1, (0 << 5) | (0 << 1) | 1, 0x00, 0x00, 0x1F, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::CaptureStream sink;
    CPS_AVSystem mux;
    SPSParams p = Params(c.format, 10080000, 448000);
    p.fuwAudioCodingMode = c.acmod;
    p.fuwSampleRate = 2;
    p.fuwBitRate = 15;
    p.fuwSurroundMode = 1;
    if (c.acmod == 0) ++p.uwProgramStreamMapSize;
    ASSERT_EQ(c.size, p.uwProgramStreamMapSize);
    ASSERT_EQ(0, mux.SetPSParams(&p));
    uint16_t request = 0;
    ASSERT_EQ(0, mux.Open(&sink, &request, nullptr));
    const Bytes map(mux.ProgramStreamMap(), mux.ProgramStreamMap() + c.size);
    const uint32_t esLength = static_cast<uint32_t>(c.entries.size());
    Bytes expected = {0x00, 0x00, 0x01, 0xBC, 0x00, static_cast<uint8_t>(esLength + 10), 0xE0, 0xFF, 0x00, 0x00,
                      0x00, static_cast<uint8_t>(esLength)};
    expected.insert(expected.end(), c.entries.begin(), c.entries.end());
    ASSERT_EQ(expected, Bytes(map.begin(), map.end() - 4));
    // The CRC by crcmod's CRC-32/MPEG-2.
    std::string hex;
    char buf[3];
    for (size_t i = 0; i + 4 < map.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%02x", map[i]);
      hex += buf;
    }
    int status = -1;
    const std::string printed = qv::test::ShellOutput(
        "/usr/bin/python3 -c \"import crcmod.predefined as p; f=p.mkPredefinedCrcFun('crc-32-mpeg');"
        " print('%08x' % f(bytes.fromhex('" + hex + "')))\"", &status);
    ASSERT_EQ(0, status);
    std::string crc;
    std::istringstream(printed) >> crc;
    std::snprintf(buf, sizeof buf, "%02x", map[c.size - 4]);
    std::string ours = buf;
    for (uint32_t i = c.size - 3; i < c.size; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", map[i]);
      ours += buf;
    }
    EXPECT_EQ(crc, ours);
  }
}

/// A video-only multiplex serving packets of the given bytes, as the format thread does.
struct VideoOnly {
  qv::test::CaptureStream sink;
  CPS_AVSystem mux;
  uint16_t request = 0;
  int32_t open(uint32_t systemBitRate, uint32_t rateControl) {
    SPSParams p = Params(kQvOutVideoES, systemBitRate, 0);
    p.isSystemRateControl = rateControl;
    (void)mux.SetPSParams(&p);
    return mux.Open(&sink, &request, nullptr);
  }
  int32_t writeVideo(uint32_t attribute, int32_t isEnd) {
    auto* area = new CPESArea;
    const Bytes header = {0x00, 0x00, 0x01, 0xE0, 0x07, 0xD3, 0x81, 0x00, 0x00};
    auto* payload = new qv::test::VectorArea({Bytes(2048 - 14 - 15 - 25 - 9, 0x11)});
    EXPECT_EQ(0, area->Open(header.data(), 9, payload, 0));
    CVideoVOB_PES pes;
    pes.Set(area, 1, attribute);
    return mux.Write(&pes, isEnd, &request);
  }
};

TEST_F(PSMuxTest, RequestsPacksAndPadding) {
  for (uint32_t rateControl : {0u, 1u}) {
    SCOPED_TRACE(rateControl);
    VideoOnly v;
    ASSERT_EQ(0, v.open(10080000, rateControl));
    ASSERT_EQ(kPSRequestVideo, v.request);
    // A packet offered for the wrong request writes nothing.
    CAudioVOB_PES audio;
    EXPECT_EQ(kErrPSAudioRequest, v.mux.Write(&audio, 0, &v.request));
    EXPECT_TRUE(v.sink.writes.empty());
    // Fill the buffer model to its limit: video is no longer requested until a picture leaves it.
    ASSERT_EQ(0, v.mux.PushVideoFrameSize(0));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, v.mux.PushVideoFrameSize(80000));
    ASSERT_EQ(0, v.mux.AddUsedVideoBuffer(0x3A000 - 8100));
    ASSERT_EQ(0, v.writeVideo(0, 0));
    ASSERT_EQ(kPSRequestVideo, v.request);
    // Pack: header, system header, map, packet; then the idle passes until the first picture is due
    // (SCR > start PTM - frame time = 14159), padding packs only under rate control.
    ASSERT_GE(v.sink.writes.size(), 4u);
    EXPECT_EQ(14u, v.sink.writes[0].size());
    EXPECT_EQ(15u, v.sink.writes[1].size());
    EXPECT_EQ(25u, v.sink.writes[2].size());
    EXPECT_EQ(0u, PackSCRBase(v.sink.writes[0]));
    EXPECT_EQ(1u, v.mux.FramesTakenOut());
    EXPECT_GT(v.mux.SCR().udwCurrentSCR, 14159u);
    EXPECT_LE(v.mux.SCR().previous, 14159u);
    const size_t idle = (v.mux.SCR().udwCurrentSCR - 146) / 146;  // passes after the first pack
    if (rateControl) {
      ASSERT_EQ(4 + 2 * idle, v.sink.writes.size());
      const Bytes& pad = v.sink.writes[5];
      EXPECT_EQ(2034u, pad.size());
      EXPECT_EQ(0xBE, pad[3]);
      EXPECT_EQ(2028u, (uint32_t{pad[4]} << 8) | pad[5]);
      EXPECT_EQ(146u, PackSCRBase(v.sink.writes[4]));
      EXPECT_EQ(85u, PackSCRExt(v.sink.writes[4]));
    } else {
      EXPECT_EQ(4u, v.sink.writes.size());
    }
    uint32_t frames = 0, samples = 0, bytes[2] = {};
    uint16_t status = 1;
    ASSERT_EQ(0, v.mux.GetStatus(&frames, &samples, bytes, &status));
    EXPECT_EQ(1u, frames);
    EXPECT_EQ(0u, status);
    EXPECT_EQ(2048u * (1 + (rateControl ? idle : 0)), bytes[1]);
    // The end of the video ends the multiplex.
    ASSERT_EQ(0, v.writeVideo(kVideoAttrGOPEnd, 1));
    EXPECT_EQ(kPSRequestEnd, v.request);
  }
}

TEST_F(PSMuxTest, PictureDueBeforeItsSizeIsAMuxRateTooLow) {
  VideoOnly v;
  ASSERT_EQ(0, v.open(10080000, 0));
  ASSERT_EQ(0, v.mux.AddUsedVideoBuffer(0x3A000 - 8100));  // full: nothing more is requested
  ASSERT_EQ(0, v.mux.PushVideoFrameSize(0));                // only the lead size: picture 0 never completed
  EXPECT_EQ(kErrPSMuxRateTooLow, v.writeVideo(0, 0));
  EXPECT_EQ(0u, v.mux.FramesTakenOut());
}

TEST_F(PSMuxTest, ManySmallPicturesWaitingDoNotHoldTheVideoBack) {
  // A thousand small pictures in the buffer model, far below its byte limit: the video is still asked for at
  // once; the sizes leave in their order as the pictures fall due.
  VideoOnly v;
  ASSERT_EQ(0, v.open(10080000, 0));
  ASSERT_EQ(0, v.mux.PushVideoFrameSize(0));  // the lead size, before the first picture
  for (uint32_t i = 1; i <= 1000; ++i) ASSERT_EQ(0, v.mux.PushVideoFrameSize(100 + i)) << i;
  ASSERT_EQ(0, v.mux.AddUsedVideoBuffer(120000));
  ASSERT_EQ(0, v.writeVideo(0, 0));
  EXPECT_EQ(kPSRequestVideo, v.request);
  EXPECT_EQ(0u, v.mux.FramesTakenOut()) << "no picture was due yet";
  // With the buffer model at its limit the multiplex idles until the first picture leaves with its size.
  constexpr uint32_t kLimit = CPS_AVSystem::kVideoBufferLimit - CPS_AVSystem::kVideoBufferMargin;
  ASSERT_EQ(0, v.mux.AddUsedVideoBuffer(kLimit - v.mux.UsedVideoBuffer()));
  ASSERT_EQ(0, v.writeVideo(0, 0));
  EXPECT_EQ(kPSRequestVideo, v.request);
  EXPECT_EQ(1u, v.mux.FramesTakenOut());
  EXPECT_EQ(kLimit - 101, v.mux.UsedVideoBuffer());
}

}  // namespace
