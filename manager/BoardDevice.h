#pragma once
// The device dispatcher: every board operation of the manager goes through one of the qvman* functions, whose
// handle says whether the board is real (the board device layer over the driver's device) or simulated inside the
// manager. The choice is made per open: when the registry key "...\ZE-Rozezud99\DummyBoard" exists, every board
// is simulated.
//
// Each implementation is a BoardDevice; the qvman* functions refuse a NULL handle with their own code and pass
// every other call to the handle's implementation, whose status they return.

#include <cstdint>
#include <functional>
#include <memory>

#include "QvMpgRecords.h"
#include "manager/BoardBlocks.h"

class CEncodeBlock;
struct EncodeBlockControl;

/// Actions of qvmanAction.
enum : uint32_t {
  qvmanSTANDBY = 1,
  qvmanSTART = 2,
  qvmanSTOP = 3,
  qvmanABORT = 4,
};

/// One board's device, real or simulated. Every operation returns 0 or a negative status.
class BoardDevice {
 public:
  virtual ~BoardDevice() = default;
  /// Ends the device: stops what runs on its behalf and closes it. Called once, by qvmanClose.
  [[nodiscard]] virtual int32_t Close() = 0;
  [[nodiscard]] virtual int32_t PutRealParam(int16_t wAudioInputADGain) = 0;
  [[nodiscard]] virtual int32_t PutParam(const SqvEncParam* param, int16_t wAudioInputADGain,
                                         const qv::manager::JobDescriptor* job) = 0;
  [[nodiscard]] virtual int32_t GetParam(SqvEncParam* param, int16_t* wAudioInputADGain,
                                         qv::manager::JobDescriptor* job) = 0;
  [[nodiscard]] virtual int32_t PutControl(const SqvSystemParam* system, const SqvEncParam* param,
                                           const qv::manager::JobDescriptor* job) = 0;
  [[nodiscard]] virtual int32_t GetControl(SqvSystemParam* system, SqvEncParam* param,
                                           qv::manager::JobDescriptor* job) = 0;
  [[nodiscard]] virtual int32_t Action(uint32_t action) = 0;
  [[nodiscard]] virtual int32_t GetID(uint32_t* boardId, uint32_t* funcId) = 0;
  [[nodiscard]] virtual int32_t GetInfo(SqvQVInfo* info) = 0;
  [[nodiscard]] virtual int32_t GetDrvVersion(SqvManagerInfo* info) = 0;
  [[nodiscard]] virtual int32_t GetError(uint32_t* error) = 0;
  /// Starts one read into the block; its completion routine runs later on the calling thread.
  [[nodiscard]] virtual int32_t Receive(CEncodeBlock* block, EncodeBlockControl* control) = 0;
  [[nodiscard]] virtual int32_t PutAudio(const void* data, uint32_t size) = 0;
  [[nodiscard]] virtual int32_t PutVideo(const void* data, uint32_t size) = 0;
  [[nodiscard]] virtual int32_t Download(const char* oldMode, const char* newMode) = 0;
  [[nodiscard]] virtual int32_t DownloadVPP(const char* fpgaFile) = 0;
  [[nodiscard]] virtual int32_t Reset() = 0;
  [[nodiscard]] virtual int32_t IOCancel() = 0;
  [[nodiscard]] virtual int32_t SetRTParam(const SqvEncParam* param, uint32_t audioVolume) = 0;
};

/// The dispatcher's handle: the kind (1 simulated, 2 real) and the implementation.
struct SqvmanHandle {
  static constexpr uint32_t kSimulated = 1;
  static constexpr uint32_t kReal = 2;
  uint32_t kind = 0;
  std::unique_ptr<BoardDevice> device;
};

namespace qv::manager {

/// Opens one board's device of the given kind; 0 and the device, or a failure status.
using BoardDeviceOpener = std::function<int32_t(uint32_t kind, uint32_t qvid, std::unique_ptr<BoardDevice>* out)>;
/// Replaces how devices are opened (tests put a double here); an empty function restores the built-in opener.
void SetBoardDeviceOpener(BoardDeviceOpener opener);
/// The built-in opener: the simulated board or the board device layer over the driver's device.
[[nodiscard]] int32_t OpenBoardDevice(uint32_t kind, uint32_t qvid, std::unique_ptr<BoardDevice>* out);

}  // namespace qv::manager

[[nodiscard]] int32_t qvmanOpen(SqvmanHandle** handle, uint32_t qvid);
[[nodiscard]] int32_t qvmanClose(SqvmanHandle* handle);
[[nodiscard]] int32_t qvmanPutRealParam(SqvmanHandle* handle, int16_t wAudioInputADGain);
[[nodiscard]] int32_t qvmanPutParam(SqvmanHandle* handle, const SqvEncParam* param, int16_t wAudioInputADGain,
                                    const qv::manager::JobDescriptor* job);
[[nodiscard]] int32_t qvmanGetParam(SqvmanHandle* handle, SqvEncParam* param, int16_t* wAudioInputADGain,
                                    qv::manager::JobDescriptor* job);
[[nodiscard]] int32_t qvmanPutControl(SqvmanHandle* handle, const SqvSystemParam* system, const SqvEncParam* param,
                                      const qv::manager::JobDescriptor* job);
[[nodiscard]] int32_t qvmanGetControl(SqvmanHandle* handle, SqvSystemParam* system, SqvEncParam* param,
                                      qv::manager::JobDescriptor* job);
[[nodiscard]] int32_t qvmanAction(SqvmanHandle* handle, uint32_t action);
[[nodiscard]] int32_t qvmanGetID(SqvmanHandle* handle, uint32_t* boardId, uint32_t* funcId);
[[nodiscard]] int32_t qvmanGetInfo(SqvmanHandle* handle, SqvQVInfo* info);
[[nodiscard]] int32_t qvmanGetDrvVersion(SqvmanHandle* handle, SqvManagerInfo* info);
[[nodiscard]] int32_t qvmanGetError(SqvmanHandle* handle, uint32_t* error);
[[nodiscard]] int32_t qvmanReceive(SqvmanHandle* handle, CEncodeBlock* block, EncodeBlockControl* control);
[[nodiscard]] int32_t qvmanPutAudio(SqvmanHandle* handle, const void* data, uint32_t size);
[[nodiscard]] int32_t qvmanPutVideo(SqvmanHandle* handle, const void* data, uint32_t size);
[[nodiscard]] int32_t qvmanDownload(SqvmanHandle* handle, const char* oldMode, const char* newMode);
[[nodiscard]] int32_t qvmanDownloadVPP(SqvmanHandle* handle, const char* fpgaFile);
[[nodiscard]] int32_t qvmanReset(SqvmanHandle* handle);
[[nodiscard]] int32_t qvmanIOCancel(SqvmanHandle* handle);
[[nodiscard]] int32_t qvmanSetRTParam(SqvmanHandle* handle, const SqvEncParam* param, uint32_t audioVolume);
