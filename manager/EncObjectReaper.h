#pragma once
// Deletes the encoder objects whose jobs have ended, also those a thread of the job still runs in.

#include <atomic>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

class CEncObject;

namespace qv::manager {

/// Takes encoder objects that the manager has unregistered and deletes them. An object none of whose threads runs
/// goes at once. One that a thread still runs in (a thread that outlived its time-out) is kept, with a warning, and
/// deleted by a deleter thread of this reaper once its last thread has ended, so no thread ever touches freed
/// memory and Release never waits for a stuck thread.
///
/// The reaper owns every deleter thread: it joins those that have finished at the next Release, and Drain (also
/// run by the destructor) waits for the rest. Its owner drains it before it takes away what the kept objects' threads
/// still read (the manager's parameter views over the shared record). Release may be called from any thread; Drain
/// and the destructor by the owner only, once nothing calls Release any more.
class EncObjectReaper {
 public:
  EncObjectReaper() = default;
  ~EncObjectReaper();
  EncObjectReaper(const EncObjectReaper&) = delete;
  EncObjectReaper& operator=(const EncObjectReaper&) = delete;

  /// Deletes `object` now, or keeps it until its threads have ended. Null is ignored.
  void Release(CEncObject* object);
  /// Waits until every kept object's threads have ended, deletes those objects and joins their deleter threads.
  void Drain();
  /// Kept objects this reaper still notes: those not yet deleted, and deleted ones whose deleter thread is still
  /// to be joined.
  size_t Held() const;

 private:
  struct Kept {
    explicit Kept(CEncObject* kept) : object(kept) {}
    CEncObject* object;
    std::atomic<bool> deleted{false};  // set by the deleter thread once the object is gone
    std::jthread deleter;              // none when no thread could be started: Drain deletes the object then
  };

  /// Joins and forgets the deleter threads that have finished (the caller holds m_lock).
  void JoinDeletedLocked();

  mutable std::mutex m_lock;
  std::list<Kept> m_kept;  // a list: each deleter thread holds its own entry's address; guarded by m_lock
};

/// Encoder objects kept for threads that still run, over every reaper of the process.
size_t KeptEncObjects();

}  // namespace qv::manager
