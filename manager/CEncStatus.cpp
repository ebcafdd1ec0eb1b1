#include "manager/CEncStatus.h"

#include <array>
#include <cassert>
#include <cstring>
#include <new>

#include "manager/CEncObject.h"
#include "manager/ManagerLog.h"
#include "manager/RecordDump.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Thread.h"
#include "platform/sys/Timeouts.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;
namespace sys = qv::sys;

namespace {

constexpr uint32_t kPeakOverflow = 0x7FFFFF;

int32_t LogFailureWithCode(int32_t code, const char* format, uint32_t systemError) {
  g_LogObject.PrintError("# Error: %d : ", code);
  g_LogObject.PrintError(format, systemError);
  return code;
}

void WarnStray(uint32_t slot, uint32_t id) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning("Thread %d of slot %d still runs; its encoder object stays until it ends\n", id, slot);
}

}  // namespace

EncodeFIFOSlot::Hold::~Hold() {
  if (m_fifo) m_slot->Release();
}

EncodeFIFOSlot::Hold EncodeFIFOSlot::Take() {
  CEncodeFIFO* fifo = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    fifo = m_fifo.load();
    if (fifo && m_holds++ == 0) m_unheld.Reset();
  }
  if (void (*hook)() = m_takeHook.load(); hook && fifo) hook();
  return Hold(this, fifo);
}

void EncodeFIFOSlot::Release() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (--m_holds == 0) m_unheld.Set();
}

void EncodeFIFOSlot::Publish(CEncodeFIFO* fifo) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_fifo.store(fifo);
}

CEncodeFIFO* EncodeFIFOSlot::Withdraw() {
  CEncodeFIFO* fifo = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    fifo = m_fifo.exchange(nullptr);
  }
  // No Hold can be taken any more; the ones taken before end after a bounded piece of work each.
  (void)m_unheld.Wait(sys::kInfinite);
  return fifo;
}

CEncStatus::CEncStatus() = default;

CEncStatus::~CEncStatus() { WaitAllThreads(); }

// ---- Status record ---------------------------------------------------------------------------------------------------

SqvStatus CEncStatus::ReadStatus() const {
  std::array<uint32_t, kStatusWords> words;
  {
    std::lock_guard<std::mutex> lock(m_errorLock);
    for (size_t i = 0; i < kStatusWords; ++i) words[i] = m_status[i].load();
  }
  SqvStatus s;
  std::memcpy(&s, words.data(), sizeof(s));
  return s;
}

uint32_t CEncStatus::GetStatusWord(size_t offset) const {
  assert(offset % 4 == 0 && offset < sizeof(SqvStatus));
  return m_status[offset / 4].load();
}

void CEncStatus::SetStatusWord(size_t offset, uint32_t value) {
  assert(offset % 4 == 0 && offset < sizeof(SqvStatus));
  assert(offset / 4 != kErrorWord && offset / 4 != kModuleWord && offset / 4 != kDetailWord);
  m_status[offset / 4].store(value);
}

void CEncStatus::OrStatusHalf(size_t offset, uint16_t bits) {
  assert(offset % 2 == 0 && offset >= offsetof(SqvStatus, fuwAudioWarning) && offset < sizeof(SqvStatus));
  // the record is little-endian: the second half-word of a word is its upper half
  uint32_t shifted = offset % 4 ? uint32_t{bits} << 16 : uint32_t{bits};
  m_status[offset / 4].fetch_or(shifted);
}

void CEncStatus::SetEncodedTimeCode(SqvTimeCode tc) {
  uint32_t word;
  std::memcpy(&word, &tc, sizeof(word));
  m_status[offsetof(SqvStatus, tcEncoded) / 4].store(word);
}

void CEncStatus::SetAudioStatusBits(uint32_t isEmphasis, uint32_t statusBits) {
  m_status[offsetof(SqvStatus, isAEmphasis) / 4].store(isEmphasis);
  m_status[offsetof(SqvStatus, udwAStatusBits) / 4].store(statusBits);
}

int32_t CEncStatus::SetError(int32_t code, uint32_t module, int32_t detail) {
  // Two threads may fail at the same moment: the lock makes the test and the three stores one step, so the
  // first negative code wins with its own module and detail.
  std::lock_guard<std::mutex> lock(m_errorLock);
  if (static_cast<int32_t>(m_status[kErrorWord].load()) < 0) return 0;
  m_status[kModuleWord].store(module);
  m_status[kDetailWord].store(static_cast<uint32_t>(detail));
  m_status[kErrorWord].store(static_cast<uint32_t>(code));
  if (code < 0) m_failed.Set();
  return 0;
}

int32_t SetErrorCode(CEncStatus* status, int32_t code, uint32_t module, int32_t detail) {
  return status->SetError(code, module, detail);
}

int32_t CEncStatus::SetAudioPeak(uint32_t left, uint32_t right) {
  struct Side {
    size_t peak, overflow, hold;
    uint32_t value;
  };
  const Side sides[] = {
      {offsetof(SqvStatus, udwALeftPeak), offsetof(SqvStatus, isALeftOverflow),
       offsetof(SqvStatus, udwALeftPeakHold), left},
      {offsetof(SqvStatus, udwARightPeak), offsetof(SqvStatus, isARightOverflow),
       offsetof(SqvStatus, udwARightPeakHold), right},
  };
  for (const Side& s : sides) {
    m_status[s.peak / 4].store(s.value);
    if (s.value >= kPeakOverflow) m_status[s.overflow / 4].store(1);
    auto& hold = m_status[s.hold / 4];
    uint32_t seen = hold.load();
    while (s.value > seen && !hold.compare_exchange_weak(seen, s.value)) {
    }
  }
  return 0;
}

int32_t CEncStatus::SetVideoFrames(uint32_t low, uint32_t high) {
  std::lock_guard<std::mutex> lock(m_videoFrameMutex);
  m_videoFrames[0] = low;
  m_videoFrames[1] = high;
  return 0;
}

int32_t CEncStatus::GetVideoFrames(uint32_t* low, uint32_t* high) const {
  std::lock_guard<std::mutex> lock(m_videoFrameMutex);
  *low = m_videoFrames[0];
  *high = m_videoFrames[1];
  return 0;
}

int32_t CEncStatus::SetAudioFrames(uint32_t low, uint32_t high) {
  std::lock_guard<std::mutex> lock(m_audioFrameMutex);
  m_audioFrames[0] = low;
  m_audioFrames[1] = high;
  return 0;
}

int32_t CEncStatus::GetAudioFrames(uint32_t* low, uint32_t* high) const {
  std::lock_guard<std::mutex> lock(m_audioFrameMutex);
  *low = m_audioFrames[0];
  *high = m_audioFrames[1];
  return 0;
}

int32_t CEncStatus::SetReport(uint32_t videoStatus1, uint32_t videoStatus2, uint32_t audioStatus) {
  std::lock_guard<std::mutex> lock(m_reportMutex);
  m_report[0] = videoStatus1;
  m_report[1] = videoStatus2;
  m_report[2] = audioStatus;
  return 0;
}

int32_t CEncStatus::GetReport(uint32_t* videoStatus1, uint32_t* videoStatus2, uint32_t* audioStatus) const {
  // the one place where two of the mutexes are held: audio-frame before report, everywhere
  std::lock_guard<std::mutex> audio(m_audioFrameMutex);
  std::lock_guard<std::mutex> report(m_reportMutex);
  *videoStatus1 = m_report[0];
  *videoStatus2 = m_report[1];
  *audioStatus = m_report[2];
  return 0;
}

int32_t CEncStatus::SetAudioVolume(uint16_t volume) {
  std::lock_guard<std::mutex> lock(m_statusMutex);
  m_wAudioVolume = volume;
  return 0;
}

int32_t CEncStatus::GetAudioVolume(uint16_t* volume) const {
  std::lock_guard<std::mutex> lock(m_statusMutex);
  *volume = m_wAudioVolume;
  return 0;
}

// ---- Thread slots ----------------------------------------------------------------------------------------------------

uint32_t CEncStatus::GetThreadStat(uint32_t slot) const { return m_slots[slot].stat.load(); }

void CEncStatus::SetThreadStat(uint32_t slot, uint32_t stat) { m_slots[slot].stat.store(stat); }

uint32_t CEncStatus::GetThreadId(uint32_t slot) const { return m_slots[slot].id.load(); }

bool CEncStatus::HasThread(uint32_t slot) const {
  std::lock_guard<std::mutex> lock(m_slotLock);
  return m_slots[slot].h != nullptr;
}

std::shared_ptr<sys::Event> CEncStatus::GetInitFinishEvent(uint32_t slot) const {
  std::lock_guard<std::mutex> lock(m_slotLock);
  return m_slots[slot].hInitFinishEvent;
}

void CEncStatus::ClearSlotLocked(uint32_t slot, const std::shared_ptr<sys::Thread>& thread) {
  SThreadProperty& s = m_slots[slot];
  if (s.h == thread) {
    s.h.reset();
    s.hInitFinishEvent.reset();
    s.id.store(0);
    s.stat.store(TH_STAT_IDLE);
  }
  if (thread && !thread->Ended().IsSet()) {
    WarnStray(slot, thread->Id());
    m_strays.push_back(thread);
  }
}

std::vector<std::shared_ptr<sys::Thread>> CEncStatus::AllThreads() const {
  std::lock_guard<std::mutex> lock(m_slotLock);
  std::vector<std::shared_ptr<sys::Thread>> all(m_strays);
  for (const auto& s : m_slots)
    if (s.h) all.push_back(s.h);
  return all;
}

bool CEncStatus::HasRunningThreads() const {
  for (const auto& t : AllThreads())
    if (!t->Ended().IsSet()) return true;
  return false;
}

void CEncStatus::WaitAllThreads() {
  // A thread may start its successor while we wait, so look again until none runs.
  for (;;) {
    auto all = AllThreads();
    bool waited = false;
    for (const auto& t : all) {
      if (t->Ended().IsSet()) continue;
      (void)t->Join(sys::kInfinite);
      waited = true;
    }
    if (!waited) break;
  }
  std::lock_guard<std::mutex> lock(m_slotLock);
  m_strays.clear();
}

int32_t StartThread(uint32_t slot, CEncObject* object, EncThreadProc proc) {
  assert(slot < kNumThreadSlots && object && object->Status());
  CEncStatus& status = *object->Status();
  CEncStatus::SThreadProperty& s = status.m_slots[slot];
  {
    std::lock_guard<std::mutex> lock(status.m_slotLock);
    if (s.h) return LogFailure(kErrThreadAlreadyRun, "This thread is already run");
  }

  // The starter and the thread each hold a share of the init event: a thread that sets it after its starter has
  // given up finds it still alive.
  std::shared_ptr<sys::Event> event(new (std::nothrow) sys::Event(true, false));
  if (!event) {
    sys::SetLastError(sys::kErrorNotEnoughMemory);
    return LogFailureWithCode(kErrThreadInitEvent, "Cannot create event for thread init(%d)\n", sys::GetLastError());
  }
  auto body = [object, event, proc = std::move(proc)]() -> uint32_t {
    std::shared_ptr<sys::Event> own = event;
    return static_cast<uint32_t>(proc(object));
  };
  std::shared_ptr<sys::Thread> thread(new (std::nothrow) sys::Thread(std::move(body), true));
  if (!thread || !thread->IsValid()) {
    if (!thread) sys::SetLastError(sys::kErrorNotEnoughMemory);
    uint32_t error = sys::GetLastError();
    thread.reset();
    return LogFailureWithCode(kErrThreadCreate, "Cannot create thread(%d)\n", error);
  }
  {
    std::lock_guard<std::mutex> lock(status.m_slotLock);
    if (s.h) {
      // another starter took the slot meanwhile; ours never ran its procedure
      return LogFailure(kErrThreadAlreadyRun, "This thread is already run");
    }
    s.id.store(thread->Id());
    s.h = thread;
    s.hInitFinishEvent = event;
  }
  thread->Resume();

  // Waiting on the thread's end as well: a thread that has ended can no longer set its event.
  const sys::Timeouts& timeouts = sys::CurrentTimeouts();
  sys::Waitable* objects[] = {event.get(), &thread->Ended()};
  uint32_t result = sys::kWaitTimeout;
  bool up = false;
  for (uint32_t step = 0; step < timeouts.threadInitSteps; ++step) {
    result = sys::WaitForAny(objects, timeouts.threadInitStepMs);
    if (result == sys::kWaitFailed) break;
    if (result == sys::kWaitObject0 || status.ErrorCode() < 0) {
      up = true;
      break;
    }
    if (result == sys::kWaitObject0 + 1) break;
  }
  if (up) return 0;

  uint32_t error = result == sys::kWaitFailed ? sys::GetLastError() : sys::kErrorSuccess;
  LogFailureWithCode(kErrThreadWait, "Thread init wait failed(%d)\n", error);
  std::lock_guard<std::mutex> lock(status.m_slotLock);
  status.ClearSlotLocked(slot, thread);
  return kErrThreadWait;
}

int32_t WaitThreadEnd(uint32_t slot, CEncObject* object) {
  assert(slot < kNumThreadSlots && object && object->Status());
  CEncStatus& status = *object->Status();
  std::shared_ptr<sys::Thread> thread;
  {
    std::lock_guard<std::mutex> lock(status.m_slotLock);
    thread = status.m_slots[slot].h;
  }
  if (!thread) return 0;
  int32_t rc = 0;
  if (thread->Join(sys::CurrentTimeouts().threadEndMs) != sys::kWaitObject0) {
    sys::SetLastError(static_cast<uint32_t>(sys::kWaitTimeout));
    rc = LogFailureWithCode(kErrThreadWait, "Tthread end wait failed(%d)\n", sys::GetLastError());
  }
  std::lock_guard<std::mutex> lock(status.m_slotLock);
  status.ClearSlotLocked(slot, thread);
  return rc;
}

int32_t CEncStatus::Dump() const {
  g_LogObject.PrintTrace("= CEncStatus::Internal data dump ==========\n");
  {
    std::lock_guard<std::mutex> lock(m_slotLock);
    for (const auto& s : m_slots) {
      g_LogObject.PrintTrace("- SThreadProperty ----------\n");
      g_LogObject.PrintTrace("id = %d\n", s.id.load());
      g_LogObject.PrintTrace("h = 0x%08X\n", static_cast<const void*>(s.h.get()));
      g_LogObject.PrintTrace("hInitFinishEvent = 0x%08X\n", static_cast<const void*>(s.hInitFinishEvent.get()));
      g_LogObject.PrintTrace("stat = %d\n", s.stat.load());
    }
  }
  g_LogObject.PrintTrace("- FIFO_Ptr ----------\n");
  g_LogObject.PrintTrace("pRawFIFO = 0x%08X\n", static_cast<const void*>(m_fifo.pRawFIFO.load()));
  g_LogObject.PrintTrace("pEncodeFIFO = 0x%08X\n", static_cast<const void*>(m_fifo.pEncodeFIFO.Get()));
  g_LogObject.PrintTrace("pStreamManFIFO = 0x%08X\n", static_cast<const void*>(m_fifo.pStreamManFIFO.load()));
  g_LogObject.PrintTrace("- SAVStreamPtr ----------\n");
  g_LogObject.PrintTrace("pInAudio = 0x%08X\n", static_cast<const void*>(m_streams.pInAudio.load()));
  g_LogObject.PrintTrace("pInVideo = 0x%08X\n", static_cast<const void*>(m_streams.pInVideo.load()));
  g_LogObject.PrintTrace("pOutAudio = 0x%08X\n", static_cast<const void*>(m_streams.pOutAudio.load()));
  g_LogObject.PrintTrace("pOutVideo = 0x%08X\n", static_cast<const void*>(m_streams.pOutVideo.load()));
  g_LogObject.PrintTrace("pOutVOB = 0x%08X\n", static_cast<const void*>(m_streams.pOutVOB.load()));
  DumpRecord(ReadStatus());
  return 0;
}
