// The multiplexer program: its job parameters, the choices and checks of its preparation, the audio headers it
// reads, its manager record, and whole runs of the program on ffmpeg-made streams checked by ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/CEncParam.h"
#include "manager/CManParam.h"
#include "platform/sys/SharedMemory.h"
#include "plexora/AudioHeaders.h"
#include "plexora/MuxJob.h"
#include "plexora/MuxSharedParam.h"
#include "plexora/Plexora.h"
#include "plexora/PlexoraManager.h"
#include "plexora/PlexoraStatus.h"
#include "stream/areas/CAllocArea.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Presentation.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;
using namespace qv::plexora;

namespace {

using qv::test::Ffmpeg;
using qv::test::ReadFileBytes;
using qv::test::ShellOutput;
using Bytes = std::vector<uint8_t>;

// ---- Job parameters ----------------------------------------------------------------------------------------------

TEST(TSEncParamTest, StreamFlagsGiveTheOutputFormat) {
  struct Case {
    uint16_t flags;
    uint16_t format;
    const char* console;
  };
  const Case cases[] = {
      {0x0013, 0x40E1, "TS mode set\n"}, {0x0010, 0x4001, "TS mode set\n"}, {0x0011, 0x40A1, "TS mode set\n"},
      {0x0012, 0x4041, "TS mode set\n"}, {0x0003, 0x80E1, ""},              {0x0000, 0x8001, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    STSCondition cond{};
    cond.fuwStreamFlags = c.flags;
    int32_t status = -1;
    testing::internal::CaptureStdout();
    CEncParam param(&cond, &status);
    EXPECT_EQ(c.console, testing::internal::GetCapturedStdout());
    ASSERT_EQ(0, status);
    uint16_t format = 0;
    ASSERT_EQ(0, param.GetOutFormat(&format));
    EXPECT_EQ(c.format, format);
  }
}

TEST(TSEncParamTest, AccessorsGiveTheJobAndTheOthersHaveNone) {
  STSCondition cond{};
  cond.szInputVideoFileName = "v.m2$";
  cond.szInputAudio1FileName = "a.mp$";
  cond.szInputAudio2FileName = "a.ac$";
  cond.szOutputFileName = "out.ts";
  cond.vobParam.udwVOBID = 7;
  cond.udwTimingOfInsertPSI = 22500;
  cond.udwSystemRate = 6000000;
  cond.uwVideoPID = 0x100;
  cond.uwAudio1PID = 0x101;
  cond.uwAudio2PID = 0x102;
  cond.uwMapPID = 0x200;
  cond.udwReserved3[8] = 99;
  cond.fuwStreamFlags = kTSJobStreamFlags;
  int32_t status = -1;
  testing::internal::CaptureStdout();
  CEncParam param(&cond, &status);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(0, status);

  uint16_t type = 0;
  ASSERT_EQ(0, param.GetOutType(&type));
  EXPECT_EQ(2, type);
  for (uint32_t index : {0u, 1u, 2u, 7u}) {
    void* out = nullptr;
    ASSERT_EQ(0, param.GetOutPointer(&out, index));
    EXPECT_STREQ("out.ts", static_cast<const char*>(out));
  }
  char text[8];
  ASSERT_EQ(0, param.GetInputVideoFile(text, sizeof(text)));
  EXPECT_STREQ("v.m2$", text);
  ASSERT_EQ(0, param.GetInputAudio1File(text, 4));  // cut to the buffer, terminated
  EXPECT_STREQ("a.m", text);
  ASSERT_EQ(0, param.GetInputAudio2File(text, sizeof(text)));
  EXPECT_STREQ("a.ac$", text);
  SqvVOBParam vob{};
  ASSERT_EQ(0, param.GetVOBParam(&vob));
  EXPECT_EQ(7u, vob.udwVOBID);
  uint32_t words[kTSParamWords] = {};
  ASSERT_EQ(0, param.GetTSParam(words));
  const uint32_t expected[kTSParamWords] = {0, 22500, 6000000, 0x100, 0x101, 0x102, 0, 0x200, 0, 0, 0, 0, 0, 0, 0,
                                            0, 99};
  EXPECT_EQ(0, std::memcmp(expected, words, sizeof(words)));

  EXPECT_STREQ("out.ts", param.TSCondition()->szOutputFileName);

  // A multiplex job of the manager has none of the transport-stream content.
  SqvEncConditionMUX mux{};
  CEncParam other(&mux, &status);
  ASSERT_EQ(0, status);
  EXPECT_EQ(nullptr, other.TSCondition());
  EXPECT_EQ(-31194, other.GetInputAudio1File(text, sizeof(text)));
  EXPECT_EQ(-31195, other.GetInputAudio2File(text, sizeof(text)));
  EXPECT_EQ(-31196, other.GetTSParam(words));
}

// ---- Preparation's choices and checks ---------------------------------------------------------------------------

TEST(MuxJobTest, AudioFilesAreToldByTheThirdLastCharacter) {
  struct Case {
    const char* audio1;
    const char* audio2;
    const char* ac3;
    const char* mpeg1;
  };
  const Case cases[] = {
      {"x.mp$", "x.ac$", "x.ac$", "x.mp$"},
      {"x.ac$", "x.mp$", "x.ac$", "x.mp$"},
      {"x.ac3", "x.mp2", "x.ac3", "x.mp2"},  // the kind is the third-last character, whatever follows it
      {"a.wav", "b.aac", nullptr, nullptr},  // slot 2 is looked at only when slot 1 holds the other kind
      {"a.abc", "b.mzz", "a.abc", "b.mzz"},
      {"x.wav", "y.wav", nullptr, nullptr},
      {"mp", "ac", nullptr, nullptr},  // shorter than three characters: nothing before the name to look at
      {"", "", nullptr, nullptr},
      {"NG", "x.ac$", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.audio1) + " " + c.audio2);
    const char* ac3 = ChooseAC3Path(c.audio1, c.audio2);
    const char* mpeg1 = ChooseMPEG1Path(c.audio1, c.audio2);
    EXPECT_STREQ(c.ac3, ac3);
    EXPECT_STREQ(c.mpeg1, mpeg1);
  }
}

TEST(MuxJobTest, PIDsMustBeInRangeAndApart) {
  struct Case {
    uint32_t map, video, ac3, mpeg1;
    int32_t status;
  };
  const Case cases[] = {
      {0x0100, 0x0101, 0x0102, 0x0103, 0},
      {0x0010, 0x1FFE, 0x0011, 0x1FFD, 0},
      {0x000F, 0x0101, 0x0102, 0x0103, kErrBadPID},
      {0x0100, 0x1FFF, 0x0102, 0x0103, kErrBadPID},       // the null PID
      {0x0100, 0x0101, 0xFFFFFFFF, 0x0103, kErrBadPID},   // a key missing from an INI file
      {0x0100, 0x0101, 0x0102, 0xFFFF, kErrBadPID},       // the same in the shared record's 16 bits
      {0x0000, 0x0101, 0x0102, 0x0103, kErrBadPID},       // the PAT's
      {0x0100, 0x0101, 0x0101, 0x0103, kErrSharedPID},
      {0x0103, 0x0101, 0x0102, 0x0103, kErrSharedPID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.map << " " << c.video << " " << c.ac3 << " " << c.mpeg1);
    EXPECT_EQ(c.status, CheckPIDs(c.map, c.video, c.ac3, c.mpeg1));
  }
}

TEST(MuxJobTest, ExitCodeIsZeroOnlyWhenRunAndCleanUpSucceeded) {
  EXPECT_EQ(0, ExitCodeOf({0, 0}));
  for (PlexoraResult r : {PlexoraResult{-31744, 0}, PlexoraResult{0, -31182}, PlexoraResult{-31300, -31300},
                          PlexoraResult{-256, 0}}) {
    SCOPED_TRACE(r.runStatus);
    EXPECT_EQ(1, ExitCodeOf(r));
  }
}

TEST(MuxJobTest, SharedRecordTextsAreTerminatedBeforeUse) {
  MuxSharedParam record{};
  std::memset(record.szInputVideoFileName, 'v', sizeof(record.szInputVideoFileName));  // no terminator at all
  std::strcpy(record.szOutputFileName, "out.ts");
  record.uwVideoPID = 0x100;
  record.udwSystemRate = -1;
  char paths[4][260];
  STSCondition cond{};
  EXPECT_EQ(kErrNameTooLong, ReadSharedJob(record, paths, &cond)) << "a name without its end is refused";
  EXPECT_EQ(259u, std::strlen(cond.szInputVideoFileName));
  EXPECT_STREQ("out.ts", cond.szOutputFileName);
  EXPECT_EQ(0x100u, cond.uwVideoPID);
  EXPECT_EQ(0xFFFFFFFFu, cond.udwSystemRate);
}

class IniJobTest : public qv::test::RootedTest {};

TEST_F(IniJobTest, MissingKeysReadAsNGAndMinusOne) {
  std::string ini = m_root.dir() + "/job.ini";
  std::ofstream(ini) << "[InputParam]\r\nszInputVideoFileName=/x/v.m2v\r\nuwVideoPID=0x100\r\nudwSystemRate=6000000\r\n";
  char paths[4][260];
  STSCondition cond{};
  EXPECT_EQ(0, ReadIniJob(ini.c_str(), paths, &cond));
  EXPECT_STREQ("/x/v.m2v", cond.szInputVideoFileName);
  EXPECT_STREQ("NG", cond.szInputAudio1FileName);
  EXPECT_STREQ("NG", cond.szOutputFileName);
  EXPECT_EQ(0x100u, cond.uwVideoPID);
  EXPECT_EQ(6000000u, cond.udwSystemRate);
  EXPECT_EQ(0xFFFFFFFFu, cond.uwMapPID);
  EXPECT_EQ(0xFFFFFFFFu, cond.uwAudio2PID);
  EXPECT_EQ(kIniPSIInterval, cond.udwTimingOfInsertPSI);
}

TEST_F(IniJobTest, AJobRecordTooSmallToMapIsRefusedBeforeAnythingElse) {
  bool existed = true;
  auto record = qv::sys::SharedMemory::Create(kMuxSharedParamName, 100, &existed);
  ASSERT_TRUE(record);
  const char* argv[] = {"plexora", "job.ini"};
  testing::internal::CaptureStdout();
  PlexoraResult result = PlexoraMain(2, argv);
  EXPECT_EQ("Failed to File-Mapping! \n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(kErrFileMapping, result.runStatus);
  EXPECT_EQ(1, ExitCodeOf(result));
}

// ---- Manager record -------------------------------------------------------------------------------------------

class PlexoraManagerTest : public qv::test::RootedTest {};

TEST_F(PlexoraManagerTest, RecordCarriesTheVersionAndFourEncoderSlots) {
  int32_t rc = -1;
  qv::plexora::PlexoraManager first(nullptr, nullptr, &rc);
  ASSERT_EQ(0, rc);
  EXPECT_TRUE(first.IsFirst());
  const uint8_t* record = first.Record();
  ASSERT_NE(nullptr, record);
  EXPECT_STREQ("1.00 for Windows", reinterpret_cast<const char*>(record + 904));
  uint32_t numbers[4];
  std::memcpy(numbers, record + 904 + 64, sizeof(numbers));  // minor, major, version, compile number
  EXPECT_EQ(0u, numbers[0]);
  EXPECT_EQ(1u, numbers[1]);
  EXPECT_EQ(1u, numbers[3]);
  uint16_t maxJob = 0;
  ASSERT_EQ(0, first.Param()->GetNumMaxJob(&maxJob));
  EXPECT_EQ(32767, maxJob);

  qv::plexora::PlexoraManager second(nullptr, nullptr, &rc);
  ASSERT_EQ(0, rc);
  EXPECT_FALSE(second.IsFirst());

  STSCondition cond{};
  cond.fuwStreamFlags = kTSJobStreamFlags;
  std::vector<qv::plexora::MuxEncObject*> jobs;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) {
    qv::plexora::MuxEncObject* job = nullptr;
    ASSERT_EQ(0, first.CreateEncObject(&cond, &job));
    jobs.push_back(job);
  }
  qv::plexora::MuxEncObject* fifth = nullptr;
  EXPECT_EQ(-31180, second.CreateEncObject(&cond, &fifth));  // the slots are the record's, shared by both
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nullptr, fifth);
  for (auto* job : jobs) EXPECT_EQ(0, first.EndEncObject(job));
}

// ---- Audio headers --------------------------------------------------------------------------------------------

class AudioHeadersTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    QV_REQUIRE_ORACLES("ffmpeg", "ffprobe");
  }
  std::string Make(const std::string& name, const std::string& args) {
    std::string path = m_root.dir() + "/" + name;
    EXPECT_TRUE(Ffmpeg("-f lavfi -i sine=f=440:sample_rate=" + args + " -t 0.2 " + path));
    return path;
  }
};

TEST_F(AudioHeadersTest, AC3HeaderGivesRateBitRateChannelsAndCodes) {
  struct Case {
    const char* args;
    uint32_t rate, bitRate;
    uint16_t channels, fscod, bitrateCode, acmod;
  };
  const Case cases[] = {
      {"48000 -ac 2 -c:a ac3 -b:a 448k -f ac3", 48000, 448000, 2, 0, 15, 2},
      {"44100 -ac 1 -c:a ac3 -b:a 192k -f ac3", 44100, 192000, 1, 1, 10, 1},
      {"32000 -ac 2 -c:a ac3 -b:a 96k -f ac3", 32000, 96000, 2, 2, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string path = Make("a.ac3", c.args);
    AudioInfo info;
    STSParam param{};
    ASSERT_EQ(0, GetAudioInfoFromAC3(path.c_str(), &info, &param));
    EXPECT_EQ(c.rate, info.samplingRate);
    EXPECT_EQ(c.bitRate, info.bitRate);
    EXPECT_EQ(c.channels, info.numChannel);
    EXPECT_EQ(16, info.bitsPerSample);
    EXPECT_EQ(c.fscod, param.uwSampleRateCode);
    EXPECT_EQ(c.bitrateCode, param.uwBitrateCode);
    EXPECT_EQ(c.acmod, param.uwAudioCodingMode);
    EXPECT_EQ(0, param.uwBitStreamMode);

    // the same file with its 16-bit words swapped is recognised and read the same
    std::string swapped = m_root.dir() + "/swapped.ac3";
    ASSERT_EQ(0, qv::test::RunShell("dd status=none conv=swab if=" + path + " of=" + swapped));
    AudioInfo again;
    STSParam param2{};
    ASSERT_EQ(0, GetAudioInfoFromAC3(swapped.c_str(), &again, &param2));
    EXPECT_EQ(info.samplingRate, again.samplingRate);
    EXPECT_EQ(info.bitRate, again.bitRate);
    EXPECT_EQ(0, std::memcmp(&param, &param2, sizeof(param)));
  }
}

TEST_F(AudioHeadersTest, MPEG1HeaderGivesRateBitRateAndChannels) {
  struct Case {
    const char* args;
    uint32_t rate, bitRate;
    uint16_t channels;
  };
  const Case cases[] = {
      {"48000 -ac 2 -c:a mp2 -b:a 384k -f mp2", 48000, 384000, 2},
      {"44100 -ac 1 -c:a mp2 -b:a 192k -f mp2", 44100, 192000, 1},
      {"32000 -ac 2 -c:a mp2 -b:a 256k -f mp2", 32000, 256000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string path = Make("a.mp2", c.args);
    AudioInfo info;
    ASSERT_EQ(0, GetAudioInfoFromM1A(path.c_str(), &info));
    EXPECT_EQ(c.rate, info.samplingRate);
    EXPECT_EQ(c.bitRate, info.bitRate);
    EXPECT_EQ(c.channels, info.numChannel);
  }
}

TEST_F(AudioHeadersTest, BadFilesAreRefusedWithTheirCodes) {
  std::string dir = m_root.dir();
  std::ofstream(dir + "/text") << "not audio at all, no sync";
  std::ofstream(dir + "/short") << "\xFF\xFD";
  std::ofstream(dir + "/ac3short", std::ios::binary) << std::string("\x0B\x77\x01\x02", 4);
  std::ofstream(dir + "/fscod3", std::ios::binary) << std::string("\xFF\xFD\x0C\x00", 4);
  std::ofstream(dir + "/ac3fscod3", std::ios::binary) << std::string("\x0B\x77\x00\x00\xC0\x00\x00\x00\x00\x00", 10);
  AudioInfo info;
  STSParam param{};
  EXPECT_EQ(kErrAC3Open, GetAudioInfoFromAC3((dir + "/missing").c_str(), &info, &param));
  EXPECT_EQ(kErrAC3NoSync, GetAudioInfoFromAC3((dir + "/text").c_str(), &info, &param));
  EXPECT_EQ(kErrAC3ShortHeader, GetAudioInfoFromAC3((dir + "/ac3short").c_str(), &info, &param));
  EXPECT_EQ(kErrAC3Fscod, GetAudioInfoFromAC3((dir + "/ac3fscod3").c_str(), &info, &param));
  EXPECT_EQ(kErrM1AOpen, GetAudioInfoFromM1A((dir + "/missing").c_str(), &info));
  EXPECT_EQ(kErrM1ARawFormat, GetAudioInfoFromM1A((dir + "/text").c_str(), &info));
  EXPECT_EQ(kErrM1AShortHeader, GetAudioInfoFromM1A((dir + "/short").c_str(), &info));
  EXPECT_EQ(kErrM1AFscod, GetAudioInfoFromM1A((dir + "/fscod3").c_str(), &info));
}

// ---- Whole runs of the program ----------------------------------------------------------------------------------

/// Runs the program in a folder of its own, on streams ffmpeg makes there.
class PlexoraRunTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    QV_REQUIRE_ORACLES("ffmpeg", "ffprobe");
    dir = m_root.dir();
  }

  /// Two seconds of video, `repeat` times over: a stream concatenated with itself, each copy a sequence of its
  /// own that begins with a closed GOP.
  void MakeVideo(const std::string& name, const std::string& pictureSize, const std::string& rate, int bFrames,
                 bool closedGop = true, int repeat = 1) {
    const std::string path = dir + "/" + name;
    ASSERT_TRUE(Ffmpeg(qv::test::TestPattern(pictureSize, rate) + " -t 2 " +
                       qv::test::BoardVideo("4M", 12, bFrames, closedGop) + " " + path));
    const auto once = ReadFileBytes(path);
    auto all = once;
    for (int i = 1; i < repeat; ++i) all.insert(all.end(), once.begin(), once.end());
    ASSERT_TRUE(qv::test::WriteFileBytes(path, all));
  }
  void MakeAudio(const std::string& name, uint32_t rate, const std::string& codec, int seconds = 2) {
    std::string format = codec == "ac3" ? "-c:a ac3 -b:a 192k -f ac3" : "-c:a mp2 -b:a 192k -f mp2";
    ASSERT_TRUE(Ffmpeg(qv::test::Tone(static_cast<int>(rate), 2) + " -t " + std::to_string(seconds) + " " + format +
                       " " + dir + "/" + name));
  }
  void WriteIni(const std::string& audio1, const std::string& audio2, const std::string& extra = "") {
    // within a section the first line of a key wins: `extra` overrides the keys below it
    std::ofstream(dir + "/job.ini") << "[InputParam]\n"
                                    << extra << "szInputVideoFileName=" << dir << "/v.m2$\n"
                                    << "szInputAudio1FileName=" << dir << "/" << audio1 << "\n"
                                    << "szInputAudio2FileName=" << dir << "/" << audio2 << "\n"
                                    << "szOutputFileName=" << dir << "/out.ts\n"
                                    << "udwSystemRate=6000000\n"
                                    << "uwVideoPID=0x100\nuwAudio1PID=0x101\nuwAudio2PID=0x102\nuwMapPID=0x200\n";
  }
  /// Runs "plexora job.ini" in the folder; the console text, and the exit code in *code.
  std::string RunPlexora(int* code, const std::string& args = "job.ini") {
    std::string out = dir + "/console.txt";
    *code = qv::test::RunShell("cd " + dir + " && " QV_PLEXORA_PATH " " + args + " >" + out + " 2>&1");
    return qv::test::ReadFileText(out);
  }

  std::string dir;
};

struct RunCase {
  const char* name;
  const char* pictureSize;
  const char* rate;
  int bFrames;
  bool closedGop;
  int repeat;        // the video concatenated with itself this many times
  uint32_t audioRate;
  bool mpeg1First;   // the MPEG-1 audio file in slot 1
  int64_t period;    // 90 kHz ticks a picture
  int64_t firstShown;  // with B pictures one frame after the first decoding time 17162, without at it
};

TEST_F(PlexoraRunTest, TransportStreamOfThreeStreamsPassesFfprobeAndFfmpeg) {
  const RunCase cases[] = {
      {"25 Hz, no B pictures, 48 kHz", "720x576", "25", 0, false, 1, 48000, true, 3600, 17162},
      {"29.97 Hz, open GOPs with two B pictures, 44.1 kHz", "720x480", "30000/1001", 2, false, 1, 44100, false, 3003,
       20165},
      {"25 Hz, closed GOPs with two B pictures, 32 kHz", "720x576", "25", 2, true, 1, 32000, true, 3600, 20762},
      {"29.97 Hz, closed GOPs with two B pictures, 48 kHz", "720x480", "30000/1001", 2, true, 1, 48000, false, 3003,
       20165},
      {"29.97 Hz, no B pictures, 48 kHz", "720x480", "30000/1001", 0, false, 1, 48000, false, 3003, 17162},
      {"25 Hz, open GOPs, concatenated three times", "720x576", "25", 2, false, 3, 48000, false, 3600, 20762},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeVideo("v.m2$", c.pictureSize, c.rate, c.bFrames, c.closedGop, c.repeat);
    MakeAudio("a.ac$", c.audioRate, "ac3", 2 * c.repeat);
    MakeAudio("a.mp$", c.audioRate, "mp2", 2 * c.repeat);
    if (c.mpeg1First) WriteIni("a.mp$", "a.ac$");
    else WriteIni("a.ac$", "a.mp$");
    int code = -1;
    std::string console = RunPlexora(&code);
    EXPECT_EQ(0, code) << console;
    EXPECT_NE(std::string::npos, console.find("TS mode set\n"));
    EXPECT_NE(std::string::npos, console.find("Status = 0 \nStatus = 0 \n")) << console;

    std::string ts = dir + "/out.ts";
    auto bytes = ReadFileBytes(ts);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(0u, bytes.size() % 188);

    // program 1 with the map and clock PIDs, the three streams with their PIDs and codec tags
    std::string probe = ShellOutput("ffprobe -v error -show_programs -show_streams -of compact=nk=0 " + ts);
    EXPECT_NE(std::string::npos, probe.find("program_id=1|program_num=1|nb_streams=3|pmt_pid=512|pcr_pid=256"))
        << probe;
    EXPECT_NE(std::string::npos, probe.find("codec_name=mpeg2video")) << probe;
    for (const char* stream : {"codec_tag_string=[2][0][0][0]|codec_tag=0x0002",
                               "codec_tag_string=AC-3|codec_tag=0x332d4341",
                               "codec_tag_string=[3][0][0][0]|codec_tag=0x0003", "id=0x100", "id=0x101",
                               "id=0x102"})
      EXPECT_NE(std::string::npos, probe.find(stream)) << stream << "\n" << probe;

    // a full decode finds nothing to complain about; the pictures are shown one frame apart, the first with
    // the audio
    EXPECT_EQ("", ShellOutput("ffmpeg -nostdin -v warning -i " + ts + " -map 0 -f null - 2>&1"));
    const qv::test::Presentation shown = qv::test::ProbePresentation(ts);
    EXPECT_EQ("", qv::test::PresentationFaults(shown, c.period));
    ASSERT_FALSE(shown.videoTimes.empty());
    EXPECT_EQ(c.firstShown, shown.videoTimes[0]);

    // the mean byte rate over the PCRs is the configured 6 Mbit/s, and the overall rate is constant
    if (qv::test::HaveOracle("tsreport")) {
      std::string report = ShellOutput("tsreport -t " + ts + " 2>&1 | grep 'Mean byterate' | tail -1");
      EXPECT_NE(std::string::npos, report.find(" 750000 byterate  750000")) << report;
    }
    if (qv::test::HaveOracle("mediainfo")) {
      std::string info = ShellOutput("mediainfo " + ts);
      EXPECT_NE(std::string::npos, info.find("Overall bit rate mode                    : Constant")) << info;
    }

    // the elementary streams come back byte for byte
    struct Back {
      const char* map;
      const char* format;
      const char* input;
    };
    for (const Back& b : {Back{"0:v", "mpeg2video", "v.m2$"}, Back{"0:i:0x101", "ac3", "a.ac$"},
                          Back{"0:i:0x102", "mp2", "a.mp$"}}) {
      SCOPED_TRACE(b.input);
      std::string back = dir + "/back";
      ASSERT_TRUE(Ffmpeg("-i " + ts + " -map " + b.map + " -c copy -f " + b.format + " " + back));
      EXPECT_TRUE(ReadFileBytes(back) == ReadFileBytes(dir + "/" + b.input));
    }
  }
}

TEST_F(PlexoraRunTest, FailuresGiveANonZeroExitCodeAndTheirStatus) {
  MakeVideo("v.m2$", "352x288", "25", 0);
  MakeAudio("a.ac$", 48000, "ac3");
  MakeAudio("a.mp$", 48000, "mp2");
  struct Case {
    const char* name;
    std::string args;
    std::function<void()> setUp;
    const char* console;
  };
  const Case cases[] = {
      {"no INI file", "", [] {}, "This Program cannot be Executed alone! \n"},
      {"two arguments", "job.ini job.ini", [] {}, "This Program cannot be Executed alone! \n"},
      {"missing INI file", "none.ini", [] {}, "Ini-File Open Error! \n"},
      {"missing video", "job.ini",
       [&] {
         WriteIni("a.ac$", "a.mp$");
         std::filesystem::rename(dir + "/v.m2$", dir + "/v.keep");
       },
       "Video-File Open Error! \n"},
      {"PID key missing", "job.ini",
       [&] {
         std::filesystem::rename(dir + "/v.keep", dir + "/v.m2$");
         std::ofstream(dir + "/job.ini") << "[InputParam]\nszInputVideoFileName=" << dir
                                         << "/v.m2$\nszInputAudio1FileName=" << dir
                                         << "/a.ac$\nszInputAudio2FileName=" << dir
                                         << "/a.mp$\nszOutputFileName=" << dir
                                         << "/out.ts\nudwSystemRate=6000000\nuwVideoPID=0x100\n"
                                            "uwAudio1PID=0x101\nuwMapPID=0x200\n";
       },
       "Status = -31304 \n"},
      {"two streams on one PID", "job.ini", [&] { WriteIni("a.ac$", "a.mp$", "uwAudio2PID=0x101\n"); },
       "Status = -31305 \n"},
      {"no AC-3 file name", "job.ini", [&] { WriteIni("a.mp$", "a.mp$"); }, "Status = -31302 \n"},
      {"no AC-3 sync word in the AC-3 file", "job.ini",
       [&] {
         std::ofstream(dir + "/b.ac$") << "not audio at all, no sync";
         WriteIni("b.ac$", "a.mp$");
       },
       "Status = -31737 \n"},
      // Refused once its output file is made: the file goes again.
      {"a system rate below the least", "job.ini", [&] { WriteIni("a.ac$", "a.mp$", "udwSystemRate=50000\n"); },
       "Status = -31878 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    int code = -1;
    std::string console = RunPlexora(&code, c.args);
    EXPECT_EQ(1, code);
    EXPECT_NE(std::string::npos, console.find(c.console)) << console;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.ts")) << "a refused job leaves no output";
  }
}

// The smallest inputs that hold no complete picture or audio frame, and an output name longer than its field:
// each is refused with its status, and nothing that looks like a result is written.
TEST_F(PlexoraRunTest, InputsWithoutFramesAndOverLongNamesAreRefused) {
  MakeVideo("v.m2$", "352x288", "25", 0);
  MakeAudio("a.ac$", 48000, "ac3");
  MakeAudio("a.mp$", 48000, "mp2");
  const Bytes sequenceHeader = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
  const Bytes ac3Header = {0x0B, 0x77, 0x12, 0x34, 0x1E, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes mp2Header = {0xFF, 0xFD, 0x14, 0x00};
  Bytes noise(4096);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 24);
    if (b == 0x0B) b = 0x0C;  // no sync word but the one put in below
  }
  std::copy(ac3Header.begin(), ac3Header.end(), noise.begin() + 1000);
  const std::string longName = dir + "/" + std::string(262 - dir.size() - 5, 'o') + ".ts$";
  ASSERT_EQ(262u, longName.size());
  struct Case {
    const char* name;
    std::string video, ac3, mp2;  // file names in the folder
    std::string extra;            // INI lines ahead of the usual ones
    int32_t status;
  };
  ASSERT_TRUE(qv::test::WriteFileBytes(dir + "/hdr.m2$", sequenceHeader));
  ASSERT_TRUE(qv::test::WriteFileBytes(dir + "/hdr.ac$", ac3Header));
  ASSERT_TRUE(qv::test::WriteFileBytes(dir + "/hdr.mp$", mp2Header));
  ASSERT_TRUE(qv::test::WriteFileBytes(dir + "/noise.ac$", noise));
  const Case cases[] = {
      {"a sequence header and no picture", "hdr.m2$", "a.ac$", "a.mp$", "", -31814},
      {"an AC-3 header and no frame", "v.m2$", "hdr.ac$", "a.mp$", "", -31537},
      {"an MPEG audio header and no frame", "v.m2$", "a.ac$", "hdr.mp$", "", -31545},
      {"random bytes with one AC-3 sync word", "v.m2$", "noise.ac$", "a.mp$", "", -31537},
      {"an output name of 262 characters", "v.m2$", "a.ac$", "a.mp$", "szOutputFileName=" + longName + "\n", -31306},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ac3, c.mp2, "szInputVideoFileName=" + dir + "/" + c.video + "\n" + c.extra);
    int code = -1;
    const std::string console = RunPlexora(&code);
    EXPECT_EQ(1, code);
    EXPECT_NE(std::string::npos, console.find("Status = " + std::to_string(c.status) + " \n")) << console;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.ts")) << "a refused job leaves no output";
    EXPECT_FALSE(std::filesystem::exists(longName.substr(0, 259))) << "nor a file of a cut name";
    EXPECT_FALSE(std::filesystem::exists(longName));
  }
}

}  // namespace
