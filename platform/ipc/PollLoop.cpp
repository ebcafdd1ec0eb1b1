/*
 * Serves a set of descriptors with poll(2) and keeps the per-thread pointer to the hook in use.
 * Each RunOnce builds its poll list afresh from the entries, so Watch and Unwatch calls made by a
 * handler take effect in the next pass; generations keep this pass from serving an entry that has
 * changed hands.
 */
#include "platform/ipc/PollLoop.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace qv::ipc {
namespace {
thread_local FdHook* t_hook = nullptr;
}  // namespace

FdHook* ThreadHook() { return t_hook; }

ScopedThreadHook::ScopedThreadHook(FdHook& hook) : m_previous(t_hook) { t_hook = &hook; }
ScopedThreadHook::~ScopedThreadHook() { t_hook = m_previous; }

void PollLoop::Watch(int fd, unsigned events, Ready ready) {
  auto [it, added] = m_entries.try_emplace(fd);
  // Watching a descriptor again keeps its generation, so its pending events still count. After
  // Unwatch and a new Watch, descriptor 7 goes from, say, generation 3 to 4, and events polled for
  // 3 are skipped.
  if (added) it->second.generation = ++m_generation;
  it->second.events = events;
  it->second.ready = std::move(ready);
}

void PollLoop::Unwatch(int fd) { m_entries.erase(fd); }

bool PollLoop::RunOnce(std::chrono::milliseconds limit) {
  std::vector<pollfd> fds;
  std::vector<uint64_t> generations;
  for (const auto& [fd, entry] : m_entries) {
    short want = 0;
    if (entry.events & kFdReadable) want |= POLLIN;
    if (entry.events & kFdWritable) want |= POLLOUT;
    if (want == 0) continue;
    fds.push_back({fd, want, 0});
    generations.push_back(entry.generation);
  }
  const int n = ::poll(fds.data(), fds.size(), limit.count() < 0 ? -1 : static_cast<int>(limit.count()));
  if (n <= 0) return false;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // An earlier call of this pass may have dropped or replaced the descriptor.
    auto it = m_entries.find(fds[i].fd);
    if (it == m_entries.end() || it->second.generation != generations[i]) continue;
    unsigned ready = 0;
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ready |= kFdReadable;
    if (fds[i].revents & POLLOUT) ready |= kFdWritable;
    // The mask may have shrunk during this pass; readable passes regardless, because it also
    // carries hang-ups and errors.
    ready &= it->second.events | kFdReadable;
    Ready call = it->second.ready;  // the call may unwatch its own descriptor
    call(ready);
  }
  return true;
}

bool PollLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return done();
    RunOnce(left);
  }
  return true;
}

}  // namespace qv::ipc
