#include "platform/sys/NamedMutex.h"

#include <pthread.h>
#include <sys/random.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "platform/sys/LastError.h"
#include "platform/sys/SharedMemory.h"

#if defined(__SANITIZE_THREAD__)
#define QV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_TSAN 1
#endif
#endif
#if defined(QV_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace qv::sys {

// The shared state behind the name. `owner` is read by every waiter to spot its own recursion, so it is atomic;
// `count` is touched only by the holder.
struct NamedMutex::Record {
  pthread_mutex_t mutex;  // robust, process-shared; never locked twice by one thread
  std::atomic<uint64_t> owner;
  uint32_t count;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the owner word is shared between processes");

namespace {

// Names the calling thread across all processes. Thread ids are reused once a thread ends, and a dead holder's
// id would stay in the record, so a random token stands in for it.
uint64_t ThreadToken() {
  thread_local uint64_t token = 0;
  while (token == 0) {
    if (::getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) token = 0;
  }
  return token;
}

// pthread_mutex_timedlock measures against CLOCK_REALTIME; the clock-choosing variant is not known to
// ThreadSanitizer.
timespec DeadlineAfter(uint32_t ms) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// ThreadSanitizer's pthread_mutex_timedlock does not count a lock gained from a dead holder (EOWNERDEAD) as
// taken, unlike its pthread_mutex_lock and pthread_mutex_trylock; tell it here.
void NoteGainedFromDeadHolder([[maybe_unused]] pthread_mutex_t* m) {
#if defined(QV_TSAN)
  __tsan_mutex_pre_lock(m, __tsan_mutex_try_lock);
  __tsan_mutex_post_lock(m, __tsan_mutex_try_lock, 0);
#endif
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool* alreadyExisted) {
  // Runs under the block's creation lock, so no process sees the mutex before it is made.
  auto init = [](void* data, size_t) {
    auto* rec = new (data) Record{};
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0) {
      SetLastErrorFromErrno(rc);
      return false;
    }
    rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (rc == 0) rc = pthread_mutex_init(&rec->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) SetLastErrorFromErrno(rc);
    return rc == 0;
  };
  auto memory = SharedMemory::Attach(SharedMemory::Kind::kMutex, name, sizeof(Record), true, alreadyExisted, init);
  if (!memory) return nullptr;
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(memory)));
}

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::string& name) {
  auto memory = SharedMemory::Attach(SharedMemory::Kind::kMutex, name, sizeof(Record), false, nullptr, {});
  if (!memory) return nullptr;
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(memory)));
}

NamedMutex::NamedMutex(std::unique_ptr<SharedMemory> memory) : m_memory(std::move(memory)) {}

NamedMutex::~NamedMutex() {
  // Unmapping a robust mutex the thread still holds would leave a dangling entry in the thread's robust list.
  Record* rec = record();
  if (rec->owner.load(std::memory_order_relaxed) == ThreadToken()) {
    rec->count = 0;
    rec->owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&rec->mutex);
  }
}

NamedMutex::Record* NamedMutex::record() { return static_cast<Record*>(m_memory->Data()); }

uint32_t NamedMutex::Wait(uint32_t ms) {
  Record* rec = record();
  const uint64_t me = ThreadToken();
  if (rec->owner.load(std::memory_order_relaxed) == me) {
    if (rec->count == UINT32_MAX) {
      SetLastError(kErrorMutantLimitExceeded);
      return kWaitFailed;
    }
    ++rec->count;
    return kWaitObject0;
  }

  int rc;
  if (ms == kInfinite) {
    rc = pthread_mutex_lock(&rec->mutex);
  } else {
    // Trying first also takes a mutex abandoned before the wait began through the path every tool knows.
    rc = pthread_mutex_trylock(&rec->mutex);
    if (rc == EBUSY && ms != 0) {
      const timespec deadline = DeadlineAfter(ms);
      rc = pthread_mutex_timedlock(&rec->mutex, &deadline);
      if (rc == EOWNERDEAD) NoteGainedFromDeadHolder(&rec->mutex);
    }
  }

  bool abandoned = false;
  if (rc == EOWNERDEAD) {
    // The holder died holding it; its count and owner word are stale and are overwritten below.
    abandoned = true;
    rc = pthread_mutex_consistent(&rec->mutex);
  }
  if (rc == ETIMEDOUT || rc == EBUSY) return kWaitTimeout;
  if (rc != 0) {
    SetLastErrorFromErrno(rc);
    return kWaitFailed;
  }
  rec->count = 1;
  rec->owner.store(me, std::memory_order_relaxed);
  return abandoned ? kWaitAbandoned0 : kWaitObject0;
}

bool NamedMutex::Release() {
  Record* rec = record();
  if (rec->owner.load(std::memory_order_relaxed) != ThreadToken()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--rec->count > 0) return true;
  rec->owner.store(0, std::memory_order_relaxed);
  if (int rc = pthread_mutex_unlock(&rec->mutex); rc != 0) {
    SetLastErrorFromErrno(rc);
    return false;
  }
  return true;
}

}  // namespace qv::sys
