// The three elementary-stream inputs of the transport-stream multiplexer on ffmpeg-made files: one picture or a
// group of whole audio frames per PES, the PES headers and time stamps, the files given back byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "stream/files/CNFileStream.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tsmux/CAC3AudioES.h"
#include "tsmux/CAudioPES.h"
#include "tsmux/CMPEG1AudioES.h"
#include "tsmux/CMPEG2VideoES.h"
#include "tsmux/CNAC3AudioFileStream.h"
#include "tsmux/CNMPEG1AudioFileStream.h"
#include "tsmux/CTS_PacketArea.h"
#include "tsmux/CVideoPES.h"
#include "tsmux/TsAudioInputStatus.h"

namespace {

using Bytes = std::vector<uint8_t>;

using qv::test::ReadFileBytes;

/// A 33-bit PES time stamp; checks the 4-bit prefix and the three marker bits.
uint64_t DecodeTimeStamp(const uint8_t* p, uint8_t prefix) {
  EXPECT_EQ(prefix, p[0] >> 4);
  EXPECT_EQ(1, p[0] & 1);
  EXPECT_EQ(1, p[2] & 1);
  EXPECT_EQ(1, p[4] & 1);
  return (uint64_t{p[0] & 0x0Eu} << 29) | (uint64_t{p[1]} << 22) | (uint64_t{p[2] & 0xFEu} << 14) |
         (uint64_t{p[3]} << 7) | (p[4] >> 1);
}

/// The PES that a packetiser cuts, joined again from the payloads of its transport packets.
Bytes Drain(const std::function<int32_t(CTS_PacketArea**)>& read) {
  Bytes pes;
  for (;;) {
    CTS_PacketArea* raw = nullptr;
    EXPECT_EQ(0, read(&raw));
    std::unique_ptr<CTS_PacketArea> packet(raw);
    if (!packet) return pes;
    const Bytes b = qv::test::Bytes(*packet);
    if (b.size() != 188) {
      ADD_FAILURE() << "packet of " << b.size() << " bytes";
      return pes;
    }
    const uint32_t afc = (b[3] >> 4) & 3;
    size_t at = 4;
    if (afc & 2) at += 1 + b[4];
    if (afc & 1) pes.insert(pes.end(), b.begin() + static_cast<long>(at), b.end());
    uint32_t last = 0;
    EXPECT_EQ(0, packet->IsLastOfPES(&last));
    if (last) return pes;
  }
}

/// The fixtures, made with ffmpeg on first use and shared by the cases of the test process.
qv::test::SharedFixtures& Fixtures() {
  static qv::test::SharedFixtures fixtures([] {
    const std::string rate4M = " -b:v 4M -minrate 4M -maxrate 4M -bufsize 1835008 -g 12 ";
    const std::string cgop = " -bf 2 -flags +cgop -sc_threshold 1000000000 ";
    const std::map<std::string, std::string> jobs = {  // file name -> ffmpeg arguments
        {"v25b0.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 1.2 -c:v mpeg2video" + rate4M + "-bf 0"},
        {"v25b2.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 1.2 -c:v mpeg2video" + rate4M + cgop},
        {"v30b0.m2v", "-f lavfi -i testsrc2=size=352x240:rate=30000/1001 -t 1 -c:v mpeg2video" + rate4M + "-bf 0"},
        {"v30b2.m2v", "-f lavfi -i testsrc2=size=352x240:rate=30000/1001 -t 1 -c:v mpeg2video" + rate4M + cgop},
        // Open GOPs after the first, I pictures after their B pictures: the board's shape.
        {"v30o2.m2v", "-f lavfi -i testsrc2=size=352x240:rate=30000/1001 -t 1 -c:v mpeg2video" + rate4M + "-bf 2"},
        {"v24.m2v", "-f lavfi -i testsrc2=size=352x240:rate=24 -t 0.5 -c:v mpeg2video -bf 0"},
        {"a48_448.ac3", "-f lavfi -i sine=f=440:sample_rate=48000 -ac 2 -t 1 -c:a ac3 -b:a 448k -f ac3"},
        {"a48_192.ac3", "-f lavfi -i sine=f=440:sample_rate=48000 -ac 2 -t 1 -c:a ac3 -b:a 192k -f ac3"},
        {"a44_192.ac3", "-f lavfi -i sine=f=440:sample_rate=44100 -ac 2 -t 1 -c:a ac3 -b:a 192k -f ac3"},
        {"a32_192.ac3", "-f lavfi -i sine=f=440:sample_rate=32000 -ac 2 -t 1 -c:a ac3 -b:a 192k -f ac3"},
        {"a48_384.mp2", "-f lavfi -i sine=f=440:sample_rate=48000 -ac 2 -t 1 -c:a mp2 -b:a 384k -f mp2"},
        {"a48_192.mp2", "-f lavfi -i sine=f=440:sample_rate=48000 -ac 2 -t 1 -c:a mp2 -b:a 192k -f mp2"},
        {"a44_192.mp2", "-f lavfi -i sine=f=440:sample_rate=44100 -ac 2 -t 1 -c:a mp2 -b:a 192k -f mp2"},
        {"a32_192.mp2", "-f lavfi -i sine=f=440:sample_rate=32000 -ac 2 -t 1 -c:a mp2 -b:a 192k -f mp2"},
        {"a48_5ch.ac3", "-f lavfi -i sine=f=440:sample_rate=48000 -ac 5 -t 0.2 -c:a ac3 -b:a 448k -f ac3"},
    };
    std::map<std::string, qv::test::SharedFixtures::Recipe> recipes;
    for (const auto& [name, arguments] : jobs) {
      const std::string format = name.ends_with(".m2v") ? " -f mpeg2video " : " ";
      recipes[name] = [arguments, format](const std::string& path) {
        return qv::test::Ffmpeg(arguments + format + path);
      };
    }
    return recipes;
  }());
  return fixtures;
}

/// Frames that ffprobe counts in an audio file.
uint32_t ProbeFrames(const std::string& path) {
  const std::string counted = qv::test::ShellOutput(
      "ffprobe -v error -count_frames -select_streams a -show_entries stream=nb_read_frames -of csv=p=0 " + path);
  return static_cast<uint32_t>(std::strtoul(counted.c_str(), nullptr, 10));
}

class TsInputsTest : public qv::test::LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    QV_REQUIRE_ORACLES("ffmpeg", "ffprobe");
    ASSERT_EQ(0, qvmanFInit());
  }
  void TearDown() override {
    (void)qvmanFExit();
    LoggedTest::TearDown();
  }
  std::string Fixture(const std::string& name) {
    const std::string path = Fixtures().Path(name);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
    return path;
  }
  std::string Temp(const std::string& name) { return m_root.dir() + "/" + name; }
};

// ---- video -----------------------------------------------------------------------------------------------------

struct Picture {
  size_t offset;  // of its picture start code
  uint32_t type;  // 1 I, 2 P, 3 B
  uint32_t temporalReference;
};

std::vector<Picture> Pictures(const Bytes& es) {
  std::vector<Picture> out;
  for (size_t i = 0; i + 6 <= es.size(); ++i)
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0)
      out.push_back({i, (es[i + 5] >> 3) & 7u, es[i + 4] * 4u + (es[i + 5] >> 6)});
  return out;
}

bool Contains(const Bytes& b, size_t from, size_t to, uint8_t code) {
  for (size_t i = from; i + 4 <= to; ++i)
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code) return true;
  return false;
}

struct VideoCase {
  const char* file;
  uint32_t rate;
  uint32_t ticks;
  uint32_t start;  // the first presentation time: one frame after the first DTS with B pictures, at it without
};

const VideoCase kVideoCases[] = {
    {"v25b0.m2v", 250000, 3600, 17162},  {"v25b2.m2v", 250000, 3600, 20762},
    {"v30b0.m2v", 299700, 3003, 17162},  {"v30b2.m2v", 299700, 3003, 20165},
    {"v30o2.m2v", 299700, 3003, 20165},
};

/// Each picture's place in presentation order: GOP by GOP, by temporal reference within a GOP.
std::vector<size_t> DisplayIndex(const Bytes& es, const std::vector<Picture>& pictures) {
  std::vector<std::pair<size_t, uint32_t>> keys;
  size_t gop = 0, from = 0;
  for (const Picture& p : pictures) {
    if (Contains(es, from, p.offset, 0xB8)) ++gop;
    keys.push_back({gop, p.temporalReference});
    from = p.offset;
  }
  std::vector<size_t> order(pictures.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<size_t> index(pictures.size());
  for (size_t d = 0; d < order.size(); ++d) index[order[d]] = d;
  return index;
}

TEST_F(TsInputsTest, VideoGivesOnePicturePerPESWithItsTimeStamps) {
  for (const VideoCase& c : kVideoCases) {
    SCOPED_TRACE(c.file);
    ClearLog();
    Bytes es = ReadFileBytes(Fixture(c.file));
    std::vector<Picture> pictures = Pictures(es);
    ASSERT_GT(pictures.size(), 10u);
    const std::string path = Fixture(c.file);
    const std::vector<size_t> display = DisplayIndex(es, pictures);

    STSParam param{};
    qv::tsmux::VideoInputInfo info;
    std::unique_ptr<qv::tsmux::CMPEG2VideoES> video;
    std::unique_ptr<CNVideoFileStream> file;
    ASSERT_EQ(0, qv::tsmux::PrepareMPEG2VideoInput(path.c_str(), &param, &info, &video, &file));
    EXPECT_EQ(c.rate, param.dbFrameRate);
    EXPECT_EQ(c.start, param.udwStartPTM) << "the audio starts with the first picture shown";
    EXPECT_EQ(c.start, info.udwStartPTM);
    EXPECT_EQ(4000000u, param.udwVideoBitRate);  // the -b:v of the fixture, as its sequence header says

    CVideoPES pes;
    Bytes joined;
    uint32_t isEnd = 0;
    size_t k = 0;
    for (int calls = 0; !isEnd && calls < 1000; ++calls) {
      ASSERT_EQ(0, video->ReadForTS(&pes, &isEnd));
      if (!pes.IsOpen()) continue;
      SCOPED_TRACE("PES " + std::to_string(k));
      ASSERT_LT(k, pictures.size());
      const uint32_t frames = pes.GetFrameCount();
      const uint32_t attribute = pes.GetAttribute();
      const Bytes b = Drain([&](CTS_PacketArea** p) { return pes.Read(p); });
      pes.Close();
      ASSERT_GT(b.size(), 19u);
      const Bytes fixed(b.begin(), b.begin() + 9);
      EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x85, 0xC0, 0x0A}), fixed);
      // Decoded one frame apart from 17162; shown in presentation order, one frame apart from the start.
      const uint64_t dts = 17162 + uint64_t{c.ticks} * k;
      const uint64_t pts = c.start + uint64_t{c.ticks} * display[k];
      EXPECT_EQ(pts, DecodeTimeStamp(&b[9], 3));
      EXPECT_EQ(dts, DecodeTimeStamp(&b[14], 1));
      EXPECT_EQ(1u, frames);

      const size_t from = joined.size();
      joined.insert(joined.end(), b.begin() + 19, b.end());
      const size_t next = k + 1 < pictures.size() ? pictures[k + 1].offset : es.size();
      EXPECT_TRUE(pictures[k].offset >= from && pictures[k].offset < joined.size()) << "its own picture";
      EXPECT_TRUE(next >= joined.size()) << "not the next picture";
      const bool gop = Contains(es, from, pictures[k].offset, 0xB8);
      EXPECT_EQ(gop, (attribute & kTsVideoAttrGOPStart) != 0);
      if (isEnd) {
        EXPECT_EQ(kTsVideoAttrGOPEnd | kTsVideoAttrEndOfData, attribute & 0x0A);
      }
      ++k;
    }
    EXPECT_EQ(1u, isEnd);
    EXPECT_EQ(pictures.size(), k);
    // Every byte comes back, the last picture and the sequence end code included.
    EXPECT_EQ(es, joined);
    ASSERT_EQ(0, video->ReadForTS(&pes, &isEnd));
    EXPECT_FALSE(pes.IsOpen());
    EXPECT_EQ(1u, isEnd);
    // Each picture record read gives the frame duration in ticks to the trace.
    EXPECT_TRUE(Logged("dwFR " + std::to_string(c.ticks) + "\n"));
  }
}

TEST_F(TsInputsTest, VideoPreparationRefusesWhatItCannotTime) {
  const Bytes noSequence = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F};
  ASSERT_TRUE(qv::test::WriteFileBytes(Temp("noseq.m2v"), noSequence));
  struct Case {
    std::string path;
    int32_t status;
  } cases[] = {
      {Temp("noseq.m2v"), kErrTsVideoNoSequenceHeader},
      {Fixture("v24.m2v"), kErrTsVideoUnsupportedFrameRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    STSParam param{};
    qv::tsmux::VideoInputInfo info;
    std::unique_ptr<qv::tsmux::CMPEG2VideoES> video;
    std::unique_ptr<CNVideoFileStream> file;
    EXPECT_EQ(c.status, qv::tsmux::PrepareMPEG2VideoInput(c.path.c_str(), &param, &info, &video, &file));
    EXPECT_FALSE(video);
    EXPECT_FALSE(file);
  }
}

TEST(TsVideoBitRate, SequenceHeaderBitRateValue) {
  struct Case {
    uint8_t b8, b9, b10;
    uint32_t bitRate;
  } cases[] = {
      {0x09, 0xC4, 0x23, 4000000},     // 10000 units of 400 bit/s
      {0x00, 0x00, 0x40, 400},         // the lowest bit sits in the third byte
      {0xFF, 0xFF, 0xC0, 104857200},   // all 18 bits
      {0x00, 0x01, 0x3F, 1600},        // the low six bits of the third byte are not the rate's
  };
  for (const Case& c : cases) EXPECT_EQ(c.bitRate, qv::tsmux::SequenceBitRate(c.b8, c.b9, c.b10));
}

// ---- audio -----------------------------------------------------------------------------------------------------

struct AudioCase {
  const char* file;
  bool ac3;
  uint32_t rate;
  uint32_t framesPerPES;  // of every PES but the last; 1 for the one-frame reads
  uint32_t samples;
};

const AudioCase kAudioCases[] = {
    {"a48_448.ac3", true, 48000, 2, 1536},  {"a48_192.ac3", true, 48000, 5, 1536},
    {"a44_192.ac3", true, 44100, 4, 1536},  {"a32_192.ac3", true, 32000, 3, 1536},
    {"a48_384.mp2", false, 48000, 3, 1152}, {"a48_192.mp2", false, 48000, 7, 1152},
    {"a44_192.mp2", false, 44100, 1, 1152}, {"a32_192.mp2", false, 32000, 4, 1152},
};

/// The frame boundaries of an audio file, walked by its own headers.
std::vector<size_t> FrameStarts(const Bytes& es, bool ac3, uint32_t rate) {
  std::vector<size_t> out;
  size_t at = 0;
  while (at + 5 <= es.size()) {
    out.push_back(at);
    size_t size = 0;
    if (ac3) {
      size = qv::tsmux::CNAC3AudioFileStream::SyncFrameBytes(es[at + 4] >> 6, es[at + 4] & 0x3F);
    } else {
      static const uint32_t kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
      size = 144000 * kbps[es[at + 2] >> 4] / rate + ((es[at + 2] >> 1) & 1);
    }
    if (size == 0) break;
    at += size;
  }
  return out;
}

/// Reads an audio source to its end; each PES as it was cut, with its frame count.
struct AudioPES {
  Bytes bytes;
  uint32_t frames;
  uint32_t samples;
};

template <typename Source>
std::vector<AudioPES> ReadAudio(Source& source, int32_t* status) {
  std::vector<AudioPES> out;
  CAudioPES pes;
  uint32_t isEnd = 0;
  *status = 0;
  for (int calls = 0; !isEnd && calls < 10000; ++calls) {
    *status = source.ReadForTS(&pes, &isEnd);
    if (*status != 0) break;
    if (!pes.IsOpen()) continue;
    const uint32_t frames = pes.GetFrameCount();
    const uint32_t samples = pes.GetSampleCount();
    out.push_back({Drain([&](CTS_PacketArea** p) { return pes.Read(p); }), frames, samples});
    pes.Close();
  }
  return out;
}

/// Opens the source of a case on its file (the file stream first, so it outlives the source).
struct AudioInput {
  std::unique_ptr<CNFileStream> file;
  std::unique_ptr<qv::tsmux::CAC3AudioES> ac3;
  std::unique_ptr<qv::tsmux::CMPEG1AudioES> mp2;

  AudioInput(const std::string& path, bool isAC3, uint32_t initialPTS = 17162) {
    const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
    if (isAC3) {
      file = std::make_unique<qv::tsmux::CNAC3AudioFileStream>();
      ac3 = std::make_unique<qv::tsmux::CAC3AudioES>();
      ac3->m_VOBParam.udwInitialPTS = initialPTS;
    } else {
      file = std::make_unique<qv::tsmux::CNMPEG1AudioFileStream>();
      mp2 = std::make_unique<qv::tsmux::CMPEG1AudioES>();
      mp2->m_VOBParam.udwInitialPTS = initialPTS;
    }
    EXPECT_EQ(0, file->Open(path.c_str(), noSplit, kFileStreamInput, 0));
    EXPECT_EQ(0, isAC3 ? ac3->Open(file.get(), nullptr) : mp2->Open(file.get(), nullptr));
  }
  ~AudioInput() {
    ac3.reset();
    mp2.reset();
  }
  std::vector<AudioPES> ReadAll(int32_t* status) { return ac3 ? ReadAudio(*ac3, status) : ReadAudio(*mp2, status); }
};

TEST_F(TsInputsTest, AudioGivesWholeFramesWithTheirPTS) {
  for (const AudioCase& c : kAudioCases) {
    SCOPED_TRACE(c.file);
    const Bytes es = ReadFileBytes(Fixture(c.file));
    const std::vector<size_t> starts = FrameStarts(es, c.ac3, c.rate);
    ASSERT_GT(starts.size(), 20u);
    AudioInput input(Fixture(c.file), c.ac3);
    int32_t status = 0;
    const std::vector<AudioPES> packets = input.ReadAll(&status);
    ASSERT_EQ(0, status);
    ASSERT_GT(packets.size(), 2u);

    const uint32_t first = c.ac3 ? 18 : 17;
    Bytes joined;
    uint64_t framesBefore = 0;
    for (size_t k = 0; k < packets.size(); ++k) {
      SCOPED_TRACE("PES " + std::to_string(k));
      const Bytes& b = packets[k].bytes;
      const uint32_t header = k == 0 ? first : 14;
      ASSERT_GT(b.size(), header);
      EXPECT_EQ((Bytes{0x00, 0x00, 0x01, static_cast<uint8_t>(c.ac3 ? 0xBD : 0xC0)}), Bytes(b.begin(), b.begin() + 4));
      EXPECT_EQ(b.size() - 6, (size_t{b[4]} << 8) | b[5]) << "PES_packet_length";
      EXPECT_EQ(0x85, b[6]);
      EXPECT_EQ(k == 0 ? 0x81 : 0x80, b[7]);
      EXPECT_EQ(header - 9, b[8]);
      if (k == 0) {
        const Bytes ext = c.ac3 ? Bytes{0x1E, 0x60, 0x3A, 0xFF} : Bytes{0x1E, 0x40, 0x20};
        EXPECT_EQ(ext, Bytes(b.begin() + 14, b.begin() + header));
      }
      // Whole 90 kHz ticks of the samples before the first frame, the fraction carried on.
      const uint64_t pts = 17162 + framesBefore * c.samples * 90000 / c.rate;
      EXPECT_EQ(pts, DecodeTimeStamp(&b[9], 2));
      const size_t from = joined.size();
      joined.insert(joined.end(), b.begin() + header, b.end());
      uint32_t framesIn = 0;
      for (size_t s : starts) framesIn += s >= from && s < joined.size();
      EXPECT_EQ(framesIn, packets[k].frames);
      EXPECT_EQ(framesIn * c.samples, packets[k].samples);
      EXPECT_TRUE(std::find(starts.begin(), starts.end(), from) != starts.end()) << "starts at a frame";
      EXPECT_LE(joined.size() - from, 4096u);
      if (k + 1 < packets.size()) {
        EXPECT_EQ(c.framesPerPES, framesIn);
      }
      framesBefore += framesIn;
    }
    EXPECT_EQ(es, joined);
    EXPECT_EQ(ProbeFrames(Fixture(c.file)), framesBefore);
  }
}

// The plain read of MPEG-1 audio (48 and 32 kHz) fills whole frames, each measured from its own header before it
// is read, so a frame with a padding slot comes whole: every byte of the file comes back, whether a read ends
// inside a frame or gives part of its bytes back.
TEST_F(TsInputsTest, MPEG1PlainReadMeasuresEachFrame) {
  struct Case {
    const char* file;
    uint32_t rate;
    uint32_t readSize;
    uint32_t keep;  // bytes kept of each read, the rest given back; 0 keeps all
  } const cases[] = {
      {"a48_192.mp2", 48000, 7 * 576, 0},  // the nominal frames of a transport-stream PES
      {"a32_192.mp2", 32000, 4 * 864, 0},
      {"a48_192.mp2", 48000, 1000, 0},    // reads end inside frames, padded ones among them
      {"a48_192.mp2", 48000, 1000, 700},  // and give back part of a padded frame
  };
  const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " reads of " + std::to_string(c.readSize) + " keeping " +
                 std::to_string(c.keep));
    const Bytes es = ReadFileBytes(Fixture(c.file));
    const std::vector<size_t> starts = FrameStarts(es, false, c.rate);
    ASSERT_GT(starts.size(), 10u);
    // Frames 1, 4 and 5 get the padding bit and their one-byte slot.
    Bytes padded;
    for (size_t i = 0; i < starts.size(); ++i) {
      Bytes frame(es.begin() + static_cast<long>(starts[i]),
                  i + 1 < starts.size() ? es.begin() + static_cast<long>(starts[i + 1]) : es.end());
      if (i == 1 || i == 4 || i == 5) {
        frame[2] |= 0x02;
        frame.push_back(0x00);
      }
      padded.insert(padded.end(), frame.begin(), frame.end());
    }
    const std::string path = Temp("padded.mp2");
    ASSERT_TRUE(qv::test::WriteFileBytes(path, padded));

    qv::tsmux::CNMPEG1AudioFileStream file;
    ASSERT_EQ(0, file.Open(path.c_str(), noSplit, kFileStreamInput, 0));
    Bytes joined;
    uint32_t end = 0;
    for (int calls = 0; !end && calls < 10000; ++calls) {
      CPluralArea* raw = nullptr;
      uint32_t read = 0;
      ASSERT_EQ(0, file.Read(&raw, c.readSize, &read, &end));
      std::unique_ptr<CPluralArea> area(raw);
      if (c.keep != 0 && read > c.keep && !end) {
        ASSERT_EQ(0, file.Unread(area.get(), c.keep));
        read = c.keep;
      }
      const Bytes b = area ? qv::test::Bytes(*area) : Bytes();
      ASSERT_EQ(read, b.size());
      joined.insert(joined.end(), b.begin(), b.end());
    }
    EXPECT_EQ(1u, end);
    EXPECT_EQ(padded, joined);
  }
}

TEST_F(TsInputsTest, CloseDropsTheAudioPacker) {
  for (const AudioCase& c : {kAudioCases[0], kAudioCases[4]}) {
    SCOPED_TRACE(c.file);
    AudioInput input(Fixture(c.file), c.ac3);
    CAudioPES pes;
    uint32_t isEnd = 0;
    if (c.ac3) {
      ASSERT_EQ(0, input.ac3->ReadForTS(&pes, &isEnd));
      EXPECT_NE(nullptr, input.ac3->TSSrc());
      EXPECT_EQ(0, input.ac3->Close());
      EXPECT_EQ(nullptr, input.ac3->TSSrc());
    } else {
      ASSERT_EQ(0, input.mp2->ReadForTS(&pes, &isEnd));
      EXPECT_NE(nullptr, input.mp2->TSSrc());
      EXPECT_EQ(0, input.mp2->Close());
      EXPECT_EQ(nullptr, input.mp2->TSSrc());
    }
    EXPECT_TRUE(pes.IsOpen());
  }
}

TEST_F(TsInputsTest, AudioPTSIsKeptPast32Bits) {
  // From just below 2^32 the clock goes on: the fields carry bit 32 rather than wrapping to 0.
  const uint32_t initial = 0xFFFFF000u;
  for (const AudioCase& c : {kAudioCases[0], kAudioCases[4]}) {
    SCOPED_TRACE(c.file);
    AudioInput input(Fixture(c.file), c.ac3, initial);
    int32_t status = 0;
    const std::vector<AudioPES> packets = input.ReadAll(&status);
    ASSERT_EQ(0, status);
    ASSERT_GT(packets.size(), 3u);
    uint64_t framesBefore = 0;
    for (const AudioPES& p : packets) {
      EXPECT_EQ(initial + framesBefore * c.samples * 90000 / c.rate, DecodeTimeStamp(&p.bytes[9], 2));
      framesBefore += p.frames;
    }
    EXPECT_GT(initial + framesBefore * c.samples * 90000 / c.rate, uint64_t{1} << 32);
  }
}

TEST_F(TsInputsTest, VideoTimeStampsAreKeptPast32Bits) {
  STSParam param{};
  qv::tsmux::VideoInputInfo info;
  std::unique_ptr<qv::tsmux::CMPEG2VideoES> video;
  std::unique_ptr<CNVideoFileStream> file;
  ASSERT_EQ(0, qv::tsmux::PrepareMPEG2VideoInput(Fixture("v25b0.m2v").c_str(), &param, &info, &video, &file));
  qv::tsmux::CMPEG2VideoES::Param p{};
  ASSERT_EQ(0, video->GetParam(&p));
  p.udwDecodingBase = 0xFFFFF000u;
  ASSERT_EQ(0, video->SetParam(&p));
  CVideoPES pes;
  uint32_t isEnd = 0;
  uint64_t k = 0;
  while (!isEnd && k < 100) {
    ASSERT_EQ(0, video->ReadForTS(&pes, &isEnd));
    if (!pes.IsOpen()) continue;
    const Bytes b = Drain([&](CTS_PacketArea** pkt) { return pes.Read(pkt); });
    pes.Close();
    EXPECT_EQ(0xFFFFF000u - 3600 + 3600 * k, DecodeTimeStamp(&b[14], 1)) << k;
    ++k;
  }
  EXPECT_GT(video->GetDTS(), uint64_t{1} << 32);
}

// A file ending 1 to 8 bytes short of a full read gets the shortfall as header stuffing, never a padding packet
// on the audio PID; a larger shortfall is simply left out.
TEST_F(TsInputsTest, AudioShortfallAtTheEnd) {
  const Bytes es = ReadFileBytes(Fixture("a48_192.ac3"));  // 768-byte frames, reads of 3840
  for (uint32_t shortBy : {1u, 8u, 9u, 700u}) {
    SCOPED_TRACE(shortBy);
    const Bytes cut(es.begin(), es.begin() + 2 * 3840 - shortBy);
    ASSERT_TRUE(qv::test::WriteFileBytes(Temp("cut.ac3"), cut));
    AudioInput input(Temp("cut.ac3"), true);
    int32_t status = 0;
    const std::vector<AudioPES> packets = input.ReadAll(&status);
    ASSERT_EQ(0, status);
    ASSERT_EQ(2u, packets.size());
    const Bytes& last = packets[1].bytes;
    const uint32_t stuffing = shortBy <= 8 ? shortBy : 0;
    EXPECT_EQ(5 + stuffing, last[8]) << "PES_header_data_length";
    for (uint32_t i = 14; i < 14 + stuffing; ++i) EXPECT_EQ(0xFF, last[i]);
    EXPECT_EQ(14 + stuffing + 3840 - shortBy, last.size()) << "no padding packet after the payload";
    EXPECT_EQ(last.size() - 6, (size_t{last[4]} << 8) | last[5]);
    EXPECT_EQ(Bytes(cut.begin() + 3840, cut.end()), Bytes(last.begin() + 14 + stuffing, last.end()));
    EXPECT_EQ(5u, packets[1].frames) << "the cut frame begins in it";
  }
}

TEST_F(TsInputsTest, Truncated44kHzAC3FrameIsDropped) {
  const Bytes es = ReadFileBytes(Fixture("a44_192.ac3"));
  const std::vector<size_t> starts = FrameStarts(es, true, 44100);
  const size_t lastStart = starts.back();
  const Bytes cut(es.begin(), es.end() - 100);
  ASSERT_TRUE(qv::test::WriteFileBytes(Temp("cut44.ac3"), cut));
  AudioInput input(Temp("cut44.ac3"), true);
  int32_t status = 0;
  const std::vector<AudioPES> packets = input.ReadAll(&status);
  ASSERT_EQ(0, status);
  Bytes joined;
  for (size_t k = 0; k < packets.size(); ++k)
    joined.insert(joined.end(), packets[k].bytes.begin() + (k == 0 ? 18 : 14), packets[k].bytes.end());
  EXPECT_EQ(Bytes(es.begin(), es.begin() + static_cast<long>(lastStart)), joined);
  EXPECT_TRUE(Logged("dropped"));
}

TEST_F(TsInputsTest, AudioFilesTheMultiplexCannotCarryAreRefused) {
  const Bytes ac3 = ReadFileBytes(Fixture("a48_192.ac3"));
  const Bytes mp2 = ReadFileBytes(Fixture("a48_192.mp2"));
  struct Case {
    const char* name;
    bool isAC3;
    size_t at;
    uint8_t value;
    int32_t status;
  } cases[] = {
      {"AC-3 bsid 16", true, 5, static_cast<uint8_t>((16 << 3) | (ac3[5] & 7)), kErrTsAC3Bsid},
      {"AC-3 1+1", true, 6, static_cast<uint8_t>(ac3[6] & 0x1F), kErrTsAC3DualMono},
      {"MPEG-2 audio (ID 0)", false, 1, static_cast<uint8_t>(mp2[1] & ~0x08), kErrTsMPEG1NotLayer2},
      {"Layer I", false, 1, static_cast<uint8_t>(mp2[1] | 0x06), kErrTsMPEG1NotLayer2},
      {"Layer III", false, 1, static_cast<uint8_t>((mp2[1] & ~0x06) | 0x02), kErrTsMPEG1NotLayer2},
      {"free format", false, 2, static_cast<uint8_t>(mp2[2] & 0x0F), kErrTsMPEG1InvalidData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.isAC3 ? ac3 : mp2;
    bytes[c.at] = c.value;
    const std::string path = Temp(c.isAC3 ? "bad.ac3" : "bad.mp2");
    ASSERT_TRUE(qv::test::WriteFileBytes(path, bytes));
    AudioInput input(path, c.isAC3);
    int32_t status = 0;
    EXPECT_TRUE(input.ReadAll(&status).empty());
    EXPECT_EQ(c.status, status);
  }
  AudioInput fiveChannels(Fixture("a48_5ch.ac3"), true);
  int32_t status = 0;
  EXPECT_TRUE(fiveChannels.ReadAll(&status).empty());
  EXPECT_EQ(kErrTsAC3InvalidAudio, status);
}

TEST_F(TsInputsTest, EmptyAudioFileEndsWithoutPES) {
  ASSERT_TRUE(qv::test::WriteFileBytes(Temp("empty.ac3"), {}));
  AudioInput input(Temp("empty.ac3"), true);
  CAudioPES pes;
  uint32_t isEnd = 0;
  EXPECT_EQ(0, input.ac3->ReadForTS(&pes, &isEnd));
  EXPECT_EQ(1u, isEnd);
  EXPECT_FALSE(pes.IsOpen());
  EXPECT_TRUE(Logged("No output stream"));
}

TEST_F(TsInputsTest, OnlyTheFrameReadersCutFrames) {
  const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
  CNFileStream plain;
  ASSERT_EQ(0, plain.Open(Fixture("a48_192.ac3").c_str(), noSplit, kFileStreamInput, 0));
  auto* const sentinel = reinterpret_cast<CPluralArea*>(0x1);
  CPluralArea* area = sentinel;
  uint32_t size = 7, frames = 7, end = 7;
  EXPECT_EQ(0, plain.ReadFrames(&area, &size, &frames, &end));
  EXPECT_EQ(sentinel, area);
  EXPECT_EQ(7u, size);
  EXPECT_EQ(7u, frames);
  EXPECT_EQ(7u, end);
  CAVStream unopened;
  EXPECT_EQ(kErrAVStreamReadNotInit, unopened.ReadFrames(&area, &size, &frames, &end));
  EXPECT_TRUE(Logged("Not Initialized yet! (CAVStream::Read)"));
}

}  // namespace
