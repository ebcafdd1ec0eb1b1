// The navigation write-back: VOBs built from ffmpeg-made streams are completed in place, then every NV_PCK is read
// back with libdvdread and compared with what the packs themselves say (pictures, audio frames, pack positions);
// dvdauthor and ffprobe must accept the result. Also the split output and LPCM through pcm_dvd.
#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QvOutput.h"
#include "manager/CEncObject.h"
#include "manager/jobs/VOBNavigation.h"
#include "stream/files/CNFileStream.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"
#include "tests/support/VOBTestSupport.h"

namespace {

using qv::test::ByteVector;
using qv::test::VOBAudio;

constexpr uint32_t kPack = 2048;
constexpr uint32_t kStartPTM = 17162;
constexpr uint32_t kFrameTicks = 3003;
constexpr uint32_t kNone = 0x3FFFFFFF;

/// Elementary-stream bytes of one stream with the pack each byte came in.
struct Payload {
  ByteVector bytes;
  std::vector<uint32_t> pack;
  void Add(const uint8_t* p, size_t n, uint32_t at) {
    bytes.insert(bytes.end(), p, p + n);
    pack.insert(pack.end(), n, at);
  }
};

/// What the packs of a VOB say, read without the multiplexer's bookkeeping.
struct VOBLayout {
  std::vector<uint32_t> nv;  // pack numbers of the NV_PCKs
  uint32_t packs = 0;
  Payload video, audio;
};

VOBLayout ParseVOB(const ByteVector& vob) {
  VOBLayout l;
  l.packs = static_cast<uint32_t>(vob.size() / kPack);
  for (uint32_t n = 0; n < l.packs; ++n) {
    const uint8_t* p = vob.data() + size_t{n} * kPack;
    size_t at = 14 + (p[13] & 7);
    while (at + 6 <= kPack && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
      const uint8_t id = p[at + 3];
      const size_t len = (p[at + 4] << 8) | p[at + 5];
      if (id == 0xBB) {
        l.nv.push_back(n);
      } else if (id == 0xE0 || id == 0xC0 || id == 0xBD) {
        size_t data = at + 9 + p[at + 8];
        if (id == 0xBD) data += (p[data] & 0xF0) == 0xA0 ? 7 : 4;  // LPCM or AC-3 private header
        (id == 0xE0 ? l.video : l.audio).Add(p + data, at + 6 + len - data, n);
      }
      at += 6 + len;
    }
  }
  return l;
}

/// One VOBU as the packs describe it.
struct ExpectedVOBU {
  uint32_t lbn = 0, ea = 0, pictures = 0, sPTM = 0, ePTM = 0, seEndPTM = 0, aSync = 0;
  uint32_t ref[3] = {};
  bool video = false;
};

std::vector<ExpectedVOBU> Expect(const VOBLayout& l, uint32_t audioFrameBytes, uint32_t audioFrameTicks) {
  std::vector<ExpectedVOBU> v(l.nv.size());
  const auto vobuOf = [&](uint32_t pack) {
    return static_cast<uint32_t>(std::upper_bound(l.nv.begin(), l.nv.end(), pack) - l.nv.begin() - 1);
  };
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].lbn = l.nv[i];
    v[i].ea = (i + 1 < v.size() ? l.nv[i + 1] : l.packs) - l.nv[i] - 1;
  }
  // Pictures, and where each reference picture's last byte lies: before the first start code after its slices
  // that is not a slice.
  const ByteVector& es = l.video.bytes;
  uint32_t seqEndVOBU = UINT32_MAX;
  for (size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] || es[i + 1] || es[i + 2] != 1) continue;
    if (es[i + 3] == 0xB7) seqEndVOBU = vobuOf(l.video.pack[i]);
    if (es[i + 3] != 0x00) continue;
    ExpectedVOBU& u = v[vobuOf(l.video.pack[i])];
    ++u.pictures;
    const uint32_t type = (es[i + 5] >> 3) & 7;
    if (type != 1 && type != 2) continue;
    size_t j = i + 4;
    bool inSlices = false;
    for (; j + 3 < es.size(); ++j) {
      if (es[j] || es[j + 1] || es[j + 2] != 1) continue;
      const bool slice = es[j + 3] >= 0x01 && es[j + 3] <= 0xAF;
      if (inSlices && !slice) break;
      inSlices = inSlices || slice;
    }
    const uint32_t endPack = l.video.pack[std::min(j, es.size()) - 1];
    for (uint32_t& r : u.ref)
      if (r == 0) {
        r = endPack - u.lbn;
        break;
      }
  }
  // The time line: VOBUs run for their pictures; one without pictures, and the one whose sequence ends short of
  // the longest VOBU before it (at least 12 frames), run for that longest VOBU.
  uint32_t longest = 12, ptm = kStartPTM;
  for (size_t i = 0; i < v.size(); ++i) {
    ExpectedVOBU& u = v[i];
    u.video = u.pictures > 0;
    u.sPTM = ptm;
    uint32_t frames = u.pictures;
    if (i == seqEndVOBU) u.seEndPTM = ptm + u.pictures * kFrameTicks;
    if (!u.video || (i == seqEndVOBU && frames < longest)) frames = longest;
    if (u.video && i < seqEndVOBU) longest = std::max(longest, u.pictures);
    ptm += frames * kFrameTicks;
    u.ePTM = ptm;
  }
  // A_SYNCA: the pack where the first audio frame presented at or after the VOBU's start begins; bit 15 when it
  // precedes the NV_PCK.
  const uint32_t audioFrames = static_cast<uint32_t>(l.audio.bytes.size() / audioFrameBytes);
  for (ExpectedVOBU& u : v) {
    for (uint32_t k = 0; k < audioFrames; ++k) {
      if (kStartPTM + k * audioFrameTicks < u.sPTM) continue;
      const uint32_t pack = l.audio.pack[size_t{k} * audioFrameBytes];
      u.aSync = pack >= u.lbn ? pack - u.lbn : (u.lbn - pack) | 0x8000;
      break;
    }
  }
  return v;
}

uint32_t Bcd(uint32_t n) { return ((n / 10) << 4) | (n % 10); }

struct NavPack {
  pci_t pci;
  dsi_t dsi;
};

NavPack ReadNav(const ByteVector& vob, uint32_t lbn) {
  NavPack n{};
  ByteVector pack(vob.begin() + size_t{lbn} * kPack, vob.begin() + size_t{lbn + 1} * kPack);
  navRead_PCI(&n.pci, pack.data() + 0x2d);
  navRead_DSI(&n.dsi, pack.data() + 0x407);
  return n;
}

class VOBNavigationTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    RootedTest::SetUp();
    ASSERT_EQ(0, qvmanFInit());
  }
  void TearDown() override {
    (void)qvmanFExit();
    RootedTest::TearDown();
  }
  std::string Path(const std::string& name) const { return m_root.root() + "/" + name; }
  /// What `cmd` prints on both of its outputs, or "<failed: ...>".
  static std::string Capture(const std::string& cmd) { return qv::test::Capture("(" + cmd + ") 2>&1"); }

  /// Multiplexes into a file and runs the write-back over it through a job whose output is that file.
  ByteVector BuildAndWriteBack(const ByteVector& video, const ByteVector& audio, VOBAudio kind,
                               const std::string& name, const SqvVOBParam& vobParam = {}) {
    qv::test::MemorySink sink;
    CVOBUList list;
    (void)qv::test::MultiplexVOB(video, audio, kind, &sink, &list);
    m_unpatched = sink.bytes;
    const std::string path = Path(name);
    uint32_t limit[2];
    qv::stream::SplitWords(qv::stream::VOBSplitPartSize(), limit);
    if (vobParam.isUserParam && !vobParam.isSplitFile) (void)GetNoSplitFileSize(limit);
    {
      // Written as the file-output thread writes it, parts and all.
      CNFileStream out;
      EXPECT_EQ(0, out.Open(path.c_str(), limit, kFileStreamNewOutput, 0));
      auto* area = new qv::test::VectorArea({sink.bytes});
      EXPECT_EQ(0, out.Write(area, 0x0800));
      EXPECT_EQ(0, out.Flush());
      out.Close();
    }
    SqvEncConditionMUX cond{};
    cond.szInputVideoFile = "v.m2v";
    cond.szInputAudioFile = "a";
    cond.szOutputFile = path.c_str();
    cond.vobParam = vobParam;
    cond.fuwOption = kQvOutVOB | kQvOutVideoES | kQvOutAC3;
    int32_t status = 0;
    CEncParam param(&cond, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, VOBNavigationWrite(&param, &list));
    return qv::test::ReadFileBytes(path);
  }

  ByteVector m_unpatched;
};

TEST_F(VOBNavigationTest, FieldsReadBackMatchTheStream) {
  QV_REQUIRE_ORACLES("ffmpeg");
  ASSERT_TRUE(qv::test::MakeVOBFixtures(m_root.root()));
  const ByteVector video = qv::test::WithSequenceEnd(qv::test::ReadFileBytes(Path("v.m2v")));
  struct Case {
    const char* name;
    VOBAudio kind;
    const char* file;
    uint32_t frameBytes, frameTicks;
  } cases[] = {
      {"AC-3", VOBAudio::kAC3, "a.ac3", 1792, 2880},
      {"MPEG-1 audio", VOBAudio::kMPEG1, "a.mp2", 1152, 2160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVector vob = BuildAndWriteBack(video, qv::test::ReadFileBytes(Path(c.file)), c.kind, "nav.vob");
    ASSERT_EQ(m_unpatched.size(), vob.size());
    const VOBLayout layout = ParseVOB(vob);
    const std::vector<ExpectedVOBU> want = Expect(layout, c.frameBytes, c.frameTicks);
    ASSERT_GT(want.size(), 3u);
    const uint32_t n = static_cast<uint32_t>(want.size());
    for (uint32_t i = 0; i < n; ++i) {
      SCOPED_TRACE("VOBU " + std::to_string(i));
      const ExpectedVOBU& u = want[i];
      const NavPack nav = ReadNav(vob, u.lbn);
      EXPECT_EQ(u.lbn, nav.pci.pci_gi.nv_pck_lbn);
      EXPECT_EQ(u.lbn, nav.dsi.dsi_gi.nv_pck_lbn);
      EXPECT_EQ(u.sPTM, nav.pci.pci_gi.vobu_s_ptm);
      EXPECT_EQ(u.ePTM, nav.pci.pci_gi.vobu_e_ptm);
      EXPECT_EQ(u.seEndPTM, nav.pci.pci_gi.vobu_se_e_ptm);
      EXPECT_EQ(u.ea, nav.dsi.dsi_gi.vobu_ea);
      EXPECT_EQ(u.ref[0], nav.dsi.dsi_gi.vobu_1stref_ea);
      EXPECT_EQ(u.ref[1], nav.dsi.dsi_gi.vobu_2ndref_ea);
      EXPECT_EQ(u.ref[2], nav.dsi.dsi_gi.vobu_3rdref_ea);
      const uint32_t next = i + 1 < n ? (want[i + 1].lbn - u.lbn) | (want[i + 1].video ? 0x80000000u : 0) : kNone;
      const uint32_t prev = i > 0 ? (u.lbn - want[i - 1].lbn) | (want[i - 1].video ? 0x80000000u : 0) : kNone;
      EXPECT_EQ(next, nav.dsi.vobu_sri.next_vobu);
      EXPECT_EQ(prev, nav.dsi.vobu_sri.prev_vobu);
      EXPECT_EQ(u.aSync, nav.dsi.synci.a_synca[0]);
      EXPECT_EQ(kStartPTM, nav.dsi.sml_pbi.vob_v_s_s_ptm);
      EXPECT_EQ(want.back().ePTM, nav.dsi.sml_pbi.vob_v_e_e_ptm);
      // Cell elapsed time at the VOBU's start, 29.97 Hz frames flagged 0xC0.
      const uint32_t frames = (u.sPTM - kStartPTM) / kFrameTicks, seconds = frames / 30;
      for (const dvd_time_t& t : {nav.pci.pci_gi.e_eltm, nav.dsi.dsi_gi.c_eltm}) {
        EXPECT_EQ(Bcd(seconds / 3600 % 60), t.hour);
        EXPECT_EQ(Bcd(seconds / 60 % 60), t.minute);
        EXPECT_EQ(Bcd(seconds % 60), t.second);
        EXPECT_EQ(Bcd(frames % 30) | 0xC0, t.frame_u);
      }
    }
    // Only NV_PCKs change.
    for (uint32_t p = 0; p < layout.packs; ++p) {
      if (std::binary_search(layout.nv.begin(), layout.nv.end(), p)) continue;
      ASSERT_TRUE(std::equal(vob.begin() + size_t{p} * kPack, vob.begin() + size_t{p + 1} * kPack,
                             m_unpatched.begin() + size_t{p} * kPack))
          << "pack " << p;
    }

    // With the end times filled in, ffmpeg takes the private-2 packets for DVD navigation.
    const std::string streams = Capture("ffprobe -v error -show_entries stream=id,codec_name -of compact " +
                                        Path("nav.vob"));
    EXPECT_NE(std::string::npos, streams.find("dvd_nav_packet|id=0x1bf")) << streams;
    if (!qv::test::MissingOracles({"dvdauthor"}).empty()) {
      ADD_FAILURE() << "dvdauthor is not installed";
      continue;
    }
    const std::string dir = Path("dvd");
    std::filesystem::remove_all(dir);
    const std::string log = Capture("VIDEO_FORMAT=NTSC dvdauthor -o " + dir + " -t " + Path("nav.vob") +
                                    " && VIDEO_FORMAT=NTSC dvdauthor -o " + dir + " -T");
    EXPECT_EQ(std::string::npos, log.find("ERR:")) << log;
    EXPECT_EQ(std::string::npos, log.find("WARN:")) << log;
  }
}

TEST_F(VOBNavigationTest, SplitPartsJoinToTheUnsplitOutput) {
  QV_REQUIRE_ORACLES("ffmpeg");
  ASSERT_TRUE(qv::test::MakeVOBFixtures(m_root.root()));
  const ByteVector video = qv::test::WithSequenceEnd(qv::test::ReadFileBytes(Path("v.m2v")));
  const ByteVector audio = qv::test::ReadFileBytes(Path("a.ac3"));
  SqvVOBParam noSplit{};
  noSplit.isUserParam = 1;
  const ByteVector whole = BuildAndWriteBack(video, audio, VOBAudio::kAC3, "whole.vob", noSplit);
  // A part size that is no multiple of a pack puts NV_PCKs across part ends.
  const uint64_t partSize = 100000;
  qv::stream::ScopedVOBSplitPartSize small(partSize);
  uint32_t limit[2];
  {
    SqvEncConditionMUX cond{};
    cond.szOutputFile = "x.vob";
    int32_t status = 0;
    CEncParam param(&cond, &status);
    ASSERT_EQ(0, GetSplitFileSize(&param, limit));
    EXPECT_EQ(partSize, qv::stream::JoinWords(limit));
  }
  (void)BuildAndWriteBack(video, audio, VOBAudio::kAC3, "split.vob");
  ByteVector joined;
  for (uint32_t part = 1;; ++part) {
    const std::string name = Path(part == 1 ? "split.vob" : "split" + std::to_string(part) + ".vob");
    if (!std::ifstream(name)) break;
    const ByteVector bytes = qv::test::ReadFileBytes(name);
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    if (joined.size() < whole.size()) {
      EXPECT_EQ(partSize, bytes.size()) << name;
    }
  }
  EXPECT_GT(whole.size(), 3 * partSize);
  EXPECT_TRUE(joined == whole);
}

// 1 GiB per part: run by hand with --gtest_also_run_disabled_tests.
TEST_F(VOBNavigationTest, DISABLED_RealPartSize) {
  QV_REQUIRE_ORACLES("ffmpeg");
  ASSERT_TRUE(qv::test::MakeVOBFixtures(m_root.root()));
  const ByteVector video = qv::test::WithSequenceEnd(qv::test::ReadFileBytes(Path("v.m2v")));
  const ByteVector audio = qv::test::ReadFileBytes(Path("a.ac3"));
  SqvEncConditionMUX cond{};
  cond.szOutputFile = "x.vob";
  int32_t status = 0;
  CEncParam param(&cond, &status);
  uint32_t limit[2];
  ASSERT_EQ(0, GetSplitFileSize(&param, limit));
  ASSERT_EQ(uint64_t{0x3FFFF800}, qv::stream::JoinWords(limit));
  // One short VOB repeated past the first part: the parts are cut where the file stream cuts them.
  qv::test::MemorySink sink;
  CVOBUList list;
  (void)qv::test::MultiplexVOB(video, audio, VOBAudio::kAC3, &sink, &list);
  const std::string path = Path("big.vob");
  uint64_t total = 0;
  {
    CNFileStream out;
    ASSERT_EQ(0, out.Open(path.c_str(), limit, kFileStreamNewOutput, 0));
    while (total < 0x3FFFF800ull + 3 * kPack) {
      ASSERT_EQ(0, out.Write(new qv::test::VectorArea({sink.bytes}), 0x0800));
      total += sink.bytes.size();
    }
    EXPECT_EQ(0, out.Flush());
    out.Close();
  }
  std::ifstream first(path, std::ios::binary | std::ios::ate), second(Path("big2.vob"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(0x3FFFF800, static_cast<int64_t>(first.tellg()));
  EXPECT_EQ(static_cast<int64_t>(total - 0x3FFFF800ull), static_cast<int64_t>(second.tellg()));
}

TEST_F(VOBNavigationTest, LPCMDecodesToTheWAVSamples) {
  QV_REQUIRE_ORACLES("ffmpeg");
  ASSERT_TRUE(qv::test::MakeVOBFixtures(m_root.root()));
  // 1.5 s at 48 kHz: 72000 samples, a multiple of 80.
  ASSERT_TRUE(qv::test::Ffmpeg(qv::test::Tone(48000, 2) + " -t 1.5 -c:a pcm_s16le -bitexact -map_metadata -1 " +
                               Path("a.wav")));
  const ByteVector wav = qv::test::ReadFileBytes(Path("a.wav"));
  ASSERT_EQ(44u + 72000u * 4, wav.size());
  const ByteVector samples(wav.begin() + 44, wav.end());
  ByteVector bigEndian = samples;
  for (size_t i = 0; i + 1 < bigEndian.size(); i += 2) std::swap(bigEndian[i], bigEndian[i + 1]);
  const ByteVector video = qv::test::WithSequenceEnd(qv::test::ReadFileBytes(Path("v.m2v")));
  const ByteVector vob = BuildAndWriteBack(video, bigEndian, VOBAudio::kLPCM, "lpcm.vob");

  const std::string streams = Capture("ffprobe -v error -show_entries stream=id,codec_name -of compact " +
                                      Path("lpcm.vob"));
  EXPECT_NE(std::string::npos, streams.find("pcm_dvd|id=0xa0")) << streams;
  ASSERT_TRUE(qv::test::Ffmpeg("-i " + Path("lpcm.vob") + " -map 0:a -f s16le " + Path("a.raw")));
  EXPECT_TRUE(qv::test::ReadFileBytes(Path("a.raw")) == samples);

  // The audio sync addresses of an LPCM VOB (80-sample frames of 320 bytes) read back as the packs say.
  const VOBLayout layout = ParseVOB(vob);
  const std::vector<ExpectedVOBU> want = Expect(layout, 320, 150);
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(want[i].aSync, ReadNav(vob, want[i].lbn).dsi.synci.a_synca[0]) << "VOBU " << i;
}

}  // namespace
