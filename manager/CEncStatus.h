#pragma once
// The status of one encode job: the status record the application reads, the four worker-thread slots, the FIFOs
// and streams the threads publish, the frame counts and report words of the receive side, and the audio volume.
// StartThread, WaitThreadEnd and SetErrorCode serve every worker thread of the manager and of the stream pipeline.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "QvMpgRecords.h"
#include "platform/sys/Event.h"

namespace qv::sys {
class Event;
class Thread;
}  // namespace qv::sys

class CEncObject;
class CRawFIFO;
class CEncodeFIFO;
class CStreamManFIFO;
class CAudioES;
class CVideoES;
class CVOB_AVSystem;
class CPS_AVSystem;

/// Thread slots of a job.
enum : uint32_t {
  SEND_TH_SLOT = 0,        // send thread (off-line jobs)
  RECEIVE_TH_SLOT = 1,     // receive thread
  STREAM_TH_SLOT = 2,      // stream thread of the output format
  FILEOUTPUT_TH_SLOT = 3,  // file-output thread
  kNumThreadSlots = 4,
};

/// States of a thread slot (`stat`); each thread writes its own.
enum : uint32_t {
  TH_STAT_IDLE = 0,
  TH_STAT_INIT = 1,
  TH_STAT_STANDBY = 2,
  TH_STAT_RUN = 3,  // never stored; readers treat it like TH_STAT_STANDBY
  TH_STAT_ERROR = 4,
  TH_STAT_END = 5,
};

namespace qv::manager {

enum EncStatusCode : int32_t {
  kErrThreadAlreadyRun = -31600,  // "This thread is already run"
  kErrThreadInitEvent = -31601,   // "Cannot create event for thread init(%d)"
  kErrThreadCreate = -31602,      // "Cannot create thread(%d)"
  kErrThreadResume = -31603,      // "Cannot start thread proc(%d)"; our threads always resume
  kErrThreadWait = -31604,        // "Thread init wait failed(%d)" / "Tthread end wait failed(%d)"
};

/// `fudwErrorModule`: who found the failure.
constexpr uint32_t kErrorModuleHost = 1;
constexpr uint32_t kErrorModuleBoard = 3;

}  // namespace qv::manager

/// A worker thread's procedure: runs with the job's encoder object and returns the thread's status.
using EncThreadProc = std::function<int32_t(CEncObject*)>;

/// Where the receive thread publishes the job's encode FIFO, and the rule for when the FIFO may go.
///
/// The receive thread owns the FIFO: it makes it, publishes it, and frees it at its end once Withdraw has
/// returned. The stream thread, which the receive thread waits for before that, reads it with Get(). Any other
/// thread (the end of the job, the send thread's pacing, the report) reaches it only through a Hold, and Withdraw
/// waits until no Hold is left, so a FIFO in use is never freed.
class EncodeFIFOSlot {
 public:
  /// Keeps the FIFO from going while it lives; empty when none was published. Not copyable; one thread's. A
  /// thread ends its Hold before it waits for any thread of the job, since the receive thread waits for the Hold.
  class Hold {
   public:
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    CEncodeFIFO* Get() const { return m_fifo; }
    CEncodeFIFO* operator->() const { return m_fifo; }
    explicit operator bool() const { return m_fifo != nullptr; }

   private:
    friend class EncodeFIFOSlot;
    Hold(EncodeFIFOSlot* slot, CEncodeFIFO* fifo) : m_slot(slot), m_fifo(fifo) {}
    EncodeFIFOSlot* m_slot;
    CEncodeFIFO* m_fifo;
  };

  EncodeFIFOSlot() = default;
  EncodeFIFOSlot(const EncodeFIFOSlot&) = delete;
  EncodeFIFOSlot& operator=(const EncodeFIFOSlot&) = delete;

  /// The published FIFO, held until the Hold ends; an empty Hold once it is withdrawn (or before it is published).
  [[nodiscard]] Hold Take();
  /// The published FIFO without a hold: for the stream thread, whose end comes before the FIFO's.
  CEncodeFIFO* Get() const { return m_fifo.load(); }
  /// Publishes `fifo`, which stays its owner's.
  void Publish(CEncodeFIFO* fifo);
  /// Unpublishes the FIFO and waits until every Hold on it has ended: from then on no other thread can reach it and
  /// its owner may free it. Returns what was published (null when nothing was).
  CEncodeFIFO* Withdraw();

  /// Test seam: while set, runs on the taking thread each time Take has taken a hold, before the taker uses it.
  void SetTakeHook(void (*hook)()) { m_takeHook.store(hook); }

 private:
  void Release();

  std::atomic<CEncodeFIFO*> m_fifo{nullptr};
  std::atomic<void (*)()> m_takeHook{nullptr};
  std::mutex m_lock;
  uint32_t m_holds = 0;                 // guarded by m_lock
  qv::sys::Event m_unheld{true, true};  // set while m_holds is 0
};

/// The FIFOs of a job; each is published by the thread that creates it before that thread sets its init event.
struct FIFO_Ptr {
  std::atomic<CRawFIFO*> pRawFIFO{nullptr};              // send thread
  EncodeFIFOSlot pEncodeFIFO;                            // receive thread
  std::atomic<CStreamManFIFO*> pStreamManFIFO{nullptr};  // stream thread: the output-request FIFO
};

/// The elementary streams and multiplexers of a job, set and cleared by the stream threads.
struct SAVStreamPtr {
  std::atomic<CAudioES*> pInAudio{nullptr};
  std::atomic<CVideoES*> pInVideo{nullptr};
  std::atomic<CAudioES*> pOutAudio{nullptr};
  std::atomic<CVideoES*> pOutVideo{nullptr};
  std::atomic<CVOB_AVSystem*> pOutVOB{nullptr};
  std::atomic<CPS_AVSystem*> pOutPS{nullptr};
};

/// One encode job's status. Every word that several threads touch is atomic; the status record is held word by
/// word and read as a snapshot. The frame counts and the report are guarded by their own mutexes (audio-frame
/// before report where both are held); the error triple is set together under a small lock, first error wins.
class CEncStatus {
 public:
  CEncStatus();
  /// Waits for any thread of the job that still runs (the end operations have collected them before; this only
  /// keeps a late thread from outliving the object).
  ~CEncStatus();
  CEncStatus(const CEncStatus&) = delete;
  CEncStatus& operator=(const CEncStatus&) = delete;

  // ---- Status record -------------------------------------------------------------------------------------------

  /// A snapshot of the status record; the error code, module and detail always belong together.
  SqvStatus ReadStatus() const;
  int32_t ErrorCode() const { return static_cast<int32_t>(m_status[kErrorWord].load()); }
  /// One 32-bit word of the status record by its offset (offsetof(SqvStatus, field)), for the counters the stream
  /// threads keep. The error words go through SetErrorCode only.
  uint32_t GetStatusWord(size_t offset) const;
  void SetStatusWord(size_t offset, uint32_t value);
  /// ORs `bits` into a 16-bit warning field (offsetof(SqvStatus, fuw...Warning)).
  void OrStatusHalf(size_t offset, uint16_t bits);
  void SetEncodedTimeCode(SqvTimeCode tc);
  /// `isAEmphasis` and `udwAStatusBits`, taken from the job's first encode block.
  void SetAudioStatusBits(uint32_t isEmphasis, uint32_t statusBits);
  /// The error triple unless a negative code is recorded already. Always 0. A negative code sets FailedEvent.
  int32_t SetError(int32_t code, uint32_t module, int32_t detail);
  /// Manual-reset, set once the job has failed: every worker's wait includes it, so that no thread waits out a
  /// time-out for a job that has already ended.
  qv::sys::Event& FailedEvent() { return m_failed; }

  /// Stores both peaks, sets the overflow flags at 0x7FFFFF or more (they stay set) and raises the peak holds.
  int32_t SetAudioPeak(uint32_t left, uint32_t right);
  int32_t SetVideoFrames(uint32_t low, uint32_t high);
  int32_t GetVideoFrames(uint32_t* low, uint32_t* high) const;
  int32_t SetAudioFrames(uint32_t low, uint32_t high);
  int32_t GetAudioFrames(uint32_t* low, uint32_t* high) const;
  int32_t SetReport(uint32_t videoStatus1, uint32_t videoStatus2, uint32_t audioStatus);
  /// Takes the audio-frame mutex, then the report mutex.
  int32_t GetReport(uint32_t* videoStatus1, uint32_t* videoStatus2, uint32_t* audioStatus) const;
  int32_t SetAudioVolume(uint16_t volume);
  int32_t GetAudioVolume(uint16_t* volume) const;

  /// 0 until the job's first encode block has arrived.
  uint32_t GetStandby() const { return m_standby.load(); }
  void SetStandby(uint32_t standby) { m_standby.store(standby); }

  FIFO_Ptr& Fifo() { return m_fifo; }
  SAVStreamPtr& Streams() { return m_streams; }

  // ---- Thread slots ----------------------------------------------------------------------------------------------

  uint32_t GetThreadStat(uint32_t slot) const;
  /// Written by the slot's own thread only.
  void SetThreadStat(uint32_t slot, uint32_t stat);
  uint32_t GetThreadId(uint32_t slot) const;
  /// True while the slot holds a thread handle.
  bool HasThread(uint32_t slot) const;
  /// The slot's init event, shared with the caller; null when the slot holds none. A thread takes its share at
  /// its start, so the event stays valid whatever its starter does meanwhile.
  std::shared_ptr<qv::sys::Event> GetInitFinishEvent(uint32_t slot) const;
  /// True while some thread of the job runs: in a slot, or left without one by a failed wait.
  bool HasRunningThreads() const;
  /// Waits without limit until no thread of the job runs.
  void WaitAllThreads();

  int32_t Dump() const;

 private:
  friend int32_t StartThread(uint32_t slot, CEncObject* object, EncThreadProc proc);
  friend int32_t WaitThreadEnd(uint32_t slot, CEncObject* object);

  struct SThreadProperty {
    std::atomic<uint32_t> id{0};
    std::shared_ptr<qv::sys::Thread> h;                // guarded by m_slotLock
    std::shared_ptr<qv::sys::Event> hInitFinishEvent;  // guarded by m_slotLock
    std::atomic<uint32_t> stat{TH_STAT_IDLE};
  };

  static constexpr size_t kStatusWords = sizeof(SqvStatus) / 4;
  static constexpr size_t kErrorWord = offsetof(SqvStatus, dwErrorCode) / 4;
  static constexpr size_t kModuleWord = offsetof(SqvStatus, fudwErrorModule) / 4;
  static constexpr size_t kDetailWord = offsetof(SqvStatus, dwErrorCodeDetail) / 4;

  /// Empties the slot; a thread that still runs is kept among the strays (the caller holds m_slotLock).
  void ClearSlotLocked(uint32_t slot, const std::shared_ptr<qv::sys::Thread>& thread);
  std::vector<std::shared_ptr<qv::sys::Thread>> AllThreads() const;

  SThreadProperty m_slots[kNumThreadSlots];
  mutable std::mutex m_slotLock;
  std::vector<std::shared_ptr<qv::sys::Thread>> m_strays;  // threads that outlived a wait; guarded by m_slotLock

  FIFO_Ptr m_fifo;
  SAVStreamPtr m_streams;

  std::atomic<uint32_t> m_status[kStatusWords] = {};
  mutable std::mutex m_errorLock;  // keeps the error triple whole for writers and snapshots
  qv::sys::Event m_failed{true, false};

  uint16_t m_wAudioVolume = 0;  // guarded by m_statusMutex
  mutable std::mutex m_statusMutex;
  std::atomic<uint32_t> m_standby{0};
  uint32_t m_videoFrames[2] = {};  // low, high; guarded by m_videoFrameMutex
  uint32_t m_audioFrames[2] = {};  // guarded by m_audioFrameMutex
  uint32_t m_report[3] = {};       // video status 1, 2, audio status; guarded by m_reportMutex
  mutable std::mutex m_videoFrameMutex;
  mutable std::mutex m_audioFrameMutex;
  mutable std::mutex m_reportMutex;
};

/// Starts `proc` with `object` in the slot and waits, in init steps (CurrentTimeouts()), until the thread sets its
/// init event or some thread of the job has recorded a negative error: then 0. Otherwise -31600 (the slot is
/// taken; nothing changes), -31601, -31602, or -31604 when the thread ended or the steps ran out first; after a
/// failure the slot is empty and a thread that still runs is kept by the object until it ends.
[[nodiscard]] int32_t StartThread(uint32_t slot, CEncObject* object, EncThreadProc proc);

/// Waits up to CurrentTimeouts().threadEndMs for the slot's thread to end and empties the slot: 0, or -31604 when
/// it did not end (it is then kept by the object until it does). An empty slot gives 0 at once.
[[nodiscard]] int32_t WaitThreadEnd(uint32_t slot, CEncObject* object);

/// Records the job's first error: does nothing when a negative code is recorded already. Always 0.
int32_t SetErrorCode(CEncStatus* status, int32_t code, uint32_t module, int32_t detail);
