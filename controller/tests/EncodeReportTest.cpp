/*
 * Checks the text log that an encode report appends after a real-time or off-line encode. The
 * fixture stores an install version, fills two reports with known settings and fixes their clock
 * at one moment, so that the written text can be compared exactly. A normal entry first reads the
 * encoder's status through a callback and then prints it with the settings; an error entry prints
 * the status and error numbers already held in the inputs. Entries go to the end of one file, so
 * tests that write several times either remove it first or compare against what was there.
 */
#include "controller/EncodeReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/InstallInfo.h"
#include "controller/ProgramFiles.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Registry.h"
#include "platform/ui/scripted/ManualTimers.h"
#include "tests/support/Files.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace sys = qv::sys;

namespace qv::controller {
namespace {

/// 7 December 2026, 09:05:03 local time.
std::chrono::system_clock::time_point ReportMoment() {
  std::tm local{};
  // The year counts from 1900 and the month from 0, so 126 and 11 appear in the log as 12/07/26.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 3;
  // A negative value lets mktime work out whether summer time applies, so the hour stays 09 in
  // whatever time zone the test runs.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Plays a status read that succeeds: the result 0 lets the report go on to print the value.
int32_t ReadOk(SqvStatus* status, const SqvStatus& value) {
  *status = value;
  return 0;
}

/// The ten-entry line of the entry-point list whose slots are all zero.
std::string ZeroEntryLine() {
  std::string line;
  for (int i = 0; i < 10; ++i) line += "00000000 ";
  // Each slot ends with a blank and the line adds another before the newline, so a full line ends
  // in two blanks.
  return line + " \n";
}

// Both reports write to the same path and differ only in their session kind, which decides whether
// the entry ends with the volume.
class EncodeReportTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    // The folder has to exist first: a report whose log lies in a missing folder answers
    // kNotOpened and does not make it.
    ASSERT_TRUE(sys::MakeDirs(sys::ProgramDir()));
    sys::RegKey key;
    // The version is looked up in the registry, not passed in the inputs, so it must be stored
    // before a normal entry is written.
    ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kInstallInfoKey));
    ASSERT_EQ(0, sys::RegSetString(key.Get(), "InstallVer", "4.10.2"));
    Fill(m_realTime.Inputs());
    Fill(m_offLine.Inputs());
  }

  // A real-time encode of a VOB with every setting away from its default.
  void Fill(EncodeReportInputs& in) const {
    in.path = m_path;
    in.enabled = true;
    in.boardId = 42;
    // Board types index a table of ten names from 0; 7 gives KR-760CA.
    in.boardType = 7;
    // Mode 2 selects the PAL names for frame types and picture sizes; the tests' other modes, 0, 1
    // and 3, select the NTSC ones.
    in.timeCodeMode = 1;
    // Kind 0 is a VOB, 1 separate video and audio streams, 2 video alone and 3 audio alone. It
    // also decides which size slots of the status are printed.
    in.outputKind = 0;
    in.lastWarning = 3;
    in.gain = 128;

    SqvCtrlParam& out = in.output;
    out.uwFrameType = 1;
    out.uwOutputFormat = 0;
    out.uwStartMode = 0;
    out.tcStart = {1, 2, 3, 4};
    // The meaning of 0 depends on the start: after a time-code start it is a time-code stop, after
    // a manual start a manual stop. The value 1 is a stop after a duration.
    out.uwStopSelect = 0;
    out.tcStop = {1, 12, 13, 14};
    out.uwPreference = 2;
    // An index into six sizes of the current picture standard: 1 is 352 x 480 here and would be
    // 352 x 576 in PAL.
    out.uwResolution = 1;
    out.uwRateMode = 1;
    out.udwBitRate = 60;
    out.uwAudioFormat = 2;

    SqvUiIoParam& io = in.settings.IoParam;
    io.fuwInComponent = 1;
    io.fuwInSetUp = 0;
    SqvUiAvParam& av = in.settings.avParam;
    av.isOutTcGenerate = 1;
    av.tcOutInit = {0, 59, 58, 29};
    av.fuwOutTcMode = 1;
    av.fuwHorFilterMode = 2;
    av.fuwNTSCStartLine = 1;
    av.isClipping = 1;
    av.isClosedGOP = 0;
    av.isSplicingMode = 1;
    av.fuwStreamAttribute = 2;
    av.fuwAspectRatio = 1;
    av.entryPoint.isEntryPointList = 1;
    // The count is printed but does not limit the list: the slots after the third are printed too,
    // as zeros.
    av.entryPoint.wNumTotalEntryCnt = 3;
    av.entryPoint.tcEntry[0] = {0, 0, 10, 0};
    av.entryPoint.tcEntry[1] = {0, 1, 0, 15};
    av.entryPoint.tcEntry[2] = {1, 0, 0, 0};
    av.fuwAudioCodingMode = 1;
    av.fuwAudioCodingCenterChannelMode = 0;
    av.fuwBitStreamMode = 4;
    // Named codes run from 3 to 18, so 10 is the eighth name, 192000 bps.
    av.fuwAc3BitRate = 10;
    av.fuwDRangeCompMode = 1;
    av.isDRangeCompRF = 1;
    av.isCHBWLowpassFilter = 0;
    av.isDCHighpassFilter = 1;
    av.fuwDigitalDeempasis = 2;
    av.fuwSurroundMode = 2;
    av.isCopyrightProtected = 0;
    av.isOriginal = 1;
    av.isCh1ProductionInfoExist = 1;
    // Printed with its level in dB, which starts at 80: 25 gives 80 + 25 = 105dB.
    av.fuwCh1MixLevel = 25;
    av.fuwCh1RoomType = 1;
    // Printed as a negative level one further down: 26 gives -27dB and 0 gives -1dB.
    av.fuwCh1DialogNormalization = 26;
  }

  /// The status of a finished VOB encode: 44.1 kHz with emphasis, 4 GiB + 5 bytes.
  static SqvStatus FinishedStatus() {
    SqvStatus status{};
    // The sampling word has three named values: 0 is 48kHz, 1 is 44.1kHz and 2 is 32kHz.
    status.udwAStatusBits = 1;
    status.isAEmphasis = 1;
    // The size is split into two 32-bit halves: 1 * 4294967296 + 5 = 4294967301, which shows that
    // the high half is not lost.
    status.udwByteOfDataHigh[0] = 1;
    status.udwByteOfData[0] = 5;
    return status;
  }

  // Hands the report a status read that succeeds with the given value. The callback keeps only a
  // reference, which is enough for the call, as even a temporary argument lives until the full
  // expression ends.
  ReportResult WriteNormal(EncodeReport& report, ReportStopMode stop, const SqvStatus& status) {
    return report.WriteNormal(stop, [&status](SqvStatus* s) { return ReadOk(s, status); });
  }

  /// The lines of the log file.
  std::vector<std::string> Lines() const {
    // The file is read afresh on each call, so the lines show the log as it stands after the
    // latest write. Line ends are dropped, but trailing blanks stay.
    std::vector<std::string> lines;
    std::istringstream in(qv::test::ReadFileText(m_path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool HasLineStarting(const std::string& prefix) const {
    for (const std::string& line : Lines()) {
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // prefix test that does not scan the rest.
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  std::string m_path = ProgramFile(".log");
  // Declared before the two reports because members are built in order of declaration and both
  // take its clock.
  ui::ManualTimers m_timers{0, ReportMoment()};
  EncodeReport m_realTime{ReportSession::kRealTime, m_timers.GetClock()};
  EncodeReport m_offLine{ReportSession::kOffLine, m_timers.GetClock()};
};

TEST_F(EncodeReportTest, NormalFormOfARealTimeEncodeLineByLine) {
  ASSERT_EQ(ReportResult::kWritten,
            WriteNormal(m_realTime, ReportStopMode::kTimeCodeOrDuration, FinishedStatus()));
  // The whole file is compared character for character, so blanks before a line end, as after
  // "VOB", are part of the format.
  std::string expected =
      "[Result Normal]\n"
      "ProcessClock (MM/DD/YY hh:mm:dd) = 12/07/26 09:05:03\n"
      "Capture FileType = VOB \n"
      "ResultSamplingRate = 44.1kHz\n"
      "ResultEmphasis = On\n"
      "ResultEncodeSize = 4294967301byte\n"
      "Warning = VBV buffer underflow\n"
      "Stop Mode = Time-Code or Duration\n"
      "\n"
      "[Product]\n"
      "TYPE = KR-760CA\n"
      "Install Version = 4.10.2\n"
      "\n"
      "[ID]\n"
      "Board ID = 00042\n"
      "\n"
      "[Input Parameter]\n"
      "FrameType = NTSC Drop\n"
      "\n"
      "[Output Parameter]\n"
      "Output FileType = VOB \n"
      "\n"
      "[Start/Stop Parameter]\n"
      "Start = Time-Code Start\n"
      "Start Time-Code = 01:02:03:04\n"
      "Stop = Time-Code Stop\n"
      "Stop Time-Code = 01:12:13:14\n"
      "\n"
      "[Video Parameter]\n"
      "Preference = 2\n"
      "Size = 352 x 480\n"
      "VBR\n"
      "Bit-Rate = 60\n"
      "\n"
      "[Audio Parameter]\n"
      "Format = Dolby Digital 44.1kHz\n"
      "\n"
      "[Advanced Input Parameter]\n"
      "Setup Level = M2\n"
      "Video Type = 7.5\n"
      "\n"
      "[Advanced Video Parameter]\n"
      "Generate Time-Code = ON\n"
      "Generate Time-Code Format = NTSC Drop\n"
      "Start Time-Code = 00:59:58:29\n"
      "Filter Mode= Medium\n"
      "NTSC Start Line= 22\n"
      "CCIR 601 Clipping = On\n"
      "Closed GOP = Off\n"
      "Splicing Mode = On\n"
      "Splicing = End\n"
      "Aspect Ratio = 16:9\n"
      "Entry Point List = Used\n"
      "Entry Point Cnt = 003\n"
      "Entry Point List\n"
      "00001000 00010015 01000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000  \n";
  // All 256 slots are printed, used or not: 24 more lines of ten, then six on a line that the next section ends.
  for (int line = 1; line < 25; ++line) expected += ZeroEntryLine();
  // These are slots 250 to 255. The short line ends with one blank, not two, because the extra
  // blank belongs only to full lines of ten.
  expected +=
      "00000000 00000000 00000000 00000000 00000000 00000000 \n"
      "\n"
      "[AC-3 Parameter]\n"
      "Audio Coding Mode = 2/0(L/R) \n"
      "Channel Assignment = Left\n"
      "Bit Stream Mode = dialogue (D)\n"
      "Bit Rate = 192000 bps\n"
      "Dynamic Range Compression = Film Standard\n"
      "RF Overmodulation Protection = On\n"
      "Channel Bandwidth  Lowpass Filter = Off\n"
      "DC Filter = On\n"
      "Digital De-emphasis = Auto\n"
      "Dolby Surround Mode = Dolby Surround encoded\n"
      "Copyright Bit = Off\n"
      "Original Bit Stream = On\n"
      "Audio Production Info. Exists = On\n"
      "Mixing Level = 25 (105dB)\n"
      "Room Type = Large Room\n"
      "Dialog Normalization = -27dB\n"
      "\n"
      "[Adjust Parameter]\n"
      "Volume = 128\n"
      "\n";
  EXPECT_EQ(expected, qv::test::ReadFileText(m_path));
  // The status read is what the result lines printed.
  EXPECT_EQ(1u, qv::test::Val(m_realTime.Inputs().status.isAEmphasis));
}

TEST_F(EncodeReportTest, ErrorFormLineByLine) {
  // The error form runs no status read of its own; what it prints must be put into the inputs
  // beforehand.
  EncodeReportInputs& in = m_realTime.Inputs();
  in.outputKind = 1;
  in.lastWarning = 5;
  in.status = SqvStatus{};
  in.status.udwAStatusBits = 2;
  // With two streams, slot 1 holds the video size and slot 0 the audio size, and each gets its own
  // line, video first.
  in.status.udwByteOfData[1] = 2000;
  in.status.udwByteOfData[0] = 300;
  in.errorCode = -15000;
  in.errorModule = 1;
  in.errorDetail = 258;
  ASSERT_EQ(ReportResult::kWritten, m_realTime.WriteError());
  EXPECT_EQ(
      "[Result Normal]\n"
      "ProcessClock (MM/DD/YY hh:mm:dd) = 12/07/26 09:05:03\n"
      "Capture FileType = Video ES + Audio ES\n"
      "ResultSamplingRate = 32kHz\n"
      "ResultEmphasis = Off\n"
      "ResultEncodeSize(VideoES) = 2000byte\n"
      "ResultEncodeSize(AudioES) = 300byte\n"
      "Warning =  No Time-Code Input\n"
      "ErrorCode = -15000\n"
      "ErrorModule = 1\n"
      "ErrorCodeDetail = 258\n"
      "\n",
      qv::test::ReadFileText(m_path));
}

// Uses PAL, video only and a duration stop, so the names differ from those of the real-time entry,
// and checks that the volume section is absent.
TEST_F(EncodeReportTest, OffLineEncodeReadsAFileAndEndsWithoutTheGain) {
  EncodeReportInputs& in = m_offLine.Inputs();
  in.timeCodeMode = 2;  // PAL
  in.outputKind = 2;
  in.output.uwFrameType = 0;  // PAL for a live encode; an off-line one always reads a file
  in.output.uwOutputFormat = 2;
  in.output.uwStartMode = 1;
  in.output.uwStopSelect = 1;
  // A duration prints hours, minutes and seconds only: the 12 frames are dropped and the line
  // reads 00:30:15.
  in.output.tcStop = {0, 30, 15, 12};
  // The last size of the PAL set, 320 x 288; the same index in NTSC is 320 x 240.
  in.output.uwResolution = 5;
  in.output.uwRateMode = 0;
  SqvStatus status{};
  // Video alone takes its size from slot 1. The 1 in slot 0 is there to show up if the wrong slot
  // were printed.
  status.udwByteOfData[0] = 1;
  status.udwByteOfData[1] = 777;
  ASSERT_EQ(ReportResult::kWritten, WriteNormal(m_offLine, ReportStopMode::kManual, status));
  const std::string text = qv::test::ReadFileText(m_path);
  // Only these pieces are checked, not the text between them. A piece that spans a blank line also
  // proves that nothing stands between its two sections.
  const std::vector<std::string> expectedInOrder = {
      "Capture FileType = Video ES\n",
      "ResultSamplingRate = 48kHz\n",
      "ResultEmphasis = Off\n",
      "ResultEncodeSize = 777byte\n",
      "Warning = VBV buffer underflow\n",
      "Stop Mode = Manual\n\n[Product]\n",
      "[Input Parameter]\nFrameType = AVI/WAVE\n\n[Output Parameter]\nOutput FileType = Video ES\n\n",
      "[Start/Stop Parameter]\nStart = Manual Start\nStop = Duration Stop\nStop Time = 00:30:15\n\n",
      "[Video Parameter]\nPreference = 2\nSize = 320 x 288\nCBR\nBit-Rate = 60\n\n",
      "Generate Time-Code Format = PAL\n",
  };
  size_t at = 0;
  for (const std::string& piece : expectedInOrder) {
    SCOPED_TRACE(piece);
    const size_t found = text.find(piece, at);
    ASSERT_NE(std::string::npos, found);
    // The next search starts behind this piece, so the pieces must follow one another in this
    // order.
    at = found + piece.size();
  }
  const std::string ending = "Dialog Normalization = -27dB\n\n";
  // Without this check a shorter text would make the unsigned subtraction below wrap round, and
  // substr would throw instead of the test failing cleanly.
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(ending, text.substr(text.size() - ending.size()));
  EXPECT_EQ(std::string::npos, text.find("[Adjust Parameter]"));
}

// The stop selection stays 0 as in the time-code case; the manual start alone turns it into a
// manual stop.
TEST_F(EncodeReportTest, StartAndStopByHand) {
  EncodeReportInputs& in = m_realTime.Inputs();
  in.output.uwStartMode = 1;
  in.output.uwStopSelect = 0;
  ASSERT_EQ(ReportResult::kWritten, WriteNormal(m_realTime, ReportStopMode::kManual, FinishedStatus()));
  // The text runs straight on into the video section, so neither time-code line may appear,
  // although both time codes are still set in the inputs.
  EXPECT_NE(std::string::npos, qv::test::ReadFileText(m_path).find(
                                   "[Start/Stop Parameter]\nStart = Manual Start\nStop = Manual Stop\n\n[Video"));
}

TEST_F(EncodeReportTest, AppendsAndKeepsWhatTheLogHeld) {
  // Five bytes stand in the log before the first entry; the comparison at the end of the test cuts
  // them off again.
  ASSERT_TRUE(qv::test::WriteFileBytes(m_path, {'k', 'e', 'p', 't', '\n'}));
  ASSERT_EQ(ReportResult::kWritten, WriteNormal(m_realTime, ReportStopMode::kManual, FinishedStatus()));
  const std::string first = qv::test::ReadFileText(m_path);
  ASSERT_EQ(ReportResult::kWritten, m_realTime.WriteError());
  const std::string both = qv::test::ReadFileText(m_path);
  ASSERT_EQ(0u, first.rfind("kept\n[Result Normal]\n", 0));
  // The whole earlier text must be the beginning of the new one, so the error entry was added
  // behind it and changed nothing.
  ASSERT_EQ(0u, both.rfind(first, 0));
  // The heading with its line end is 16 characters long, and the error entry opens with the same
  // heading as a normal one.
  EXPECT_EQ(0u, both.compare(first.size(), 16, "[Result Normal]\n"));
  // The search starts behind the first entry, so only the new one can satisfy it.
  EXPECT_NE(std::string::npos, both.find("ErrorCodeDetail = 0\n\n", first.size()));

  // A second encode of the same dialog appends a second normal entry.
  ASSERT_EQ(ReportResult::kWritten, WriteNormal(m_realTime, ReportStopMode::kManual, FinishedStatus()));
  const std::string three = qv::test::ReadFileText(m_path);
  EXPECT_EQ(0u, three.rfind(both, 0));
  // The first entry without its five leading bytes must equal the text behind the second. They can
  // be identical because the clock stands still and the status is the same.
  EXPECT_EQ(three.substr(0, first.size()).substr(5), three.substr(both.size()));
}

// A report that is switched off returns before it reads the status or touches the file, so the
// encoder is not asked for nothing.
TEST_F(EncodeReportTest, NothingWrittenWithTheReportOff) {
  m_realTime.Inputs().enabled = false;
  bool read = false;
  EXPECT_EQ(ReportResult::kOff, m_realTime.WriteNormal(ReportStopMode::kManual, [&read](SqvStatus*) {
    read = true;
    return 0;
  }));
  EXPECT_EQ(ReportResult::kOff, m_realTime.WriteError());
  EXPECT_FALSE(read);
  EXPECT_FALSE(std::filesystem::exists(m_path));
}

// Covers two ways to stop a normal entry: the read itself fails, or it succeeds but its status
// carries both an error code and a detail. Either way the log must stay as it was.
TEST_F(EncodeReportTest, AFailedOrFailingStatusStopsTheNormalForm) {
  // A log with known content shows an unwanted write more surely than a missing file would, since
  // a truncation would be noticed too.
  ASSERT_TRUE(qv::test::WriteFileBytes(m_path, {'x', '\n'}));
  EXPECT_EQ(ReportResult::kStatusFailed,
            m_realTime.WriteNormal(ReportStopMode::kManual, [](SqvStatus*) { return -31999; }));
  SqvStatus failing = FinishedStatus();
  // The read returns 0 here; the failure lies only in the status it delivers.
  failing.dwErrorCode = -15000;
  failing.fudwErrorModule = 3;
  failing.dwErrorCodeDetail = 2;
  EXPECT_EQ(ReportResult::kStatusFailed, WriteNormal(m_realTime, ReportStopMode::kManual, failing));
  // The caller takes its failure from the status read.
  EXPECT_EQ(2, qv::test::Val(m_realTime.Inputs().status.dwErrorCodeDetail));
  // The status is stored in the inputs even though nothing was written, so code and detail are
  // there for the error entry.
  EXPECT_EQ(-15000, qv::test::Val(m_realTime.Inputs().status.dwErrorCode));
  EXPECT_EQ("x\n", qv::test::ReadFileText(m_path));
  // An error code without a detail is no reason to stop.
  failing.dwErrorCodeDetail = 0;
  // The code is still -15000, so the detail alone makes the difference between this result and the
  // one above.
  EXPECT_EQ(ReportResult::kWritten, WriteNormal(m_realTime, ReportStopMode::kManual, failing));
}

TEST_F(EncodeReportTest, AFileThatCannotBeOpenedOrWrittenIsReported) {
  m_realTime.Inputs().path = sys::ProgramDir();  // a folder
  // A folder cannot be opened for writing, which must give an answer of its own, apart from a
  // write that fails later.
  EXPECT_EQ(ReportResult::kNotOpened, m_realTime.WriteError());
  m_realTime.Inputs().path = sys::ProgramDir() + "/missing/QvMpgCtrl.log";
  EXPECT_EQ(ReportResult::kNotOpened, m_realTime.WriteError());
  // The skip comes after the two open failures, so those are checked on systems without the device
  // as well.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  // A device that is always full takes the file open and refuses the write: that is no success.
  m_realTime.Inputs().path = "/dev/full";
  // Both forms are tried, since each has to notice a failed write and must not answer kWritten for
  // an entry that never reached the file.
  EXPECT_EQ(ReportResult::kWriteFailed, m_realTime.WriteError());
  EXPECT_EQ(ReportResult::kWriteFailed,
            WriteNormal(m_realTime, ReportStopMode::kTimeCodeOrDuration, FinishedStatus()));
}

// Values that a table does not name have no line; none is read from outside its table.
TEST_F(EncodeReportTest, ValuesOutsideTheTablesLeaveTheirLinesOut) {
  // Each case puts one value outside its table and names the line that must then be missing; the
  // label only serves the failure message.
  struct Case {
    const char* name;
    std::function<void(EncodeReportInputs&)> set;
    const char* missing;  // the start of the line left out
  };
  const Case cases[] = {
      {"board type 10", [](EncodeReportInputs& in) { in.boardType = 10; }, "TYPE = "},
      {"board type 65535", [](EncodeReportInputs& in) { in.boardType = 0xFFFF; }, "TYPE = "},
      {"output kind 5", [](EncodeReportInputs& in) { in.outputKind = 5; }, "Capture FileType"},
      {"output kind 5 has no size", [](EncodeReportInputs& in) { in.outputKind = 5; }, "ResultEncodeSize"},
      {"sampling word 3", [](EncodeReportInputs& in) { in.status.udwAStatusBits = 3; }, "ResultSamplingRate"},
      {"no warning", [](EncodeReportInputs& in) { in.lastWarning = 0; }, "Warning"},
      {"warning 8", [](EncodeReportInputs& in) { in.lastWarning = 8; }, "Warning"},
      {"NTSC frame type 3", [](EncodeReportInputs& in) { in.output.uwFrameType = 3; }, "FrameType"},
      {"PAL frame type 2",
       [](EncodeReportInputs& in) {
         // The mode has to change too: under the NTSC names frame type 2 is AVI/WAVE, while the
         // PAL names end at 1.
         in.timeCodeMode = 2;
         in.output.uwFrameType = 2;
       },
       "FrameType"},
      {"output file type 4", [](EncodeReportInputs& in) { in.output.uwOutputFormat = 4; }, "Output FileType"},
      {"picture size 6", [](EncodeReportInputs& in) { in.output.uwResolution = 6; }, "Size = "},
      {"MPEG audio", [](EncodeReportInputs& in) { in.output.uwAudioFormat = 5; }, "Format = "},
      {"adaptive filter", [](EncodeReportInputs& in) { in.settings.avParam.fuwHorFilterMode = 4; }, "Filter Mode"},
      {"start line 3", [](EncodeReportInputs& in) { in.settings.avParam.fuwNTSCStartLine = 3; }, "NTSC Start Line"},
      {"splicing 3", [](EncodeReportInputs& in) { in.settings.avParam.fuwStreamAttribute = 3; }, "Splicing = "},
      {"bit stream mode 8", [](EncodeReportInputs& in) { in.settings.avParam.fuwBitStreamMode = 8; },
       "Bit Stream Mode"},
      {"bit-rate code 0", [](EncodeReportInputs& in) { in.settings.avParam.fuwAc3BitRate = 0; }, "Bit Rate = "},
      {"bit-rate code 2", [](EncodeReportInputs& in) { in.settings.avParam.fuwAc3BitRate = 2; }, "Bit Rate = "},
      {"bit-rate code 19", [](EncodeReportInputs& in) { in.settings.avParam.fuwAc3BitRate = 19; }, "Bit Rate = "},
      {"compression 6", [](EncodeReportInputs& in) { in.settings.avParam.fuwDRangeCompMode = 6; },
       "Dynamic Range Compression"},
      {"de-emphasis 3", [](EncodeReportInputs& in) { in.settings.avParam.fuwDigitalDeempasis = 3; },
       "Digital De-emphasis"},
      {"surround 3", [](EncodeReportInputs& in) { in.settings.avParam.fuwSurroundMode = 3; },
       "Dolby Surround Mode"},
      {"room type 3", [](EncodeReportInputs& in) { in.settings.avParam.fuwCh1RoomType = 3; }, "Room Type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports append, so a log left from the previous case could still hold the line that must be
    // missing here.
    std::filesystem::remove(m_path);
    // A new report for each case keeps one case's value from reaching the next.
    EncodeReport report(ReportSession::kRealTime, m_timers.GetClock());
    Fill(report.Inputs());
    report.Inputs().status = FinishedStatus();
    c.set(report.Inputs());
    // The read overwrites the status in the inputs, so the callback must deliver the case's own
    // status. Passing FinishedStatus() instead would undo a case such as sampling word 3.
    const SqvStatus status = report.Inputs().status;
    ASSERT_EQ(ReportResult::kWritten, WriteNormal(report, ReportStopMode::kManual, status));
    EXPECT_FALSE(HasLineStarting(c.missing));
    // Volume is the last section of a real-time entry, so its presence proves that the missing
    // line did not cut the entry short.
    EXPECT_TRUE(HasLineStarting("Volume = 128"));  // the rest of the entry is there
  }
}

TEST_F(EncodeReportTest, TablesOfValues) {
  struct Case {
    // A std::function, since many of the setters capture a loop index and a plain function pointer
    // could not hold them.
    std::function<void(EncodeReportInputs&)> set;
    const char* line;
  };
  std::vector<Case> cases;
  const char* const types[] = {"TYPE = KR-540NN", "TYPE = KR-540SA", "TYPE = KR-540CA", "TYPE = KR-540CD",
                               "TYPE = KR-540DD", "TYPE = KR-760NN", "TYPE = KR-760SA", "TYPE = KR-760CA",
                               "TYPE = KR-760CD", "TYPE = KR-760DD"};
  // The index is captured by value because the setters run only after all the loops have ended.
  for (uint16_t t = 0; t < 10; ++t) cases.push_back({[t](EncodeReportInputs& in) { in.boardType = t; }, types[t]});
  const char* const rates[] = {"Bit Rate = 56000 bps",  "Bit Rate = 64000 bps",  "Bit Rate = 80000 bps",
                               "Bit Rate = 96000 bps",  "Bit Rate = 112000 bps", "Bit Rate = 128000 bps",
                               "Bit Rate = 160000 bps", "Bit Rate = 192000 bps", "Bit Rate = 224000 bps",
                               "Bit Rate = 256000 bps", "Bit Rate = 320000 bps", "Bit Rate = 384000 bps",
                               "Bit Rate = 448000 bps", "Bit Rate = 512000 bps", "Bit Rate = 576000 bps",
                               "Bit Rate = 640000 bps"};
  // Sixteen codes, the first of them 3: code 10 takes rates[7], 192000 bps. Codes 0, 2 and 19 have
  // no line and are covered by the test above.
  for (uint16_t code = 3; code <= 18; ++code) {
    cases.push_back({[code](EncodeReportInputs& in) { in.settings.avParam.fuwAc3BitRate = code; }, rates[code - 3]});
  }
  const char* const warnings[] = {"Warning = Mismatch Audio Sampling", "Warning = Mismatch Audio Emphasis",
                                  "Warning = VBV buffer underflow",    "Warning = VBV buffer overflow",
                                  "Warning =  No Time-Code Input",     "Warning =  Mismatch Time-Code Format",
                                  "Warning =  Invalid Time-Code Detected"};
  // Warnings count from 1 because 0 means none, so warning 3 takes warnings[2], the buffer
  // underflow.
  for (uint16_t w = 1; w <= 7; ++w) {
    cases.push_back({[w](EncodeReportInputs& in) { in.lastWarning = w; }, warnings[w - 1]});
  }
  const char* const bsmod[] = {"Bit Stream Mode = complete main (CM)", "Bit Stream Mode = music and effects (ME)",
                               "Bit Stream Mode = visually impaired (VI)",
                               "Bit Stream Mode = hearing impaired (HI)", "Bit Stream Mode = dialogue (D)",
                               "Bit Stream Mode = commentary (C)", "Bit Stream Mode = emergency (E)",
                               "Bit Stream Mode = voice over (VO) / karaoke"};
  for (uint16_t m = 0; m < 8; ++m) {
    cases.push_back({[m](EncodeReportInputs& in) { in.settings.avParam.fuwBitStreamMode = m; }, bsmod[m]});
  }
  const char* const sizes[] = {"Size = 720 x 480", "Size = 352 x 480", "Size = 352 x 240", "Size = 640 x 480",
                               "Size = 320 x 480", "Size = 320 x 240", "Size = 720 x 576", "Size = 352 x 576",
                               "Size = 352 x 288", "Size = 640 x 576", "Size = 320 x 576", "Size = 320 x 288"};
  // The first six entries are NTSC sizes and the rest PAL. For i = 8 the mode is 2 and the index 8
  // % 6 = 2, which gives 352 x 288.
  for (uint16_t i = 0; i < 12; ++i) {
    cases.push_back({[i](EncodeReportInputs& in) {
                       in.timeCodeMode = i < 6 ? 0 : 2;
                       in.output.uwResolution = static_cast<uint16_t>(i % 6);
                     },
                     sizes[i]});
  }
  const char* const formats[] = {"Format = PCM 48kHz", "Format = Dolby Digital 48kHz",
                                 "Format = Dolby Digital 44.1kHz", "Format = Dolby Digital 32kHz",
                                 "Format = Dolby Digital Auto"};
  for (uint16_t f = 0; f < 5; ++f) {
    cases.push_back({[f](EncodeReportInputs& in) { in.output.uwAudioFormat = f; }, formats[f]});
  }
  const char* const filters[] = {"Filter Mode= Off", "Filter Mode= Weak", "Filter Mode= Medium",
                                 "Filter Mode= Strong"};
  for (uint16_t f = 0; f < 4; ++f) {
    cases.push_back({[f](EncodeReportInputs& in) { in.settings.avParam.fuwHorFilterMode = f; }, filters[f]});
  }
  const char* const ranges[] = {"Dynamic Range Compression = none", "Dynamic Range Compression = Film Standard",
                                "Dynamic Range Compression = Film Light",
                                "Dynamic Range Compression = Music Standard",
                                "Dynamic Range Compression = Music Light", "Dynamic Range Compression = Speech"};
  for (uint16_t r = 0; r < 6; ++r) {
    cases.push_back({[r](EncodeReportInputs& in) { in.settings.avParam.fuwDRangeCompMode = r; }, ranges[r]});
  }
  cases.push_back({[](EncodeReportInputs& in) { in.outputKind = 3; }, "Capture FileType = Audio ES"});
  // Audio alone takes its size from slot 0, like a VOB, while video alone uses slot 1.
  cases.push_back({[](EncodeReportInputs& in) { in.outputKind = 3; }, "ResultEncodeSize = 4294967301byte"});
  cases.push_back({[](EncodeReportInputs& in) { in.status.udwAStatusBits = 0; }, "ResultSamplingRate = 48kHz"});
  cases.push_back({[](EncodeReportInputs& in) { in.timeCodeMode = 0; in.output.uwFrameType = 0; },
                   "FrameType = NTSC Non-Drop"});
  cases.push_back({[](EncodeReportInputs& in) { in.timeCodeMode = 0; in.output.uwFrameType = 2; },
                   "FrameType = AVI/WAVE"});
  cases.push_back({[](EncodeReportInputs& in) { in.timeCodeMode = 2; in.output.uwFrameType = 0; },
                   "FrameType = PAL"});
  cases.push_back({[](EncodeReportInputs& in) { in.timeCodeMode = 2; in.output.uwFrameType = 1; },
                   "FrameType = AVI/WAVE"});
  // Mode 3 still selects the NTSC names: type 1 is NTSC Drop here, although it is AVI/WAVE in mode
  // 2.
  cases.push_back({[](EncodeReportInputs& in) { in.timeCodeMode = 3; in.output.uwFrameType = 1; },
                   "FrameType = NTSC Drop"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwOutTcMode = 0; },
                   "Generate Time-Code Format = NTSC Non-Drop"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.isOutTcGenerate = 0; },
                   "Generate Time-Code = OFF"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.IoParam.fuwInComponent = 0; }, "Setup Level = Beta"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.IoParam.fuwInSetUp = 1; }, "Video Type = 0.0"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwAspectRatio = 0; }, "Aspect Ratio = 4:3"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.entryPoint.isEntryPointList = 0; },
                   "Entry Point List = Not Used"});
  // 256 is the full list, the count's largest meaningful value; smaller counts are padded to three
  // digits, as in 003.
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.entryPoint.wNumTotalEntryCnt = 256; },
                   "Entry Point Cnt = 256"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwAudioCodingMode = 0; },
                   "Audio Coding Mode = 1/0(C) "});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwAudioCodingCenterChannelMode = 1; },
                   "Channel Assignment = Right"});
  // On/off words other than 1 are off.
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.isClipping = 2; }, "CCIR 601 Clipping = Off"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.isClosedGOP = 1; }, "Closed GOP = On"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.isCHBWLowpassFilter = 1; },
                   "Channel Bandwidth  Lowpass Filter = On"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwDigitalDeempasis = 0; },
                   "Digital De-emphasis = Off"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwDigitalDeempasis = 1; },
                   "Digital De-emphasis = On"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwSurroundMode = 0; },
                   "Dolby Surround Mode = not indicated"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwSurroundMode = 1; },
                   "Dolby Surround Mode = Not Dolby Surround encoded"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwCh1RoomType = 0; },
                   "Room Type = Not Indicated"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwCh1RoomType = 2; }, "Room Type = Small Room"});
  // The lower end of the scale: the level has at least two digits and 0 stands for 80dB.
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwCh1MixLevel = 0; }, "Mixing Level = 00 (80dB)"});
  cases.push_back({[](EncodeReportInputs& in) { in.settings.avParam.fuwCh1DialogNormalization = 0; },
                   "Dialog Normalization = -1dB"});
  cases.push_back({[](EncodeReportInputs& in) { in.gain = 7; }, "Volume = 007"});
  // Five digits are the least, not the most: 42 becomes 00042, while a six-digit number is printed
  // whole.
  cases.push_back({[](EncodeReportInputs& in) { in.boardId = 123456; }, "Board ID = 123456"});

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    std::filesystem::remove(m_path);
    EncodeReport report(ReportSession::kRealTime, m_timers.GetClock());
    Fill(report.Inputs());
    // The finished status goes in before the setter runs, so a case can change single fields of
    // it; the other way round its change would be lost.
    report.Inputs().status = FinishedStatus();
    cases[i].set(report.Inputs());
    const SqvStatus status = report.Inputs().status;
    ASSERT_EQ(ReportResult::kWritten, WriteNormal(report, ReportStopMode::kManual, status));
    const std::vector<std::string> lines = Lines();
    // The whole line has to match, including a trailing blank such as the one after "1/0(C)",
    // which a prefix test would let pass.
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), cases[i].line));
  }
}

// The same report writes three times and shows a different version each time, so the registry is
// read for every entry and not kept from the first.
TEST_F(EncodeReportTest, InstallVersionFitsItsBufferOrIsLeftEmpty) {
  sys::RegKey key;
  ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kInstallInfoKey));
  // The longest version that still fits: 79 characters and the closing zero fill 80 bytes.
  const std::string longest(79, '7');
  ASSERT_EQ(0, sys::RegSetString(key.Get(), "InstallVer", longest));
  ASSERT_EQ(ReportResult::kWritten, WriteNormal(m_realTime, ReportStopMode::kManual, FinishedStatus()));
  EXPECT_TRUE(HasLineStarting("Install Version = " + longest));

  std::filesystem::remove(m_path);
  // One character more needs 81 bytes. The version is then left out altogether instead of being
  // cut to 79 characters.
  ASSERT_EQ(0, sys::RegSetString(key.Get(), "InstallVer", std::string(80, '8')));
  ASSERT_EQ(ReportResult::kWritten, WriteNormal(m_realTime, ReportStopMode::kManual, FinishedStatus()));
  const std::vector<std::string> lines = Lines();
  // Compared as a whole line, because a prefix test would also accept a line with a shortened
  // version behind the equals sign.
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Install Version = "));

  std::filesystem::remove(m_path);
  // With no value stored the result is the same as with one that is too long: the line stays, with
  // nothing after the equals sign.
  ASSERT_EQ(0, sys::RegDeleteValueA(key.Get(), "InstallVer"));
  ASSERT_EQ(ReportResult::kWritten, WriteNormal(m_realTime, ReportStopMode::kManual, FinishedStatus()));
  const std::vector<std::string> without = Lines();
  EXPECT_NE(without.end(), std::find(without.begin(), without.end(), "Install Version = "));
}

}  // namespace
}  // namespace qv::controller
