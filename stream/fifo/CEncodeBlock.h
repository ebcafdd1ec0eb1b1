#pragma once
// One encode block: the DMA area that a read of the board's device fills (the board's header, then audio, video
// and picture headers), followed in the same allocation by the control record that travels with the read.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/sys/Device.h"
#include "stream/fifo/SqvDMAInfo.h"

class CEncObject;
class CEncodeBlock;
class CEncodeFIFO;

/// Status codes of the encode blocks.
enum EncodeBlockStatus : int32_t {
  kErrEncodeBlockOverrun = -15202,  // the board's sizes claim more than the block holds
  kErrEncodeBlockAlloc = -21209,
  kErrEncodeBlockShortDMA = -31230,
  kErrEncodeBlockNoDMA = -31231,
  kErrEncodeBlockNoControl = -31232,
  kErrEncodeBlockNoAudio = -31233,
  kErrEncodeBlockNoVideo = -31234,
  kErrEncodeBlockNoPicture = -31235,
  kErrEncodeBlockNoHeader = -31236,
};

/// The record behind a block's DMA area. The overlapped record comes first, so the completion routine, which is
/// handed the overlapped record, finds the rest through FromOverlapped(). Links, state and dismissed flags are
/// guarded by the owning FIFO's mutex; the state is also read without it (advisory), hence atomic.
struct EncodeBlockControl {
  qv::sys::OVERLAPPED overlapped;  // hEvent: the block's completion event, manual reset
  CEncObject* pEncObject;
  CEncodeFIFO* pFIFO;
  CEncodeBlock* pBlock;
  qv::sys::LPOVERLAPPED_COMPLETION_ROUTINE pCompletion;
  std::atomic<uint16_t> uwState;  // 0 free, 1 queued to the driver, 2 filled
  uint32_t udwAudioDismissed;
  uint32_t udwVideoDismissed;
  uint32_t udwPictureDismissed;
  CEncodeBlock* pNext;
  CEncodeBlock* pPrev;
  uint64_t udwSequence;  // numbered when handed to the driver: the order the board fills the blocks

  static EncodeBlockControl* FromOverlapped(qv::sys::OVERLAPPED* ov) { return reinterpret_cast<EncodeBlockControl*>(ov); }
};
static_assert(offsetof(EncodeBlockControl, overlapped) == 0);

/// Block states.
enum : uint16_t { kEncodeBlockFree = 0, kEncodeBlockQueued = 1, kEncodeBlockFilled = 2 };

/// One encode block. The area accessors read the header the board wrote and never point outside the block: a
/// header whose sizes claim more than the block holds gives kErrEncodeBlockOverrun. Not copyable; used under the
/// FIFO's lock or by the one thread that owns the block's current state.
class CEncodeBlock {
 public:
  CEncodeBlock() = default;
  ~CEncodeBlock() { Free(); }
  CEncodeBlock(const CEncodeBlock&) = delete;
  CEncodeBlock& operator=(const CEncodeBlock&) = delete;

  /// Allocates the DMA area (zero-filled) and, behind it, `controlSize` bytes for the control record, which is
  /// constructed there when it fits. A DMA size below 193 is logged and refused with kErrEncodeBlockShortDMA
  /// after allocating all the same; an allocation failure gives kErrEncodeBlockAlloc.
  [[nodiscard]] int32_t Alloc(uint32_t dmaSize, uint32_t controlSize = sizeof(EncodeBlockControl));
  /// Frees the buffer (and the control record with it; its event belongs to whoever created it).
  void Free();

  /// The whole DMA area, for the read.
  [[nodiscard]] int32_t GetDMAArea(uint32_t* size, uint8_t** pointer) const;
  [[nodiscard]] int32_t GetControl(uint32_t* size, EncodeBlockControl** control) const;
  /// Audio data (stuffing taken off), video data and picture headers of the block, each with its medium's end
  /// flag (picture headers end with the video).
  [[nodiscard]] int32_t GetAudioArea(uint32_t* size, uint8_t** pointer, uint32_t* end) const;
  [[nodiscard]] int32_t GetVideoArea(uint32_t* size, uint8_t** pointer, uint32_t* end) const;
  [[nodiscard]] int32_t GetPictureArea(uint32_t* size, uint8_t** pointer, uint32_t* end) const;
  [[nodiscard]] int32_t GetHeader(uint8_t** pointer) const;
  /// 1 when the block carries nothing and no end flag, else 0; 0 without a buffer.
  [[nodiscard]] int32_t IsEmpty(uint32_t* empty) const;

  /// 0 when the header's sizes fit the DMA area, else kErrEncodeBlockOverrun, logged with the sizes.
  [[nodiscard]] int32_t CheckSizes() const;

  /// The control record, or null before Alloc.
  EncodeBlockControl* Control() const { return m_pControl; }
  uint32_t DMASize() const { return m_udwDMASize; }

 private:
  // Reads the header of a block known to have a buffer; false (logged) when its sizes do not fit.
  bool ReadHeader(SqvDMAInfo* info) const;

  uint8_t* m_pBuffer = nullptr;
  uint32_t m_udwDMASize = 0;
  uint32_t m_udwControlSize = 0;
  EncodeBlockControl* m_pControl = nullptr;
};
