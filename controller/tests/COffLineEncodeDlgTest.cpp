// The off-line encode dialog's model with the manager, the reader and the event pump faked: the packets of each
// output kind in the order the encoder asks for them, the cut, the padding, failures, warnings, progress, the
// remote client, and Stop during the feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controller/COffLineEncodeDlg.h"
#include "controller/CommandLine.h"
#include "controller/Messages.h"
#include "controller/tests/EncodeFakes.h"
#include "controller/tests/FakeRemoteControl.h"
#include "platform/ui/scripted/ScriptedEventPump.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

SMediaStreamInfo Stream(uint32_t type, uint32_t length, uint16_t channels = 2, uint16_t bits = 16) {
  SMediaStreamInfo info{};
  info.fccType = type;
  info.dwScale = 1;
  info.dwRate = type == kStreamAudio ? 48000 : 30;
  info.dwLength = length;
  if (type == kStreamAudio) {
    info.wfFormat.wf.nChannels = channels;
    info.wfFormat.wBitsPerSample = bits;
  }
  return info;
}

class OffLineEncodeDlgTest : public qv::test::RootedTest {
 protected:
  OffLineEncodeDlgTest() {
    m_in.board = FakeEncoderManager::kBoard;
    m_in.condition.fuwMethod = kQvMethodOffline;
    m_in.condition.off.audioInfo = {48000, 2, 16};
    std::strcpy(m_in.inputPath, "c:\\in.avi");
    m_in.reportPath = m_root.dir() + "/QvMpgCtrl.log";
    m_in.reportEnabled = true;
    UseFile(176, 144, 3, 1536 * 2 + 100);
  }

  /// An AVI of `frames` frames of width x height and `samples` stereo 16-bit samples.
  void UseFile(uint32_t width, uint32_t height, uint32_t frames, uint32_t samples) {
    m_readers.file.info = {2, width, height, {}};
    m_readers.file.streams = {{Stream(kStreamVideo, frames)}, {Stream(kStreamAudio, samples)}};
    m_in.lineBytes = static_cast<int16_t>(width * 3);
  }

  /// Output kind `kind` with the output format bits `format` (media: how many null packets end the encode).
  void Output(uint16_t kind, uint16_t format) {
    m_in.outputKind = kind;
    m_in.fuwOutFormat = format;
    m_manager.media = ((format & 1) ? 1 : 0) + ((format & 0x70) ? 1 : 0);
  }

  /// Opens the dialog and lets its timer tick until the feed is over (and once more for the completion).
  void Run() {
    m_dialog = std::make_unique<COffLineEncodeDlg>(
        m_in, OffLineServices{m_manager, m_readers, m_pump, m_ui.Services(), [this] { ++m_closes; }});
    m_dialog->OnInitDialog();
    m_ui.timers.Advance(std::chrono::milliseconds(500));
    m_ui.timers.Advance(std::chrono::milliseconds(500));
  }

  /// The packets sent, as "V" (video frame), "A" (audio block), "v" / "a" (the null packets).
  std::string PacketKinds() const {
    std::string kinds;
    for (const auto& p : m_manager.packets) {
      const bool audio = p.type == kQvPacketAudio;
      kinds += p.data ? (audio ? 'A' : 'V') : (audio ? 'a' : 'v');
    }
    return kinds;
  }

  /// The reader's calls after its last stream was opened: where the encode's streams are let go.
  std::vector<std::string> AfterLastOpen() const {
    const auto& log = m_readers.log;
    auto last =
        std::find_if(log.rbegin(), log.rend(), [](const std::string& e) { return e.rfind("OpenStream", 0) == 0; });
    return std::vector<std::string>(last.base(), log.end());
  }

  size_t Count(const std::vector<std::string>& log, const std::string& entry) const {
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
  }

  std::string Log() const { return qv::test::ReadFileText(m_in.reportPath); }

  OfflineHandOver m_in;
  FakeEncoderManager m_manager;
  FakeMediaReaderFactory m_readers;
  ui::ScriptedEventPump m_pump;
  ui::ScriptedUi m_ui;
  int m_closes = 0;
  std::unique_ptr<COffLineEncodeDlg> m_dialog;
};

TEST_F(OffLineEncodeDlgTest, PacketsOfEachOutputKindInTheOrderTheEncoderAsks) {
  struct Case {
    uint16_t kind;
    uint16_t format;
    const char* packets;  // with the encoder asking for video until its end, then audio
  };
  const Case kCases[] = {
      {0, 0x8011, "VVVvAAAa"}, {1, 0x0021, "VVVvAAAa"}, {2, 0x0001, "VVVv"},     {3, 0x0010, "AAAa"},
      {4, 0x4041, "VVVvAAAa"}, {5, 0x1041, "VVVvAAAa"}, {15, 0x4001, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    m_manager.packets.clear();
    Output(c.kind, c.format);
    Run();
    EXPECT_EQ(c.packets, PacketKinds());
  }
  // The first packet is what the format asks first: audio when there is no video.
  Output(3, 0x0040);
  m_manager.packets.clear();
  m_manager.requests = {2, 2};
  Run();
  EXPECT_EQ("AAAa", PacketKinds());  // 1152 samples a packet: three of them
  // An encoder that interleaves gets what it asks for.
  Output(1, 0x0011);
  m_manager.packets.clear();
  m_manager.requests = {2, 1, 2, 2, 1};
  Run();
  EXPECT_EQ("VAVAAVva", PacketKinds());
}

TEST_F(OffLineEncodeDlgTest, TheLastAudioBlockIsPaddedWithSilence) {
  Output(3, 0x0010);
  Run();
  ASSERT_EQ("AAAa", PacketKinds());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(1536u * 4, m_manager.packets[i].size);
  const std::vector<uint8_t>& last = m_manager.packets[2].bytes;
  ASSERT_EQ(1536u * 4, last.size());
  EXPECT_EQ(400, std::count(last.begin(), last.end(), 0x5A));  // 100 samples read
  EXPECT_TRUE(std::all_of(last.begin() + 400, last.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(1u, Count(m_readers.log, "ReadAudio 1 3072 100"));
}

TEST_F(OffLineEncodeDlgTest, A486LinePictureIsCutTo480FromTheStartLine) {
  for (int startLine : {0, 4, 6}) {
    SCOPED_TRACE(startLine);
    UseFile(720, 486, 1, 0);
    m_in.startLine = startLine;
    m_manager.packets.clear();
    Output(2, 0x0001);
    Run();
    ASSERT_EQ("Vv", PacketKinds());
    const auto& frame = m_manager.packets[0];
    EXPECT_EQ(720u * 480 * 3, frame.size);
    // Rows count from the bottom: the first row sent is row `startLine`, the last row `startLine` + 479.
    EXPECT_EQ(startLine, frame.bytes.front());
    EXPECT_EQ((startLine + 479) & 0xFF, frame.bytes.back());
  }
  // Another size is sent whole.
  UseFile(720, 480, 1, 0);
  m_in.startLine = 4;
  m_manager.packets.clear();
  Run();
  EXPECT_EQ(720u * 480 * 3, m_manager.packets[0].size);
  EXPECT_EQ(0, m_manager.packets[0].bytes.front());
}

TEST_F(OffLineEncodeDlgTest, ThirtyTwoBitFramesAfterARefusalAt24) {
  UseFile(176, 144, 2, 0);
  m_readers.file.streams[0].refuses24 = true;
  Output(2, 0x0001);
  Run();
  EXPECT_EQ(1u, Count(m_readers.log, "OpenStream 0 24"));
  EXPECT_EQ(1u, Count(m_readers.log, "OpenStream 0 32"));
  ASSERT_EQ("VVv", PacketKinds());
  EXPECT_EQ(176u * 144 * 4, m_manager.packets[0].size);
}

TEST_F(OffLineEncodeDlgTest, FailuresEndTheDialogWithTheirErrorAndOneErrorReport) {
  struct Case {
    const char* name;
    uint32_t failingRead;
    int32_t addStatus;
    int32_t readStatus;
    int32_t statusError;  // a status whose dwErrorCode is this (0: none queued)
    int32_t code;
    int32_t detail;
  };
  const Case kCases[] = {
      {"a read in the middle", 3, 0, 0, 0, -51000, kReaderWaveRead},
      {"a refused packet", 0, -31513, 0, 0, -31513, 0},
      {"an encoder error", 0, 0, 0, -32101, -32101, 7},
      {"a failed status read", 0, 0, -31678, 0, -31678, -31678},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_in.reportPath);
    m_manager = FakeEncoderManager{};
    m_readers.log.clear();
    m_readers.file.failingRead = c.failingRead;
    m_manager.addStatus = c.addStatus;
    m_manager.readStatus = c.readStatus;
    if (c.statusError) {
      SqvStatus failed{};
      failed.dwErrorCode = c.statusError;
      failed.fudwErrorModule = 2;
      failed.dwErrorCodeDetail = 7;
      m_manager.statuses = {failed};
    }
    m_ui.messages.Clear();
    Output(0, 0x8011);
    Run();
    EXPECT_EQ(ui::kEndCancel, m_dialog->Result().value_or(0));
    EXPECT_FALSE(m_dialog->StoppedByUser());
    ASSERT_EQ(1u, m_ui.messages.Boxes().size());
    EXPECT_EQ(ChooseErrorMessage(c.code, c.detail).number, m_ui.messages.Numbers()[0]);
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("ErrorCode = " + std::to_string(c.code)));
    EXPECT_EQ(std::string::npos, log.find("ErrorCode = ", log.find("ErrorCode = ") + 1));  // one entry
    EXPECT_EQ(std::string::npos, log.find("Stop Mode"));  // no normal-form entry
    EXPECT_EQ(1, std::count(m_manager.calls.begin(), m_manager.calls.end(), "EndEnc"));
    EXPECT_EQ(1u, Count(m_readers.log, "Close"));
    EXPECT_NE(Message(6023), m_dialog->Control(kOffStatusLine).text);
  }
}

TEST_F(OffLineEncodeDlgTest, TheNormalEndIsNoErrorAndShowsTheCompletion) {
  Output(0, 0x8011);
  Run();
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
  EXPECT_EQ(Message(6023), m_dialog->Control(kOffStatusLine).text);
  EXPECT_TRUE(m_dialog->Control(kOffOk).enabled);
  EXPECT_FALSE(m_dialog->Control(kOffStop).visible);
  EXPECT_FALSE(m_dialog->Result().has_value());  // the operator closes it with OK
  EXPECT_NE(std::string::npos, Log().find("Stop Mode = Time-Code or Duration"));
  EXPECT_EQ(1, std::count(m_manager.calls.begin(), m_manager.calls.end(), "EndEnc"));
  EXPECT_EQ(1u, Count(AfterLastOpen(), "ReleaseStream 0"));
  EXPECT_EQ(1u, Count(AfterLastOpen(), "ReleaseStream 1"));
  EXPECT_EQ(1u, Count(m_readers.log, "Close"));
}

TEST_F(OffLineEncodeDlgTest, VideoWarningsTheirTextsAndLastWarnings) {
  struct Case {
    uint16_t warning;
    uint32_t text;
    uint16_t last;
  };
  for (const Case& c : {Case{2, 4502, 3}, Case{4, 4504, 4}, Case{1, 4500, 0}}) {
    SCOPED_TRACE(c.warning);
    m_manager = FakeEncoderManager{};
    SqvStatus running{};
    running.dwErrorCode = 1;
    running.fuwVideoWarning = c.warning;
    m_manager.statuses = {running, running};
    Output(2, 0x0001);
    // Seen while the feed runs: the second pump comes after the first status read.
    std::string seen;
    m_pump.At(m_pump.Pumps() + 3, [&] { seen = m_dialog->Control(kOffStatusLine).text; });
    Run();
    EXPECT_EQ(Message(c.text), seen);
    EXPECT_EQ(c.last, m_dialog->LastWarning());
  }
}

TEST_F(OffLineEncodeDlgTest, ProgressAndSizesByOutputKind) {
  EXPECT_EQ(100, COffLineEncodeDlg::Progress(0, 0));
  EXPECT_EQ(50, COffLineEncodeDlg::Progress(1, 2));
  struct Case {
    uint16_t kind, format;
    size_t pump;  // the pump after the first packet: each stream looked at pumps once first
    const char* labels[2];
    int progressAfterFirst;  // four frames, 1536 x 4 samples
    const char* sizes[2];
  };
  const Case kCases[] = {
      {0, 0x8011, 5, {"VOB  ", "     "}, 12, {"2KB", "     "}},  // (1 + 0) / (4 + 4)
      {1, 0x0011, 5, {"Video", "Audio"}, 12, {"3KB", "2KB"}},
      {2, 0x0001, 3, {"Video", "     "}, 25, {"3KB", "     "}},
      {3, 0x0010, 4, {"Audio", "     "}, 25, {"2KB", "     "}},
      {4, 0x4011, 5, {"PS   ", "     "}, 12, {"2KB", "     "}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    m_manager = FakeEncoderManager{};
    SqvStatus running{};
    running.dwErrorCode = 1;
    running.udwByteOfData[0] = 2048;
    running.udwByteOfData[1] = 3072;
    m_manager.statuses = {running};
    UseFile(176, 144, 4, 1536 * 4);
    Output(c.kind, c.format);
    if (c.kind == 3) m_manager.requests = {2, 2, 2, 2};
    int progress = -1;
    std::string first, second;
    m_pump.At(m_pump.Pumps() + c.pump, [&] {
      progress = m_dialog->Control(kOffProgress).value;
      first = m_dialog->Control(kOffFirstSize).text;
      second = m_dialog->Control(kOffSecondSize).text;
    });
    Run();
    EXPECT_EQ(c.labels[0], m_dialog->Control(kOffFirstLabel).text);
    EXPECT_EQ(c.labels[1], m_dialog->Control(kOffSecondLabel).text);
    EXPECT_EQ(c.progressAfterFirst, progress);
    EXPECT_EQ(c.sizes[0], first);
    EXPECT_EQ(c.sizes[1], second);
  }
  // A WAV shorter than one packet: nothing to count, all done.
  m_manager = FakeEncoderManager{};
  m_readers.file.info = {1, 0, 0, {}};
  m_readers.file.streams = {{Stream(kStreamAudio, 100)}};
  Output(3, 0x0010);
  m_manager.requests = {2};
  int progress = -1;
  m_pump.At(m_pump.Pumps() + 3, [&] { progress = m_dialog->Control(kOffProgress).value; });
  Run();
  EXPECT_EQ(100, progress);
}

TEST_F(OffLineEncodeDlgTest, TheRemoteClientFollowsAndEncDlgOffClosesItself) {
  FakeRemoteControl remote;
  m_in.remoteFlags = kRemoteBatch;
  m_in.remoteServer = &remote;
  Output(2, 0x0001);
  UseFile(176, 144, 4, 0);
  Run();
  EXPECT_EQ((std::vector<uint32_t>{kRemoteStatusEncoding}), remote.statuses);
  EXPECT_EQ((std::vector<uint32_t>{25, 50, 75, 100}), remote.progress);
  EXPECT_EQ(ui::kEndOk, m_dialog->Result().value_or(0));  // remote mode closes through OK

  // Without the remote client, "/ENCDLG-OFF" hides the dialog and closes it at the end.
  m_in.remoteFlags = kRemoteEncodeDialogsOff;
  m_in.remoteServer = nullptr;
  m_in.commandLineFlags = kRemoteEncodeDialogsOff;
  Run();
  EXPECT_TRUE(m_dialog->Hidden());
  EXPECT_EQ(ui::kEndOk, m_dialog->Result().value_or(0));
}

TEST_F(OffLineEncodeDlgTest, StopDuringTheFeedEndsTheEncodeOnceAfterThePump) {
  struct Case {
    const char* name;
    bool remote;
    size_t atPump;
  };
  for (const Case& c : {Case{"button, at the first frame", false, 3}, Case{"button, later", false, 6},
                        Case{"remote request", true, 5}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_in.reportPath);
    m_manager = FakeEncoderManager{};
    m_readers.log.clear();
    FakeRemoteControl remote;
    m_in.remoteFlags = kRemoteBatch;
    m_in.remoteServer = &remote;
    m_in.commandLineFlags = 0;
    Output(0, 0x8011);
    UseFile(176, 144, 4, 1536 * 4);
    m_pump.At(m_pump.Pumps() + c.atPump, [&] {
      if (c.remote) {
        m_dialog->RemoteStop();
      } else {
        m_dialog->OnCancel();
      }
      // Nothing ends inside the pump: the feed is in the middle of its step.
      EXPECT_EQ(0, std::count(m_manager.calls.begin(), m_manager.calls.end(), "EndEnc"));
    });
    Run();
    EXPECT_EQ(ui::kEndCancel, m_dialog->Result().value_or(0));
    EXPECT_TRUE(m_dialog->StoppedByUser());
    EXPECT_EQ(1, std::count(m_manager.calls.begin(), m_manager.calls.end(), "EndEnc"));
    EXPECT_EQ(1u, Count(AfterLastOpen(), "ReleaseStream 0"));
    EXPECT_EQ(1u, Count(AfterLastOpen(), "ReleaseStream 1"));
    EXPECT_EQ(1u, Count(m_readers.log, "Close"));
    EXPECT_NE(std::string::npos, Log().find("Stop Mode = Manual"));
    EXPECT_NE(Message(6023), m_dialog->Control(kOffStatusLine).text);  // no completion display
    ASSERT_EQ(1u, remote.sent.size());
    EXPECT_EQ("User Stopped", remote.sent[0].first);
    EXPECT_EQ(kRemoteLogUserStop, remote.sent[0].second);
    // Nothing was sent after the stop.
    EXPECT_EQ(std::string::npos, PacketKinds().find('a'));
  }
}

}  // namespace
}  // namespace qv::controller
