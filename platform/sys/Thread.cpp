#include "platform/sys/Thread.h"

#include <cassert>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/sys/LastError.h"

namespace qv::sys {

Thread::Thread(std::function<uint32_t()> fn, bool startSuspended) : m_fn(std::move(fn)), m_resumed(!startSuspended) {
  assert(m_fn && "a thread needs a body");
  std::shared_ptr<detail::ThreadPort> port = detail::CreatePort();
  m_id = detail::PortId(*port);
  try {
    m_thread = std::thread([this, port]() mutable { Run(std::move(port)); });
    m_valid = true;
  } catch (const std::system_error& e) {
    // No thread: nobody else will retire its port; the end counts as reached.
    SetLastErrorFromErrno(e.code().value() != 0 ? e.code().value() : EAGAIN);
    detail::RetirePort(*port);
    m_ended.Set();
  }
}

Thread::~Thread() {
  if (!m_thread.joinable()) return;
  assert(m_thread.get_id() != std::this_thread::get_id() && "a thread cannot destroy its own Thread object");
  {
    std::lock_guard lock(m_startMutex);
    if (!m_resumed) m_abandoned = true;
  }
  m_startCv.notify_one();
  m_thread.join();
}

void Thread::Resume() {
  {
    std::lock_guard lock(m_startMutex);
    m_resumed = true;
  }
  m_startCv.notify_one();
}

bool Thread::GetExitCode(uint32_t* code) const {
  if (!code) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  *code = m_exitCode.load(std::memory_order_acquire);
  return true;
}

uint32_t Thread::Join(uint32_t ms) { return m_ended.Wait(ms); }

void Thread::Run(std::shared_ptr<detail::ThreadPort> port) {
  detail::AdoptPort(std::move(port));
  bool run;
  {
    std::unique_lock lock(m_startMutex);
    m_startCv.wait(lock, [this] { return m_resumed || m_abandoned; });
    run = m_resumed;
  }
  uint32_t code = kStillActive;
  if (run) {
    // The body and what it captured are gone before the end is signalled, so a waiter may free what they used.
    std::function<uint32_t()> fn = std::move(m_fn);
    code = fn();
  }
  // Completions still queued are dropped and later posts refused before anyone can see the end.
  detail::RetirePort(detail::CurrentPort());
  m_exitCode.store(code, std::memory_order_release);
  m_ended.Set();
}

}  // namespace qv::sys
