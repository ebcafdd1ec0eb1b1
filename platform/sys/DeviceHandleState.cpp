#include "platform/sys/DeviceHandleState.h"

#include <algorithm>
#include <utility>

#include "platform/sys/Completion.h"
#include "platform/sys/File.h"
#include "platform/sys/LastError.h"

namespace qv::sys {

bool DeviceHandleState::CanRead() const { return (m_access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0; }

bool DeviceHandleState::CanWrite() const {
  return (m_access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

std::shared_ptr<DeviceRequest> DeviceHandleState::NewRequest(DeviceRequest::Kind kind, uint32_t code,
                                                             std::span<const std::byte> in, std::span<std::byte> out,
                                                             OVERLAPPED* ov, Event* event,
                                                             LPOVERLAPPED_COMPLETION_ROUTINE routine) {
  auto request = std::shared_ptr<DeviceRequest>(new DeviceRequest(kind, code, in, out));
  request->m_ov = ov;
  request->m_event = event;
  request->m_routine = routine;
  return request;
}

void DeviceHandleState::Track(const std::shared_ptr<DeviceRequest>& request) {
  request->m_issuer = CurrentThreadId();
  request->m_handle = weak_from_this();
  std::lock_guard lock(m_mutex);
  uint64_t& group = m_groups[request->m_issuer];
  if (group == 0) group = NewCompletionGroup();
  request->m_group = group;
  m_pending.push_back(request);
}

void DeviceHandleState::Untrack(const DeviceRequest* request) {
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& r) { return r.get() == request; });
  if (it != m_pending.end()) m_pending.erase(it);
}

std::vector<std::shared_ptr<DeviceRequest>> DeviceHandleState::Pending(uint32_t thread, uint64_t* oldGroup) {
  std::lock_guard lock(m_mutex);
  std::vector<std::shared_ptr<DeviceRequest>> out;
  for (const auto& r : m_pending) {
    if (thread == 0 || r->m_issuer == thread) out.push_back(r);
  }
  if (oldGroup) {
    auto it = m_groups.find(thread);
    *oldGroup = it == m_groups.end() ? 0 : it->second;
    if (it != m_groups.end()) m_groups.erase(it);
  }
  return out;
}

void DeviceHandleState::Cancel(DeviceRequest& request, bool postRoutine) {
  if (!postRoutine) {
    std::lock_guard lock(request.m_mutex);
    request.m_postRoutine = false;
  }
  if (!request.IsDone()) m_impl->Cancel(request);
  (void)request.Complete(kErrorOperationAborted, 0);
}

}  // namespace qv::sys
