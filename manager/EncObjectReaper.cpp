#include "manager/EncObjectReaper.h"

#include <new>
#include <system_error>

#include "manager/CEncObject.h"
#include "stream/log/CLogObject.h"

namespace qv::manager {
namespace {
std::atomic<size_t> g_keptEncObjects{0};
}

EncObjectReaper::~EncObjectReaper() { Drain(); }

void EncObjectReaper::Release(CEncObject* object) {
  if (!object) return;
  CEncStatus* status = object->Status();
  if (!status || !status->HasRunningThreads()) {
    delete object;
    return;
  }
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning("Encoder object 0x%08X is kept until its threads end\n", static_cast<const void*>(object));
  ++g_keptEncObjects;
  std::lock_guard<std::mutex> lock(m_lock);
  JoinDeletedLocked();
  Kept* entry = nullptr;
  try {
    entry = &m_kept.emplace_back(object);
  } catch (const std::bad_alloc&) {
    // nowhere to note the object: keep it for good rather than free it under a running thread
    return;
  }
  try {
    entry->deleter = std::jthread([entry] {
      entry->object->Status()->WaitAllThreads();
      delete entry->object;
      entry->deleted.store(true);
      --g_keptEncObjects;
    });
  } catch (const std::system_error&) {
    // no thread to be had: the object stays noted, and Drain deletes it once its threads have ended
  }
}

void EncObjectReaper::JoinDeletedLocked() {
  m_kept.remove_if([](Kept& entry) {
    if (!entry.deleted.load()) return false;
    entry.deleter.join();
    return true;
  });
}

void EncObjectReaper::Drain() {
  std::list<Kept> kept;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    kept.splice(kept.end(), m_kept);
  }
  for (Kept& entry : kept) {
    if (entry.deleter.joinable()) {
      entry.deleter.join();
      continue;
    }
    delete entry.object;  // waits for the object's threads itself
    --g_keptEncObjects;
  }
}

size_t EncObjectReaper::Held() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_kept.size();
}

size_t KeptEncObjects() { return g_keptEncObjects.load(); }

}  // namespace qv::manager
