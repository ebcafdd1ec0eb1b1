#include "controller/COffLineEncodeDlg.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "controller/CommandLine.h"
#include "controller/EncodeRules.h"
#include "controller/Messages.h"
#include "controller/RemoteControl.h"
#include "controller/input/ReaderResult.h"

namespace qv::controller {
namespace {

constexpr uint32_t kMesEncoding = 6022;
constexpr uint32_t kMesCompleted = 6023;
constexpr uint32_t kMesVideoWarning = 4500;
constexpr uint32_t kMesVbvUnderflow = 4502;
constexpr uint32_t kMesVbvOverflow = 4504;

constexpr int32_t kErrNoBuffer = 6000;
constexpr int32_t kErrNoBufferDetail = 650;

constexpr size_t kDibHeader = 40;
constexpr char kUserStopped[] = "User Stopped";

bool KindHasAudio(uint16_t kind) { return kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 5; }
bool KindHasVideo(uint16_t kind) { return kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5; }

uint64_t StreamBytes(const SqvStatus& status, int n) {
  return (static_cast<uint64_t>(status.udwByteOfDataHigh[n]) << 32) | status.udwByteOfData[n];
}

}  // namespace

COffLineEncodeDlg::COffLineEncodeDlg(const OfflineHandOver& in, OffLineServices services)
    : m_in(in),
      m_services(std::move(services)),
      m_errorDlg(m_services.ui.messages, m_services.closeMainWindow),
      m_report(ReportSession::kOffLine, m_services.ui.timers.GetClock()) {
  m_errorDlg.SetRemoteFlags(in.remoteFlags);
  m_errorDlg.SetRemoteServer(in.remoteServer);
  EncodeReportInputs& r = m_report.Inputs();
  r.path = in.reportPath;
  r.enabled = in.reportEnabled;
  r.boardId = in.boardId;
  r.boardType = in.typeCode;
  r.timeCodeMode = in.videoMode;
  r.outputKind = in.outputKind;
  r.settings = in.uiParam;
  r.output = in.ctrlParam;
}

COffLineEncodeDlg::~COffLineEncodeDlg() = default;

bool COffLineEncodeDlg::RemoteMode() const {
  return (m_in.remoteFlags & kRemoteBatch) != 0 && m_in.remoteServer != nullptr;
}

bool COffLineEncodeDlg::Hidden() const { return (m_in.commandLineFlags & kRemoteEncodeDialogsOff) != 0; }

int COffLineEncodeDlg::Progress(uint64_t done, uint64_t total) {
  // A WAV shorter than one packet, or a stream without frames, leaves nothing to count: it is all done.
  if (total == 0) return 100;
  return static_cast<int>(std::min<uint64_t>(done * 100 / total, 100));
}

void COffLineEncodeDlg::OnInitDialog() {
  Show(kOffHidden1, false);
  Show(kOffHidden2, false);
  Enable(kOffOk, false);
  Enable(kOffStop, true);
  SetText(kOffStatusLine, Message(kMesEncoding));
  m_stoppedByUser = false;
  m_report.Inputs().lastWarning = 0;

  SqvEncCondition condition = m_in.condition;
  const int32_t created = m_services.manager.CreateEncObject(m_in.board, &condition, &m_object);
  if (created != 0) {
    m_object = nullptr;
    Fail(created, kModuleController, created);
    return;
  }
  static const char* const kLabels[] = {"VOB  ", "Video", "Video", "Audio", "PS   ", "TS   "};
  const uint16_t kind = m_in.outputKind;
  const std::string blanks(5, ' ');
  std::string first = kind < 6 ? kLabels[kind] : blanks;
  std::string second = blanks;
  if (kind == 1) second = "Audio";
  if (kind == 5 && m_in.tsTwoAudio) {
    first = "Video";
    second = "Audio";
  }
  SetText(kOffFirstLabel, first);
  SetText(kOffSecondLabel, second);
  SetText(kOffFirstSize, blanks);
  SetText(kOffSecondSize, blanks);
  SetRange(kOffProgress, 0, 100);
  SetValue(kOffProgress, 0);
  m_state = kBeforeFeed;
  if (RemoteMode()) m_in.remoteServer->SendStatus(kRemoteStatusEncoding);
  m_stopRequest = false;
  m_timer = m_services.ui.timers.CreateTimer();
  m_timer->Start(std::chrono::milliseconds(500), [this] { OnTimer(); });
  m_stopAsked = false;
}

void COffLineEncodeDlg::OnTimer() {
  if (m_ended) return;
  if (m_state == kBeforeFeed) {
    Feed();
    if (m_ended || m_state != kDone) return;
  }
  if (m_state == kDone) Complete();
}

void COffLineEncodeDlg::Complete() {
  if (m_timer) m_timer->Stop();
  Enable(kOffStop, false);
  Show(kOffStop, false);
  Enable(kOffOk, true);
  SetText(kOffStatusLine, Message(kMesCompleted));
  if (RemoteMode() || Hidden() || m_in.tsTwoAudio) {
    m_ended = true;
    OnOk();
  }
}

void COffLineEncodeDlg::OnCancel() {
  if (m_ended) return;
  // Inside the feed the request waits until the feed's pump returns: the feed then ends the encode itself.
  if (m_state == kFeeding) {
    m_stopAsked = true;
    return;
  }
  StopNow();
}

void COffLineEncodeDlg::StopNow() {
  m_stoppedByUser = true;
  if (RemoteMode()) m_in.remoteServer->SendLog(kUserStopped, kRemoteLogUserStop);
  if (m_timer) m_timer->Stop();
  EndEncode(ReportStopMode::kManual);
  m_ended = true;
  EndDialog(ui::kEndCancel);
}

void COffLineEncodeDlg::ReleaseStreams() {
  if (!m_reader) return;
  if (m_audioStream >= 0) (void)m_reader->ReleaseStream(static_cast<uint32_t>(m_audioStream));
  if (m_videoStream >= 0) (void)m_reader->ReleaseStream(static_cast<uint32_t>(m_videoStream));
  m_audioStream = -1;
  m_videoStream = -1;
}

void COffLineEncodeDlg::EndEncode(ReportStopMode mode) {
  ReleaseStreams();
  if (m_reader) {
    (void)m_reader->Close();
    m_reader.reset();
  }
  if (m_object == nullptr) return;
  m_audioBuffer.clear();
  const HEOBJ object = m_object;
  (void)m_report.WriteNormal(mode, [this, object](SqvStatus* status) {
    return m_services.manager.ReadEncStatus(object, status, &m_encoding);
  });
  SqvStatus final{};
  const int32_t ended = m_services.manager.EndEnc(object, &final);
  m_object = nullptr;
  if (mode == ReportStopMode::kManual) return;  // a stop does not look at the end's result
  if (ended != 0 || final.dwErrorCode < 0) {
    EncodeReportInputs& r = m_report.Inputs();
    r.status = final;
    r.errorCode = ended != 0 ? ended : final.dwErrorCode;
    r.errorModule = final.fudwErrorModule;
    r.errorDetail = ended != 0 ? ended : final.dwErrorCodeDetail;
    (void)m_report.WriteError();
    m_errorDlg.DoModal(r.errorCode, r.errorModule, r.errorDetail);
  }
}

void COffLineEncodeDlg::Fail(int32_t code, uint32_t module, int32_t detail) {
  EncodeReportInputs& r = m_report.Inputs();
  r.errorCode = code;
  r.errorModule = module;
  r.errorDetail = detail;
  (void)m_report.WriteError();
  m_errorDlg.DoModal(code, module, detail);
  if (m_timer) m_timer->Stop();
  // As a stop, without its flag, its log line or a normal-form entry.
  ReleaseStreams();
  if (m_reader) {
    (void)m_reader->Close();
    m_reader.reset();
  }
  if (m_object) {
    SqvStatus final{};
    (void)m_services.manager.EndEnc(m_object, &final);
    m_object = nullptr;
  }
  m_audioBuffer.clear();
  m_state = kDone;
  m_ended = true;
  EndDialog(ui::kEndCancel);
}

bool COffLineEncodeDlg::OpenMedium(uint32_t type, uint32_t* next, int64_t* stream, SMediaStreamInfo* info) {
  SMediaFileInfo file{};
  if (const uint16_t rc = m_reader->GetInfo(&file); rc != 0) {
    Fail(kErrMediaReader, kModuleReader, rc);
    return false;
  }
  for (; *next < file.dwStreams; ++*next) {
    const uint32_t n = *next;
    m_services.pump.Pump();
    uint16_t rc = m_reader->OpenStream(n, m_bitsPerPixel);
    if (type == kStreamVideo && (rc == kReaderDepthRefused || rc == kReaderNoDecompressor)) {
      (void)m_reader->ReleaseStream(n);
      m_bitsPerPixel = 32;
      rc = m_reader->OpenStream(n, m_bitsPerPixel);
    }
    if (rc == 0) rc = m_reader->GetStreamInfo(n, info);
    if (rc != 0) {
      (void)m_reader->ReleaseStream(n);
      Fail(kErrMediaReader, kModuleReader, rc);
      return false;
    }
    if (info->fccType != type) {
      (void)m_reader->ReleaseStream(n);
      continue;
    }
    *stream = n;
    if (type == kStreamAudio && m_in.conversion) {
      rc = m_reader->SetupConversion(n, QualityCharacter(m_in.quality), '8');
      if (rc == 0) rc = m_reader->GetConvertedInfo(n, info);
      if (rc != 0) {
        Fail(kErrMediaReader, kModuleReader, rc);
        return false;
      }
    }
    ++*next;
    return true;
  }
  return true;
}

void COffLineEncodeDlg::Feed() {
  m_state = kFeeding;
  m_reader = m_services.readers.Create(m_in.inputPath);
  if (const uint16_t rc = m_reader->Open(); rc != 0) return Fail(kErrMediaReader, kModuleReader, rc);
  SMediaFileInfo file{};
  if (const uint16_t rc = m_reader->GetInfo(&file); rc != 0) return Fail(kErrMediaReader, kModuleReader, rc);

  const uint16_t format = m_in.fuwOutFormat;
  const SqvAudioInfo& audio = m_in.condition.off.audioInfo;
  m_samplesPerPacket = (format & 0x30) ? 1536 : ((format & 0x40) ? 1152 : 0);
  const uint32_t audioBytes =
      m_samplesPerPacket ? static_cast<uint32_t>(audio.wNumChannel * audio.wBitPerSample) * m_samplesPerPacket / 8 : 1;
  const bool cut = file.dwWidth == 720 && file.dwHeight == 486;
  const uint32_t lines = cut ? 480 : file.dwHeight;
  const size_t cutOffset = cut ? static_cast<size_t>(m_in.startLine) * static_cast<size_t>(m_in.lineBytes) : 0;
  uint16_t request = (format & 0x0001) ? 1 : 2;
  m_audioBuffer.assign(audioBytes, 0);

  const bool wantAudio = KindHasAudio(m_in.outputKind) && m_samplesPerPacket != 0;
  const bool wantVideo = KindHasVideo(m_in.outputKind) && (format & 0x0001) != 0;
  uint32_t nextAudio = 0;
  uint32_t nextVideo = 0;
  if (wantAudio && !OpenMedium(kStreamAudio, &nextAudio, &m_audioStream, &m_audioInfo)) return;
  if (wantVideo && !OpenMedium(kStreamVideo, &nextVideo, &m_videoStream, &m_videoInfo)) return;
  bool audioFinished = m_audioStream < 0;
  bool videoFinished = m_videoStream < 0;

  while (!(audioFinished && videoFinished)) {
    m_services.pump.Pump();
    if (m_ended) return;
    if (m_stopAsked) return StopNow();

    SqvPacket packet{};
    const bool sendVideo = !videoFinished && (request == 1 || audioFinished);
    if (sendVideo) {
      const uint32_t frameBytes = file.dwWidth * lines * (m_bitsPerPixel / 8);
      packet = {kQvPacketVideoRGB, frameBytes, nullptr};
      if (m_videoFrames < m_videoInfo.dwLength) {
        const void* dib = nullptr;
        const uint16_t rc = m_reader->ReadFrame(static_cast<uint32_t>(m_videoStream), m_videoFrames, &dib);
        if (rc != 0) return Fail(kErrMediaReader, kModuleReader, rc);
        // Bottom-up rows: the start line counts from the picture's last row.
        packet.pData = static_cast<const uint8_t*>(dib) + kDibHeader + cutOffset;
        ++m_videoFrames;
      } else {
        videoFinished = true;
      }
    } else {
      packet = {kQvPacketAudio, audioBytes, nullptr};
      const uint64_t sent = static_cast<uint64_t>(m_audioPackets) * m_samplesPerPacket;
      if (sent < m_audioInfo.dwLength) {
        std::fill(m_audioBuffer.begin(), m_audioBuffer.end(), 0);
        const uint64_t left = m_audioInfo.dwLength - sent;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(m_samplesPerPacket, left));
        uint32_t bytes = 0;
        uint32_t samples = 0;
        const uint16_t rc = m_reader->ReadAudio(static_cast<uint32_t>(m_audioStream), static_cast<uint32_t>(sent),
                                                count, m_audioBuffer.data(), audioBytes, &bytes, &samples);
        if (rc != 0) return Fail(kErrMediaReader, kModuleReader, rc);
        packet.pData = m_audioBuffer.data();  // a short last block goes out padded with silence
        ++m_audioPackets;
      } else {
        audioFinished = true;
      }
    }
    const int32_t rc = m_services.manager.AddPacketOFFEnc(m_object, &packet, &request, &m_status, &m_encoding);
    if (rc < 0 || m_status.dwErrorCode < 1) {
      // The null packet that ends the last medium comes back with the encode's normal end, 0.
      const bool normalEnd = rc >= 0 && m_status.dwErrorCode == 0 && audioFinished && videoFinished;
      if (!normalEnd) {
        return Fail(rc < 0 ? rc : m_status.dwErrorCode, m_status.fudwErrorModule, m_status.dwErrorCodeDetail);
      }
      break;
    }
    if (audioFinished && videoFinished) break;

    const int32_t read = m_services.manager.ReadEncStatus(m_object, &m_status, &m_encoding);
    if (read != 0 || m_status.dwErrorCodeDetail != 0) {
      return Fail(read != 0 ? read : m_status.dwErrorCode, m_status.fudwErrorModule,
                  read != 0 ? read : m_status.dwErrorCodeDetail);
    }
    m_report.Inputs().status = m_status;
    if (const uint16_t warning = m_status.fuwVideoWarning; warning != 0) {
      uint32_t text = kMesVideoWarning;
      if (warning & 2) {
        text = kMesVbvUnderflow;
        m_report.Inputs().lastWarning = 3;
      } else if (warning & 4) {
        text = kMesVbvOverflow;
        m_report.Inputs().lastWarning = 4;
      }
      SetText(kOffStatusLine, Message(text));
    }
    ShowProgress();
    if (m_stopRequest) return StopNow();
  }

  // The end of the feed: every stream sent.
  EndEncode(ReportStopMode::kTimeCodeOrDuration);
  m_state = kDone;
}

void COffLineEncodeDlg::ShowProgress() {
  const uint64_t audioTotal = m_samplesPerPacket ? m_audioInfo.dwLength / m_samplesPerPacket : 0;
  const uint64_t videoTotal = m_videoInfo.dwLength;
  int progress = 0;
  switch (m_in.outputKind) {
    case 1:
      SetText(kOffFirstSize, FormatSizeText(StreamBytes(m_status, 1)));
      SetText(kOffSecondSize, FormatSizeText(StreamBytes(m_status, 0)));
      progress = Progress(m_audioPackets + m_videoFrames, audioTotal + videoTotal);
      break;
    case 0:
    case 4:
      SetText(kOffFirstSize, FormatSizeText(StreamBytes(m_status, 0)));
      progress = Progress(m_audioPackets + m_videoFrames, audioTotal + videoTotal);
      break;
    case 3:
      SetText(kOffFirstSize, FormatSizeText(StreamBytes(m_status, 0)));
      progress = Progress(m_audioPackets, audioTotal);
      break;
    default:  // 2 and 5
      SetText(kOffFirstSize, FormatSizeText(StreamBytes(m_status, 1)));
      progress = Progress(m_videoFrames, videoTotal);
      break;
  }
  SetValue(kOffProgress, progress);
  if (RemoteMode()) m_in.remoteServer->SetProgress(static_cast<uint32_t>(progress));
}

}  // namespace qv::controller
