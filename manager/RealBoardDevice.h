#pragma once
// The board device layer: the manager's only way to a real board. Each qv23Enc* operation opens, drives or reads
// the board driver's device ("\\.\QvMpgN") and turns a failure into the manager's status codes, logging
// "# Error: %d : " and its message line. Every operation returns 0 or a negative status; a NULL handle gives the
// operation's own code without a line.
//
// Several threads of one encoder object (send, receive) use one handle at once: every device call has its own
// event and overlapped record, and the driver serialises the commands. Every operation is synchronous for its
// caller except qv23EncReceive, whose completion runs later in the calling thread's alertable wait.

#include <cstdint>
#include <memory>

#include "QvMpgRecords.h"
#include "driver/QvMpgIoctl.h"
#include "manager/BoardBlocks.h"
#include "manager/BoardDevice.h"
#include "platform/sys/Device.h"

/// The layer's handle, created by qv23EncOpen and freed by qv23EncClose.
struct Sqv23Handle {
  qv::sys::DeviceHandle hDevice = qv::sys::kInvalidHandleValue;
};

/// Opens board `qvid`'s device for reading and writing, not shared, overlapped. -16224 when it cannot be opened
/// (missing, or held open by this or another process).
[[nodiscard]] int32_t qv23EncOpen(Sqv23Handle** handle, uint32_t qvid);
/// Closes the device and frees the handle; a failing close is only a warning.
[[nodiscard]] int32_t qv23EncClose(Sqv23Handle* handle);
[[nodiscard]] int32_t qv23EncPutRealParam(Sqv23Handle* handle, int16_t wAudioInputADGain);
/// Sends the parameter block, then the entry points (at most 256, sorted, each once) when the count is above 0.
[[nodiscard]] int32_t qv23EncPutParam(Sqv23Handle* handle, const SqvEncParam* param, int16_t wAudioInputADGain,
                                      const qv::manager::JobDescriptor* job);
/// Reads the parameter block back, then the entry points into the list that param's token names. The stored count
/// never exceeds the room read nor the caller's list.
[[nodiscard]] int32_t qv23EncGetParam(Sqv23Handle* handle, SqvEncParam* param, int16_t* wAudioInputADGain,
                                      qv::manager::JobDescriptor* job);
[[nodiscard]] int32_t qv23EncPutControl(Sqv23Handle* handle, const SqvSystemParam* system, const SqvEncParam* param,
                                        const qv::manager::JobDescriptor* job);
[[nodiscard]] int32_t qv23EncGetControl(Sqv23Handle* handle, SqvSystemParam* system, SqvEncParam* param,
                                        qv::manager::JobDescriptor* job);
/// Action 1 standby, 2 start, 3 stop, 4 abort; any other is refused with -31622 and nothing is sent.
[[nodiscard]] int32_t qv23EncAction(Sqv23Handle* handle, uint32_t action);
[[nodiscard]] int32_t qv23EncGetID(Sqv23Handle* handle, uint32_t* boardId, uint32_t* funcId);
/// The board information, converted, with udwType from the function ID and wMaxIFrameIns 256.
[[nodiscard]] int32_t qv23EncGetInfo(Sqv23Handle* handle, SqvQVInfo* info);
/// The driver's version text and the numbers parsed from it.
[[nodiscard]] int32_t qv23EncGetDrvVersion(Sqv23Handle* handle, SqvManagerInfo* info);
/// The driver's last status word.
[[nodiscard]] int32_t qv23EncGetError(Sqv23Handle* handle, uint32_t* error);
/// Starts one overlapped read of the block's DMA area; the control record is the overlapped record and carries the
/// completion routine, which runs later in the calling thread's alertable wait.
[[nodiscard]] int32_t qv23EncReceive(Sqv23Handle* handle, CEncodeBlock* block, EncodeBlockControl* control);
/// One audio frame, or with NULL data the audio dummy command and its pause.
[[nodiscard]] int32_t qv23EncPutAudio(Sqv23Handle* handle, const void* data, uint32_t size);
/// One video frame as two fields of size / 2 bytes, or with NULL data the dummy command for a field of size / 2.
[[nodiscard]] int32_t qv23EncPutVideo(Sqv23Handle* handle, const void* data, uint32_t size);
/// Wakes the download path, then pauses (dspWakeupSettleMs).
[[nodiscard]] int32_t qv23EncDLWakeUp(Sqv23Handle* handle);
/// Resets the DSP, then pauses (dspResetSettleMs).
[[nodiscard]] int32_t qv23EncReset(Sqv23Handle* handle);
/// Cancels the calling thread's pending I/O on the device; a failure is only a warning.
[[nodiscard]] int32_t qv23EncIOCancel(Sqv23Handle* handle);
/// Sends the real-time parameter record built from `param` and the audio volume.
[[nodiscard]] int32_t qv23EncSetRTParam(Sqv23Handle* handle, const SqvEncParam* param, uint32_t audioVolume);
// The firmware download (qv23EncDownload and its steps) is declared in manager/Download.h.

/// One device control with its own event and overlapped record, waited for: 1 success, 0 failure (logged with
/// -31664, -31663 or -31630; the caller logs its own code). `bytesReturned`, when given, receives the byte count
/// of a completed call.
[[nodiscard]] int qv23EncIoControl(qv::sys::DeviceHandle device, uint32_t code, const void* in, uint32_t inSize,
                                   void* out, uint32_t outSize, uint32_t* bytesReturned = nullptr);

namespace qv::manager {

/// Converts the board's information block into the board information record (udwType and wMaxIFrameIns are
/// set by qv23EncGetInfo from the ID). False when a pointer is missing.
[[nodiscard]] bool ToQVInfo(const Sqv23Informations* in, SqvQVInfo* out);

/// Fills the driver version record from the driver's version text: the text itself, the digits before the first
/// "." (after skipping to the first digit) as major and those after it as minor, and the copyright line.
void ParseDriverVersion(const char* text, SqvManagerInfo* info);

/// The real board behind the device dispatcher: one open Sqv23Handle, closed by Close() or the destructor.
class RealBoardDevice : public BoardDevice {
 public:
  explicit RealBoardDevice(Sqv23Handle* handle) : m_handle(handle) {}
  ~RealBoardDevice() override;
  RealBoardDevice(const RealBoardDevice&) = delete;
  RealBoardDevice& operator=(const RealBoardDevice&) = delete;

  int32_t Close() override;
  int32_t PutRealParam(int16_t wAudioInputADGain) override;
  int32_t PutParam(const SqvEncParam* param, int16_t wAudioInputADGain, const JobDescriptor* job) override;
  int32_t GetParam(SqvEncParam* param, int16_t* wAudioInputADGain, JobDescriptor* job) override;
  int32_t PutControl(const SqvSystemParam* system, const SqvEncParam* param, const JobDescriptor* job) override;
  int32_t GetControl(SqvSystemParam* system, SqvEncParam* param, JobDescriptor* job) override;
  int32_t Action(uint32_t action) override;
  int32_t GetID(uint32_t* boardId, uint32_t* funcId) override;
  int32_t GetInfo(SqvQVInfo* info) override;
  int32_t GetDrvVersion(SqvManagerInfo* info) override;
  int32_t GetError(uint32_t* error) override;
  int32_t Receive(CEncodeBlock* block, EncodeBlockControl* control) override;
  int32_t PutAudio(const void* data, uint32_t size) override;
  int32_t PutVideo(const void* data, uint32_t size) override;
  int32_t Download(const char* oldMode, const char* newMode) override;
  int32_t DownloadVPP(const char* fpgaFile) override;
  int32_t Reset() override;
  int32_t IOCancel() override;
  int32_t SetRTParam(const SqvEncParam* param, uint32_t audioVolume) override;

  Sqv23Handle* handle() const { return m_handle; }

 private:
  Sqv23Handle* m_handle;  // owned; null after Close
};

/// Opens board `qvid` through the board device layer.
[[nodiscard]] int32_t OpenRealBoardDevice(uint32_t qvid, std::unique_ptr<BoardDevice>* out);

}  // namespace qv::manager
