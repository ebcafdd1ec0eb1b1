// The encode start's rules that depend on settings alone, the debug trace, and the append record of a file past
// 4 GiB read back by Python's struct module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "controller/DebugTrace.h"
#include "controller/EncodeRules.h"
#include "controller/Messages.h"
#include "platform/sys/TempDir.h"
#include "tests/support/Files.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

namespace fs = std::filesystem;

// AudioCodeOf is a table over the audio radio and the sampling index. The codes run in step with
// the index: MPEG audio starts at 5 and Dolby Digital at 1, so radio 1 with index 2 gives 7. Index
// 4 falls back to 0, the code PCM has at each index.
TEST(EncodeRulesTest, AudioCodeByRadioAndSamplingIndex) {
  // Rows: radio 0 PCM, 1 MPEG audio, 2 Dolby Digital, 3 none of them; columns: sampling index 0-4 and -1.
  const uint16_t kCodes[4][6] = {
      {0, 0, 0, 0, 0, 0},
      {5, 6, 7, 8, 0, 0},
      {1, 2, 3, 4, 0, 0},
      {0, 0, 0, 0, 0, 0},
  };
  // Index -1 is tried because plain arithmetic would slip through there: 5 + (-1) would give 4, a
  // Dolby Digital code, where 0 is expected.
  const int kIndexes[6] = {0, 1, 2, 3, 4, -1};
  for (int radio = 0; radio < 4; ++radio) {
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(kCodes[radio][i], AudioCodeOf(radio, kIndexes[i])) << "radio " << radio << " index " << kIndexes[i];
    }
  }
}

// Conversion needs two things at once: a code that stands for 48 kHz and a source rate the
// converter handles. At 44100 Hz, code 5 converts but code 6 does not, since code 6 keeps the
// sound at its own rate.
TEST(EncodeRulesTest, RateConversionOnlyToTheFortyEightKilohertzCodes) {
  const uint32_t kRates[] = {48000, 44100, 32000, 22050, 16000};
  for (uint16_t code = 0; code <= 8; ++code) {
    // These are PCM's code and the first code of the Dolby Digital and MPEG audio rows in the
    // table above, the ones for sampling index 0.
    const bool target48k = code == 0 || code == 1 || code == 5;
    for (uint32_t rate : kRates) {
      // 48000 is already the target rate. 16000 has no conversion, so it passes unchanged even
      // when the code asks for 48 kHz.
      const bool convertible = rate == 44100 || rate == 32000 || rate == 22050;
      EXPECT_EQ(target48k && convertible, RateConversionNeeded(rate, code)) << "code " << code << " rate " << rate;
    }
  }
}

TEST(EncodeRulesTest, VideoModeCodeByStandardAndFrameType) {
  struct Case {
    bool ntsc;
    uint16_t frameType;
    uint16_t code;
  };
  // The same frame type means different things by standard: type 1 gives 1 under NTSC but 4 under
  // PAL. The last row shows that an NTSC type past 2 ends at 4 as well.
  const Case kCases[] = {{true, 0, 0}, {true, 1, 1}, {true, 2, 3}, {false, 0, 2}, {false, 1, 4}, {true, 3, 4}};
  for (const Case& c : kCases) {
    EXPECT_EQ(c.code, VideoModeCode(c.ntsc, c.frameType)) << c.ntsc << " " << c.frameType;
  }
}

// ChooseOutputs turns the output format, the audio radio and the kind of input into a bit word and
// up to two output paths. Each format below 5 and above is run for all three radios on both roads,
// and the transport stream separately.
TEST(EncodeRulesTest, OutputFormatBitsAndPathsByFormatRadioAndInput) {
  using P = OutPath;
  struct Case {
    uint16_t format;
    uint16_t bits[3];  // by radio PCM, MPEG audio, Dolby Digital
    P out0Live, out0File, out1;
  };
  // The bits are a sum: the radio adds 0x10 for PCM, 0x40 for MPEG audio or 0x20 for Dolby Digital
  // to a part fixed by the format. Format 4 with Dolby Digital is 0x4001 + 0x20 = 0x4021. Formats
  // 2 and 15 leave the radio's part out. Format 16 is the one row where live and file input
  // differ, and 7 stands for a format without outputs.
  const Case kCases[] = {
      {0, {0x8011, 0x8041, 0x8021}, P::kVideo, P::kVideo, P::kNone},
      {1, {0x0011, 0x0041, 0x0021}, P::kAudio, P::kAudio, P::kVideo},
      {2, {0x0001, 0x0001, 0x0001}, P::kNone, P::kNone, P::kVideo},
      {3, {0x0010, 0x0040, 0x0020}, P::kAudio, P::kAudio, P::kNone},
      {4, {0x4011, 0x4041, 0x4021}, P::kVideo, P::kVideo, P::kNone},
      {15, {0x4001, 0x4001, 0x4001}, P::kVideo, P::kVideo, P::kNone},
      {16, {0x4010, 0x4040, 0x4020}, P::kAudio, P::kVideo, P::kNone},
      {7, {0, 0, 0}, P::kNone, P::kNone, P::kNone},
  };
  for (const Case& c : kCases) {
    for (int radio = 0; radio < 3; ++radio) {
      for (bool live : {true, false}) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " radio " + std::to_string(radio) +
                     (live ? " live" : " file"));
        const OutputChoice got = ChooseOutputs(c.format, radio, false, false, live);
        EXPECT_EQ(c.bits[radio], got.fuwOutFormat);
        EXPECT_EQ(live ? c.out0Live : c.out0File, got.out[0]);
        EXPECT_EQ(c.out1, got.out[1]);
      }
    }
  }
  // The transport stream takes its audio from its two boxes, whatever the radio.
  struct TsCase {
    bool mpeg, dolby;
    uint16_t bits;
  };
  // One box alone adds its audio bit to 0x1001, so the MPEG-Audio box gives 0x1041. Both boxes
  // together give 0x0011, the value format 1 has with PCM, and no box gives 0. The video path
  // stays the first output in all four cases.
  for (const TsCase& c : {TsCase{true, false, 0x1041}, TsCase{false, true, 0x1021}, TsCase{true, true, 0x0011},
                          TsCase{false, false, 0}}) {
    const OutputChoice got = ChooseOutputs(5, kRadioPcm, c.mpeg, c.dolby, true);
    EXPECT_EQ(c.bits, got.fuwOutFormat) << c.mpeg << c.dolby;
    EXPECT_EQ(OutPath::kVideo, got.out[0]);
    EXPECT_EQ(OutPath::kNone, got.out[1]);
  }
}

TEST(EncodeRulesTest, DownloadModeNameOfEveryRowAndOption) {
  struct Case {
    const char* row;
    DownloadModeChoice choice;  // audio option set per column below
    const char* names[3];
  };
  // The three names of a row belong to audio options 0, 1 and 2. The fourth value of each choice
  // is the output format, where 5 is the transport stream. With both boxes ticked the option no
  // longer matters, and with none the name chosen by the earlier rows stands.
  const Case kCases[] = {
      {"MPEG audio radio",
       {kRadioMpeg, 7, 0, 0, false, false, false},
       {"KR-Ruzozududi-R3-MPEG-Audio", "KR-Ruzozududi-R4-At-MPEG-Audio", "KR-Ruzozududi-R4-Av-MPEG-Audio"}},
      {"760 series",
       {kRadioPcm, 5, 0, 1, false, false, false},
       {"QV-Ruzozududi-R1-KR760", "KR-Ruzozududi-R4-At-KR760", "KR-Ruzozududi-R4-Av-KR760"}},
      {"540 series",
       {kRadioDolby, 4, 0, 4, false, false, false},
       {"QV-Ruzozududi-R1-KR540", "KR-Ruzozududi-R4-At-KR540", "KR-Ruzozududi-R4-Av-KR540"}},
      {"transport stream, MPEG-Audio box",
       {kRadioPcm, 7, 0, 5, false, true, false},
       {"KR-Ruzozududi-TS-MPEG-Audio", "KR-Ruzozududi-TS-At-MPEG-Audio", "KR-Ruzozududi-TS-Av-MPEG-Audio"}},
      {"transport stream, Dolby Digital box",
       {kRadioPcm, 7, 0, 5, false, false, true},
       {"KR-Ruzozududi-TS-KR760", "KR-Ruzozududi-TS-At-KR760", "KR-Ruzozududi-TS-Av-KR760"}},
      {"transport stream, both boxes",
       {kRadioPcm, 7, 0, 5, true, true, true},
       {"QV-Ruzozududi-R1-KR760", "QV-Ruzozududi-R1-KR760", "QV-Ruzozududi-R1-KR760"}},
      {"transport stream, no box: the first rows' name stays",
       {kRadioMpeg, 7, 0, 5, false, false, false},
       {"KR-Ruzozududi-R3-MPEG-Audio", "KR-Ruzozududi-R4-At-MPEG-Audio", "KR-Ruzozududi-R4-Av-MPEG-Audio"}},
  };
  for (const Case& c : kCases) {
    for (uint16_t option = 0; option < 3; ++option) {
      // The table is const, so the option goes into a copy for each column.
      DownloadModeChoice choice = c.choice;
      choice.audioOption = option;
      EXPECT_EQ(c.names[option], Message(DownloadModeMessage(choice))) << c.row << ", option " << option;
    }
  }
}

TEST(EncodeRulesTest, NamedPipePathsIncludeAnotherMachinesPipes) {
  struct Case {
    const char* path;
    bool pipe;
  };
  // With the C++ escapes undone, a pipe path is two backslashes, a machine name or a dot, then a
  // folder that is exactly "pipe". A drive letter, another share name, "pipex" and a single
  // leading backslash each break one part of that pattern.
  const Case kCases[] = {
      {"\\\\.\\pipe\\x", true},      {"\\\\host\\pipe\\x", true},  {"c:\\pipe\\x", false},
      {"\\\\host\\share\\x", false}, {"\\\\.\\pipex", false},      {"\\pipe\\x", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.pipe, IsNamedPipePath(c.path)) << c.path;
}

TEST(EncodeRulesTest, SizeTextInWholeKilobytesWithThousandsCommas) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  // Sizes are cut down to whole kilobytes, so 2047 bytes is 1KB, but a file that is not empty
  // never shows as 0KB: 1 byte gives 1KB. 5 GiB is 5,242,880 KB, which also shows that the byte
  // count is handled in 64 bits.
  const Case kCases[] = {
      {0, "0KB"},           {1, "1KB"},
      {1023, "1KB"},        {1024, "1KB"},
      {2047, "1KB"},        {1234 * 1024, "1,234KB"},
      {999 * 1024, "999KB"}, {5ull << 30, "5,242,880KB"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.text, FormatSizeText(c.bytes)) << c.bytes;
}

TEST(EncodeRulesTest, ConversionQualityByRateAndItsCharacter) {
  // The three values differ, so a lookup that mixes up two rates fails.
  const std::array<int32_t, 3> srq{1, 2, 0};  // SRQ441, SRQ32, SRQ2205
  EXPECT_EQ(1, ConversionQualityFor(44100, srq));
  EXPECT_EQ(2, ConversionQualityFor(32000, srq));
  EXPECT_EQ(0, ConversionQualityFor(22050, srq));
  struct Case {
    int32_t quality;
    char character;
  };
  // Qualities 0 to 3 map to their own digit. A value outside that range, on either side, gets the
  // character of the highest quality.
  for (const Case& c : {Case{0, '0'}, Case{1, '1'}, Case{2, '2'}, Case{3, '3'}, Case{9, '3'}, Case{-1, '3'}}) {
    EXPECT_EQ(c.character, QualityCharacter(c.quality)) << c.quality;
  }
}

class DebugTraceTest : public qv::test::RootedTest {};

TEST_F(DebugTraceTest, StartsAnewWhenFreshAppendsOtherwiseAndCutsLongLines) {
  DebugTraceFile trace;
  ASSERT_FALSE(trace.Path().empty());
  EXPECT_EQ(sys::TempDir() + "/KrDebug.tmp", trace.Path());
  trace.Write("E-No1");
  trace.Write("E-No2");
  EXPECT_EQ("E-No1\nE-No2\n", qv::test::ReadFileText(trace.Path()));
  // After Restart the next write replaces what the file holds, so the two E-No lines must be gone
  // from the second comparison.
  trace.Restart();
  // A line keeps at most 126 characters, not counting its newline. 200 are cut to 126, while the
  // line of exactly 126 passes whole and marks the boundary.
  trace.Write(std::string(200, 'x'));
  trace.Write(std::string(126, 'y'));
  EXPECT_EQ(std::string(126, 'x') + "\n" + std::string(126, 'y') + "\n", qv::test::ReadFileText(trace.Path()));
}

TEST_F(DebugTraceTest, APlantedLinkIsNotFollowedAndAnUnopenableTraceIsSkipped) {
  DebugTraceFile trace;
  const std::string victim = m_root.dir() + "/victim";
  { std::ofstream(victim) << "kept\n"; }
  ASSERT_EQ(0, ::symlink(victim.c_str(), trace.Path().c_str()));
  // The first write starts the file and the second appends. Both ways of opening have to leave the
  // link's target alone, so one write would not be enough.
  trace.Write("E-No1");
  trace.Write("E-No2");
  EXPECT_EQ("kept\n", qv::test::ReadFileText(victim));

  // A folder that cannot hold the file: nothing is written and nothing fails.
  DebugTraceFile nowhere(m_root.dir() + "/missing");
  nowhere.Write("E-No1");
  EXPECT_FALSE(fs::exists(nowhere.Path()));
}

class AppendTargetTest : public qv::test::RootedTest {};

TEST_F(AppendTargetTest, CarriesTheWholeLengthOfAFilePastFourGibibytes) {
  const std::string path = m_root.dir() + "/big.vob";
  // 5 GiB is 0x140000000, so the high word is 1 and the low word 0x40000000. A record that kept 32
  // bits would point 1 GiB into the file.
  const uint64_t size = 5ull << 30;
  {
    std::ofstream file(path);
  }
  ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(size)));  // sparse: no disk space taken
  EXPECT_EQ(size, GetExistingFileSize(path));
  // A missing file counts as length 0, so an append to it begins at its start.
  EXPECT_EQ(0u, GetExistingFileSize(m_root.dir() + "/none.vob"));

  const SqvOutTarget target = MakeAppendTarget(path);
  const std::string record = m_root.dir() + "/target.bin";
  {
    // The stream is closed at the end of this block, which flushes the record before Python opens
    // it.
    std::ofstream out(record, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&target), sizeof target);
  }
  // Read at the record's offsets by an outside reader: path char[260], then the offset as two u32, low word first.
  const std::string script =
      "import struct,os,sys; b=open(sys.argv[1],'rb').read(); assert len(b)==268, len(b); "
      "name=b[:260].split(b'\\0')[0].decode(); lo,hi=struct.unpack_from('<II',b,260); "
      "print(name==sys.argv[2], lo|(hi<<32)==os.path.getsize(sys.argv[2]), hi)";
  // The script stands in double quotes for the shell and therefore uses single quotes inside. The
  // two paths are passed unquoted, so the test folder's name must not contain spaces.
  EXPECT_EQ("True True 1\n", qv::test::ShellOutput("python3 -c \"" + script + "\" " + record + " " + path));
}

}  // namespace
}  // namespace qv::controller
