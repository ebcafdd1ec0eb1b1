#include "manager/RealBoardDevice.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "manager/Download.h"
#include "manager/EntryPointRegistry.h"
#include "manager/RecordDump.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Timeouts.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/log/CLogObject.h"

namespace sys = qv::sys;
using qv::manager::JobDescriptor;

namespace {

constexpr char kCopyright[] = "Copyright (C) Velmora Technologies, Inc.";

template <typename... Args>
int32_t Fail(int32_t code, const char* format, Args... args) {
  g_LogObject.PrintError("# Error: %d : ", code);
  g_LogObject.PrintError(format, args...);
  return code;
}

// A record for one device call, released on every path; null when the allocation failed.
template <typename T>
std::unique_ptr<T> Allocate() {
  return std::unique_ptr<T>(new (std::nothrow) T{});
}

void Pause(const char* trace, uint32_t ms) {
  g_LogObject.PrintTrace(trace, ms);
  (void)sys::SleepEx(ms, false);
}

bool IoControl(Sqv23Handle* h, uint32_t code, const void* in = nullptr, uint32_t inSize = 0, void* out = nullptr,
               uint32_t outSize = 0) {
  return qv23EncIoControl(h->hDevice, code, in, inSize, out, outSize) == 1;
}

}  // namespace

int qv23EncIoControl(sys::DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned) {
  auto event = Allocate<sys::Event>();
  if (!event) {
    Fail(-31664, "Create event for DeviceIoControl E%d\n", sys::kErrorNotEnoughMemory);
    return 0;
  }
  sys::OVERLAPPED ov{};
  ov.hEvent = event.get();
  uint32_t bytes = 0;
  const bool done = sys::DeviceIoControl(device, code, in, inSize, out, outSize, &bytes, &ov);
  const uint32_t error = done ? 0 : sys::GetLastError();
  g_LogObject.PrintTrace("DeviceIoControl:Com%08lx:Return%08lX\n", code, bytes);
  if (!done && error != sys::kErrorIoPending) {
    Fail(-31663, "DeviceIoControl NG Com%08lx E%d\n", code, error);
    return 0;
  }
  const bool ok = sys::GetOverlappedResult(device, &ov, &bytes, true);
  g_LogObject.PrintTrace("GetOverlappedResult:Com%08lx:Return%08lX\n", code, bytes);
  if (!ok) {
    Fail(-31630, "GetOverlappedResult E%d\n", sys::GetLastError());
    return 0;
  }
  if (bytesReturned) *bytesReturned = bytes;
  return 1;
}

int32_t qv23EncOpen(Sqv23Handle** handle, uint32_t qvid) {
  if (!handle) return -21237;
  *handle = nullptr;
  auto h = Allocate<Sqv23Handle>();
  if (!h) return Fail(-21237, "Sqv23Handle Alloc\n");
  char path[64];
  std::snprintf(path, sizeof path, "\\\\.\\QvMpg%u", qvid);
  h->hDevice = sys::OpenDevice(path, sys::GENERIC_READ | sys::GENERIC_WRITE, 0, sys::OPEN_EXISTING,
                               sys::FILE_FLAG_OVERLAPPED);
  if (h->hDevice == sys::kInvalidHandleValue) {
    return Fail(-16224, "QV-540/760 Device [%s] not found E%d\n", path, sys::GetLastError());
  }
  g_LogObject.PrintTrace("QV-540/760 Device [%s] open ok\n", path);
  *handle = h.release();
  return 0;
}

int32_t qv23EncClose(Sqv23Handle* handle) {
  if (!handle) return -31641;
  if (!sys::CloseDevice(handle->hDevice)) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("QV-540/760 Device Close E%d\n", sys::GetLastError());
  }
  delete handle;
  g_LogObject.PrintTrace("QV-540/760 close ok\n");
  return 0;
}

int32_t qv23EncPutRealParam(Sqv23Handle* handle, int16_t wAudioInputADGain) {
  if (!handle) return -31617;
  auto real = Allocate<Sqv23RealParameters>();
  if (!real) return Fail(-21238, "Create Sqv23RealParameters data\n");
  g_LogObject.PrintTrace("Send real parameter\n");
  real->dwAudioInputADGain = wAudioInputADGain;
  if (!IoControl(handle, KAICTRL_PUT_REAL_PARAMETER, real.get(), sizeof *real)) {
    return Fail(-16210, "Can't put device parameter\n");
  }
  return 0;
}

int32_t qv23EncPutParam(Sqv23Handle* handle, const SqvEncParam* param, int16_t wAudioInputADGain,
                        const JobDescriptor* job) {
  if (!handle) return -31617;
  auto block = Allocate<Sqv23Parameters>();
  if (!block) return Fail(-21238, "Create Sqv23Parameters data\n");
  g_LogObject.PrintTrace("Send parameter\n");
  const SqvAdjustParam adjust{wAudioInputADGain};
  if (!qv::manager::ToParameters(param, &adjust, job, block.get())) {
    return Fail(-31618, "Can't convert device parameter\n");
  }
  if (!IoControl(handle, KAICTRL_PUT_PARAMETER, block.get(), sizeof *block)) {
    return Fail(-16210, "Can't put device parameter\n");
  }
  for (int i = 0; i < 256; ++i) g_LogObject.PrintTrace("parameter%d=0x%08x\n", i, block->udwData[i]);
  block.reset();

  if (param->wNumData < 1) return 0;
  g_LogObject.PrintTrace("Send entry point\n");
  if (param->wNumData > static_cast<int>(kSqv23MaxEntries)) {
    // The conversion sends only the first 256; the rest are dropped.
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("Adjust entry point number\n");
  }
  auto entries = Allocate<Sqv23Entries>();
  if (!entries) return Fail(-21638, "Create Sqv23Entries data\n");
  if (!qv::manager::ToEntries(param, entries.get())) return Fail(-31700, "Can't convert entry point\n");
  const uint32_t size = Sqv23EntriesSize(entries->udwNumEntries);
  if (!IoControl(handle, KAICTRL_SET_ENTRY_POINT, nullptr, 0, entries.get(), size)) {
    return Fail(-16690, "Can't put entry point %08x, %d\n", static_cast<const void*>(entries.get()), size);
  }
  return 0;
}

int32_t qv23EncGetParam(Sqv23Handle* handle, SqvEncParam* param, int16_t* wAudioInputADGain, JobDescriptor* job) {
  if (!handle) return -31629;
  auto block = Allocate<Sqv23Parameters>();
  if (!block) return Fail(-21239, "Create Sqv23Parameters data\n");
  if (!IoControl(handle, KAICTRL_GET_PARAMETER, nullptr, 0, block.get(), sizeof *block)) {
    return Fail(-16201, "Can't get device parameter\n");
  }
  SqvAdjustParam adjust{};
  if (!qv::manager::FromParameters(block.get(), param, &adjust, job)) {
    return Fail(-31619, "Can't convert device parameter\n");
  }
  if (wAudioInputADGain) *wAudioInputADGain = adjust.wAudioInputADGain;
  block.reset();

  g_LogObject.PrintTrace("Get entry point\n");
  const int wanted = param->wNumData;
  const uint32_t room = wanted < 1 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(wanted), kSqv23MaxEntries);
  auto entries = Allocate<Sqv23Entries>();
  if (!entries) return Fail(-21638, "Create Sqv23Entries data\n");
  if (!IoControl(handle, KAICTRL_GET_ENTRY_POINT, nullptr, 0, entries.get(), Sqv23EntriesSize(room))) {
    return Fail(-16690, "Can't get entry point\n");
  }
  g_LogObject.PrintTrace("EntryPoint %d\n", entries->udwNumEntries & 0xFFFF);
  // The list belongs to the caller, who registered it to receive the entries.
  const auto list = qvResolveEntryPoints(param->ptcIns);
  const std::span<SqvTimeCode> writable(const_cast<SqvTimeCode*>(list.data()), list.size());
  if (!qv::manager::FromEntries(entries.get(), room, param, writable)) {
    return Fail(-31700, "Can't convert entry point\n");
  }
  return 0;
}

int32_t qv23EncPutControl(Sqv23Handle* handle, const SqvSystemParam* system, const SqvEncParam* param,
                          const JobDescriptor* job) {
  if (!handle) return -31628;
  auto block = Allocate<Sqv23Controls>();
  if (!block) return Fail(-21240, "Create Sqv23Controls data\n");
  g_LogObject.PrintTrace("Send control\n");
  if (!qv::manager::ToControls(system, param, job, block.get())) {
    return Fail(-31620, "Can't convert device control\n");
  }
  for (int i = 0; i < 48; ++i) g_LogObject.PrintTrace("control%d=0x%08x\n", i, block->udwData[i]);
  if (!IoControl(handle, KAICTRL_PUT_CONTROL, block.get(), sizeof *block)) {
    return Fail(-16202, "Can't set control information\n");
  }
  return 0;
}

int32_t qv23EncGetControl(Sqv23Handle* handle, SqvSystemParam* system, SqvEncParam* param, JobDescriptor* job) {
  if (!handle) return -31627;
  // The message names the parameter block, as it always has.
  auto block = Allocate<Sqv23Controls>();
  if (!block) return Fail(-21241, "Create Sqv23Parameters data\n");
  if (!IoControl(handle, KAICTRL_GET_CONTROL, nullptr, 0, block.get(), sizeof *block)) {
    return Fail(-16203, "Can't get control information\n");
  }
  if (!qv::manager::FromControls(block.get(), system, param, job)) {
    return Fail(-31621, "Can't convert device control\n");
  }
  return 0;
}

int32_t qv23EncAction(Sqv23Handle* handle, uint32_t action) {
  if (!handle) return -31626;
  uint32_t code = 0;
  switch (action) {
    case qvmanSTANDBY: code = KAICTRL_ACTION_STANDBY; break;
    case qvmanSTART: code = KAICTRL_ACTION_START; break;
    case qvmanSTOP: code = KAICTRL_ACTION_STOP; break;
    case qvmanABORT: code = KAICTRL_ABORT; break;
    default: return Fail(-31622, "Illegal QV-540/760 Device Control[%d]\n", action);
  }
  if (!IoControl(handle, code)) return Fail(-16204, "Can't set device control[%d]\n", action);
  return 0;
}

int32_t qv23EncGetID(Sqv23Handle* handle, uint32_t* boardId, uint32_t* funcId) {
  if (!handle) return -31661;
  auto id = Allocate<Sqv23ID>();
  if (!id) return Fail(-21257, "Create Sqv23ID data\n");
  if (!IoControl(handle, KAICTRL_GET_ID, nullptr, 0, id.get(), sizeof *id)) return Fail(-16220, "Can't get board ID\n");
  if (boardId) *boardId = id->udwBoardID;
  if (funcId) *funcId = id->udwFunctionID;
  return 0;
}

int32_t qv23EncGetInfo(Sqv23Handle* handle, SqvQVInfo* info) {
  if (!handle) return -31625;
  auto block = Allocate<Sqv23Informations>();
  if (!block) return Fail(-21242, "Create Sqv23Informations data\n");
  if (!IoControl(handle, KAICTRL_GET_INFORMATION, nullptr, 0, block.get(), sizeof *block)) {
    return Fail(-16205, "Can't get device information\n");
  }
  if (!qv::manager::ToQVInfo(block.get(), info)) return Fail(-31623, "Can't convert device control\n");
  qv::manager::DumpRecord(*info);
  uint32_t boardId = 0, funcId = 0;
  if (const int32_t status = qv23EncGetID(handle, &boardId, &funcId); status != 0) return status;
  info->udwType = funcId;
  info->wMaxIFrameIns = 256;
  return 0;
}

int32_t qv23EncGetDrvVersion(Sqv23Handle* handle, SqvManagerInfo* info) {
  if (!handle) return -31624;
  constexpr uint32_t kVersionSize = 64;
  auto text = std::unique_ptr<char[]>(new (std::nothrow) char[kVersionSize]());
  if (!text) return Fail(-21243, "Create szDrvVersion data\n");
  if (!IoControl(handle, KAICTRL_GET_VERSION, nullptr, 0, text.get(), kVersionSize)) {
    return Fail(-16206, "Can't get driver information\n");
  }
  text[kVersionSize - 1] = '\0';
  if (info) qv::manager::ParseDriverVersion(text.get(), info);
  return 0;
}

int32_t qv23EncGetError(Sqv23Handle* handle, uint32_t* error) {
  if (!handle) return -31630;
  uint32_t word = 0;
  if (!IoControl(handle, KAICTRL_GET_ERROR, nullptr, 0, &word, sizeof word)) {
    return Fail(-16207, "Can't get device error\n");
  }
  if (error) *error = word;
  return 0;
}

int32_t qv23EncReceive(Sqv23Handle* handle, CEncodeBlock* block, EncodeBlockControl* control) {
  if (!handle) return -31632;
  if (!block || !control) return Fail(-16208, "ReadFileEx from Encoder E%d\n", sys::kErrorInvalidParameter);
  uint32_t size = 0;
  uint8_t* area = nullptr;
  if (const int32_t status = block->GetDMAArea(&size, &area); status != 0) return status;
  g_LogObject.PrintTrace("Entry receice DMA EncodeBlock %08x\n", static_cast<const void*>(block));
  if (!sys::ReadFileEx(handle->hDevice, area, size, &control->overlapped, control->pCompletion)) {
    return Fail(-16208, "ReadFileEx from Encoder E%d\n", sys::GetLastError());
  }
  return 0;
}

int32_t qv23EncPutAudio(Sqv23Handle* handle, const void* data, uint32_t size) {
  if (!handle) return -31631;
  if (data) {
    g_LogObject.PrintTrace("Put Audio Frame\n");
    // A DMA control: the frame travels as the output buffer, which the board reads.
    if (!IoControl(handle, KAICTRL_PUT_AUDIO, nullptr, 0, const_cast<void*>(data), size)) {
      return Fail(-16219, "Can't put audio data\n");
    }
    return 0;
  }
  if (!IoControl(handle, KAICTRL_PUT_AUDIO_DUMMY)) return Fail(-16209, "Can't put audio data\n");
  Pause("WAIT_AFTER_AUDIODUMMY is %d\n", sys::CurrentTimeouts().audioDummySettleMs);
  return 0;
}

int32_t qv23EncPutVideo(Sqv23Handle* handle, const void* data, uint32_t size) {
  if (!handle) return -31633;
  const uint32_t field = size / 2;
  if (data) {
    auto* frame = static_cast<uint8_t*>(const_cast<void*>(data));
    g_LogObject.PrintTrace("Put Video Top Field\n");
    if (!IoControl(handle, KAICTRL_PUT_VIDEO, nullptr, 0, frame, field)) {
      return Fail(-16210, "Can't put top video data\n");
    }
    g_LogObject.PrintTrace("Put Video Bottom Field\n");
    if (!IoControl(handle, KAICTRL_PUT_VIDEO, nullptr, 0, frame + field, field)) {
      return Fail(-16211, "Can't put bottom video data\n");
    }
    return 0;
  }
  g_LogObject.PrintTrace("Send Video Dummy Command\n");
  if (!IoControl(handle, KAICTRL_PUT_VIDEO_DUMMY, &field, sizeof field)) {
    return Fail(-16218, "Can't put dummy video data\n");
  }
  return 0;
}

int32_t qv23EncDLWakeUp(Sqv23Handle* handle) {
  if (!handle) return -31639;
  if (!IoControl(handle, KAICTRL_DL_WAKEUP)) return Fail(-16215, "DL wakeup\n");
  Pause("WAIT_AFTER_WAKEUP is %d\n", sys::CurrentTimeouts().dspWakeupSettleMs);
  return 0;
}

int32_t qv23EncReset(Sqv23Handle* handle) {
  if (!handle) return -31639;
  if (!IoControl(handle, KAICTRL_NMI_RESET)) return Fail(-16216, "Reset DSP\n");
  Pause("WAIT_AFTER_RESET is %d\n", sys::CurrentTimeouts().dspResetSettleMs);
  return 0;
}

int32_t qv23EncIOCancel(Sqv23Handle* handle) {
  if (!handle) return -31640;
  g_LogObject.PrintTrace("Cancel IO execute\n");
  if (!sys::CancelIo(handle->hDevice)) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("CancelIo E%d\n", sys::GetLastError());
  }
  g_LogObject.PrintTrace("Cancel device access\n");
  return 0;
}

int32_t qv23EncSetRTParam(Sqv23Handle* handle, const SqvEncParam* param, uint32_t audioVolume) {
  if (!handle || !param) return -31701;
  SqvDynamicParam dynamic{};
  dynamic.wAudioVolume = static_cast<uint16_t>(audioVolume);
  dynamic.wPacketType = 1;
  dynamic.udwVideoBitRate = param->videoParam.udwBitRate;
  dynamic.udwAudioBitRate = param->ac3Param.fuwBitRate;
  dynamic.udwSystemBitRate = param->muxParam.udwSystemBitRate;
  dynamic.VideoPID = param->videoParam.udwVideoPID;
  dynamic.AudioPID = param->videoParam.udwAudio1PID;
  dynamic.Audio2PID = param->videoParam.udwAudio2PID;
  dynamic.PMTPID = param->videoParam.udwPMTPID;
  static_assert(sizeof dynamic == qv::driver::kDynamicParamSize);
  if (!IoControl(handle, KAICTRL_PUT_REAL_PARAMETER, &dynamic, sizeof dynamic)) {
    return Fail(-16225, "Can't set RTParam on DSP\n");
  }
  qv::manager::DumpRecord(dynamic);
  return 0;
}

namespace qv::manager {

bool ToQVInfo(const Sqv23Informations* in, SqvQVInfo* out) {
  if (!in || !out) return false;
  const uint32_t* w = in->udwData;
  auto tc = [&](int first) {
    return SqvTimeCode{static_cast<uint8_t>(w[first]), static_cast<uint8_t>(w[first + 1]),
                       static_cast<uint8_t>(w[first + 2]), static_cast<uint8_t>(w[first + 3])};
  };
  auto bit = [](uint32_t word, int n) { return (word >> n) & 1u; };
  SqvQVInfo info{};
  info.tcStart = tc(0);
  info.udwStartTcSample = w[4];
  info.tcStop = tc(5);
  info.udwStopTcSample = w[9];
  info.udwC50MinorVersion = w[10];
  info.udwC50MajorVersion = w[11];
  info.udwCtrlMinorVersion = w[12];
  info.udwCtrlMajorVersion = w[13];
  info.udwAencMinorVersion = w[14];
  info.udwAencMajorVersion = w[15];
  info.udwPciMinorVersion = w[16];
  info.udwPciMajorVersion = w[17];
  info.tcCurrent = tc(18);
  info.udwTcInputInfo = bit(w[22], 0);
  info.udwBoardType = bit(w[22], 1);
  info.udwKByteOfMaxReceiveBuffer = w[23] & 0xFF;
  info.udwAudioStatus = w[32];
  info.udwAudioFramesLow = w[33] & 0xFFFF;
  info.udwAudioFramesHigh = w[34] & 0xFFFF;
  info.udwAudioDevConnect = bit(w[35], 0);
  info.udwAudioDigitalIn = bit(w[35], 1);
  info.udwAudioAnalogIn = bit(w[35], 2);
  info.udwAudioFrequency = w[36] & 3;
  info.udwAudioEmphasis = (w[36] >> 2) & 3;
  info.udwVideoStatus1 = w[40];
  info.udwVideoStatus2 = w[41];
  info.udwVideoFramesLow = w[42] & 0xFFFF;
  info.udwVideoFramesHigh = w[43] & 0xFFFF;
  info.udwVideoDevConnect = bit(w[44], 0);
  info.udwVideoD1 = bit(w[44], 1);
  info.udwVideoSVideo = bit(w[44], 2);
  info.udwVideoComposite = bit(w[44], 3);
  info.udwVideoComponentMode = bit(w[44], 4);
  info.udwVideoComponent = bit(w[44], 5);
  info.udwAIFBoardRevision = (w[44] >> 6) & 3;
  *out = info;
  return true;
}

void ParseDriverVersion(const char* text, SqvManagerInfo* info) {
  SqvManagerInfo out{};
  std::strncpy(out.szVersion, text, sizeof out.szVersion - 1);
  const char* p = out.szVersion;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  uint32_t major = 0, minor = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) major = major * 10 + static_cast<uint32_t>(*p - '0');
  if (*p == '.') {
    for (++p; std::isdigit(static_cast<unsigned char>(*p)); ++p) minor = minor * 10 + static_cast<uint32_t>(*p - '0');
  }
  out.udwMajorVersion = major;
  out.udwMinorVersion = minor;
  std::strncpy(out.szCopyright, kCopyright, sizeof out.szCopyright - 1);
  *info = out;
}

RealBoardDevice::~RealBoardDevice() { (void)Close(); }

int32_t RealBoardDevice::Close() {
  if (!m_handle) return 0;
  const int32_t status = qv23EncClose(m_handle);
  m_handle = nullptr;
  return status;
}

int32_t RealBoardDevice::PutRealParam(int16_t gain) { return qv23EncPutRealParam(m_handle, gain); }
int32_t RealBoardDevice::PutParam(const SqvEncParam* param, int16_t gain, const JobDescriptor* job) {
  return qv23EncPutParam(m_handle, param, gain, job);
}
int32_t RealBoardDevice::GetParam(SqvEncParam* param, int16_t* gain, JobDescriptor* job) {
  return qv23EncGetParam(m_handle, param, gain, job);
}
int32_t RealBoardDevice::PutControl(const SqvSystemParam* system, const SqvEncParam* param, const JobDescriptor* job) {
  return qv23EncPutControl(m_handle, system, param, job);
}
int32_t RealBoardDevice::GetControl(SqvSystemParam* system, SqvEncParam* param, JobDescriptor* job) {
  return qv23EncGetControl(m_handle, system, param, job);
}
int32_t RealBoardDevice::Action(uint32_t action) { return qv23EncAction(m_handle, action); }
int32_t RealBoardDevice::GetID(uint32_t* boardId, uint32_t* funcId) { return qv23EncGetID(m_handle, boardId, funcId); }
int32_t RealBoardDevice::GetInfo(SqvQVInfo* info) { return qv23EncGetInfo(m_handle, info); }
int32_t RealBoardDevice::GetDrvVersion(SqvManagerInfo* info) { return qv23EncGetDrvVersion(m_handle, info); }
int32_t RealBoardDevice::GetError(uint32_t* error) { return qv23EncGetError(m_handle, error); }
int32_t RealBoardDevice::Receive(CEncodeBlock* block, EncodeBlockControl* control) {
  return qv23EncReceive(m_handle, block, control);
}
int32_t RealBoardDevice::PutAudio(const void* data, uint32_t size) { return qv23EncPutAudio(m_handle, data, size); }
int32_t RealBoardDevice::PutVideo(const void* data, uint32_t size) { return qv23EncPutVideo(m_handle, data, size); }
int32_t RealBoardDevice::Download(const char* oldMode, const char* newMode) {
  return qv23EncDownload(m_handle, oldMode, newMode);
}
int32_t RealBoardDevice::DownloadVPP(const char* fpgaFile) { return qv23EncDownloadVPP(m_handle, fpgaFile); }
int32_t RealBoardDevice::Reset() { return qv23EncReset(m_handle); }
int32_t RealBoardDevice::IOCancel() { return qv23EncIOCancel(m_handle); }
int32_t RealBoardDevice::SetRTParam(const SqvEncParam* param, uint32_t audioVolume) {
  return qv23EncSetRTParam(m_handle, param, audioVolume);
}

int32_t OpenRealBoardDevice(uint32_t qvid, std::unique_ptr<BoardDevice>* out) {
  Sqv23Handle* handle = nullptr;
  if (const int32_t status = qv23EncOpen(&handle, qvid); status != 0) return status;
  out->reset(new (std::nothrow) RealBoardDevice(handle));
  if (!*out) {
    (void)qv23EncClose(handle);
    return Fail(-21237, "Sqv23Handle Alloc\n");
  }
  return 0;
}

}  // namespace qv::manager
