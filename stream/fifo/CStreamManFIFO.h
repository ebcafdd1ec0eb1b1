#pragma once
// The output-request FIFO: the stream thread queues its writes here and the file-output thread performs them in
// order, so a slow disk, pipe or application callback never stalls the stream thread.

#include <cstdint>
#include <memory>

#include "stream/fifo/OutputRequestQueue.h"

namespace qv::sys {
class Event;
class RecursiveMutex;
}  // namespace qv::sys

enum StreamManFIFOStatus : int32_t {
  kErrSTMBlockAlloc = -21226,     // "STM block Alloc"
  kErrSTMAddSetEvent = -31293,    // "set event"
  kErrSTMAddRelease = -31294,     // "release mutex"
  kErrSTMGetRelease = -31295,     // "release mutex"
  kErrSTMEventNoMutex = -31296,   // "nothing mutex" (GetAddEvent)
  kErrSTMLockNoMutex = -31297,    // "nothing mutex" (Add, Get)
  kErrSTMLockTimeout = -31298,    // "mutex timeout"
};

/// One queued write. Only the low 16 bits of the attribute are used.
struct SSTMBlock {
  CStream* pStream;
  CPluralArea* pArea;
  uint32_t fuwAttribute;
  SSTMBlock* pNext;
  uint64_t udwSize;  // bytes of the area, counted against the FIFO's bound
};

/// A singly linked list of write requests under a timed mutex, with a manual-reset event that Add sets. Add runs
/// on the stream thread, Get on the file-output thread; the event is reset by its reader only after it found the
/// FIFO empty, so a reset never hides a request.
///
/// When the mutex or the event cannot be made, the FIFO holds neither and every operation fails.
///
/// While a reader is attached (the file-output thread between AttachReader and DetachReader) the FIFO holds at
/// most `maxQueuedBytes` of areas: Add waits for room, so a slow output holds the producer back instead of
/// letting the queue grow without end. A single request larger than the bound is taken when the FIFO is empty.
class CStreamManFIFO : public qv::stream::OutputRequestQueue {
 public:
  static constexpr uint64_t kDefaultMaxQueuedBytes = 1u << 20;

  explicit CStreamManFIFO(uint64_t maxQueuedBytes = kDefaultMaxQueuedBytes);
  /// Discards what is still queued (with the warning "exist data in STM FIFO"): each area is deleted unwritten.
  /// Deleting an area may hand pieces back to the encode FIFO, which must therefore still exist.
  ~CStreamManFIFO() override;
  CStreamManFIFO(const CStreamManFIFO&) = delete;
  CStreamManFIFO& operator=(const CStreamManFIFO&) = delete;

  /// Queues {stream, area, attribute} and sets the event. On success the FIFO owns the area; on -21226 (no
  /// memory), -31297 (no mutex) or -31298 (the mutex was not gained within CurrentTimeouts().outputFifoMutexMs)
  /// it stays the caller's. -31293 and -31294 report a failure after the request was queued (it is then the
  /// FIFO's).
  [[nodiscard]] int32_t Add(CStream* stream, CPluralArea* area, uint16_t attribute) override;

  /// Takes the oldest request; the caller then owns its area. An empty FIFO gives null, null and 0. Fails with
  /// -31297, -31298 (outputs then null, null, 0) or -31295.
  [[nodiscard]] int32_t Get(CStream** stream, CPluralArea** area, uint16_t* attribute);

  /// Takes every queued request at once, oldest first: one lock for a whole batch. The caller owns the chain
  /// (each block with its area; delete the blocks). Null when empty. Fails as Get does.
  [[nodiscard]] int32_t GetAll(SSTMBlock** chain);
  /// Puts requests taken by GetAll but not performed back in front of the queue, in their order.
  void Requeue(SSTMBlock* chain);
  /// Takes back the blocks of performed requests (their areas no longer belong to them) for later Adds.
  void Recycle(SSTMBlock* chain);

  /// The event Add sets; it lives as long as the FIFO. -31296 without a mutex.
  [[nodiscard]] int32_t GetAddEvent(qv::sys::Event** event);

  bool IsValid() const { return m_hMutex != nullptr; }

  /// The reader starts draining: from now on Add waits while the FIFO is full.
  void AttachReader();
  /// The reader has stopped (for good): Add no longer waits, and a producer waiting now goes on.
  void DetachReader();
  /// Bytes of the areas queued now.
  uint64_t QueuedBytes();

 private:
  /// 0 with the mutex held, or -31297 / -31298 (logged).
  int32_t Lock();

  /// Waits, without the mutex, until `size` more bytes fit or no reader is attached; returns with the mutex
  /// held (0) or Lock's failure.
  int32_t LockWithRoom(uint64_t size);

  SSTMBlock* m_pHead = nullptr;
  SSTMBlock* m_pTail = nullptr;
  SSTMBlock* m_pSpare = nullptr;  // recycled blocks, guarded by the mutex
  std::unique_ptr<qv::sys::RecursiveMutex> m_hMutex;
  std::unique_ptr<qv::sys::Event> m_hEvent;
  std::unique_ptr<qv::sys::Event> m_hRoom;  // set while Add need not wait
  const uint64_t m_maxQueuedBytes;
  uint64_t m_queuedBytes = 0;  // guarded by the mutex, like the list
  bool m_isReaderAttached = false;  // guarded by the mutex
};
