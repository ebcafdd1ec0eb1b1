#pragma once
// The pool and queue of encode blocks between the receive thread, which hands free blocks to the board and queues
// the filled ones, and up to three readers (audio, video, picture headers) that walk the queue at their own pace
// without copying. A block is recycled once all three readers have dismissed it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sys/Device.h"
#include "platform/sys/Event.h"
#include "platform/sys/Mutex.h"
#include "stream/fifo/CEncodeBlock.h"

class CEncObject;

/// Media of the encode FIFO: reading, dismissing, the read status and the end type.
enum : uint32_t { EFIFO_AUDIO = 1, EFIFO_VIDEO = 2, EFIFO_PICTURE = 4 };

/// Status codes of the encode FIFO.
enum EncodeFifoStatus : int32_t {
  /// GetNextBlock: the block is the last one so far and its medium has not ended; wait for the read event and ask
  /// again with the same block. Not an error.
  kEncodeFifoNothingYet = 1,
  kErrFifoAlreadyInitialized = -32400,
  kErrFifoShortBlockNumber = -32401,
  kErrFifoCreateFreeEvent = -32402,
  kErrFifoCreateReadEvent = -32403,
  kErrFifoCreateMutex = -32404,
  kErrFifoNoListGetNextBlock = -32405,
  kErrFifoNoListGetBlock = -32406,
  kErrFifoNoListFreeBlock = -32407,
  kErrFifoNoReadEvent = -32409,
  kErrFifoNoFreeEvent = -32410,
  kErrFifoNoListDismissBlock = -32411,
  kErrFifoDismissMedium = -32412,
  kErrFifoCreateBlockEvent = -32415,
  kErrFifoNothingNextBlock = -31656,
  kErrFifoNoMutex = -22211,
  kErrFifoMutexTimeout = -22212,
  kErrFifoReleaseGetNextBlock = -22213,
  kErrFifoReleaseGetBlock = -22681,
  kErrFifoReleaseFreeBlock = -22682,
  kErrFifoReleaseDismissBlock = -22683,
  kErrFifoReleaseAddBlock = -22684,
  kErrFifoReleaseOpen = -22685,
};

/// The encode FIFO. All blocks lie in one list: free blocks gather at the top, a block handed to the driver moves
/// to the bottom, so from the first queued block down the list is in the order the board fills them.
///
/// Threads: the receive thread (GetBlock, CheckEnd, and through its completion routine AddBlock, FreeBlock,
/// SetStartDMA, the start flag and SetEndType), the stream thread's readers (SetReadStatus, GetNextBlock,
/// GetBlockState, DismissBlock, CheckEnd) and the send thread (SendWait). The list, states, dismissed flags and
/// counters are guarded by one recursive mutex (waits of CurrentTimeouts().fifoMutexMs, a time-out is an error);
/// the read status, end type, start flag and start block are atomic words used without it. Every failure is
/// logged.
class CEncodeFIFO {
 public:
  CEncodeFIFO() = default;
  ~CEncodeFIFO() { Close(); }
  CEncodeFIFO(const CEncodeFIFO&) = delete;
  CEncodeFIFO& operator=(const CEncodeFIFO&) = delete;

  /// Creates `count` blocks of `blockSize` bytes (negative count: 32; negative maximum: 1024; a maximum below the
  /// count becomes the count). Every block's control record carries `encObject`, this FIFO and `completion`.
  [[nodiscard]] int32_t Open(int32_t count, int32_t maximum, uint32_t blockSize, CEncObject* encObject,
                             qv::sys::LPOVERLAPPED_COMPLETION_ROUTINE completion);

  /// How Close lets go of the reads still posted on blocks: it must return only when the device will neither
  /// write into them nor run their completion routines (the receive thread passes the device's cancel). Without
  /// it, Close leaves blocks with a posted read allocated rather than free memory the device may still write.
  void SetIoCancel(std::function<int32_t()> cancel) { m_ioCancel = std::move(cancel); }

  /// Cancels the posted reads (SetIoCancel), then frees every block and the events and mutex. Runs on the receive
  /// thread after the readers have ended. The FIFO may be opened again afterwards.
  void Close();

  /// A free block for the board, with its control record (null outputs when none is free); grows the pool when
  /// fewer than 4 blocks are queued.
  [[nodiscard]] int32_t GetBlock(CEncodeBlock** block, EncodeBlockControl** control);
  /// The read filled the block: it joins the queue. A block whose header claims more than it holds is refused
  /// with kErrEncodeBlockOverrun (a board error) and goes back to the free blocks; nobody reads it.
  [[nodiscard]] int32_t AddBlock(CEncodeBlock* block);
  /// The read brought nothing usable: the block is free again in place.
  [[nodiscard]] int32_t FreeBlock(CEncodeBlock* block);
  void SetStartDMA(CEncodeBlock* block);
  void SetStartFlag(uint32_t flag) { m_udwStartFlag.store(flag); }
  void GetStartFlag(uint32_t* flag) const { *flag = m_udwStartFlag.load(); }
  /// The media in `mask` have ended; ending video ends the picture headers too.
  void SetEndType(uint32_t mask);
  void SetReadStatus(uint16_t mask) { m_uwReadStatus.store(mask); }
  uint16_t ReadStatus() const { return m_uwReadStatus.load(); }
  uint16_t EndType() const { return m_uwEndType.load(); }
  [[nodiscard]] int32_t GetAddEvent(qv::sys::Event** event) const;
  [[nodiscard]] int32_t GetFreeEvent(qv::sys::Event** event) const;

  /// The block after `block` that has something for `medium` (1 audio, 2 video, else picture headers), or one not
  /// filled yet (the reader waits for it); filled blocks with nothing for the medium are dismissed for it on the
  /// way. A null `block` gives the start block, or the top before one is set. At the bottom of the list:
  /// kEncodeFifoNothingYet while the medium is still read, kErrFifoNothingNextBlock after it ended.
  [[nodiscard]] int32_t GetNextBlock(CEncodeBlock* block, CEncodeBlock** next, uint32_t medium);
  /// The same for a reader that may have been parked on `block` after its last piece was dismissed: a block whose
  /// `sequence` no longer matches was recycled meanwhile, and the walk resumes at the first block the board filled
  /// after it. `nextSequence` receives the sequence of `next`.
  [[nodiscard]] int32_t GetNextBlock(CEncodeBlock* block, uint64_t sequence, CEncodeBlock** next,
                                     uint64_t* nextSequence, uint32_t medium);
  /// The block's state, read without the lock (advisory).
  [[nodiscard]] int32_t GetBlockState(CEncodeBlock* block, uint16_t* state) const;
  /// A reader is done with the piece [data, data + size) of the block's `medium` (1, 2 or 4); when the piece
  /// reaches the end of that medium's data the block is dismissed for it, and recycled once all three are, except
  /// a block whose completing medium carries its end flag, which stays filled.
  [[nodiscard]] int32_t DismissBlock(CEncodeBlock* block, const uint8_t* data, uint32_t size, uint32_t medium);
  /// 1 when no medium is read any more (and then wakes every reader), else 0.
  [[nodiscard]] int32_t CheckEnd(uint32_t* end);
  /// Holds the off-line sender back (one pause of CurrentTimeouts().sendPacingMs) while fewer than an eighth of
  /// the blocks are queued to the board.
  [[nodiscard]] int32_t SendWait();

  int32_t FreeCount() const { return m_free.load(); }
  int32_t FilledCount() const { return m_filled.load(); }
  int32_t QueuedCount() const { return m_queued.load(); }
  int32_t BlockCount() const { return m_free.load() + m_filled.load() + m_queued.load(); }
  int32_t MaximumCount() const { return m_maximum; }
  CEncodeBlock* TopBlock() const { return m_pTopBlock; }
  CEncodeBlock* BottomBlock() const { return m_pBottomBlock; }

 private:
  struct OwnedBlock {
    std::unique_ptr<CEncodeBlock> block;
    std::unique_ptr<qv::sys::Event> event;
  };

  [[nodiscard]] int32_t TakeLock();
  [[nodiscard]] int32_t ReleaseLock(int32_t releaseCode, int32_t status);
  [[nodiscard]] int32_t CreateBlock();
  [[nodiscard]] int32_t GrowIfShort(bool setFree);
  int32_t GetBlockLocked(CEncodeBlock** block, EncodeBlockControl** control);
  int32_t AddBlockLocked(CEncodeBlock* block);
  int32_t GetNextBlockLocked(CEncodeBlock* block, uint64_t sequence, CEncodeBlock** next, uint32_t medium);
  CEncodeBlock* FirstFilledAfter(uint64_t sequence) const;
  int32_t DismissBlockLocked(CEncodeBlock* block, const uint8_t* data, uint32_t size, uint32_t medium);
  int32_t ReadArea(const CEncodeBlock* block, uint32_t medium, uint32_t* size, uint8_t** pointer, uint32_t* end);
  bool Recycle(CEncodeBlock* block);
  void Unlink(CEncodeBlock* block);
  void PushTop(CEncodeBlock* block);
  void AppendBottom(CEncodeBlock* block);
  void TraceCounters();
  void SetFree(CEncodeBlock* block);

  std::unique_ptr<qv::sys::Event> m_hFree;
  std::unique_ptr<qv::sys::Event> m_hRead;
  std::unique_ptr<qv::sys::RecursiveMutex> m_pMutex;
  int32_t m_initial = 0;
  int32_t m_maximum = 0;
  std::atomic<uint16_t> m_uwReadStatus{EFIFO_AUDIO | EFIFO_VIDEO | EFIFO_PICTURE};
  std::atomic<uint16_t> m_uwEndType{0};
  std::atomic<uint32_t> m_udwStartFlag{0};
  std::atomic<CEncodeBlock*> m_pStartBlock{nullptr};
  CEncodeBlock* m_pTopBlock = nullptr;
  CEncodeBlock* m_pBottomBlock = nullptr;
  qv::sys::LPOVERLAPPED_COMPLETION_ROUTINE m_pCompletion = nullptr;
  CEncObject* m_pEncObject = nullptr;
  std::atomic<int32_t> m_queued{0};
  std::atomic<int32_t> m_free{0};
  std::atomic<int32_t> m_filled{0};
  uint32_t m_udwBlockSize = 0;
  uint64_t m_lastSequence = 0;
  std::atomic<bool> m_hasList{false};  // the list exists: between a successful Open and Close
  std::vector<OwnedBlock> m_blocks;  // every block created, so Close reaches each one whatever its links say
  std::function<int32_t()> m_ioCancel;
};
