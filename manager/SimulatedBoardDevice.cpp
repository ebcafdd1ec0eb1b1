#include "manager/SimulatedBoardDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/sys/Completion.h"
#include "platform/sys/Registry.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/log/CLogObject.h"

namespace sys = qv::sys;

namespace qv::manager {
namespace {

constexpr const char kDummyBoardKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";
constexpr uint32_t kTimeStep = 10'000;
constexpr uint32_t kTimeWrap = 0x10000;
constexpr uint32_t kPictureHeader = SqvDMAInfo::kPictureHeaderSize;

// AC-3 bytes per thirtieth of a second, by bit-rate code 1 to 18; any other code gives 133.
constexpr uint32_t kAc3Bytes[] = {166, 200, 233, 266, 333, 400, 466, 533, 666, 800, 933, 1066, 1333, 1600, 1866,
                                  2133, 2400, 2666};

void PutWord(uint8_t* p, uint32_t offset, uint32_t value) { std::memcpy(p + offset, &value, sizeof value); }

}  // namespace

bool SimulatedBoardConfig::Read() {
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, kDummyBoardKey) != 0) return false;
  uint32_t value = 0;
  if (sys::RegGetDword(key.Get(), "FuncID", &value) == 0) funcId = value;
  g_LogObject.PrintTrace("udwFuncID %d\n", funcId);
  if (sys::RegGetDword(key.Get(), "EncodeTime", &value) == 0) encodeTimeMs = value;
  g_LogObject.PrintTrace("udwEncodeTime %d\n", encodeTimeMs);
  if (sys::RegGetDword(key.Get(), "AIFVER", &value) == 0) aifVersion = value;
  g_LogObject.PrintTrace("udwAIFBoardRevision %d\n", aifVersion);
  if (sys::RegGetDword(key.Get(), "SRAM", &value) == 0) sramCount = value;
  g_LogObject.PrintTrace("udwSramCount %d\n", sramCount);
  std::string type;
  if (sys::RegGetString(key.Get(), "BoardType", &type) == 0) boardType = type.substr(0, 255);
  g_LogObject.PrintTrace("boardType %s\n", boardType);
  return true;
}

SimulatedBoardDevice::SimulatedBoardDevice(const SimulatedBoardConfig& config)
    : m_periodMs(config.encodeTimeMs), m_funcId(config.funcId) {
  m_info.udwKByteOfMaxReceiveBuffer = 64;
  m_info.udwBoardType = config.sramCount - 1;
  m_info.udwAIFBoardRevision = config.aifVersion;
  m_info.udwType = config.funcId;
  const std::string& t = config.boardType;
  if (t == "SA") {
    g_LogObject.PrintTrace("dummy SA board\n");
  } else if (t == "CA") {
    m_info.udwVideoComponentMode = 1;
    g_LogObject.PrintTrace("dummy CA board\n");
  } else if (t == "CD") {
    m_info.udwAudioDevConnect = 1;
    m_info.udwVideoComponentMode = 1;
    g_LogObject.PrintTrace("dummy CD board\n");
  } else if (t == "DD") {
    m_info.udwAudioDevConnect = 1;
    m_info.udwVideoDevConnect = 1;
    g_LogObject.PrintTrace("dummy DD board\n");
  } else if (t == "NN") {
    m_info.udwAudioDevConnect = 1;
    m_info.udwVideoDevConnect = 1;
    m_info.udwVideoComponentMode = 1;
    g_LogObject.PrintTrace("dummy NN board\n");
  }
  m_group = sys::NewCompletionGroup();
  m_thread = std::thread([this] { Run(); });
}

SimulatedBoardDevice::~SimulatedBoardDevice() { (void)Close(); }

int32_t SimulatedBoardDevice::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopThread = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  return 0;
}

int32_t SimulatedBoardDevice::PutRealParam(int16_t wAudioInputADGain) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_gain = wAudioInputADGain;
  g_LogObject.PrintTrace("Send real parameter\n");
  return 0;
}

int32_t SimulatedBoardDevice::PutParam(const SqvEncParam* param, int16_t wAudioInputADGain,
                                       const JobDescriptor* job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (param) m_encParam = *param;
  m_gain = wAudioInputADGain;
  g_LogObject.PrintTrace("Send parameter\n");
  if (!job || !param) return 0;
  m_job = *job;
  const uint16_t format = job->fuwOutFormat;
  if (format & kQvOutLPCM) {
    const SqvQVAudioPCMParam pcm = param->pcmParam;
    uint32_t bits = pcm.fuwQuantization > 0 ? 16 : 8;
    uint32_t channels = (pcm.fuwChannelConfig != 0 && pcm.fuwChannelConfig != 1) ? 2 : 1;
    uint32_t rate = pcm.fuwSampleRate == 0 ? 48000 : pcm.fuwSampleRate == 2 ? 32000 : 44100;
    m_audioBytes = bits * channels * rate / 8 / 30;
  }
  // Applied after the LPCM rule: with both bits set, AC-3 decides.
  if (format & kQvOutAC3) {
    uint16_t code = param->ac3Param.fuwBitRate;
    m_audioBytes = (code >= 1 && code <= 18) ? kAc3Bytes[code - 1] : 133;
  }
  if (format & kQvOutVideoES) {
    uint32_t bitRate = param->videoParam.udwBitRate;
    m_videoBytes = bitRate / 8 / 20;
  }
  g_LogObject.PrintTrace("Set Dummy Board Write A %d V %d\n", m_audioBytes, m_videoBytes);
  return 0;
}

int32_t SimulatedBoardDevice::GetParam(SqvEncParam* param, int16_t* wAudioInputADGain, JobDescriptor* job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (param) *param = m_encParam;
  if (wAudioInputADGain) *wAudioInputADGain = m_gain;
  if (job) *job = m_job;
  g_LogObject.PrintTrace("Get parameter\n");
  return 0;
}

int32_t SimulatedBoardDevice::PutControl(const SqvSystemParam* system, const SqvEncParam* param,
                                         const JobDescriptor* job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (system) m_system = *system;
  if (param) m_encParam = *param;
  if (job) m_job = *job;
  g_LogObject.PrintTrace("Send control\n");
  return 0;
}

int32_t SimulatedBoardDevice::GetControl(SqvSystemParam* system, SqvEncParam* param, JobDescriptor* job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (system) *system = m_system;
  if (param) *param = m_encParam;
  if (job) *job = m_job;
  g_LogObject.PrintTrace("Get control\n");
  return 0;
}

int32_t SimulatedBoardDevice::Action(uint32_t action) {
  std::lock_guard<std::mutex> lock(m_mutex);
  g_LogObject.PrintTrace("Action %d\n", action);
  m_action = action;
  if (action == qvmanSTANDBY) {
    m_time = 0;
    m_picture = 0;
  }
  return 0;
}

int32_t SimulatedBoardDevice::GetID(uint32_t* boardId, uint32_t* funcId) {
  *boardId = kBoardId;
  *funcId = m_funcId;
  g_LogObject.PrintTrace("Get udwBoardID %d\n", *boardId);
  g_LogObject.PrintTrace("Get udwFuncID %x\n", *funcId);
  return 0;
}

int32_t SimulatedBoardDevice::GetInfo(SqvQVInfo* info) {
  *info = m_info;
  return 0;
}

int32_t SimulatedBoardDevice::GetDrvVersion(SqvManagerInfo* info) {
  *info = m_driverVersion;
  return 0;
}

int32_t SimulatedBoardDevice::GetError(uint32_t* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  *error = m_error;
  return 0;
}

int32_t SimulatedBoardDevice::Receive(CEncodeBlock*, EncodeBlockControl* control) {
  if (!control) return -31632;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back({control, sys::CurrentThreadId()});
  }
  m_wake.notify_all();
  return 0;
}

int32_t SimulatedBoardDevice::PutAudio(const void*, uint32_t) {
  g_LogObject.PrintTrace("Put Audio Frame\n");
  return 0;
}

int32_t SimulatedBoardDevice::PutVideo(const void*, uint32_t) {
  g_LogObject.PrintTrace("Put Video Field\n");
  return 0;
}

int32_t SimulatedBoardDevice::Download(const char* oldMode, const char* newMode) {
  g_LogObject.PrintTrace("Change Download %s -> %s\n", oldMode ? oldMode : "", newMode ? newMode : "");
  return 0;
}

int32_t SimulatedBoardDevice::DownloadVPP(const char* fpgaFile) {
  g_LogObject.PrintTrace("VPP Download %s\n", fpgaFile ? fpgaFile : "");
  return 0;
}

int32_t SimulatedBoardDevice::Reset() {
  g_LogObject.PrintTrace("DSP Reset execute\n");
  return 0;
}

int32_t SimulatedBoardDevice::IOCancel() {
  g_LogObject.PrintTrace("Cancel IO execute\n");
  // Taking the lock waits out a block in production.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_action = 0;
  m_requests.clear();
  // Completions already queued to this thread go too; later reads post under a fresh group.
  sys::CancelCompletions(m_group);
  m_group = sys::NewCompletionGroup();
  return 0;
}

int32_t SimulatedBoardDevice::SetRTParam(const SqvEncParam*, uint32_t) {
  g_LogObject.PrintTrace("Set RTParam on DSP execute\n");
  return 0;
}

void SimulatedBoardDevice::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_wake.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stopThread; })) return;
    g_LogObject.PrintTrace("Board Th Wakeup\n");
    switch (m_action) {
      case qvmanSTANDBY:
        (void)Produce(BlockKind::kStandby);
        break;
      case qvmanSTART:
        (void)Produce(BlockKind::kAudioVideo);
        break;
      case qvmanSTOP:
        // The stop block ends both media: stay on stop until one has been delivered.
        if (Produce(BlockKind::kStop)) m_action = 0;
        break;
      default:
        break;
    }
  }
}

bool SimulatedBoardDevice::Produce(BlockKind kind) {
  if (m_requests.empty()) return false;
  Request request = m_requests.front();
  m_requests.pop_front();
  EncodeBlockControl* control = request.control;

  uint32_t size = 0;
  uint8_t* dma = nullptr;
  if (control->pBlock && control->pBlock->GetDMAArea(&size, &dma) == 0 && size >= SqvDMAInfo::kSize) {
    std::memset(dma, 0, SqvDMAInfo::kSize);
    m_time += kTimeStep;
    if (m_time > kTimeWrap) m_time = 0;
    PutWord(dma, offsetof(SqvDMAInfo, udwLeftPeak), m_time);
    PutWord(dma, offsetof(SqvDMAInfo, udwRightPeak), m_time);
    switch (kind) {
      case BlockKind::kStandby:
        g_LogObject.PrintTrace("CallbackStandbyDMA %d %d\n", m_time, m_time);
        break;
      case BlockKind::kAudioVideo:
        FillAudioVideo(dma, size);
        g_LogObject.PrintTrace("CallbackAVDMA %d %d\n", m_time, m_time);
        break;
      case BlockKind::kStop:
        dma[offsetof(SqvDMAInfo, udwFlags)] = SqvDMAInfo::kEndOfAudio | SqvDMAInfo::kEndOfVideo;
        g_LogObject.PrintTrace("CallbackAVStopDMA %d %d\n", m_time, m_time);
        break;
    }
  } else {
    // The completion still runs; the receive side finds the block's status itself.
    g_LogObject.PrintTrace(kind == BlockKind::kStandby ? "Board Th Standby Error\n" : "Board Th Start Error\n");
    if (kind != BlockKind::kStop) m_action = 0;
  }

  sys::OVERLAPPED* ov = &control->overlapped;
  sys::LPOVERLAPPED_COMPLETION_ROUTINE routine = control->pCompletion;
  if (routine && sys::PostCompletion(request.issuer, [routine, ov] { routine(0, 1, ov); }, m_group) == 0) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("Dummy Board completion lost (thread %d)\n", request.issuer);
  }
  return true;
}

void SimulatedBoardDevice::FillAudioVideo(uint8_t* dma, uint32_t size) {
  // The sizes come from the parameters, the block size from the receive side: cut what would not fit, so the
  // header never claims more than the block holds (audio first, its field is 16 bits; then video, leaving room
  // for the picture header behind it).
  const uint32_t body = size - SqvDMAInfo::kSize;
  uint32_t audio = std::min({m_audioBytes, uint32_t{0xFFFF}, body >= kPictureHeader ? body - kPictureHeader : 0u});
  uint32_t room = body >= audio + kPictureHeader ? body - audio - kPictureHeader : 0;
  uint32_t video = std::min(m_videoBytes, room & ~3u);
  uint32_t pictures = body >= audio + kPictureHeader ? 1 : 0;
  if (audio != m_audioBytes || video != m_videoBytes) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("Dummy Board block %d bytes: A %d V %d cut to A %d V %d\n", size, m_audioBytes,
                             m_videoBytes, audio, video);
  }
  PutWord(dma, offsetof(SqvDMAInfo, udwAudioSize), audio);
  PutWord(dma, offsetof(SqvDMAInfo, udwVideoSize), video);
  PutWord(dma, offsetof(SqvDMAInfo, udwPictureCount), pictures);

  const uint32_t pictureOffset = SqvDMAInfo::kSize + audio + ((video + 3) & ~3u);
  const uint32_t used = pictureOffset + pictures * kPictureHeader;
  std::memset(dma + SqvDMAInfo::kSize, 0, used - SqvDMAInfo::kSize);
  // An AC-3 sync word and the bytes a reader looks at, inside the audio data only.
  uint8_t* audioData = dma + SqvDMAInfo::kSize;
  if (audio >= 2) {
    audioData[0] = 0x0B;
    audioData[1] = 0x77;
  }
  if (audio >= 7) audioData[6] = 0x40;

  if (pictures) {
    uint8_t* header = dma + pictureOffset;
    uint32_t counter = m_picture++;
    header[0] = static_cast<uint8_t>(counter);
    uint32_t word1 = 0;
    if ((counter & 0xF) == 0) word1 |= 1u << 1;
    if ((counter & 0xF) == 15) word1 |= 1u << 5;
    PutWord(header, 4, word1);
    PutWord(header, 8, 1u << 18);
    PutWord(header, 16, video);  // whole: video sizes above 65535 happen at high bit rates
  }
}

int32_t OpenSimulatedBoardDevice(uint32_t, std::unique_ptr<BoardDevice>* out) {
  out->reset();
  SimulatedBoardConfig config;
  (void)config.Read();  // a missing value keeps its default; the dispatcher has seen the key
  auto* device = new (std::nothrow) SimulatedBoardDevice(config);
  if (!device) {
    g_LogObject.PrintError("# Error: %d : ", -21237);
    g_LogObject.PrintError("SqvdmyHandle Alloc\n");
    return -21237;
  }
  out->reset(device);
  return 0;
}

}  // namespace qv::manager
