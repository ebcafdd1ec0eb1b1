#pragma once
// The state behind one open device handle, shared by the device calls (Device.cpp) and the requests they issue
// (DeviceRequest.cpp). Not for use beyond them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys/DeviceImpl.h"
#include "platform/sys/DeviceRequest.h"
#include "platform/sys/Event.h"
#include "platform/sys/Overlapped.h"
#include "platform/sys/UniqueFd.h"

namespace qv::sys {

/// One open handle: its device, its rights and the requests it has running.
class DeviceHandleState : public std::enable_shared_from_this<DeviceHandleState> {
 public:
  DeviceHandleState(std::shared_ptr<DeviceImpl> impl, std::string key, bool exclusive, uint32_t access,
                    bool overlapped)
      : m_impl(std::move(impl)), m_key(std::move(key)), m_exclusive(exclusive), m_access(access),
        m_overlapped(overlapped) {}

  DeviceImpl& impl() { return *m_impl; }
  const std::string& key() const { return m_key; }
  bool exclusive() const { return m_exclusive; }
  bool overlapped() const { return m_overlapped; }
  UniqueFd& lock() { return m_lock; }
  Event& ownEvent() { return m_ownEvent; }

  bool CanRead() const;
  bool CanWrite() const;

  std::shared_ptr<DeviceRequest> NewRequest(DeviceRequest::Kind kind, uint32_t code, std::span<const std::byte> in,
                                            std::span<std::byte> out, OVERLAPPED* ov, Event* event,
                                            LPOVERLAPPED_COMPLETION_ROUTINE routine);

  /// Records a request as running, stamped with the calling thread and its completion group on this handle.
  void Track(const std::shared_ptr<DeviceRequest>& request);
  void Untrack(const DeviceRequest* request);

  /// The running requests of one thread (or of all, for thread 0). With `oldGroup`, that thread's later requests
  /// take a fresh completion group, and the old one is returned in *oldGroup: it is about to be cancelled.
  std::vector<std::shared_ptr<DeviceRequest>> Pending(uint32_t thread, uint64_t* oldGroup);

  /// Cancels one request: the device lets go first, then the request ends as aborted unless it already ended.
  void Cancel(DeviceRequest& request, bool postRoutine);

 private:
  std::shared_ptr<DeviceImpl> m_impl;
  const std::string m_key;
  const bool m_exclusive;
  const uint32_t m_access;
  const bool m_overlapped;
  UniqueFd m_lock;  // an exclusive device's lock file, held while the handle is open
  Event m_ownEvent{true, false};  // signalled at the end of a control whose record has no event

  std::mutex m_mutex;
  std::vector<std::shared_ptr<DeviceRequest>> m_pending;  // guarded by m_mutex
  std::unordered_map<uint32_t, uint64_t> m_groups;        // issuing thread -> completion group; guarded by m_mutex
};

}  // namespace qv::sys
