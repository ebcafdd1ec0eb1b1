// The file multiplex: the input probes on ffmpeg-made and hand-built files, and whole jobs through the exports
// that turn an .m2v with AC-3, MPEG-1 audio or WAV into a VOB which ffmpeg and psreport read back.

#include "manager/jobs/MultiplexThread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Presentation.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace {

using Bytes = std::vector<uint8_t>;

using qv::test::AppendLe16;
using qv::test::AppendLe32;
using qv::test::ReadFileBytes;

/// Runs a tool whose report the test does not read (psreport prints every pack); true when it succeeded.
bool Shell(const std::string& cmd) { return qv::test::RunShell("(" + cmd + ") >/dev/null 2>&1") == 0; }
// Appends exactly four characters without a terminator, so `t` must have at least four; shorter
// ids are padded with a space, as in "fmt " and "AVI ".
void PutText(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

/// A RIFF file built chunk by chunk: {id, body}.
Bytes Riff(const char* riff, const char* wave, const std::vector<std::pair<const char*, Bytes>>& chunks) {
  // The body is collected first because the RIFF size, which precedes it, counts everything behind
  // itself. A 16-byte "fmt " and a 64-byte "data" chunk give 4 + 24 + 72 = 100, and a file of 108
  // bytes.
  Bytes body;
  PutText(body, wave);
  for (const auto& [id, data] : chunks) {
    PutText(body, id);
    AppendLe32(body, static_cast<uint32_t>(data.size()));
    // No pad byte is added, although RIFF wants one after a chunk of odd size, so callers must
    // pass bodies of even length.
    body.insert(body.end(), data.begin(), data.end());
  }
  Bytes out;
  PutText(out, riff);
  AppendLe32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

/// A "fmt " body of `size` bytes (at least 16).
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16) {
  // The fields follow in file order and come to 16 bytes. For 48 kHz, 16-bit stereo the byte rate
  // is 48000 * 2 * 16 / 8 = 192000 and the block size 4.
  Bytes f;
  AppendLe16(f, tag);
  AppendLe16(f, channels);
  AppendLe32(f, rate);
  AppendLe32(f, rate * channels * bits / 8);
  AppendLe16(f, static_cast<uint16_t>(channels * bits / 8));
  AppendLe16(f, bits);
  // Bytes beyond the 16 are filled with 0xEE, so a probe that took a value from there would give a
  // visibly wrong result. A size under 16 would cut the fields off.
  f.resize(size, 0xEE);
  return f;
}

/// An AC-3 syncframe start: sync, crc1, fscod|frmsizecod, bsid|bsmod, acmod in the top three bits.
Bytes AC3Header(uint8_t fscod, uint8_t frmsizecod, uint8_t acmod) {
  // The rate code takes the top two bits and frmsizecod the lower six, so frmsizecod must stay
  // below 64: fscod 1 with frmsizecod 9 gives 0x49, and acmod 2 gives 0x40 in the seventh byte.
  return {0x0B, 0x77, 0x12, 0x34, static_cast<uint8_t>(fscod << 6 | frmsizecod), 0x40,
          static_cast<uint8_t>(acmod << 5), 0x00};
}

/// The smallest sequence header that reaches the frame-rate byte, behind `lead` bytes of padding.
Bytes SequenceHeader(size_t lead, uint8_t rateCode) {
  // The padding value 0xAA cannot be mistaken for part of the prefix 00 00 01, so the first match
  // is the header itself.
  Bytes b(lead, 0xAA);
  // After the start code come 12 bits of width and 12 of height: 2D 01 E0 reads as 0x2D0 = 720 and
  // 0x1E0 = 480.
  for (uint8_t x : {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0}) b.push_back(x);
  // The aspect code fills the upper half of the byte and the frame-rate code the lower: code 3, 25
  // Hz, gives 0x23 and code 4, 29.97 Hz, gives 0x24.
  b.push_back(static_cast<uint8_t>(0x20 | rateCode));
  b.resize(b.size() + 8, 0x00);
  return b;
}

/// Fixtures made with ffmpeg on first use and shared by the tests of one process.
qv::test::SharedFixtures& Fixtures() {
  using qv::test::Ffmpeg;
  const std::string sine = "-f lavfi -i sine=f=440:sample_rate=48000 -ac 2 ";
  const std::string shape = " -c:v mpeg2video -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000 -f mpeg2video ";
  const std::string probeVideo = "-f lavfi -i testsrc2=size=176x144:rate=";
  auto ffmpeg = [](const std::string& arguments) {
    // The inner lambda keeps its own copy of the arguments, since the strings passed in are
    // temporaries. The path is appended directly, so each argument string has to end with a space.
    return [arguments](const std::string& path) { return Ffmpeg(arguments + path); };
  };
  // Built once per process; later calls get the same object, so a file made for one test serves
  // the next.
  static qv::test::SharedFixtures fixtures({
      // DVD-shaped video for the jobs: 30 pictures.
      {"ntsc.m2v", ffmpeg(qv::test::TestPattern("720x480", "30000/1001") + " -t 1 -aspect 4:3 " +
                          qv::test::BoardVideo("6M", 15, 2) + " ")},
      {"pal.m2v", ffmpeg(probeVideo + "25 -t 0.2" + shape)},
      {"film.m2v", ffmpeg(probeVideo + "24000/1001 -t 0.2" + shape)},
      {"p50.m2v", ffmpeg(probeVideo + "50 -t 0.2" + shape)},
      {"a.ac3", ffmpeg(sine + "-t 1 -c:a ac3 -b:a 448k -f ac3 ")},
      {"a44.ac3", ffmpeg("-f lavfi -i sine=f=440:sample_rate=44100 -ac 2 -t 1 -c:a ac3 -b:a 192k -f ac3 ")},
      // Video as ordinary encoders make it, two seconds of each shape; audio as long as the video.
      {"ntsc_closed.m2v", ffmpeg(qv::test::TestPattern("720x480", "30000/1001") + " -t 2 -aspect 4:3 " +
                                 qv::test::BoardVideo("6M", 15, 2, true) + " ")},
      {"ntsc_open.m2v", ffmpeg(qv::test::TestPattern("720x480", "30000/1001") + " -t 2 -aspect 4:3 " +
                               qv::test::BoardVideo("6M", 15, 2, false) + " ")},
      {"ntsc_ip.m2v", ffmpeg(qv::test::TestPattern("720x480", "30000/1001") + " -t 2 -aspect 4:3 " +
                             qv::test::BoardVideo("6M", 15, 0, false) + " ")},
      {"pal_closed.m2v", ffmpeg(qv::test::TestPattern("720x576", "25") + " -t 2 -aspect 4:3 " +
                                qv::test::BoardVideo("6M", 12, 2, true) + " ")},
      {"pal_open.m2v", ffmpeg(qv::test::TestPattern("720x576", "25") + " -t 2 -aspect 4:3 " +
                              qv::test::BoardVideo("6M", 12, 2, false) + " ")},
      {"pal_ip.m2v", ffmpeg(qv::test::TestPattern("720x576", "25") + " -t 2 -aspect 4:3 " +
                            qv::test::BoardVideo("6M", 12, 0, false) + " ")},
      {"a2.ac3", ffmpeg(sine + "-t 2 -c:a ac3 -b:a 448k -f ac3 ")},
      {"a6.ac3", ffmpeg(sine + "-t 6 -c:a ac3 -b:a 448k -f ac3 ")},
      // One stream three times over: three sequences, each beginning with a closed GOP.
      {"ntsc_thrice.m2v",
       [](const std::string& path) {
         // This maker enters Fixtures again, so it may run only after the static has been
         // constructed; entering it during the construction would be undefined behaviour. Asking
         // by name also makes the source file first if no test has needed it yet.
         const std::string one = Fixtures().Path("ntsc_closed.m2v");
         if (one.empty()) return false;
         const Bytes bytes = ReadFileBytes(one);
         Bytes three;
         // Three copies of two seconds give six seconds of video, which is why this stream is
         // paired with a6.ac3.
         for (int i = 0; i < 3; ++i) three.insert(three.end(), bytes.begin(), bytes.end());
         return qv::test::WriteFileBytes(path, three);
       }},
      {"a.mp2", ffmpeg(sine + "-t 1 -c:a mp2 -b:a 384k -f mp2 ")},
      {"mono.mp2", ffmpeg("-f lavfi -i sine=f=440:sample_rate=44100 -ac 1 -t 0.2 -c:a mp2 -b:a 64k -f mp2 ")},
      // 48000 samples: a multiple of the 80 samples of an LPCM frame.
      {"a.wav", ffmpeg(sine + "-t 1 -c:a pcm_s16le -bitexact -map_metadata -1 ")},
      // Without -bitexact ffmpeg puts a LIST chunk between "fmt " and "data".
      {"list.wav", ffmpeg("-f lavfi -i sine=f=440:sample_rate=44100 -ac 1 -t 0.1 -c:a pcm_s16le ")},
      // 24-bit samples get the extensible format tag.
      {"s24.wav", ffmpeg(sine + "-t 0.1 -c:a pcm_s24le ")},
      // The AC-3 file with the bytes of every 16-bit word exchanged.
      {"swapped.ac3",
       [](const std::string& path) {
         // Takes its input from another fixture, as the tripled video does, and fails together
         // with it.
         const std::string plain = Fixtures().Path("a.ac3");
         if (plain.empty()) return false;
         Bytes ac3 = ReadFileBytes(plain);
         for (size_t i = 0; i + 1 < ac3.size(); i += 2) std::swap(ac3[i], ac3[i + 1]);
         return qv::test::WriteFileBytes(path, ac3);
       }},
  });
  return fixtures;
}

// Each probe gets a path, either from the shared ffmpeg fixtures or from bytes written by Made.
// The file layer the probes read through is opened before every test and closed after it.
class ProbeTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, qvmanFInit());
    QV_REQUIRE_ORACLES("ffmpeg");
  }
  void TearDown() override { (void)qvmanFExit(); }

  // An empty path marks a failed ffmpeg run. It is recorded as a failure, but the test goes on, so
  // the probe's own expectation may fail as well.
  std::string Fixture(const char* name) const {
    std::string path = Fixtures().Path(name);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
    return path;
  }
  // Files go into the test's root under the given name, so two cases of one table must not share a
  // name: all files are made before the first probe runs.
  std::string Made(const char* name, const Bytes& data) const {
    const std::string path = qv::sys::Root() + "/" + name;
    EXPECT_TRUE(qv::test::WriteFileBytes(path, data));
    return path;
  }
};

using Probe = int32_t (*)(const char*, uint16_t*, uint32_t*, uint16_t*, uint32_t*);

// One call of a probe and the five results it must give. In the failing cases all four values are
// expected to be zero.
struct AudioCase {
  const char* name;
  Probe probe;
  std::string path;
  int32_t status;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  uint32_t bitRate;
};

void CheckAudioCases(const std::vector<AudioCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The outputs start at 99, so a zero after a failed probe proves that the probe wrote it and
    // did not simply return early.
    uint16_t channels = 99, bits = 99;
    uint32_t rate = 99, bitRate = 99;
    EXPECT_EQ(c.status, c.probe(c.path.c_str(), &channels, &rate, &bits, &bitRate));
    EXPECT_EQ(c.channels, channels);
    EXPECT_EQ(c.rate, rate);
    EXPECT_EQ(c.bits, bits);
    EXPECT_EQ(c.bitRate, bitRate);
  }
}

TEST_F(ProbeTest, PCMWAV) {
  // The content does not matter, as the probes look only at the headers; the bytes just give the
  // data chunk a size.
  const Bytes samples(64, 0);
  Bytes fmt40 = Fmt(1, 2, 48000, 16, 40);
  // The expected bit rate is rate times channels times bits: 48000 * 2 * 16 = 1536000, and 32000 *
  // 1 * 8 = 256000. Each kind of damage has its own code, except that the extensible tag and float
  // samples share -31266, as both are format tags other than plain PCM.
  const std::vector<AudioCase> cases = {
      {"plain 44-byte header", GetAudioInfoFromPCMWAV, Fixture("a.wav"), 0, 2, 48000, 16, 1536000},
      {"mono 44.1 kHz, LIST before data", GetAudioInfoFromPCMWAV, Fixture("list.wav"), 0, 1, 44100, 16, 705600},
      {"extensible format tag", GetAudioInfoFromPCMWAV, Fixture("s24.wav"), -31266, 0, 0, 0, 0},
      {"LIST chunk before fmt", GetAudioInfoFromPCMWAV,
       Made("listfirst.wav", Riff("RIFF", "WAVE", {{"LIST", Bytes(26, 'x')}, {"fmt ", Fmt(1, 1, 32000, 8)},
                                              {"data", samples}})),
       0, 1, 32000, 8, 256000},
      {"40-byte fmt chunk read from its first 24 bytes", GetAudioInfoFromPCMWAV,
       Made("fmt40.wav", Riff("RIFF", "WAVE", {{"fmt ", fmt40}, {"fact", Bytes(4, 0)}, {"data", samples}})), 0, 2,
       48000, 16, 1536000},
      {"no data chunk", GetAudioInfoFromPCMWAV, Made("nodata.wav", Riff("RIFF", "WAVE", {{"fmt ", Fmt(1, 2, 48000, 16)}})),
       -31259, 0, 0, 0, 0},
      {"no fmt chunk", GetAudioInfoFromPCMWAV, Made("nofmt.wav", Riff("RIFF", "WAVE", {{"data", samples}})), -31262,
       0, 0, 0, 0},
      {"not RIFF", GetAudioInfoFromPCMWAV,
       Made("rifx.wav", Riff("RIFX", "WAVE", {{"fmt ", Fmt(1, 2, 48000, 16)}, {"data", samples}})), -31264, 0, 0,
       0, 0},
      {"not WAVE", GetAudioInfoFromPCMWAV,
       Made("avi.wav", Riff("RIFF", "AVI ", {{"fmt ", Fmt(1, 2, 48000, 16)}, {"data", samples}})), -31265, 0, 0, 0,
       0},
      {"float samples", GetAudioInfoFromPCMWAV,
       Made("float.wav", Riff("RIFF", "WAVE", {{"fmt ", Fmt(3, 2, 48000, 32)}, {"data", samples}})), -31266, 0, 0,
       0, 0},
      {"shorter than the RIFF header", GetAudioInfoFromPCMWAV, Made("short.wav", Bytes{'R', 'I', 'F', 'F', 0, 0}),
       -31263, 0, 0, 0, 0},
      {"missing file", GetAudioInfoFromPCMWAV, qv::sys::Root() + "/none.wav", -11201, 0, 0, 0, 0},
  };
  CheckAudioCases(cases);
  // Every output may be null.
  EXPECT_EQ(0, GetAudioInfoFromPCMWAV(Fixture("a.wav").c_str(), nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ProbeTest, AC3) {
  Bytes late = Bytes(6, 0x55);  // junk of even length before the first sync word
  for (uint8_t b : AC3Header(0, 30, 2)) late.push_back(b);
  // Two neighbouring frmsizecod values share a bit rate, so 9 falls in the fifth pair, 64 kbit/s,
  // and 37 in the last, 640 kbit/s. Code 38 lies beyond the table and still succeeds, with a bit
  // rate of 0. The fixed fscod 3 is reserved and refused. A sync word with too few bytes behind it
  // gives another code than no sync word.
  const std::vector<AudioCase> cases = {
      {"ffmpeg 448 kbit/s stereo", GetAudioInfoFromAC3, Fixture("a.ac3"), 0, 2, 48000, 16, 448000},
      {"byte-swapped file", GetAudioInfoFromAC3, Fixture("swapped.ac3"), 0, 2, 48000, 16, 448000},
      {"frmsizecod 9, 44.1 kHz, mono", GetAudioInfoFromAC3, Made("c9.ac3", AC3Header(1, 9, 1)), 0, 1, 44100, 16,
       64000},
      {"frmsizecod 37, 32 kHz, 3/2", GetAudioInfoFromAC3, Made("c37.ac3", AC3Header(2, 37, 7)), 0, 5, 32000, 16,
       640000},
      {"frmsizecod 38 has no rate", GetAudioInfoFromAC3, Made("c38.ac3", AC3Header(0, 38, 4)), 0, 3, 48000, 16, 0},
      {"sync word after junk", GetAudioInfoFromAC3, Made("late.ac3", late), 0, 2, 48000, 16, 448000},
      {"fscod 3", GetAudioInfoFromAC3, Made("fs3.ac3", AC3Header(3, 30, 2)), -31269, 0, 0, 0, 0},
      {"no sync word", GetAudioInfoFromAC3, Made("none.ac3", Bytes(100, 0x42)), -31260, 0, 0, 0, 0},
      {"header cut short", GetAudioInfoFromAC3, Made("cut.ac3", Bytes{0x00, 0x00, 0x0B, 0x77, 0x12}), -31261, 0, 0,
       0, 0},
      {"missing file", GetAudioInfoFromAC3, qv::sys::Root() + "/none2.ac3", -11200, 0, 0, 0, 0},
  };
  CheckAudioCases(cases);
}

TEST_F(ProbeTest, MPEG1Audio) {
  // In the third header byte the top four bits are the bit-rate index and the next two the
  // sampling frequency: 0xE8 is index 14 with frequency 2, 32 kHz, and 0xEC has the reserved
  // frequency 3. Unlike the AC-3 probe, this one does not search: a valid header one byte into the
  // file is refused.
  const std::vector<AudioCase> cases = {
      {"ffmpeg 384 kbit/s stereo", GetAudioInfoFromM1A, Fixture("a.mp2"), 0, 2, 48000, 16, 384000},
      {"ffmpeg 64 kbit/s mono 44.1 kHz", GetAudioInfoFromM1A, Fixture("mono.mp2"), 0, 1, 44100, 16, 64000},
      {"32 kHz, bitrate_index 14", GetAudioInfoFromM1A, Made("k32.mp2", Bytes{0xFF, 0xFD, 0xE8, 0x00}), 0, 2, 32000,
       16, 384000},
      {"does not start with a frame header", GetAudioInfoFromM1A,
       Made("late.mp2", Bytes{0x00, 0xFF, 0xFD, 0xE4, 0x00}), -31864, 0, 0, 0, 0},
      {"sampling_frequency 3", GetAudioInfoFromM1A, Made("fs3.mp2", Bytes{0xFF, 0xFD, 0xEC, 0x00}), -31866, 0, 0, 0,
       0},
      {"shorter than a header", GetAudioInfoFromM1A, Made("short.mp2", Bytes{0xFF, 0xFD}), -31863, 0, 0, 0, 0},
      {"missing file", GetAudioInfoFromM1A, qv::sys::Root() + "/none.mp2", -11402, 0, 0, 0, 0},
  };
  CheckAudioCases(cases);
}

TEST_F(ProbeTest, MPEG2VideoFrameRate) {
  const uint32_t unsplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
  struct Case {
    const char* name;
    std::string path;
    int32_t status;
    uint32_t rate;
  };
  // Rates are in units of 1/10000 Hz, so 29.97 Hz is 299700. With a lead of 2045 bytes the prefix
  // 00 00 01 fills offsets 2045 to 2047 and B3 stands at 2048, so the search must carry a partial
  // match across that boundary. The tiny file has only 26 bytes.
  const Case cases[] = {
      {"29.97 Hz", Fixture("ntsc.m2v"), 0, 299700},
      {"25 Hz", Fixture("pal.m2v"), 0, 250000},
      {"23.976 Hz refused", Fixture("film.m2v"), -31268, 0},
      {"50 Hz refused", Fixture("p50.m2v"), -31268, 0},
      {"smaller than one block", Made("tiny.m2v", SequenceHeader(10, 3)), 0, 250000},
      {"header across two blocks", Made("split.m2v", SequenceHeader(2045, 4)), 0, 299700},
      {"no sequence header", Made("none.m2v", Bytes(5000, 0x00)), -31270, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t rate = 99;
    EXPECT_EQ(c.status, GetVideoInfoFromMPEG2(c.path.c_str(), unsplit, &rate));
    EXPECT_EQ(c.rate, rate);
  }
}

// ---- Jobs through the exports -----------------------------------------------------------------------------------

class FileMultiplexTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    QV_REQUIRE_ORACLES("ffmpeg");
    qv::sys::Timeouts t = qv::sys::CurrentTimeouts();
    t.fileOutputEventMs = 20;
    t.threadEndMs = 60'000;
    // The short time-outs are in place before the manager starts. As a member, the guard is
    // destroyed after TearDown, so they still hold while the manager shuts down.
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(t);
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    // Reached only when the manager came up, since a failed assertion leaves SetUp. TearDown runs
    // in either case and must not close a manager that never opened.
    m_init = true;
  }
  void TearDown() override {
    if (m_init) (void)qvExitManager();
  }

  std::string Out(const char* name) const { return qv::sys::Root() + "/" + name; }
  std::string Fixture(const char* name) const {
    std::string path = Fixtures().Path(name);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not make " << name;
    return path;
  }

  /// Runs one job to its end and gives the final status.
  SqvStatus Run(uint16_t format, const std::string& video, const std::string& audio, const std::string& out,
                int32_t* created) {
    // The condition holds bare pointers into the caller's strings, which stay alive until the job
    // has ended because both calls are made in here.
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodMux;
    cond.mux.szInputVideoFile = video.c_str();
    cond.mux.szInputAudioFile = audio.c_str();
    cond.mux.szOutputFile = out.c_str();
    cond.mux.fuwOption = format;
    HEOBJ obj = nullptr;
    SqvStatus status{};
    *created = qvCreateEncObject(nullptr, &cond, &obj);
    // Only an object that was created can be ended. The call itself is expected to return 0 even
    // for a job that failed, whose error is in the status; without an object the status stays all
    // zero and `created` tells why.
    if (*created == 0) {
      EXPECT_EQ(0, qvEndEnc(obj, &status));
    }
    return status;
  }

  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  bool m_init = false;
};

// Checks one VOB from several sides: the counts in the status, the pack structure, the stream
// list, whether dvdauthor accepts it, and whether both streams come out as they went in.
TEST_F(FileMultiplexTest, VideoWithEachAudioBecomesAVOBThatGivesBothBack) {
  QV_REQUIRE_ORACLES("psreport", "ffprobe", "dvdauthor");
  struct Case {
    const char* name;
    uint16_t format;
    const char* audio;
    const char* extract;     // ffmpeg output options for the audio stream
    std::string expected;    // what the audio must come back as
    uint32_t headerBytes;    // in front of the audio data
    uint32_t bytesPerFrame;  // and samples per frame, for the sample count
    uint32_t samplesPerFrame;
    const char* stream;      // the audio stream as ffprobe lists it
  };
  // A frame at 48 kHz has bit rate * samples / 48000 / 8 bytes: AC-3 at 448 kbit/s with 1536
  // samples gives 1792, MPEG-1 audio at 384 kbit/s with 1152 samples gives 1152. An LPCM sample is
  // 4 bytes for two channels. The third case drops bit 0x40 and still expects MPEG-1 audio.
  const Case cases[] = {
      {"AC-3", 0x8021, "a.ac3", "-c copy -f ac3", Fixture("a.ac3"), 0, 1792, 1536, "codec_name=ac3|id=0x80"},
      {"MPEG-1 audio", 0x8041, "a.mp2", "-c copy -f mp2", Fixture("a.mp2"), 0, 1152, 1152,
       "codec_name=mp2|id=0x1c0"},
      {"MPEG-1 audio without its bit", 0x8001, "a.mp2", "-c copy -f mp2", Fixture("a.mp2"), 0, 1152, 1152,
       "codec_name=mp2|id=0x1c0"},
      {"LPCM", 0x8011, "a.wav", "-f s16le", "", 44, 4, 1, "codec_name=pcm_dvd|id=0xa0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string vob = Out("out.vob");
    int32_t created = -1;
    const SqvStatus st = Run(c.format, Fixture("ntsc.m2v"), Fixture(c.audio), vob, &created);
    ASSERT_EQ(0, created);
    EXPECT_EQ(0, st.dwErrorCode);
    EXPECT_EQ(30u, st.udwNumVideoFrame);
    const auto audioBytes = std::filesystem::file_size(Fixture(c.audio)) - c.headerBytes;
    // The division comes first, so only whole frames count: the one-second WAV has 192000 / 4 * 1
    // = 48000 samples.
    EXPECT_EQ(audioBytes / c.bytesPerFrame * c.samplesPerFrame, st.udwNumAudioSample);
    const uint64_t size = std::filesystem::file_size(vob);
    // A VOB consists of packs of 2048 bytes, so any remainder would mean a pack cut short.
    EXPECT_EQ(0u, size % 2048);
    // The status splits the 64-bit size into two words, which have to be joined before the
    // comparison; a multiplexed job reports its single file under index 0.
    EXPECT_EQ(size, uint64_t{st.udwByteOfDataHigh[0]} << 32 | st.udwByteOfData[0]);

    EXPECT_TRUE(Shell("psreport " + vob));
    const std::string streams = Out("streams.txt");
    // Shell sends the output of the whole command to /dev/null, but the redirection written here
    // is the inner one and wins, so the list does reach the file.
    EXPECT_TRUE(Shell("ffprobe -v error -show_entries stream=id,codec_name -of compact " + vob + " >" + streams));
    const Bytes listed = ReadFileBytes(streams);
    const std::string text(listed.begin(), listed.end());
    for (const char* expected : {"codec_name=dvd_nav_packet|id=0x1bf", "codec_name=mpeg2video|id=0x1e0", c.stream})
      EXPECT_NE(std::string::npos, text.find(expected)) << expected << " not in:\n" << text;
    // dvdauthor takes the VOB without an error or a warning.
    const std::string dvd = Out("dvd");
    // The first run adds the title and the second writes the disc's table of contents. The second
    // appends to the log, so the search below sees the messages of both.
    EXPECT_TRUE(Shell("VIDEO_FORMAT=NTSC dvdauthor -o " + dvd + " -t " + vob + " >" + Out("author.txt") +
                      " 2>&1 && VIDEO_FORMAT=NTSC dvdauthor -o " + dvd + " -T >>" + Out("author.txt") + " 2>&1"));
    // grep succeeds only when it finds a line, so failure is the wanted result. A missing log
    // would fail too, which is why the authoring command has its own check before this.
    EXPECT_FALSE(Shell("grep -E 'ERR|WARN' " + Out("author.txt")));
    // The next case must author into a new directory rather than add its title to this one.
    std::filesystem::remove_all(dvd);
    // The output names are the same in all cases, and -y lets ffmpeg overwrite them without
    // asking.
    EXPECT_TRUE(Shell("ffmpeg -v error -y -i " + vob + " -map 0:v -c copy -f mpeg2video " + Out("v.m2v")));
    EXPECT_EQ(ReadFileBytes(Fixture("ntsc.m2v")), ReadFileBytes(Out("v.m2v")));
    EXPECT_TRUE(Shell("ffmpeg -v error -y -i " + vob + " -map 0:a " + c.extract + " " + Out("a.out")));
    Bytes expected;
    // Only the LPCM case leaves `expected` empty: its stream is decoded instead of copied, so it
    // is compared with the samples behind the WAV's 44-byte header.
    if (c.expected.empty()) {
      // LPCM decodes to the WAV's samples.
      const Bytes wav = ReadFileBytes(Fixture("a.wav"));
      expected.assign(wav.begin() + 44, wav.end());
    } else {
      expected = ReadFileBytes(c.expected);
    }
    EXPECT_EQ(expected, ReadFileBytes(Out("a.out")));
  }
}

// Streams of ordinary encoders: closed GOPs with B pictures, open GOPs, no B pictures at all, at both rates, and
// one stream concatenated three times. Each picture is shown one frame after the one before, the audio starts
// with the first picture shown, dvdauthor takes the VOB, and both streams come back as they went in.
struct EncoderStream {
  const char* name;
  const char* video;
  const char* audio;
  // Ticks of the 90 kHz clock per picture: 90000 * 1001 / 30000 = 3003 for NTSC and 90000 / 25 =
  // 3600 for PAL.
  int64_t period;
  int64_t firstShown;  // with B pictures one frame after the first decoding time 17162, without at it
  const char* format;  // dvdauthor's VIDEO_FORMAT
};

class EncoderStreamMultiplexTest : public FileMultiplexTest, public ::testing::WithParamInterface<EncoderStream> {};

TEST_P(EncoderStreamMultiplexTest, StreamsOfOrdinaryEncodersArePresentedInDisplayOrder) {
  QV_REQUIRE_ORACLES("ffprobe", "dvdauthor");
  const EncoderStream& c = GetParam();
  const std::string vob = Out("shape.vob");
  int32_t created = -1;
  const SqvStatus st = Run(0x8021, Fixture(c.video), Fixture(c.audio), vob, &created);
  ASSERT_EQ(0, created);
  ASSERT_EQ(0, st.dwErrorCode);
  const qv::test::Presentation shown = qv::test::ProbePresentation(vob);
  // The helper describes what it finds as text, so comparing with the empty string puts the
  // description into the failure message.
  EXPECT_EQ("", qv::test::PresentationFaults(shown, c.period));
  // Guards the access to the first element below.
  ASSERT_FALSE(shown.videoTimes.empty());
  EXPECT_EQ(c.firstShown, shown.videoTimes[0]);
  // Sound and picture have to begin on the same tick, so the audio start moves along when B
  // pictures delay the first picture shown.
  EXPECT_EQ(c.firstShown, shown.firstAudio);

  const std::string dvd = Out("dvd");
  const std::string author = Out("author.txt");
  // Only the title is authored here; the stream shape matters for that step and not for the table
  // of contents.
  EXPECT_TRUE(Shell(std::string("VIDEO_FORMAT=") + c.format + " dvdauthor -o " + dvd + " -t " + vob + " >" + author +
                    " 2>&1"));
  EXPECT_FALSE(Shell("grep -E 'ERR|WARN' " + author)) << qv::test::ReadFileText(author);
  std::filesystem::remove_all(dvd);

  EXPECT_TRUE(Shell("ffmpeg -v error -y -i " + vob + " -map 0:v -c copy -f mpeg2video " + Out("v.m2v")));
  EXPECT_TRUE(ReadFileBytes(Fixture(c.video)) == ReadFileBytes(Out("v.m2v")));
  EXPECT_TRUE(Shell("ffmpeg -v error -y -i " + vob + " -map 0:a -c copy -f ac3 " + Out("a.out")));
  EXPECT_TRUE(ReadFileBytes(Fixture(c.audio)) == ReadFileBytes(Out("a.out")));
}

// With B pictures the first picture is shown one period after 17162: 17162 + 3003 = 20165 for NTSC
// and 17162 + 3600 = 20762 for PAL. The names become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, EncoderStreamMultiplexTest,
    ::testing::Values(EncoderStream{"NtscClosed", "ntsc_closed.m2v", "a2.ac3", 3003, 20165, "NTSC"},
                      EncoderStream{"NtscOpen", "ntsc_open.m2v", "a2.ac3", 3003, 20165, "NTSC"},
                      EncoderStream{"NtscIP", "ntsc_ip.m2v", "a2.ac3", 3003, 17162, "NTSC"},
                      EncoderStream{"PalClosed", "pal_closed.m2v", "a2.ac3", 3600, 20762, "PAL"},
                      EncoderStream{"PalOpen", "pal_open.m2v", "a2.ac3", 3600, 20762, "PAL"},
                      EncoderStream{"PalIP", "pal_ip.m2v", "a2.ac3", 3600, 17162, "PAL"},
                      EncoderStream{"NtscThrice", "ntsc_thrice.m2v", "a6.ac3", 3003, 20165, "NTSC"}),
    [](const ::testing::TestParamInfo<EncoderStream>& info) { return std::string(info.param.name); });

TEST_F(FileMultiplexTest, RefusedInputsEndTheJobWithTheirCode) {
  // The file is never made: the name has to be refused for its length, with a code of its own and
  // not as a missing file.
  const std::string tooLong = qv::sys::Root() + "/" + std::string(300, 'n') + ".ac3";
  struct Case {
    const char* name;
    uint16_t format;
    std::string video;
    std::string audio;
    int32_t code;
  };
  const Case cases[] = {
      {"23.976 Hz video", 0x8021, Fixture("film.m2v"), Fixture("a.ac3"), -31268},
      {"50 Hz video", 0x8021, Fixture("p50.m2v"), Fixture("a.ac3"), -31268},
      {"no audio name", 0x8021, Fixture("ntsc.m2v"), "", -31250},
      {"over-long audio name", 0x8021, Fixture("ntsc.m2v"), tooLong, -31251},
      {"neither VOB nor a stream bit", 0x4000, Fixture("ntsc.m2v"), Fixture("a.ac3"), -31255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t created = -1;
    // Creating the job succeeds even with input it will refuse. The refusal comes from the running
    // job and is read from the final status, so both values are checked.
    const SqvStatus st = Run(c.format, c.video, c.audio, Out("bad.vob"), &created);
    ASSERT_EQ(0, created);
    EXPECT_EQ(c.code, st.dwErrorCode);
    EXPECT_EQ(1u, st.fudwErrorModule);
  }
}

TEST_F(FileMultiplexTest, AudioRefusedAfterTheVOBIsMadeEndsAtOnceAndTheVOBStaysAsTheStatusSays) {
  // The file-output thread's time-outs last an hour: the job ends within the test's wait only when its error
  // end wakes that thread rather than waiting for it.
  qv::sys::Timeouts t = qv::sys::CurrentTimeouts();
  // 3600000 ms is one hour. The copy keeps the fixture's other values, among them the 60 s limit
  // for a thread to end, which is what a sleeping output thread would run into.
  t.fileOutputEventMs = 3'600'000;
  // This guard is local, so the fixture's short time-outs are back before TearDown closes the
  // manager.
  qv::sys::ScopedTimeouts hour(t);
  const std::string vob = Out("refused.vob");
  int32_t created = -1;
  // A DVD carries AC-3 at 48 kHz only: the audio is refused at its first packet, after pictures went out.
  const SqvStatus st = Run(0x8021, Fixture("ntsc.m2v"), Fixture("a44.ac3"), vob, &created);
  ASSERT_EQ(0, created);
  EXPECT_EQ(-31540, st.dwErrorCode);
  // Proves that the refusal came in the middle of the job; with no pictures written, the checks on
  // the kept file would say little.
  EXPECT_GT(st.udwNumVideoFrame, 0u);
  // Masks out the one bit, so other warnings may be set alongside it.
  EXPECT_EQ(kQvMuxWarningOutputKept, st.fuwMultiplexWarning & kQvMuxWarningOutputKept);
  // file_size throws when the file is missing, so its absence has to end the test here with a
  // clear message.
  ASSERT_TRUE(std::filesystem::exists(vob));
  const uint64_t size = std::filesystem::file_size(vob);
  EXPECT_EQ(size, uint64_t{st.udwByteOfDataHigh[0]} << 32 | st.udwByteOfData[0]);
  // Even a job broken off part way must leave whole packs, and the size in the status has to match
  // what is on disk.
  EXPECT_EQ(0u, size % 2048);
}

}  // namespace
