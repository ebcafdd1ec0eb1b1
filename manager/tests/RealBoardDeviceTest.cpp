// The board device layer against a scripted driver device registered in the device namespace.

#include "manager/RealBoardDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "manager/EntryPointRegistry.h"
#include "manager/tests/ScriptedBoard.h"
#include "platform/sys/Completion.h"
#include "platform/sys/LastError.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/log/CLogObject.h"
#include "tests/support/Packed.h"
#include "tests/support/Wait.h"

namespace {

namespace sys = qv::sys;
using qv::manager::JobDescriptor;

using qv::test::Call;
using qv::test::Put;
using qv::test::Val;

uint32_t Word(const Call& call, size_t i) {
  uint32_t w = 0;
  std::memcpy(&w, call.in.data() + 4 * i, 4);
  return w;
}

class Qv23DeviceTest : public qv::test::ScriptedBoardTest {};

TEST_F(Qv23DeviceTest, SecondOpenAndMissingBoardFail) {
  EXPECT_TRUE(Logged("QV-540/760 Device [\\\\.\\QvMpg0] open ok\n"));
  Sqv23Handle* second = reinterpret_cast<Sqv23Handle*>(1);
  EXPECT_EQ(-16224, qv23EncOpen(&second, 0));
  EXPECT_EQ(nullptr, second);
  EXPECT_TRUE(Logged("# Error: -16224 : QV-540/760 Device [\\\\.\\QvMpg0] not found E5\n")) << Log();
  EXPECT_EQ(-16224, qv23EncOpen(&second, 3));
  EXPECT_TRUE(Logged("QV-540/760 Device [\\\\.\\QvMpg3] not found E2\n"));

  // Through the dispatcher the real board opens the same device; it is refused while the layer holds it.
  SqvmanHandle* man = nullptr;
  EXPECT_EQ(-16224, qvmanOpen(&man, 0));
  ASSERT_EQ(0, qv23EncClose(m_handle));
  m_handle = nullptr;
  EXPECT_TRUE(Logged("QV-540/760 close ok\n"));
  ASSERT_EQ(0, qvmanOpen(&man, 0));
  EXPECT_EQ(SqvmanHandle::kReal, man->kind);
  m_board->answers[KAICTRL_GET_ID] = [](auto out) { return Put(out, Sqv23ID{1234567, 1}); };
  uint32_t board = 0, func = 0;
  EXPECT_EQ(0, qvmanGetID(man, &board, &func));
  EXPECT_EQ(1234567u, board);
  EXPECT_EQ(1u, func);
  EXPECT_EQ(0, qvmanClose(man));
}

TEST_F(Qv23DeviceTest, NullHandleCodes) {
  SqvEncParam enc{};
  SqvSystemParam system{};
  JobDescriptor job{};
  SqvQVInfo info{};
  SqvManagerInfo drv{};
  uint32_t word = 0;
  int16_t gain = 0;
  const std::pair<int32_t, int32_t> cases[] = {
      {-31641, qv23EncClose(nullptr)},
      {-31617, qv23EncPutRealParam(nullptr, 0)},
      {-31617, qv23EncPutParam(nullptr, &enc, 0, &job)},
      {-31629, qv23EncGetParam(nullptr, &enc, &gain, &job)},
      {-31628, qv23EncPutControl(nullptr, &system, &enc, &job)},
      {-31627, qv23EncGetControl(nullptr, &system, &enc, &job)},
      {-31626, qv23EncAction(nullptr, 1)},
      {-31661, qv23EncGetID(nullptr, &word, &word)},
      {-31625, qv23EncGetInfo(nullptr, &info)},
      {-31624, qv23EncGetDrvVersion(nullptr, &drv)},
      {-31630, qv23EncGetError(nullptr, &word)},
      {-31632, qv23EncReceive(nullptr, nullptr, nullptr)},
      {-31631, qv23EncPutAudio(nullptr, nullptr, 0)},
      {-31633, qv23EncPutVideo(nullptr, nullptr, 0)},
      {-31639, qv23EncDLWakeUp(nullptr)},
      {-31639, qv23EncReset(nullptr)},
      {-31640, qv23EncIOCancel(nullptr)},
      {-31701, qv23EncSetRTParam(nullptr, &enc, 0)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
  EXPECT_TRUE(m_board->Calls().empty());
  EXPECT_FALSE(Logged("# Error"));
}

TEST_F(Qv23DeviceTest, EntryPointsAreCutTo256WithAWarning) {
  std::vector<SqvTimeCode> list(300);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i] = {static_cast<uint8_t>(i / 60), static_cast<uint8_t>(i % 60), 0, 0};
  }
  const uint32_t token = qvRegisterEntryPoints(list.data(), list.size());
  SqvEncParam enc{};
  enc.wNumData = 300;
  enc.ptcIns = token;
  JobDescriptor job{1, 0x0001, {}, nullptr};
  EXPECT_EQ(0, qv23EncPutParam(m_handle, &enc, -5, &job));
  qvUnregisterEntryPoints(token);

  const auto calls = m_board->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(KAICTRL_PUT_PARAMETER, calls[0].code);
  ASSERT_EQ(1024u, calls[0].in.size());
  EXPECT_EQ(123u, Word(calls[0], 16));
  EXPECT_EQ(KAICTRL_SET_ENTRY_POINT, calls[1].code);
  EXPECT_TRUE(calls[1].in.empty());
  EXPECT_EQ(Sqv23EntriesSize(256), calls[1].outSize);
  EXPECT_TRUE(Logged("! Warning : Adjust entry point number\n"));
  EXPECT_TRUE(Logged("Send entry point\n"));
  EXPECT_TRUE(Logged("parameter16=0x0000007b\n")) << Log();

  // No entry points: the parameter block alone.
  ClearLog();
  enc.wNumData = 0;
  EXPECT_EQ(0, qv23EncPutParam(m_handle, &enc, 0, &job));
  EXPECT_EQ(3u, m_board->Calls().size());
  EXPECT_FALSE(Logged("Send entry point"));
}

TEST_F(Qv23DeviceTest, ReadBackNeverWritesPastTheListOrTheRoom) {
  m_board->answers[KAICTRL_GET_PARAMETER] = [](auto out) { return Put(out, Sqv23Parameters{}); };
  // The board claims 300 entries whatever room it was given and writes only what fits.
  m_board->answers[KAICTRL_GET_ENTRY_POINT] = [](std::span<std::byte> out) {
    const uint32_t count = 300;
    std::memcpy(out.data(), &count, 4);
    for (size_t off = 4; off + 8 <= out.size(); off += 8) {
      const Sqv23Entry e{1 | 2u << 16, 3 | 4u << 16};
      std::memcpy(out.data() + off, &e, 8);
    }
    return 1u;
  };
  struct Case {
    const char* name;
    int16_t wanted;
    size_t capacity;
    uint32_t room;     // entries the read asks for
    int16_t stored;    // wNumData afterwards
  };
  const Case cases[] = {
      {"list smaller than the count", 10, 3, 10, 3},
      {"room smaller than the board's count", 10, 10, 10, 10},
      {"count above 256", 300, 300, 256, 256},
      {"no count", 0, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SqvTimeCode> list(c.capacity);
    SqvEncParam enc{};
    enc.wNumData = c.wanted;
    enc.ptcIns = qvRegisterEntryPoints(list.data(), list.size());
    JobDescriptor job{1, 0x0001, {}, nullptr};
    int16_t gain = -1;
    const size_t before = m_board->Calls().size();
    EXPECT_EQ(0, qv23EncGetParam(m_handle, &enc, &gain, &job));
    qvUnregisterEntryPoints(enc.ptcIns);
    const auto calls = m_board->Calls();
    ASSERT_EQ(before + 2, calls.size());
    EXPECT_EQ(KAICTRL_GET_ENTRY_POINT, calls.back().code);
    EXPECT_EQ(Sqv23EntriesSize(c.room), calls.back().outSize);
    EXPECT_EQ(c.stored, Val(enc.wNumData));
    EXPECT_EQ(0, gain);
    for (int i = 0; i < c.stored; ++i) {
      EXPECT_EQ(1, list[i].bHour);
      EXPECT_EQ(4, list[i].bFrame);
    }
  }
  EXPECT_TRUE(Logged("EntryPoint 300\n"));
}

TEST_F(Qv23DeviceTest, VideoFieldsAndDummies) {
  std::vector<uint8_t> frame(829'440);
  EXPECT_EQ(0, qv23EncPutVideo(m_handle, nullptr, 829'440));
  EXPECT_EQ(0, qv23EncPutVideo(m_handle, frame.data(), 829'440));
  EXPECT_EQ(0, qv23EncPutAudio(m_handle, frame.data(), 1152));
  EXPECT_EQ(0, qv23EncPutAudio(m_handle, nullptr, 0));
  const auto calls = m_board->Calls();
  ASSERT_EQ(5u, calls.size());
  EXPECT_EQ(KAICTRL_PUT_VIDEO_DUMMY, calls[0].code);
  ASSERT_EQ(4u, calls[0].in.size());
  EXPECT_EQ(414'720u, Word(calls[0], 0));
  for (int i : {1, 2}) {
    EXPECT_EQ(KAICTRL_PUT_VIDEO, calls[i].code);
    EXPECT_TRUE(calls[i].in.empty());
    EXPECT_EQ(414'720u, calls[i].outSize);
  }
  EXPECT_EQ(frame.data(), calls[1].out);
  EXPECT_EQ(frame.data() + 414'720, calls[2].out);
  EXPECT_EQ(KAICTRL_PUT_AUDIO, calls[3].code);
  EXPECT_EQ(1152u, calls[3].outSize);
  EXPECT_EQ(KAICTRL_PUT_AUDIO_DUMMY, calls[4].code);
  EXPECT_TRUE(Logged("Send Video Dummy Command\nDeviceIoControl:Com"));
  EXPECT_TRUE(Logged("Put Video Top Field\n"));
  EXPECT_TRUE(Logged("Put Video Bottom Field\n"));
  EXPECT_TRUE(Logged("WAIT_AFTER_AUDIODUMMY is 1\n"));
}

TEST_F(Qv23DeviceTest, ActionsAndRefusedAction) {
  m_board->async = true;  // every control pends and is awaited
  const std::pair<uint32_t, uint32_t> actions[] = {
      {1, KAICTRL_ACTION_STANDBY}, {2, KAICTRL_ACTION_START}, {3, KAICTRL_ACTION_STOP}, {4, KAICTRL_ABORT}};
  for (const auto& [action, code] : actions) {
    EXPECT_EQ(0, qv23EncAction(m_handle, action));
    const auto calls = m_board->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(code, calls.back().code);
  }
  for (uint32_t bad : {0u, 5u}) {
    ClearLog();
    EXPECT_EQ(-31622, qv23EncAction(m_handle, bad));
    EXPECT_TRUE(Logged("# Error: -31622 : Illegal QV-540/760 Device Control[" + std::to_string(bad) + "]\n"));
  }
  EXPECT_EQ(4u, m_board->Calls().size());
}

TEST_F(Qv23DeviceTest, DriverVersionFromItsText) {
  m_board->answers[KAICTRL_GET_VERSION] = [](std::span<std::byte> out) {
    std::memcpy(out.data(), VersionString, sizeof VersionString);
    return static_cast<uint32_t>(sizeof VersionString);
  };
  SqvManagerInfo info;
  std::memset(&info, 0xCC, sizeof info);
  ASSERT_EQ(0, qv23EncGetDrvVersion(m_handle, &info));
  EXPECT_EQ(64u, m_board->Calls().back().outSize);
  EXPECT_STREQ("Ver2.6 10/26/99 11:12:37", info.szVersion);
  EXPECT_EQ(2u, Val(info.udwMajorVersion));
  EXPECT_EQ(6u, Val(info.udwMinorVersion));
  EXPECT_EQ(0u, Val(info.udwVersion));
  EXPECT_EQ(0u, Val(info.udwCompileNo));
  EXPECT_LT(0u, std::strlen(info.szCopyright));

  struct Case {
    const char* text;
    uint32_t major, minor;
  };
  for (const Case& c : {Case{"V12.34", 12, 34}, Case{"7", 7, 0}, Case{"none", 0, 0}, Case{"x1.2.3", 1, 2}}) {
    qv::manager::ParseDriverVersion(c.text, &info);
    EXPECT_EQ(c.major, Val(info.udwMajorVersion)) << c.text;
    EXPECT_EQ(c.minor, Val(info.udwMinorVersion)) << c.text;
  }
}

TEST_F(Qv23DeviceTest, InformationConversion) {
  Sqv23Informations block{};
  auto& w = block.udwData;
  w[0] = 0x101; w[1] = 2; w[2] = 3; w[3] = 4;  // only the low byte of each time-code word counts
  w[4] = 4004;
  w[5] = 5; w[6] = 6; w[7] = 7; w[8] = 8;
  w[9] = 9009;
  for (int i = 10; i < 18; ++i) w[i] = 100 + i;
  w[18] = 11; w[19] = 12; w[20] = 13; w[21] = 0x20E;
  w[22] = 0x6;    // bit 1 only: board type 1, time-code input 0
  w[23] = 0x140;  // low byte 0x40
  w[24] = w[31] = 0xFFFFFFFF;  // words not read
  w[32] = 0xABCD;
  w[33] = 0x12345; w[34] = 0x10002;
  w[35] = 0x5;   // device connected, analog in
  w[36] = 0xE;   // frequency 2, emphasis 3
  w[37] = w[39] = 0xFFFFFFFF;
  w[40] = 0x51; w[41] = 0x52;
  w[42] = 0x30007; w[43] = 0x8;
  w[44] = 0xE9;  // bits 0, 3, 5; revision 3
  w[45] = w[47] = 0xFFFFFFFF;
  m_board->answers[KAICTRL_GET_INFORMATION] = [&](auto out) { return Put(out, block); };
  m_board->answers[KAICTRL_GET_ID] = [](auto out) { return Put(out, Sqv23ID{99, 0x0F}); };

  SqvQVInfo info;
  std::memset(&info, 0xCC, sizeof info);
  ASSERT_EQ(0, qv23EncGetInfo(m_handle, &info));
  EXPECT_TRUE(Logged("- DumpSqvQVInfo --------"));
  const std::pair<const char*, std::pair<uint32_t, uint32_t>> fields[] = {
      {"tcStart", {info.tcStart.bHour | info.tcStart.bMinute << 8 | info.tcStart.bSecond << 16 |
                       static_cast<uint32_t>(info.tcStart.bFrame) << 24,
                   0x04030201}},
      {"udwStartTcSample", {info.udwStartTcSample, 4004}},
      {"tcStop", {info.tcStop.bHour | info.tcStop.bFrame << 8, 0x0805}},
      {"udwStopTcSample", {info.udwStopTcSample, 9009}},
      {"udwC50MinorVersion", {info.udwC50MinorVersion, 110}},
      {"udwC50MajorVersion", {info.udwC50MajorVersion, 111}},
      {"udwCtrlMinorVersion", {info.udwCtrlMinorVersion, 112}},
      {"udwCtrlMajorVersion", {info.udwCtrlMajorVersion, 113}},
      {"udwAencMinorVersion", {info.udwAencMinorVersion, 114}},
      {"udwAencMajorVersion", {info.udwAencMajorVersion, 115}},
      {"udwPciMinorVersion", {info.udwPciMinorVersion, 116}},
      {"udwPciMajorVersion", {info.udwPciMajorVersion, 117}},
      {"tcCurrent", {info.tcCurrent.bHour | info.tcCurrent.bFrame << 8, 0x0E0B}},
      {"udwTcInputInfo", {info.udwTcInputInfo, 0}},
      {"udwBoardType", {info.udwBoardType, 1}},
      {"udwKByteOfMaxReceiveBuffer", {info.udwKByteOfMaxReceiveBuffer, 0x40}},
      {"udwAudioStatus", {info.udwAudioStatus, 0xABCD}},
      {"udwAudioFramesLow", {info.udwAudioFramesLow, 0x2345}},
      {"udwAudioFramesHigh", {info.udwAudioFramesHigh, 2}},
      {"udwAudioDevConnect", {info.udwAudioDevConnect, 1}},
      {"udwAudioDigitalIn", {info.udwAudioDigitalIn, 0}},
      {"udwAudioAnalogIn", {info.udwAudioAnalogIn, 1}},
      {"udwAudioFrequency", {info.udwAudioFrequency, 2}},
      {"udwAudioEmphasis", {info.udwAudioEmphasis, 3}},
      {"udwVideoStatus1", {info.udwVideoStatus1, 0x51}},
      {"udwVideoStatus2", {info.udwVideoStatus2, 0x52}},
      {"udwVideoFramesLow", {info.udwVideoFramesLow, 7}},
      {"udwVideoFramesHigh", {info.udwVideoFramesHigh, 8}},
      {"udwVideoDevConnect", {info.udwVideoDevConnect, 1}},
      {"udwVideoD1", {info.udwVideoD1, 0}},
      {"udwVideoSVideo", {info.udwVideoSVideo, 0}},
      {"udwVideoComposite", {info.udwVideoComposite, 1}},
      {"udwVideoComponentMode", {info.udwVideoComponentMode, 0}},
      {"udwVideoComponent", {info.udwVideoComponent, 1}},
      {"udwAIFBoardRevision", {info.udwAIFBoardRevision, 3}},
      {"udwType", {info.udwType, 0x0F}},
      {"wMaxIFrameIns", {static_cast<uint32_t>(info.wMaxIFrameIns), 256}},
  };
  for (const auto& [name, values] : fields) EXPECT_EQ(values.second, values.first) << name;
}

TEST_F(Qv23DeviceTest, RecordsSentAsBuilt) {
  SqvEncParam enc{};
  enc.videoParam.udwBitRate = 6'000'000;
  enc.ac3Param.fuwBitRate = 18;
  enc.muxParam.udwSystemBitRate = 10'080'000;
  enc.videoParam.udwVideoPID = 0x100;
  enc.videoParam.udwAudio1PID = 0x101;
  enc.videoParam.udwAudio2PID = 0x102;
  enc.videoParam.udwPMTPID = 0x20;
  EXPECT_EQ(0, qv23EncSetRTParam(m_handle, &enc, 0));
  EXPECT_EQ(0, qv23EncPutRealParam(m_handle, -5));
  m_board->answers[KAICTRL_GET_ERROR] = [](auto out) { return Put(out, uint32_t{0x10005}); };
  uint32_t error = 0;
  EXPECT_EQ(0, qv23EncGetError(m_handle, &error));
  EXPECT_EQ(0x10005u, error);

  const auto calls = m_board->Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(KAICTRL_PUT_REAL_PARAMETER, calls[0].code);
  ASSERT_EQ(44u, calls[0].in.size());
  const uint32_t want[11] = {1u << 16, 6'000'000, 18, 10'080'000, 0, 0, 0x100, 0x101, 0x102, 0x20, 0};
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(want[i], Word(calls[0], i)) << "word " << i;
  EXPECT_TRUE(Logged("- SqvDynamicParam ----------"));
  EXPECT_EQ(KAICTRL_PUT_REAL_PARAMETER, calls[1].code);
  ASSERT_EQ(4u, calls[1].in.size());
  EXPECT_EQ(static_cast<uint32_t>(-5), Word(calls[1], 0));
  EXPECT_EQ(KAICTRL_GET_ERROR, calls[2].code);
  EXPECT_EQ(4u, calls[2].outSize);
}

TEST_F(Qv23DeviceTest, DeviceFailuresGiveTheirCodeAndLine) {
  SqvEncParam enc{};
  SqvSystemParam system{};
  JobDescriptor job{1, 0x0001, {}, nullptr};
  SqvQVInfo info{};
  SqvManagerInfo drv{};
  uint32_t word = 0;
  int16_t gain = 0;
  std::vector<SqvTimeCode> list(2, SqvTimeCode{0, 0, 1, 0});
  const uint32_t token = qvRegisterEntryPoints(list.data(), list.size());
  uint8_t data[8] = {};

  struct Case {
    const char* name;
    uint32_t failing;
    std::function<int32_t()> call;
    int32_t code;
    const char* line;
  };
  const Case cases[] = {
      {"real parameter", KAICTRL_PUT_REAL_PARAMETER, [&] { return qv23EncPutRealParam(m_handle, 1); }, -16210,
       "Can't put device parameter"},
      {"parameter", KAICTRL_PUT_PARAMETER, [&] { return qv23EncPutParam(m_handle, &enc, 0, &job); }, -16210,
       "Can't put device parameter"},
      {"parameter conversion", 0, [&] { return qv23EncPutParam(m_handle, &enc, 0, nullptr); }, -31618,
       "Can't convert device parameter"},
      {"entry points", KAICTRL_SET_ENTRY_POINT,
       [&] {
         SqvEncParam withEntries = enc;
         withEntries.wNumData = 2;
         withEntries.ptcIns = token;
         return qv23EncPutParam(m_handle, &withEntries, 0, &job);
       },
       -16690, "Can't put entry point "},
      {"get parameter", KAICTRL_GET_PARAMETER, [&] { return qv23EncGetParam(m_handle, &enc, &gain, &job); }, -16201,
       "Can't get device parameter"},
      {"get parameter conversion", 0, [&] { return qv23EncGetParam(m_handle, &enc, &gain, nullptr); }, -31619,
       "Can't convert device parameter"},
      {"get entry points", KAICTRL_GET_ENTRY_POINT, [&] { return qv23EncGetParam(m_handle, &enc, &gain, &job); },
       -16690, "Can't get entry point"},
      {"control", KAICTRL_PUT_CONTROL, [&] { return qv23EncPutControl(m_handle, &system, &enc, &job); }, -16202,
       "Can't set control information"},
      {"control conversion", 0, [&] { return qv23EncPutControl(m_handle, nullptr, &enc, &job); }, -31620,
       "Can't convert device control"},
      {"get control", KAICTRL_GET_CONTROL, [&] { return qv23EncGetControl(m_handle, &system, &enc, &job); }, -16203,
       "Can't get control information"},
      {"get control conversion", 0, [&] { return qv23EncGetControl(m_handle, &system, &enc, nullptr); }, -31621,
       "Can't convert device control"},
      {"action", KAICTRL_ACTION_START, [&] { return qv23EncAction(m_handle, 2); }, -16204,
       "Can't set device control[2]"},
      {"id", KAICTRL_GET_ID, [&] { return qv23EncGetID(m_handle, &word, &word); }, -16220, "Can't get board ID"},
      {"information", KAICTRL_GET_INFORMATION, [&] { return qv23EncGetInfo(m_handle, &info); }, -16205,
       "Can't get device information"},
      {"information conversion", 0, [&] { return qv23EncGetInfo(m_handle, nullptr); }, -31623,
       "Can't convert device control"},
      {"information id", KAICTRL_GET_ID, [&] { return qv23EncGetInfo(m_handle, &info); }, -16220,
       "Can't get board ID"},
      {"version", KAICTRL_GET_VERSION, [&] { return qv23EncGetDrvVersion(m_handle, &drv); }, -16206,
       "Can't get driver information"},
      {"error", KAICTRL_GET_ERROR, [&] { return qv23EncGetError(m_handle, &word); }, -16207, "Can't get device error"},
      {"audio", KAICTRL_PUT_AUDIO, [&] { return qv23EncPutAudio(m_handle, data, 8); }, -16219,
       "Can't put audio data"},
      {"audio dummy", KAICTRL_PUT_AUDIO_DUMMY, [&] { return qv23EncPutAudio(m_handle, nullptr, 0); }, -16209,
       "Can't put audio data"},
      {"top field", KAICTRL_PUT_VIDEO, [&] { return qv23EncPutVideo(m_handle, data, 8); }, -16210,
       "Can't put top video data"},
      {"video dummy", KAICTRL_PUT_VIDEO_DUMMY, [&] { return qv23EncPutVideo(m_handle, nullptr, 8); }, -16218,
       "Can't put dummy video data"},
      {"wake-up", KAICTRL_DL_WAKEUP, [&] { return qv23EncDLWakeUp(m_handle); }, -16215, "DL wakeup"},
      {"reset", KAICTRL_NMI_RESET, [&] { return qv23EncReset(m_handle); }, -16216, "Reset DSP"},
      {"real-time parameters", KAICTRL_PUT_REAL_PARAMETER, [&] { return qv23EncSetRTParam(m_handle, &enc, 0); },
       -16225, "Can't set RTParam on DSP"},
  };
  // A device that refuses at once fails the call itself; one that fails later fails the wait for the result
  // (unless its board thread was quicker than the call's return, which counts as at once).
  const std::string atOnce = "# Error: -31663 : DeviceIoControl NG Com";
  const std::string later = "# Error: -31630 : GetOverlappedResult E31\n";
  for (bool async : {false, true}) {
    m_board->async = async;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (async ? " (pending)" : " (at once)"));
      m_board->failing = {c.failing};
      ClearLog();
      EXPECT_EQ(c.code, c.call());
      EXPECT_TRUE(Logged("# Error: " + std::to_string(c.code) + " : " + c.line)) << Log();
      if (c.failing) {
        if (async) {
          EXPECT_TRUE(Logged(later) || Logged(atOnce)) << Log();
        } else {
          EXPECT_TRUE(Logged(atOnce)) << Log();
        }
      }
    }
  }
  qvUnregisterEntryPoints(token);

  // The bottom field fails on its own.
  m_board->failing.clear();
  int puts = 0;
  m_board->failIf = [&](uint32_t code) { return code == KAICTRL_PUT_VIDEO && ++puts == 2; };
  ClearLog();
  EXPECT_EQ(-16211, qv23EncPutVideo(m_handle, data, 8));
  EXPECT_TRUE(Logged("# Error: -16211 : Can't put bottom video data\n"));
  m_board->failIf = nullptr;
}

// The completion routine of a block's read, as the receive thread passes it.
std::atomic<int> g_completions{0};
std::atomic<uint32_t> g_completionThread{0};
void OnBlock(uint32_t error, uint32_t bytes, sys::OVERLAPPED* ov) {
  EXPECT_EQ(0u, error);
  EXPECT_EQ(1u, bytes);
  EXPECT_NE(nullptr, EncodeBlockControl::FromOverlapped(ov)->pBlock);
  g_completionThread = sys::CurrentThreadId();
  ++g_completions;
}

TEST_F(Qv23DeviceTest, ReceiveCompletesInTheCallersAlertableWaitAndCancelDropsIt) {
  CEncodeBlock block;
  ASSERT_EQ(0, block.Alloc(4096));
  EncodeBlockControl* control = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(0, block.GetControl(&size, &control));
  control->pBlock = &block;
  control->pCompletion = OnBlock;
  g_completions = 0;

  ASSERT_EQ(0, qv23EncReceive(m_handle, &block, control));
  EXPECT_TRUE(Logged("Entry receice DMA EncodeBlock "));
  std::thread board([&] { EXPECT_TRUE(m_board->CompleteRead()); });
  board.join();
  EXPECT_EQ(0, g_completions);
  EXPECT_EQ(sys::kWaitIoCompletion, sys::SleepEx(1000, true));
  EXPECT_EQ(1, g_completions);
  EXPECT_EQ(sys::CurrentThreadId(), g_completionThread);

  // Cancelled before the board answers: the routine never runs.
  ASSERT_EQ(0, qv23EncReceive(m_handle, &block, control));
  EXPECT_EQ(1u, m_board->Reads());
  EXPECT_EQ(0, qv23EncIOCancel(m_handle));
  EXPECT_EQ(0u, m_board->Reads());
  EXPECT_TRUE(Logged("Cancel IO execute\n"));
  EXPECT_TRUE(Logged("Cancel device access\n"));
  EXPECT_EQ(0u, sys::SleepEx(0, true));
  EXPECT_EQ(1, g_completions);

  // A block without a buffer gives the block's own status, and nothing is read.
  CEncodeBlock empty;
  EXPECT_EQ(kErrEncodeBlockNoDMA, qv23EncReceive(m_handle, &empty, control));
  EXPECT_EQ(0u, m_board->Reads());
}

}  // namespace
