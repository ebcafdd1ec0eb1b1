#pragma once
// Fakes of what the encode start reaches: the encoder manager, the AVI/WAV reader, the encode dialogs, the
// settings check and the window the model runs in. Each records what it was asked.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controller/CQvMpgCtrlDlg.h"
#include "controller/DeckClient.h"
#include "controller/EncodeDialogs.h"
#include "controller/EncoderManager.h"
#include "controller/MediaReader.h"
#include "controller/input/ReaderResult.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Files.h"

namespace qv::controller {

/// Records every call by name and answers from queues. Encoder objects follow the manager's contract: the status
/// sequence a test queues is played one record a read, `isEncoding` 1 while dwErrorCode is positive; the last
/// record stays once the queue is empty.
class FakeEncoderManager final : public EncoderManager {
 public:
  int32_t OpenQV(SqvInitQV* init, SqvInfoQV*, HQV* board) override {
    calls.push_back("OpenQV");
    openedModes.push_back(init->szDownloadMode);
    const int32_t status = Next(openStatus);
    *board = status == 0 ? kBoard : nullptr;
    return status;
  }
  int32_t CloseQV(HQV board) override {
    calls.push_back("CloseQV");
    closedBoards.push_back(board);
    return closeStatus;
  }
  int32_t CreateEncObject(HQV, SqvEncCondition* condition, HEOBJ* object) override {
    calls.push_back("CreateEncObject");
    conditions.push_back(*condition);
    if (createStatus != 0) return createStatus;
    *object = kObject;
    m_last = SqvStatus{};
    m_last.dwErrorCode = 1;  // running
    m_ended = 0;
    m_audioEnded = m_videoEnded = false;
    return 0;
  }
  int32_t StartRTEnc(HEOBJ) override {
    calls.push_back("StartRTEnc");
    return 0;
  }
  int32_t SetAdjustParam(HEOBJ, SqvAdjustParam* in, SqvAdjustParam* out) override {
    calls.push_back("SetAdjustParam");
    if (out) *out = *in;
    return 0;
  }
  /// Keeps each packet; asks next for the medium `requests` names (then video until its null packet, then
  /// audio); the null packet that ends the last of `media` media ends the encode normally (dwErrorCode 0).
  int32_t AddPacketOFFEnc(HEOBJ, SqvPacket* packet, uint16_t* request, SqvStatus* status,
                          uint32_t* isEncoding) override {
    calls.push_back("AddPacketOFFEnc");
    Packet kept{packet->fudwType, packet->udwByteOfData, packet->pData, {}};
    if (packet->pData) {
      const auto* bytes = static_cast<const uint8_t*>(packet->pData);
      kept.bytes.assign(bytes, bytes + packet->udwByteOfData);
    }
    packets.push_back(std::move(kept));
    if (packet->fudwType == kQvPacketAudio && !packet->pData) m_audioEnded = true;
    if (packet->fudwType != kQvPacketAudio && !packet->pData) m_videoEnded = true;
    if (!packet->pData && ++m_ended == media) m_last.dwErrorCode = 0;
    if (addStatus != 0) return addStatus;
    if (!requests.empty()) {
      *request = requests.front();
      requests.pop_front();
    } else {
      *request = m_videoEnded ? 2 : 1;
    }
    Play(status, isEncoding);
    return 0;
  }
  int32_t ReadEncStatus(HEOBJ, SqvStatus* status, uint32_t* isEncoding) override {
    calls.push_back("ReadEncStatus");
    if (readStatus != 0) return readStatus;
    Play(status, isEncoding);
    return 0;
  }
  int32_t ResetEncStatus(HEOBJ) override {
    calls.push_back("ResetEncStatus");
    return 0;
  }
  int32_t EndEnc(HEOBJ, SqvStatus* status) override {
    calls.push_back("EndEnc");
    if (status) *status = m_last;
    return 0;
  }

  static inline HQV const kBoard = reinterpret_cast<HQV>(0x1000);
  static inline HEOBJ const kObject = reinterpret_cast<HEOBJ>(0x2000);
  struct Packet {
    uint32_t type;
    uint32_t size;
    const void* data;
    std::vector<uint8_t> bytes;  // what data pointed to when it was sent
  };
  std::deque<int32_t> openStatus;  // played in order; 0 once empty
  int32_t closeStatus = 0;
  int32_t createStatus = 0;
  int32_t addStatus = 0;
  int32_t readStatus = 0;
  int media = 2;
  std::deque<uint16_t> requests;
  std::vector<Packet> packets;
  std::deque<SqvStatus> statuses;
  std::vector<std::string> calls;
  std::vector<std::string> openedModes;
  std::vector<HQV> closedBoards;
  std::vector<SqvEncCondition> conditions;

 private:
  static int32_t Next(std::deque<int32_t>& queue) {
    if (queue.empty()) return 0;
    const int32_t value = queue.front();
    queue.pop_front();
    return value;
  }
  void Play(SqvStatus* status, uint32_t* isEncoding) {
    if (!statuses.empty()) {
      m_last = statuses.front();
      statuses.pop_front();
    }
    if (status) *status = m_last;
    if (isEncoding) *isEncoding = m_last.dwErrorCode > 0 ? 1 : 0;
  }
  SqvStatus m_last{};
  int m_ended = 0;
  bool m_audioEnded = false;
  bool m_videoEnded = false;
};

/// A stream of the fake reader.
struct FakeStream {
  SMediaStreamInfo info{};
  bool refuses24 = false;  // the decompressor offers no 24-bit frames (2079)
};

/// One "file" of streams; every call is recorded as "<call> <stream>".
struct FakeMediaFile {
  SMediaFileInfo info{};
  std::vector<FakeStream> streams;
  uint16_t openResult = 0;
  uint16_t setupResult = 0;
  uint32_t failingRead = 0;  // the n-th read (frame or audio, 1 the first) fails with kReaderWaveRead; 0 none
  SMediaStreamInfo converted{};
};

class FakeMediaReader final : public MediaReader {
 public:
  FakeMediaReader(const FakeMediaFile& file, std::vector<std::string>* log) : m_file(file), m_log(*log) {}
  uint16_t Open() override {
    m_log.push_back("Open");
    return m_file.openResult;
  }
  uint16_t Close() override {
    m_log.push_back("Close");
    return 0;
  }
  uint16_t GetInfo(SMediaFileInfo* info) override {
    *info = m_file.info;
    return 0;
  }
  uint16_t OpenStream(uint32_t n, uint32_t bits) override {
    m_log.push_back("OpenStream " + std::to_string(n) + " " + std::to_string(bits));
    if (n >= m_file.streams.size()) return kReaderBadArgument;
    if (m_open[n]) return kReaderBadArgument;
    m_open[n] = true;
    m_bits[n] = bits;
    if (bits == 24 && m_file.streams[n].refuses24 && m_file.streams[n].info.fccType == kStreamVideo) {
      return kReaderDepthRefused;
    }
    return 0;
  }
  uint16_t ReleaseStream(uint32_t n) override {
    m_log.push_back("ReleaseStream " + std::to_string(n));
    if (!m_open[n]) return kReaderBadArgument;
    m_open[n] = false;
    return 0;
  }
  uint16_t GetStreamInfo(uint32_t n, SMediaStreamInfo* info) override {
    *info = m_file.streams.at(n).info;
    return 0;
  }
  uint16_t SetupConversion(uint32_t n, char quality, char target) override {
    m_log.push_back(std::string("SetupConversion ") + std::to_string(n) + " " + quality + target);
    return m_file.setupResult;
  }
  uint16_t GetConvertedInfo(uint32_t, SMediaStreamInfo* info) override {
    *info = m_file.converted;
    return 0;
  }
  /// A frame whose every row holds its row number (bottom-up, as a DIB stores them) after the 40-byte header.
  uint16_t ReadFrame(uint32_t n, uint32_t frame, const void** dib) override {
    m_log.push_back("ReadFrame " + std::to_string(n) + " " + std::to_string(frame));
    if (++m_reads == m_file.failingRead) return kReaderWaveRead;
    const uint32_t width = m_file.info.dwWidth;
    const uint32_t rowBytes = width * m_bits[n] / 8;
    m_frame.assign(40 + static_cast<size_t>(rowBytes) * m_file.info.dwHeight, 0);
    for (uint32_t row = 0; row < m_file.info.dwHeight; ++row) {
      std::memset(m_frame.data() + 40 + static_cast<size_t>(row) * rowBytes, static_cast<int>(row & 0xFF), rowBytes);
    }
    *dib = m_frame.data();
    return 0;
  }
  /// `count` sample frames of 0x5A bytes.
  uint16_t ReadAudio(uint32_t n, uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes, uint32_t* bytes,
                     uint32_t* samples) override {
    m_log.push_back("ReadAudio " + std::to_string(n) + " " + std::to_string(first) + " " + std::to_string(count));
    if (++m_reads == m_file.failingRead) return kReaderWaveRead;
    const SMediaStreamInfo& info = m_file.streams.at(n).info;
    const uint32_t frameBytes = info.wfFormat.wf.nChannels * info.wfFormat.wBitsPerSample / 8;
    *bytes = std::min(bufferBytes, count * frameBytes);
    std::memset(buffer, 0x5A, *bytes);
    *samples = *bytes / frameBytes;
    return 0;
  }
  /// Streams left open (a leak of the caller's).
  size_t OpenStreams() const {
    size_t open = 0;
    for (const auto& [n, isOpen] : m_open) open += isOpen ? 1 : 0;
    return open;
  }

 private:
  FakeMediaFile m_file;
  std::vector<std::string>& m_log;
  std::map<uint32_t, bool> m_open;
  std::map<uint32_t, uint32_t> m_bits;
  uint32_t m_reads = 0;
  std::vector<uint8_t> m_frame;
};

class FakeMediaReaderFactory final : public MediaReaderFactory {
 public:
  std::unique_ptr<MediaReader> Create(const std::string& path) override {
    log.push_back("Create " + path);
    return std::make_unique<FakeMediaReader>(file, &log);
  }
  FakeMediaFile file;
  std::vector<std::string> log;
};

/// Keeps a copy of each hand-over and ends with the result the test chose; the real-time one moves the gain.
class RecordingEncodeDialogs final : public EncodeDialogs {
 public:
  int RunRealTime(RealTimeHandOver& handOver) override {
    realTime.push_back(std::make_unique<RealTimeHandOver>(handOver));
    handOver.gain = gainAfter;
    return result;
  }
  int RunOffline(OfflineHandOver& handOver) override {
    offline.push_back(std::make_unique<OfflineHandOver>(handOver));
    return result;
  }
  int result = kIdCancel;
  uint16_t gainAfter = 0;
  std::vector<std::unique_ptr<RealTimeHandOver>> realTime;
  std::vector<std::unique_ptr<OfflineHandOver>> offline;
};

class FakeSettingsCheck final : public EncodeSettingsCheck {
 public:
  int CheckEncodeSettings() override { return result; }
  int result = 0;
};

/// The window: scripted services, a record of what the encode start did to it, and controls of its own that the
/// data exchange moves into and out of the model.
class FakeMainWindow final : public MainWindowHost {
 public:
  ui::UiServices Ui() override { return ui.Services(); }
  void ShowSplashAndWait() override {}
  void SetWindowText(const std::string&) override {}
  void PostClose() override { events.push_back("PostClose"); }
  RecentMenu& FileMenu() override { return m_menu; }
  bool AppendChecked() override { return screen.append; }
  void TransferControlsToMembers() override {
    if (model) model->Controls() = screen;
  }
  void ShowSettings() override {
    if (model) screen = model->Controls();
  }
  void EnableEncodeButton(bool enable) override {
    encodeEnabled = enable;
    events.push_back(enable ? "EnableEncode" : "DisableEncode");
  }
  void SetWaitCursor(bool wait) override { events.push_back(wait ? "WaitCursor" : "ArrowCursor"); }
  /// Noted with the number of boxes shown before it.
  void EndProcess(int exitCode) override {
    events.push_back("EndProcess " + std::to_string(exitCode) + " after " +
                     std::to_string(ui.messages.Boxes().size()) + " box");
  }
  int ConnectDeck() override {
    events.push_back("ConnectDeck");
    return 0;
  }
  int DisconnectDeck() override {
    events.push_back("DisconnectDeck");
    return 0;
  }

  ui::ScriptedUi ui;
  CQvMpgCtrlDlg* model = nullptr;
  MainWindowControls screen;
  bool encodeEnabled = true;
  std::vector<std::string> events;

 private:
  class NoMenu final : public RecentMenu {
   public:
    void RemoveCommand(int) override {}
    void InsertSeparator(int) override {}
    void InsertCommand(int, int, const std::string&) override {}
  } m_menu;
};

/// The lines of the model's debug trace.
inline std::vector<std::string> TraceLines(const CQvMpgCtrlDlg& model) {
  std::vector<std::string> lines;
  std::istringstream in(qv::test::ReadFileText(model.Trace().Path()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The trace marks "E-No<n>" of `numbers`.
inline std::vector<std::string> Marks(std::initializer_list<int> numbers) {
  std::vector<std::string> marks;
  for (int n : numbers) marks.push_back("E-No" + std::to_string(n));
  return marks;
}

}  // namespace qv::controller
