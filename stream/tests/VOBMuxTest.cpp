// The VOB multiplexer: VOBs built from ffmpeg-made streams checked by psreport, ffprobe and ffmpeg's stream copy,
// and the fatal ends of its frame-count buffer model.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QvOutput.h"
#include "stream/areas/CPESArea.h"
#include "tests/support/Files.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"
#include "tests/support/VOBTestSupport.h"

namespace {

using qv::test::ByteVector;

class VOBMuxTest : public qv::test::RootedTest {
 protected:
  std::string Path(const std::string& name) const { return m_root.root() + "/" + name; }
};

TEST_F(VOBMuxTest, OutsideReadersAcceptTheVOB) {
  QV_REQUIRE_ORACLES("ffmpeg", "psreport");
  ASSERT_TRUE(qv::test::MakeVOBFixtures(m_root.root()));
  const ByteVector video = qv::test::WithSequenceEnd(qv::test::ReadFileBytes(Path("v.m2v")));
  struct Case {
    const char* name;
    qv::test::VOBAudio kind;
    const char* file;
    const char* codec;
    const char* format;
  } cases[] = {
      {"AC-3", qv::test::VOBAudio::kAC3, "a.ac3", "ac3|id=0x80", "ac3"},
      {"MPEG-1 audio", qv::test::VOBAudio::kMPEG1, "a.mp2", "mp2|id=0x1c0", "mp2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVector audio = qv::test::ReadFileBytes(Path(c.file));
    qv::test::MemorySink sink;
    CVOBUList list;
    // The first NV_PCK is due at SCR 0, where the clock already is: that is aligned, and no alignment of a clean
    // VOB is refused.
    EXPECT_EQ(0, qv::test::MultiplexVOB(video, audio, c.kind, &sink, &list));
    ASSERT_EQ(0u, sink.bytes.size() % 2048);
    const std::string vob = Path("out.vob");
    ASSERT_TRUE(qv::test::WriteFileBytes(vob, sink.bytes));

    uint32_t vobus = 0;
    ASSERT_EQ(0, list.GetCount(&vobus));
    EXPECT_GT(vobus, 3u);
    // Every pack is 2048 bytes; each NV_PCK holds private-2 packets of 986 and 1024 bytes.
    const std::string report = qv::test::Capture("psreport -v " + vob);
    size_t packs = 0, pci = 0, dsi = 0;
    for (size_t at = 0; at < sink.bytes.size(); at += 2048) {
      const uint8_t* p = sink.bytes.data() + at;
      ASSERT_EQ(0xBA, p[3]) << at;
      ++packs;
      if (p[14 + 3] == 0xBB && p[38 + 3] == 0xBF) {
        EXPECT_EQ(986u, 6u + ((p[42] << 8) | p[43]));
        EXPECT_EQ(1024u, 6u + ((p[1024 + 4] << 8) | p[1024 + 5]));
        ++pci;
        ++dsi;
      }
    }
    EXPECT_EQ(vobus, pci);
    EXPECT_EQ(pci, dsi);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(Packs:\s+(\d+))"))) << report.substr(0, 2000);
    EXPECT_EQ(std::to_string(packs), m[1].str());
    EXPECT_NE(std::string::npos, report.find("Private2 packets:")) << "no private-2 packets seen";
    EXPECT_NE(std::string::npos, report.find("min size   986, max size  1024"));
    // psreport looks for a frame at the access-unit pointer even where the header says no frame begins (the
    // packet carrying only the tail of the last AC-3 frame): that complaint is its own; any other is ours.
    std::istringstream lines(report);
    std::string line, frameCount;
    while (std::getline(lines, line)) {
      if (line.find("frame_count") != std::string::npos) frameCount = line;
      if (line.find("rror") == std::string::npos && line.find("***") == std::string::npos) continue;
      if (line.find("Looks like") != std::string::npos) continue;
      EXPECT_NE(std::string::npos, frameCount.find("frame_count   00 (0)")) << line;
    }

    // ffmpeg takes private-2 packets for DVD navigation only once their end times are filled in (the write-back's
    // work), so before it only the two streams show.
    const std::string streams =
        qv::test::Capture("ffprobe -v error -show_entries stream=id,codec_name -of compact " + vob);
    EXPECT_NE(std::string::npos, streams.find("mpeg2video|id=0x1e0")) << streams;
    EXPECT_NE(std::string::npos, streams.find(c.codec)) << streams;
    // Stream copy gives both inputs back byte for byte.
    ASSERT_TRUE(qv::test::Ffmpeg("-i " + vob + " -map 0:v -c copy -f mpeg2video " + Path("v.out")));
    ASSERT_TRUE(qv::test::Ffmpeg("-i " + vob + " -map 0:a -c copy -f " + c.format + " " + Path("a.out")));
    EXPECT_TRUE(qv::test::ReadFileBytes(Path("v.out")) == video);
    EXPECT_TRUE(qv::test::ReadFileBytes(Path("a.out")) == audio);
  }
}

TEST_F(VOBMuxTest, PacksGatheredPerRequestKeepEveryByte) {
  QV_REQUIRE_ORACLES("ffmpeg");
  ASSERT_TRUE(qv::test::MakeVOBFixtures(m_root.root()));
  const ByteVector video = qv::test::WithSequenceEnd(qv::test::ReadFileBytes(Path("v.m2v")));
  const ByteVector audio = qv::test::ReadFileBytes(Path("a.ac3"));
  qv::test::MemorySink single;
  CVOBUList singleList;
  (void)qv::test::MultiplexVOB(video, audio, qv::test::VOBAudio::kAC3, &single, &singleList);
  const size_t packs = single.bytes.size() / 2048;
  ASSERT_GT(packs, 10u);
  // Pack by pack, every pack header and packet is a request of its own.
  EXPECT_GT(single.writes, packs);
  uint32_t vobus = 0;
  ASSERT_EQ(0, singleList.GetCount(&vobus));
  // 1 is no gathering; 3 cuts batches across navigation packs; 100000 holds the whole VOB until the end.
  for (const uint32_t perRequest : {1u, 3u, 100000u}) {
    SCOPED_TRACE(perRequest);
    qv::test::MemorySink sink;
    CVOBUList list;
    (void)qv::test::MultiplexVOB(video, audio, qv::test::VOBAudio::kAC3, &sink, &list, perRequest);
    EXPECT_TRUE(sink.bytes == single.bytes);
    EXPECT_EQ(perRequest == 1 ? single.writes : (packs + perRequest - 1) / perRequest, sink.writes);
    uint32_t count = 0;
    ASSERT_EQ(0, list.GetCount(&count));
    ASSERT_EQ(vobus, count);
    for (uint32_t i = 0; i < count; ++i) {
      SVOBUInfo a{}, b{};
      ASSERT_EQ(0, singleList.Get(i, &a));
      ASSERT_EQ(0, list.Get(i, &b));
      const auto fields = [](const SVOBUInfo& v) {
        return std::vector<uint32_t>{v.udwNV_PCKAddress, v.udwEndPTM, v.udwSeqEndPTM, v.uwVOBU_EA, v.uw1stRefEA,
                                     v.uw2ndRefEA, v.uw3rdRefEA, v.uwA_SYNCA, v.isVideo};
      };
      EXPECT_EQ(fields(a), fields(b)) << "VOBU " << i;
    }
  }
}

/// A video-only VOB fed hand-made packets, to drive the buffer model to its ends.
struct VideoOnly {
  qv::test::MemorySink sink;
  CVOBUList list;
  CVOB_AVSystem mux;
  uint16_t request = 0;
  int32_t Open() {
    SPSParams p{};
    p.dbFrameRate = 299700;
    p.udwVOBID = p.udwCELLID = p.udwStartPTM = 0xFFFFFFFF;
    p.fuwOutFormat = kQvOutVOB | kQvOutVideoES;
    (void)mux.SetVOBParams(&p);
    return mux.Open(&sink, &list, &request, nullptr);
  }
  int32_t WriteVideo(uint32_t frames, uint32_t attribute) {
    auto* area = new CPESArea;
    const ByteVector header = {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x81, 0x00, 0x00};
    auto* payload = new qv::test::VectorArea({ByteVector(2034 - 9, 0x11)});
    EXPECT_EQ(0, area->Open(header.data(), 9, payload, 0));
    CVideoVOB_PES pes;
    pes.Set(area, frames, attribute);
    return mux.Write(&pes, 0, &request);
  }
};

TEST_F(VOBMuxTest, BufferModelOverflowAndUnderflow) {
  {
    SCOPED_TRACE("a 37th frame in the buffer overflows it");
    VideoOnly v;
    ASSERT_EQ(0, v.Open());
    ASSERT_EQ(kVOBRequestVideo, v.request);
    // 36 frames at SCR 0 fill the model; none is due before SCR 14159.
    ASSERT_EQ(0, v.WriteVideo(36, kVideoAttrGOPStart));
    EXPECT_EQ(36u, v.mux.FramesInBuffer());
    ASSERT_EQ(kVOBRequestVideo, v.request);
    EXPECT_EQ(kErrVOBBufferOverflow, v.WriteVideo(1, 0));
  }
  {
    SCOPED_TRACE("a frame due while the buffer is empty underflows it");
    VideoOnly v;
    ASSERT_EQ(0, v.Open());
    // Packets without a frame: the clock passes the first frame's time with nothing in the buffer.
    int32_t rc = 0;
    for (int i = 0; i < 200 && rc == 0; ++i) rc = v.WriteVideo(0, 0);
    EXPECT_EQ(kErrVOBBufferUnderflow, rc);
  }
}

TEST_F(VOBMuxTest, OpenRefusesAFormatWithoutStreamsOrRates) {
  struct Case {
    const char* name;
    uint16_t format;
    uint32_t frameRate, samplingRate;
    int32_t code;
  } cases[] = {
      {"no stream", 0x8000, 299700, 48000, kErrVOBIllegalOutFormat},
      {"audio without sampling rate", 0x8020, 299700, 0, kErrVOBIllegalOutFormat},
      {"no frame rate", 0x8001, 0, 48000, kErrVOBIllegalOutFormat},
      {"audio only", 0x8020, 299700, 48000, 0},
      {"video only, sampling rate 0", 0x8001, 299700, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::MemorySink sink;
    CVOBUList list;
    CVOB_AVSystem mux;
    SPSParams p{};
    p.dbFrameRate = c.frameRate;
    p.dbSamplingRate = c.samplingRate;
    p.udwVOBID = p.udwCELLID = p.udwStartPTM = 0xFFFFFFFF;
    p.fuwOutFormat = c.format;
    ASSERT_EQ(0, mux.SetVOBParams(&p));
    uint16_t request = 0;
    EXPECT_EQ(c.code, mux.Open(&sink, &list, &request, nullptr));
    // The absent stream is never requested.
    if (c.code == 0) {
      EXPECT_EQ((c.format & kQvOutVideoES) ? kVOBRequestVideo : kVOBRequestAudio, request);
    }
  }
}

}  // namespace
