// The encode start on the main window's model with every seam faked: the data exchange, the live and the file
// roads as far as the encode dialogs, the reader's failures, the board's open and close failures and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "controller/CEncodeErrorDlg.h"
#include "controller/ProgramFiles.h"
#include "controller/tests/EncodeFakes.h"
#include "controller/tests/FakeRemoteControl.h"
#include "tests/support/Files.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

/// A board of the test mode: its device rows and function bits give the type code.
struct BoardKind {
  // These go into the [TEST] section as AUDIOD, VIDEOD, VIDEOM and FUNCID, from which the model
  // works out its type code at start-up.
  uint32_t audio, video, component, funcId;
};
// With the component row at 1, clearing the audio and video rows moves a board from type 0 to type
// 2. The function bits lead to the 760 series: 1 with all rows gives type 5, and 3 with the
// component row alone gives type 7.
constexpr BoardKind kType0{1, 1, 1, 0};  // 540 series NN: files only
constexpr BoardKind kType2{0, 0, 1, 0};  // 540 series CA
constexpr BoardKind kType5{1, 1, 1, 1};  // 760 series NN: files only
constexpr BoardKind kType7{0, 0, 1, 3};  // 760 series CA with its audio interface (which PAL needs)

// The rate is a fraction: 30000 / 1001 is 29.97 frames a second, which the condition later carries
// as 299700 frames per 10000 seconds.
SMediaStreamInfo VideoStream(uint32_t width, uint32_t height) {
  SMediaStreamInfo info{};
  info.fccType = kStreamVideo;
  info.dwScale = 1001;
  info.dwRate = 30000;
  info.rcFrame = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return info;
}

// The stream's rate is dwRate / dwScale, so dwRate is multiplied by the scale to keep the quotient
// at `rate`. A scale of 0 makes both fields 0, which is the input for the test of a stream without
// a scale.
SMediaStreamInfo AudioStream(uint32_t rate, uint32_t scale = 1, uint16_t channels = 2, uint16_t bits = 16) {
  SMediaStreamInfo info{};
  info.fccType = kStreamAudio;
  info.dwScale = scale;
  info.dwRate = rate * scale;
  info.wfFormat.wf.nChannels = channels;
  info.wfFormat.wf.nSamplesPerSec = rate;
  info.wfFormat.wBitsPerSample = bits;
  return info;
}

class EncodeStartTest : public qv::test::RootedTest {
 protected:
  /// A fresh main window on `board` with `sections` added to the INI file, started up, its seams faked.
  void Start(const BoardKind& board = kType7, const std::string& sections = "") {
    {
      // The file is closed at the end of this block, before the model reads its settings.
      // `sections` follows the [TEST] keys, so it must begin with a section header of its own.
      std::ofstream ini(ProgramFile(".ini"));
      ini << "[TEST]\nINI=o\nBORDID=42\nAUDIOD=" << board.audio << "\nVIDEOD=" << board.video
          << "\nVIDEOM=" << board.component << "\nFUNCID=" << board.funcId << "\n"
          << sections;
    }
    // Tests call Start repeatedly. The assignment below builds the new model first and then
    // destroys the old one, so the window's raw pointer is cleared beforehand and set again
    // afterwards.
    m_window.model = nullptr;
    m_model = std::make_unique<CQvMpgCtrlDlg>(m_window);
    m_window.model = m_model.get();
    (void)m_model->OnCreate();
    // An ASSERT in a helper leaves just this function. The test that called Start goes on running,
    // with its failure recorded.
    ASSERT_TRUE(m_model->OnInitDialog());
    // The seams are set after start-up and before any encode. Start does not reset the fakes
    // themselves: the manager's calls, the readers' log and the recorded hand-overs pile up over
    // several starts, so tests that loop clear them or look at the last entry.
    m_model->SetEncodeSeams({&m_manager, &m_readers, &m_dialogs, &m_check});
    // Start-up events are dropped, so a test can compare the whole list with what its encode
    // caused.
    m_window.events.clear();
    m_window.screen.videoPath = m_root.dir() + "/out.vob";
    m_window.screen.audioPath = m_root.dir() + "/out.wav";
  }

  /// The file road's input: an AVI of 720 x 486 video and 44.1 kHz stereo sound.
  void UseFileInput(uint32_t width = 720, uint32_t height = 486) {
    // The frame type that selects AVI/WAV input depends on the standard: 2 under NTSC, 1 under
    // PAL. The model must be started first, because Ntsc() comes from it.
    m_model->CtrlParam().uwFrameType = m_model->Ntsc() ? 2 : 1;
    std::strcpy(m_model->CtrlParam().szInputFile, "c:\\clips\\in.avi");
    m_readers.file.info = {2, width, height, {}};
    // Assigning the streams anew also clears a refusal of 24-bit frames set by an earlier case.
    // The open and set-up results are not touched here and have to be put back by the test.
    m_readers.file.streams = {{VideoStream(width, height)}, {AudioStream(44100)}};
    // This is the format reported once a conversion is set up, so a converted run hands over 48000
    // while the source remains at 44100.
    m_readers.file.converted = AudioStream(48000);
  }

  std::vector<std::string> Trace() const { return TraceLines(*m_model); }

  // Both accessors take the newest recorded hand-over and need at least one encode that reached
  // its dialog, since back() on an empty list is undefined.
  const OfflineHandOver& Offline() const { return *m_dialogs.offline.back(); }
  const RealTimeHandOver& RealTime() const { return *m_dialogs.realTime.back(); }

  // The model holds pointers to the window and the fakes. Members are destroyed in reverse order,
  // so the model stays last here and goes first.
  FakeMainWindow m_window;
  FakeEncoderManager m_manager;
  FakeMediaReaderFactory m_readers;
  RecordingEncodeDialogs m_dialogs;
  FakeSettingsCheck m_check;
  std::unique_ptr<CQvMpgCtrlDlg> m_model;
};

TEST_F(EncodeStartTest, LiveInputByTypeCodeStandardAndFrameType) {
  struct Case {
    const char* name;
    BoardKind board;
    bool pal;
    uint16_t frameType;
    int live;
  };
  // Live input needs a board of type 2 or 7 and a frame type other than AVI/WAV. Frame type 1
  // shows the effect of the standard: live under NTSC on type 7, a file under PAL. Types 0 and 5
  // give 0 even with a live frame type.
  const Case kCases[] = {
      {"type 7 NTSC non-drop", kType7, false, 0, 1}, {"type 7 NTSC drop", kType7, false, 1, 1},
      {"type 7 NTSC AVI/WAV", kType7, false, 2, 0},  {"type 7 PAL", kType7, true, 0, 1},
      {"type 7 PAL AVI/WAV", kType7, true, 1, 0},    {"type 2 NTSC non-drop", kType2, false, 0, 1},
      {"type 0 NTSC non-drop", kType0, false, 0, 0}, {"type 5 NTSC non-drop", kType5, false, 0, 0},
      {"type 5 PAL", kType5, true, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Start(c.board, c.pal ? "[SettingInformation]\nVsignal=PAL\n" : "");
    m_model->CtrlParam().uwFrameType = c.frameType;
    EXPECT_EQ(c.live, m_model->IsLiveInput());
  }
}

TEST_F(EncodeStartTest, ControlsMoveBothWaysAndFillTheFormatRecord) {
  struct Case {
    int radio, sampling;
    uint16_t code;
  };
  Start();
  // The pairs follow the audio code table: radio 1 with index 3 is 5 + 3 = 8, and radio 2 with
  // index 4 has no code and gives 0.
  for (const Case& c : {Case{0, 2, 0}, Case{1, 0, 5}, Case{1, 3, 8}, Case{2, 1, 2}, Case{2, 4, 0}}) {
    m_window.screen.audioRadio = c.radio;
    m_window.screen.samplingIndex = c.sampling;
    m_window.TransferControlsToMembers();
    EXPECT_EQ(c.code, m_model->GetAudioCode()) << c.radio << " " << c.sampling;
  }

  SqvCtrlParam& ctrl = m_model->CtrlParam();
  ctrl.uwOutputFormat = 4;
  ctrl.uwResolution = 1;
  ctrl.uwFrameType = 1;
  ctrl.uwPreference = 3;
  ctrl.uwRateMode = 1;
  // The bit rate is held in units of 100,000 bits a second, so 65 becomes 6,500,000 in the
  // encoder's parameters.
  ctrl.udwBitRate = 65;
  m_window.screen.audioRadio = kRadioMpeg;
  m_window.screen.samplingIndex = 1;
  m_window.TransferControlsToMembers();
  // FillClientParam works from members, so the controls must be transferred first. It also stores
  // the audio code in the control record: MPEG audio at index 1 gives 6 in both places.
  m_model->FillClientParam();
  const SqvUiClientParam& client = m_model->ClientParam();
  EXPECT_EQ(4, client.fuwOutputType);
  EXPECT_EQ(1, client.fuwInputVideoSize);
  EXPECT_EQ(1, client.fuwOutputVideoSize);
  EXPECT_EQ(1, client.fuwOutFrameSize);  // NTSC drop
  EXPECT_EQ(6, client.fuwAudioFormat);
  EXPECT_EQ(6, ctrl.uwAudioFormat);
  EXPECT_EQ(3, client.fuwAudioChannelConfig);
  EXPECT_EQ(3, m_model->UiParam().avParam.fuwPreference);
  EXPECT_EQ(1, m_model->UiParam().avParam.fuwEncodingForm);
  EXPECT_EQ(6500000u, m_model->UiParam().avParam.udwVideoBitRate);

  // Back to the controls: what the model holds is what the window shows.
  m_model->Controls().videoPath = "\\\\.\\pipe\\video";
  m_model->Controls().tsDolby = true;
  m_window.ShowSettings();
  EXPECT_EQ("\\\\.\\pipe\\video", m_window.screen.videoPath);
  EXPECT_TRUE(m_window.screen.tsDolby);
}

TEST_F(EncodeStartTest, LiveEncodeWritesItsMarksAndHandsTheRealTimeDialogItsJob) {
  // Deck control is switched on here because, together with live input and stop mode 0, it makes
  // the dialog's deck mode 1.
  Start(kType7, "[SettingInformation]\nVtrControlMode=o\n");
  FakeRemoteControl remote;
  m_model->SetRemoteFlags(2);
  m_model->SetRemoteServer(&remote);
  m_model->CtrlParam().uwOutputFormat = 1;
  m_model->CtrlParam().uwStopMode = 0;
  // Two different gains tell the directions apart: 171 must reach the dialog, and 200, which the
  // fake dialog leaves behind, must come back into the settings.
  m_model->UiParam().uwAudioInputGain = 171;
  m_dialogs.gainAfter = 200;
  m_window.screen.audioRadio = kRadioDolby;
  m_model->OnEncode();

  // Marks 1 to 7, 16 and 20 are shared with the file road. Mark 8 belongs to live input, while 9
  // to 14 and 17 to 19 appear for file input, so the trace shows which road was taken.
  EXPECT_EQ(Marks({1, 2, 3, 4, 5, 6, 7, 8, 16, 20}), Trace());
  EXPECT_EQ((std::vector<std::string>{"OpenQV", "CloseQV"}), m_manager.calls);
  // The wait cursor comes on and off again before the button is enabled, and the button stays
  // disabled until the encode is over.
  EXPECT_EQ((std::vector<std::string>{"DisableEncode", "WaitCursor", "ArrowCursor", "EnableEncode"}),
            m_window.events);
  ASSERT_EQ(1u, m_dialogs.realTime.size());
  EXPECT_TRUE(m_dialogs.offline.empty());
  const RealTimeHandOver& h = RealTime();
  EXPECT_EQ(kQvMethodRealtime, h.condition.fuwMethod);
  EXPECT_STREQ("QV-Ruzozududi-R1-KR760", h.condition.rt.szDownloadMode);
  EXPECT_STREQ("QV-Ruzozududi-R1-KR760", m_manager.openedModes.back().c_str());
  EXPECT_EQ(FakeEncoderManager::kBoard, h.board);
  EXPECT_EQ(1, h.outputKind);
  EXPECT_EQ(171, h.gain);  // the word at 2164 of the settings
  EXPECT_EQ(200, m_model->UiParam().uwAudioInputGain);  // and the dialog's back
  EXPECT_EQ(7, h.typeCode);
  EXPECT_EQ(0, h.videoMode);
  EXPECT_EQ(1u, h.vtrMode);  // deck control on, live input, time-code stop
  EXPECT_EQ(0, h.stopMode);
  EXPECT_EQ(3u, h.funcId);
  EXPECT_EQ(2u, h.remoteFlags);
  EXPECT_EQ(2u, h.commandLineFlags);
  EXPECT_EQ(&remote, h.remoteServer);
  EXPECT_EQ(0, h.tsTwoAudio);
  EXPECT_EQ(0, std::memcmp(&h.ctrlParam, &m_model->CtrlParam(), sizeof h.ctrlParam));
  // A live encode hands over the encoder part of the settings byte for byte. The file road adjusts
  // its audio fields to the input.
  EXPECT_EQ(0, std::memcmp(&h.condition.rt.encParam, &m_model->AllParam().defEnc, sizeof(SqvEncParam)));
  EXPECT_STREQ("01:00:00:00", h.startText);
  // The deck is the real-time dialog's on this road: the window's hooks are not called.
  for (const std::string& event : m_window.events) EXPECT_EQ(std::string::npos, event.find("Deck"));
}

// Runs every listed format with each radio, on both roads, with and without append. The bits must
// not depend on the road or on append; the paths and the kind of pointer do.
TEST_F(EncodeStartTest, OutputFormatTypeAndPointersOnBothRoadsWithAndWithoutAppend) {
  Start();
  const std::string video = m_root.dir() + "/v.m2v";
  const std::string audio = m_root.dir() + "/a.wav";
  { std::ofstream(video) << std::string(3000, 'v'); }
  { std::ofstream(audio) << std::string(500, 'a'); }
  // The two files have different lengths, 3000 and 500 bytes, so the start position in an append
  // record shows which file it was made from.
  m_window.screen.videoPath = video;
  m_window.screen.audioPath = audio;
  enum Path { kNone, kVideo, kAudio };
  struct Case {
    uint16_t format;
    uint16_t bits[3];
    Path live0, file0, out1;
  };
  const Case kCases[] = {
      {0, {0x8011, 0x8041, 0x8021}, kVideo, kVideo, kNone}, {1, {0x0011, 0x0041, 0x0021}, kAudio, kAudio, kVideo},
      {2, {0x0001, 0x0001, 0x0001}, kNone, kNone, kVideo},  {3, {0x0010, 0x0040, 0x0020}, kAudio, kAudio, kNone},
      {4, {0x4011, 0x4041, 0x4021}, kVideo, kVideo, kNone}, {5, {0x1041, 0x1041, 0x1041}, kVideo, kVideo, kNone},
      {15, {0x4001, 0x4001, 0x4001}, kVideo, kVideo, kNone}, {16, {0x4010, 0x4040, 0x4020}, kAudio, kVideo, kNone},
      {7, {0, 0, 0}, kNone, kNone, kNone},
  };
  for (const Case& c : kCases) {
    for (int radio = 0; radio < 3; ++radio) {
      for (bool live : {true, false}) {
        for (bool append : {false, true}) {
          SCOPED_TRACE("format " + std::to_string(c.format) + " radio " + std::to_string(radio) +
                       (live ? " live" : " file") + (append ? " append" : ""));
          m_model->CtrlParam().uwOutputFormat = c.format;
          // The live frame type is set on each pass, since UseFileInput changes it and the model
          // is shared by all combinations.
          m_model->CtrlParam().uwFrameType = 0;
          if (!live) UseFileInput();
          m_window.screen.audioRadio = radio;
          m_window.screen.tsMpeg = c.format == 5;  // the transport stream's MPEG-Audio box alone
          m_window.screen.append = append;
          m_model->RunEncode();
          const EncodeHandOver& h = live ? static_cast<const EncodeHandOver&>(RealTime()) : Offline();
          // The recorded hand-over's pointers lead into the model's own dialog input, not into the
          // recorded one. The comparison of append records below therefore needs the model's
          // object, and that object has to stay in place while the dialog runs.
          const EncodeHandOver& kept = live ? static_cast<const EncodeHandOver&>(m_model->RealTimeDialogInput())
                                            : m_model->OfflineDialogInput();
          const uint16_t method = live ? kQvMethodRealtime : kQvMethodOffline;
          EXPECT_EQ(method, h.condition.fuwMethod);
          const uint16_t bits = live ? h.condition.rt.fuwOutFormat : h.condition.off.fuwOutFormat;
          const uint16_t type = live ? h.condition.rt.fuwOutType : h.condition.off.fuwOutType;
          void* const* out = live ? h.condition.rt.pOut : h.condition.off.pOut;
          EXPECT_EQ(c.bits[radio], bits);
          // The file road carries the bits twice, in the condition and directly in the hand-over,
          // and both must agree.
          if (!live) {
            EXPECT_EQ(c.bits[radio], Offline().fuwOutFormat);
          }
          // The type tells the receiver how to read pOut: as plain path strings, or as records
          // that hold a path and a start position. A mismatch would make it read one as the other.
          EXPECT_EQ(append ? kQvOutTypeTarget : kQvOutTypeFile, type);
          const Path want[2] = {live ? c.live0 : c.file0, c.out1};
          for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("pOut[" + std::to_string(i) + "]");
            if (want[i] == kNone) {
              EXPECT_EQ(nullptr, out[i]);
              continue;
            }
            // Program streams of one medium append to the video path's file.
            const bool toVideo = want[i] == kVideo || (append && (c.format == 15 || c.format == 16));
            // Format 16 on the live road shows the difference: without append its output is the
            // audio path, with append it is the video path's file, starting at byte 3000.
            if (!append) {
              EXPECT_STREQ((toVideo ? video : audio).c_str(), static_cast<const char*>(out[i]));
              continue;
            }
            const SqvOutTarget* record = &kept.append[toVideo ? kAppendVideo : kAppendAudio];
            EXPECT_EQ(record, out[i]);
            EXPECT_STREQ((toVideo ? video : audio).c_str(), record->szFileName);
            EXPECT_EQ(toVideo ? 3000u : 500u, +record->udwStartPosLow);
            EXPECT_EQ(0u, +record->udwStartPosHigh);
          }
        }
      }
    }
  }
}

TEST_F(EncodeStartTest, RealTimeMethodByStopModeAndStandard) {
  struct Case {
    bool pal;
    uint16_t stopMode;
    uint32_t method;
    uint16_t tcMode;
  };
  // The method is 2 for the time-code stop and 0 for the other stop modes. The time-code mode
  // depends on the standard alone: 4 for NTSC, 3 for PAL.
  const Case kCases[] = {{false, 0, 2, 4}, {false, 1, 0, 4}, {false, 2, 0, 4},
                         {true, 0, 2, 3},  {true, 1, 0, 3},  {true, 2, 0, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pal ? "PAL" : "NTSC") + " stop mode " + std::to_string(c.stopMode));
    Start(kType7, c.pal ? "[SettingInformation]\nVsignal=PAL\n" : "");
    SqvCtrlParam& ctrl = m_model->CtrlParam();
    ctrl.uwStopMode = c.stopMode;
    // Stop mode 0 goes with the time-code start. The other two start manually, and the stop
    // selection then separates a stop time (0) from a duration (1).
    ctrl.uwStartMode = c.stopMode == 0 ? 0 : 1;
    ctrl.uwStopSelect = c.stopMode == 2 ? 1 : 0;
    m_model->StartEdit().SetText("01:02:03:04");
    m_model->StopEdit().SetText("01:10:00:00");
    m_model->DurationEdit().SetText("00:05:00:00");
    // The start sample is kept in the first two bytes of ubUnused1. A negative value shows that it
    // is carried as a signed 16-bit number, and memcpy avoids relying on the byte array's
    // alignment.
    const int16_t startSample = -1234;
    std::memcpy(m_model->UiParam().ubUnused1, &startSample, sizeof startSample);
    m_model->RunEncode();
    const SqvREncMethod& m = RealTime().condition.rt.rencMethod;
    EXPECT_EQ(c.method, +m.fudwMethod);
    EXPECT_EQ(c.tcMode, m.fuwTcMode);
    EXPECT_EQ(1, m.tcStart.bHour);
    EXPECT_EQ(2, m.tcStart.bMinute);
    EXPECT_EQ(3, m.tcStart.bSecond);
    EXPECT_EQ(4, m.tcStart.bFrame);
    // A manual start with the duration stop takes the duration edit.
    EXPECT_EQ(c.stopMode == 2 ? 0 : 1, m.tcEnd.bHour);
    // The stop edit holds 01:10:00:00 and the duration edit 00:05:00:00, so hour and minute
    // together tell which one was used: 1 and 10, or 0 and 5.
    EXPECT_EQ(c.stopMode == 2 ? 5 : 10, m.tcEnd.bMinute);
    EXPECT_EQ((c.stopMode == 2 ? m_model->DurationEdit() : m_model->StopEdit()).Text(), RealTime().stopText);
    EXPECT_EQ(startSample, m.wStartSample);
    EXPECT_EQ(c.stopMode, RealTime().stopMode);
    EXPECT_EQ(0u, RealTime().vtrMode);  // deck control off
    EXPECT_EQ(c.pal ? 2 : 0, RealTime().videoMode);
  }
}

TEST_F(EncodeStartTest, TheRealTimeDialogDrivesTheDeckOnlyForATimeCodeStopWithDeckControlOn) {
  struct Case {
    bool deckControl;
    uint16_t stopMode;
    uint32_t vtrMode;
  };
  // Of the four cases just the first meets both conditions. Each of the others fails one of them,
  // so neither deck control nor stop mode 0 is enough alone.
  for (const Case& c : {Case{true, 0, 1}, Case{true, 1, 0}, Case{true, 2, 0}, Case{false, 0, 0}}) {
    SCOPED_TRACE(std::string(c.deckControl ? "deck control" : "no deck control") + ", stop mode " +
                 std::to_string(c.stopMode));
    Start(kType7, std::string("[SettingInformation]\nVtrControlMode=") + (c.deckControl ? "o" : "x") + "\n");
    m_model->CtrlParam().uwStopMode = c.stopMode;
    m_model->RunEncode();
    EXPECT_EQ(c.vtrMode, RealTime().vtrMode);
  }
}

TEST_F(EncodeStartTest, FileEncodeDescribesTheInputAndDisconnectsTheDeckAroundTheDialog) {
  // SRQ441=1 differs from the highest quality that the default settings lead to, so the log can
  // show that the setting was used: "18" here against "38" elsewhere.
  Start(kType7, "[SettingInformation]\nVtrControlMode=o\n[Audio]\nSRQ441=1\n");
  UseFileInput();
  m_model->CtrlParam().uwOutputFormat = 0;
  m_model->OnEncode();

  EXPECT_EQ(Marks({1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20}), Trace());
  // The deck is disconnected before the dialog and connected again after it, and the button is
  // enabled last.
  EXPECT_EQ((std::vector<std::string>{"DisableEncode", "WaitCursor", "ArrowCursor", "DisconnectDeck",
                                      "ConnectDeck", "EnableEncode"}),
            m_window.events);
  // Video before audio, each opened and closed once; the audio converted at SRQ441's quality to 48 kHz.
  EXPECT_EQ((std::vector<std::string>{"Create c:\\clips\\in.avi", "Open", "OpenStream 0 24", "ReleaseStream 0",
                                      "OpenStream 1 24", "SetupConversion 1 18", "ReleaseStream 1", "Close"}),
            m_readers.log);
  ASSERT_EQ(1u, m_dialogs.offline.size());
  const OfflineHandOver& h = Offline();
  EXPECT_STREQ("c:\\clips\\in.avi", h.inputPath);
  EXPECT_EQ(3, h.videoMode);
  EXPECT_EQ(1, h.flag);
  EXPECT_EQ(0, h.outputKind);
  // The input rate stays the source's 44100, while the audio description below says 48000, the
  // rate after conversion. The encoder and the dialog thus see different numbers on purpose of
  // their roles.
  EXPECT_EQ(44100u, h.inputRate);
  EXPECT_EQ(1, h.conversion);
  EXPECT_EQ(1, h.quality);
  EXPECT_EQ(4, h.startLine);
  // 24-bit pixels take 3 bytes, so a line is 720 * 3 = 2160 bytes. With 32-bit frames it is 2880.
  EXPECT_EQ(720 * 3, h.lineBytes);
  const SqvVideoInfo& v = h.condition.off.videoInfo;
  // 30000 * 10000 / 1001 is 299700.29, cut to 299700. The unary plus makes a temporary: EXPECT_EQ
  // takes its arguments by reference, and a field of a packed record may not be bound to one.
  EXPECT_EQ(299700u, +v.udwFramePer10000Second);
  EXPECT_EQ(2, v.fuwPixelType);
  EXPECT_EQ(720, v.wNumPixelOfLine);
  EXPECT_EQ(480, v.wNumLine);
  EXPECT_EQ(720 * 3, v.wByteOfLineAlign);
  EXPECT_EQ(0u, +v.isQuarterRes);
  EXPECT_EQ(2, v.fuwLineOrderType);
  EXPECT_EQ(2, v.fuwFieldType);
  EXPECT_EQ(1, v.fuwOption);
  const SqvAudioInfo& a = h.condition.off.audioInfo;
  EXPECT_EQ(48000u, +a.udwSamplePerSec);
  EXPECT_EQ(2, a.wNumChannel);
  EXPECT_EQ(16, a.wBitPerSample);
}

TEST_F(EncodeStartTest, AudioPartOfTheConditionByAudioCode) {
  struct Case {
    int radio, sampling;
    uint32_t rate;
    uint16_t channels, bits;
    uint16_t pcmRate, quantization, channelConfig, ac3Rate, mp2Rate;  // 99: left as the settings made it
  };
  constexpr uint16_t kLeft = 99;
  // The sample rate codes are 0 for 48 kHz, 1 for 44.1 kHz and 2 for 32 kHz, taken after any
  // conversion. So 44100 becomes 0 when converted but 1 under Dolby Digital index 3. Quantization
  // is 1 for 16 bits and 0 for 8, the channel setting 3 for stereo and 0 for mono.
  const Case kCases[] = {
      {kRadioPcm, 0, 44100, 2, 16, 0, 1, 3, kLeft, kLeft},      // converted to 48 kHz
      {kRadioPcm, 0, 48000, 1, 8, 0, 0, 0, kLeft, kLeft},       // mono, 8 bits
      {kRadioPcm, 0, 16000, 2, 16, kLeft, 1, 3, kLeft, kLeft},  // no such rate code
      {kRadioDolby, 3, 44100, 2, 16, kLeft, kLeft, kLeft, 1, kLeft},  // Auto: not converted
      {kRadioDolby, 0, 32000, 2, 16, kLeft, kLeft, kLeft, 0, kLeft},  // converted
      {kRadioMpeg, 2, 32000, 2, 16, kLeft, kLeft, kLeft, kLeft, 2},
  };
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE("radio " + std::to_string(c.radio) + " index " + std::to_string(c.sampling) + " at " +
                 std::to_string(c.rate));
    UseFileInput();
    m_readers.file.streams[1].info = AudioStream(c.rate, 1, c.channels, c.bits);
    // A conversion changes the rate alone, so the fake's converted format keeps the case's
    // channels and bits.
    m_readers.file.converted = AudioStream(48000, 1, c.channels, c.bits);
    m_model->CtrlParam().uwOutputFormat = 1;
    m_window.screen.audioRadio = c.radio;
    m_window.screen.samplingIndex = c.sampling;
    m_model->RunEncode();
    // The expectation starts from the settings' own encoder part and changes the listed fields.
    // Fields marked 99 keep the settings' value, and the final comparison covers the rest of the
    // record.
    SqvEncParam want = m_model->AllParam().defEnc;
    if (c.pcmRate != kLeft) want.pcmParam.fuwSampleRate = c.pcmRate;
    if (c.quantization != kLeft) want.pcmParam.fuwQuantization = c.quantization;
    if (c.channelConfig != kLeft) want.pcmParam.fuwChannelConfig = c.channelConfig;
    if (c.ac3Rate != kLeft) want.ac3Param.fuwSampleRate = c.ac3Rate;
    if (c.mp2Rate != kLeft) want.mp2Param.fuwSampleRate = c.mp2Rate;
    const SqvEncParam& got = Offline().condition.off.encParam;
    EXPECT_EQ(want.pcmParam.fuwSampleRate, got.pcmParam.fuwSampleRate);
    EXPECT_EQ(want.pcmParam.fuwQuantization, got.pcmParam.fuwQuantization);
    EXPECT_EQ(want.pcmParam.fuwChannelConfig, got.pcmParam.fuwChannelConfig);
    EXPECT_EQ(want.ac3Param.fuwSampleRate, got.ac3Param.fuwSampleRate);
    EXPECT_EQ(want.mp2Param.fuwSampleRate, got.mp2Param.fuwSampleRate);
    // Nothing else of the encoder part moves.
    EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want));
  }
}

// The cases share one model and one set of fakes and build on each other, so each clears the logs
// it compares and restores the results that the case before it changed.
TEST_F(EncodeStartTest, ReaderFailuresAndOddInputs) {
  Start();
  m_model->CtrlParam().uwOutputFormat = 0;

  // No 24-bit frames: the stream is opened again at 32 bits.
  UseFileInput();
  m_readers.file.streams[0].refuses24 = true;
  m_readers.log.clear();
  m_model->RunEncode();
  // The depth that worked for the video carries over to the audio stream, which is opened with 32
  // at once. The refused stream is released before it is opened again.
  EXPECT_EQ((std::vector<std::string>{"Create c:\\clips\\in.avi", "Open", "OpenStream 0 24", "ReleaseStream 0",
                                      "OpenStream 0 32", "ReleaseStream 0", "OpenStream 1 32",
                                      "SetupConversion 1 38", "ReleaseStream 1", "Close"}),
            m_readers.log);
  EXPECT_EQ(1, Offline().condition.off.videoInfo.fuwPixelType);
  EXPECT_EQ(720 * 4, Offline().condition.off.videoInfo.wByteOfLineAlign);
  EXPECT_EQ(720 * 4, Offline().lineBytes);

  // A file that does not open: the reader's code under -51000, module 0; the board is never opened.
  UseFileInput();
  m_readers.file.openResult = kReaderAviFileFailed;
  m_manager.calls.clear();
  m_window.events.clear();
  m_window.ui.messages.Clear();
  // Earlier runs have already recorded dialogs, so the test compares counts before and after
  // instead of expecting an empty list.
  const size_t dialogs = m_dialogs.offline.size();
  m_model->RunEncode();
  ASSERT_EQ(1u, m_window.ui.messages.Boxes().size());
  EXPECT_EQ(ChooseErrorMessage(-51000, kReaderAviFileFailed).number, m_window.ui.messages.Numbers()[0]);
  EXPECT_TRUE(m_manager.calls.empty());
  EXPECT_EQ(dialogs, m_dialogs.offline.size());
  // There is no cursor change in the list, because the wait cursor belongs to the opening of the
  // board, which is not reached.
  EXPECT_EQ((std::vector<std::string>{"DisableEncode", "EnableEncode"}), m_window.events);
  EXPECT_EQ("E-No10", Trace().back());

  // A converter that cannot be set up: nothing shown, the button enabled again, no board.
  UseFileInput();
  // UseFileInput leaves the open result alone. Without this reset the run would stop at the open
  // again and never get to the converter.
  m_readers.file.openResult = 0;
  m_readers.file.setupResult = kReaderCannotConvert;
  m_window.events.clear();
  m_window.ui.messages.Clear();
  m_model->RunEncode();
  EXPECT_TRUE(m_window.ui.messages.Boxes().empty());
  EXPECT_TRUE(m_manager.calls.empty());
  EXPECT_EQ((std::vector<std::string>{"DisableEncode", "EnableEncode"}), m_window.events);
  EXPECT_EQ("E-No13", Trace().back());

  // An audio stream without a scale: rate 0, nothing converted, nothing divided.
  UseFileInput();
  m_readers.file.setupResult = 0;
  // The header still says 44100 samples a second, but the rate is taken from the stream's
  // fraction, 0 / 0, and has to come out as 0 without a division.
  m_readers.file.streams[1].info = AudioStream(44100, 0);
  m_readers.log.clear();
  m_model->RunEncode();
  EXPECT_EQ(0u, Offline().inputRate);
  EXPECT_EQ(0, Offline().conversion);
  EXPECT_EQ(0u, +Offline().condition.off.audioInfo.udwSamplePerSec);
  for (const std::string& call : m_readers.log) EXPECT_EQ(std::string::npos, call.find("SetupConversion"));
}

TEST_F(EncodeStartTest, StartLineOutsideTheFrameCountsAsTheDefault) {
  struct Case {
    const char* value;  // [AVI] StartLine; empty: not written
    int32_t used;
    bool traced;
  };
  // The limit is 486 - 480 = 6, so 6 is accepted and 7 is not. A bad value is replaced by 4 and
  // noted in the trace, while a missing one gives 4 silently.
  const Case kCases[] = {{"", 4, false}, {"0", 0, false}, {"6", 6, false},
                         {"-1", 4, true}, {"7", 4, true},  {"486", 4, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("StartLine=") + c.value);
    Start(kType7, *c.value ? std::string("[AVI]\nStartLine=") + c.value + "\n" : "");
    UseFileInput();
    m_model->RunEncode();
    EXPECT_EQ(c.used, Offline().startLine);
    const std::vector<std::string> trace = Trace();
    const std::string line = std::string("StartLine ") + c.value + " out of 0-6: 4 used";
    EXPECT_EQ(c.traced, std::find(trace.begin(), trace.end(), line) != trace.end());
  }
  // A picture of another size keeps its lines and gets no start line.
  Start(kType7, "[AVI]\nStartLine=486\n");
  UseFileInput(720, 480);
  m_model->RunEncode();
  EXPECT_EQ(480, Offline().condition.off.videoInfo.wNumLine);
  EXPECT_EQ(0, Offline().startLine);
}

TEST_F(EncodeStartTest, ConversionQualityOutsideItsRangeIsTheHighest) {
  for (const char* srq : {"9", "-1"}) {
    SCOPED_TRACE(srq);
    Start(kType7, std::string("[Audio]\nSRQ441=") + srq + "\n");
    UseFileInput();
    m_readers.log.clear();
    m_model->RunEncode();
    // The hand-over keeps the number as it was set. The correction to the highest quality shows up
    // in the converter's set-up string, whose first digit becomes 3.
    EXPECT_EQ(std::atoi(srq), Offline().quality);
    EXPECT_NE(std::find(m_readers.log.begin(), m_readers.log.end(), "SetupConversion 1 38"), m_readers.log.end());
  }
}

/// Writes `size` bytes at `data` to `path`.
void WriteBytes(const std::string& path, const void* data, size_t size) {
  // The stream is closed on return, so the bytes are on file before the Python script opens it.
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The records have fixed layouts, so reading them by byte offset in another language catches a
// shifted field or added padding that a C++ comparison using the same struct would miss.
TEST_F(EncodeStartTest, FixedRecordsReadBackByAnOutsideReaderAtTheirOffsets) {
  // A live encode for the real-time method, a file encode for the raw description and the audio part.
  Start();
  // Each time-code part has a different number, so a swapped byte or a mixed-up start and stop
  // would show in the output.
  m_model->CtrlParam().uwStopMode = 0;
  m_model->StartEdit().SetText("10:20:30:15");
  m_model->StopEdit().SetText("11:21:31:16");
  const int16_t startSample = -2;
  std::memcpy(m_model->UiParam().ubUnused1, &startSample, sizeof startSample);
  m_model->RunEncode();
  const std::string dir = m_root.dir() + "/";
  WriteBytes(dir + "renc.bin", &RealTime().condition.rt.rencMethod, sizeof(SqvREncMethod));

  UseFileInput();
  // Refusing 24 bits gives the video record pixel type 1 and 720 * 4 = 2880 bytes a line, the
  // third case of the expected text.
  m_readers.file.streams[0].refuses24 = true;
  m_model->CtrlParam().uwOutputFormat = 1;
  m_model->RunEncode();  // PCM at 44.1 kHz, converted
  WriteBytes(dir + "video.bin", &Offline().condition.off.videoInfo, sizeof(SqvVideoInfo));
  WriteBytes(dir + "audio.bin", &Offline().condition.off.audioInfo, sizeof(SqvAudioInfo));
  WriteBytes(dir + "enc.bin", &Offline().condition.off.encParam, sizeof(SqvEncParam));

  const std::string script = dir + "records.py";
  {
    std::ofstream py(script);
    // The script first asserts each record's exact size: 16, 22, 8 and 836 bytes. The "<" in the
    // formats means little-endian without padding, so the offsets are the ones written here.
    py << "import struct, sys\n"
          "d = sys.argv[1]\n"
          "def read(name, size):\n"
          "    b = open(d + name, 'rb').read()\n"
          "    assert len(b) == size, (name, len(b))\n"
          "    return b\n"
          "r = read('renc.bin', 16)\n"
          "print('renc', struct.unpack_from('<I', r, 0)[0], struct.unpack_from('<H', r, 4)[0],\n"
          "      list(r[6:10]), struct.unpack_from('<h', r, 10)[0], list(r[12:16]))\n"
          "v = read('video.bin', 22)\n"
          "print('video', struct.unpack_from('<I', v, 0)[0], *struct.unpack_from('<Hhhh', v, 4),\n"
          "      struct.unpack_from('<I', v, 12)[0], *struct.unpack_from('<HHH', v, 16))\n"
          "a = read('audio.bin', 8)\n"
          "print('audio', struct.unpack_from('<I', a, 0)[0], *struct.unpack_from('<hh', a, 4))\n"
          "e = read('enc.bin', 836)\n"
          "print('pcm', *struct.unpack_from('<HHH', e, 414))\n";
  }
  // In the first line, 2 is the method for the time-code stop and 4 the NTSC mode. In the last,
  // PCM converted to 48 kHz gives rate 0, 16 bits give 1 and stereo gives 3.
  EXPECT_EQ(
      "renc 2 4 [10, 20, 30, 15] -2 [11, 21, 31, 16]\n"
      "video 299700 1 720 480 2880 0 2 2 1\n"
      "audio 48000 2 16\n"
      "pcm 0 1 3\n",
      qv::test::Capture("python3 " + script + " " + dir));
}

TEST_F(EncodeStartTest, RefusedSettingsEndTheTraceAtTheCheckWithNothingOpened) {
  Start();
  // A result other than 0 from the settings check refuses the encode. It comes after mark 2 and
  // before the button is disabled, so there is nothing to undo.
  m_check.result = 1;
  m_model->OnEncode();
  EXPECT_EQ(Marks({1, 2}), Trace());
  EXPECT_TRUE(m_manager.calls.empty());
  EXPECT_TRUE(m_dialogs.realTime.empty());
  EXPECT_TRUE(m_window.events.empty());  // the button was never disabled
}

TEST_F(EncodeStartTest, ASecondEncodeLeavesOnlyItsOwnMarks) {
  Start();
  m_model->RunEncode();
  // A full live run leaves ten marks, 1 to 8 with 16 and 20. The refused run after it must leave
  // two, which shows that each encode starts the trace anew.
  ASSERT_EQ(10u, Trace().size());
  m_check.result = 1;
  m_model->RunEncode();
  EXPECT_EQ(Marks({1, 2}), Trace());
}

TEST_F(EncodeStartTest, BoardOpenAndCloseFailures) {
  struct Case {
    const char* name;
    int32_t open, close;
    std::vector<std::string> calls;
    std::vector<std::string> events;
    bool dialogRan;
  };
  // A board in use is a failure the program survives, and the button is enabled again. A missing
  // device and a failed close end the process instead, so EnableEncode is absent there. A failed
  // close comes after the dialog has run.
  const Case kCases[] = {
      {"board in use", -16400, 0, {"OpenQV"}, {"DisableEncode", "WaitCursor", "ArrowCursor", "EnableEncode"}, false},
      {"device not found", -16224, 0, {"OpenQV"},
       {"DisableEncode", "WaitCursor", "ArrowCursor", "EndProcess 0 after 1 box"}, false},
      {"close fails", 0, -31665, {"OpenQV", "CloseQV"},
       {"DisableEncode", "WaitCursor", "ArrowCursor", "EndProcess 0 after 1 box"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Start();
    m_manager.calls.clear();
    m_manager.openStatus = {c.open};
    m_manager.closeStatus = c.close;
    m_window.ui.messages.Clear();
    const size_t dialogs = m_dialogs.realTime.size();
    m_model->RunEncode();
    EXPECT_EQ(c.calls, m_manager.calls);
    // The error dialog's box comes before the end of the process (fatal boxes also ask the window to close).
    std::vector<std::string> events = m_window.events;
    events.erase(std::remove(events.begin(), events.end(), "PostClose"), events.end());
    EXPECT_EQ(c.events, events);
    // Each case has at most one failing call, so the open status counts if it is set and the close
    // status otherwise.
    const int32_t failure = c.open != 0 ? c.open : c.close;
    ASSERT_EQ(1u, m_window.ui.messages.Boxes().size());
    EXPECT_EQ(ChooseErrorMessage(failure, failure).number, m_window.ui.messages.Numbers()[0]);
    EXPECT_EQ(c.dialogRan ? dialogs + 1 : dialogs, m_dialogs.realTime.size());
    // The last mark tells where the run stopped: 16 when the board did not open, 20 when it did
    // not close.
    EXPECT_EQ(c.open != 0 ? "E-No16" : "E-No20", Trace().back());
  }
}

}  // namespace
}  // namespace qv::controller
