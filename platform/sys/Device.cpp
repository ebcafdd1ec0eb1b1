#include "platform/sys/Device.h"

#include <sys/file.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/sys/Completion.h"
#include "platform/sys/DemandHook.h"
#include "platform/sys/DeviceHandleState.h"
#include "platform/sys/LastError.h"
#include "platform/sys/OpenLockFile.h"
#include "platform/sys/Paths.h"
#include "platform/sys/UniqueFd.h"

namespace qv::sys {
namespace {

// Access bits of a control code (bits 14-15): what the handle must have been opened for.
constexpr uint32_t kCodeReadAccess = 1;
constexpr uint32_t kCodeWriteAccess = 2;

std::string Key(const std::string& name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// Takes the lock file that makes an exclusive device exclusive across processes; the lock dies with the
// descriptor. False with the last error set: ERROR_ACCESS_DENIED when another process holds the device.
bool LockDevice(const std::string& key, UniqueFd* lock) {
  const std::string dir = RuntimeDir() + "/devices";
  if (!MakeDirs(dir)) {
    SetLastErrorFromErrno();
    return false;
  }
  if (const int err = OpenLockFile(dir + "/" + key + ".lock", LOCK_EX | LOCK_NB, lock); err != 0) {
    SetLastError(err == EWOULDBLOCK ? kErrorAccessDenied : ErrnoToWinError(err));
    return false;
  }
  return true;
}

struct RegisteredDevice {
  std::shared_ptr<DeviceImpl> impl;
  bool exclusive;
};

struct Namespace {
  std::mutex mutex;
  std::unordered_map<std::string, RegisteredDevice> devices;
  std::unordered_set<std::string> openExclusive;  // exclusive devices with a handle open in this process
  std::unordered_map<DeviceHandle, std::shared_ptr<DeviceHandleState>> handles;
  DeviceHandle next = 0x00D00004;  // never reused, and apart from file handles in a dump
};

Namespace& TheNamespace() {
  static Namespace* ns = new Namespace;  // never destroyed: handles may be closed while the process exits
  return *ns;
}

std::shared_ptr<DeviceHandleState> Find(DeviceHandle h) {
  Namespace& ns = TheNamespace();
  std::lock_guard lock(ns.mutex);
  auto it = ns.handles.find(h);
  if (it == ns.handles.end()) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  return it->second;
}

}  // namespace

bool RegisterDevice(const std::string& name, std::shared_ptr<DeviceImpl> device, bool exclusive) {
  if (name.empty() || !device) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  Namespace& ns = TheNamespace();
  std::lock_guard lock(ns.mutex);
  if (!ns.devices.emplace(Key(name), RegisteredDevice{std::move(device), exclusive}).second) {
    SetLastError(kErrorAlreadyExists);
    return false;
  }
  return true;
}

bool UnregisterDevice(const std::string& name) {
  Namespace& ns = TheNamespace();
  std::lock_guard lock(ns.mutex);
  if (ns.devices.erase(Key(name)) == 0) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  return true;
}

DeviceHandle OpenDevice(const char* name, uint32_t access, uint32_t /*share*/, uint32_t disposition,
                        uint32_t flags) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(kErrorInvalidParameter);
    return kInvalidHandleValue;
  }
  const std::string full = name ? name : "";
  constexpr char kPrefix[] = "\\\\.\\";
  if (full.rfind(kPrefix, 0) != 0 || full.size() == sizeof(kPrefix) - 1 ||
      full.find_first_of("\\/", sizeof(kPrefix) - 1) != std::string::npos) {
    SetLastError(kErrorInvalidName);
    return kInvalidHandleValue;
  }
  const std::string key = Key(full.substr(sizeof(kPrefix) - 1));
  RunDemandHook();  // the first open of a device may load the driver that registers it

  Namespace& ns = TheNamespace();
  std::shared_ptr<DeviceHandleState> state;
  {
    std::lock_guard lock(ns.mutex);
    auto it = ns.devices.find(key);
    if (it == ns.devices.end()) {
      SetLastError(kErrorFileNotFound);
      return kInvalidHandleValue;
    }
    state = std::make_shared<DeviceHandleState>(it->second.impl->ServeHandle(it->second.impl), key,
                                                it->second.exclusive, access,
                                                (flags & FILE_FLAG_OVERLAPPED) != 0);
    if (state->exclusive()) {
      if (ns.openExclusive.count(key) != 0) {
        SetLastError(kErrorAccessDenied);
        return kInvalidHandleValue;
      }
      if (!LockDevice(key, &state->lock())) return kInvalidHandleValue;
      ns.openExclusive.insert(key);
    }
  }
  auto release = [&] {
    (void)state->lock().Close();
    std::lock_guard lock(ns.mutex);
    if (state->exclusive()) ns.openExclusive.erase(key);
  };
  if (const uint32_t refused = state->impl().Open(); refused != 0) {
    release();
    SetLastError(refused);
    return kInvalidHandleValue;
  }
  std::lock_guard lock(ns.mutex);
  const DeviceHandle h = ns.next;
  ns.next += 4;
  ns.handles.emplace(h, std::move(state));
  SetLastError(0);
  return h;
}

bool DeviceIoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesReturned, OVERLAPPED* ov) {
  if (bytesReturned) *bytesReturned = 0;
  auto state = Find(h);
  if (!state) return false;
  if ((inSize != 0 && !in) || (outSize != 0 && !out)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const uint32_t needs = (code >> 14) & 3;
  if (((needs & kCodeReadAccess) && !state->CanRead()) || ((needs & kCodeWriteAccess) && !state->CanWrite())) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  // Without an overlapped record, or on a handle opened for synchronous use, the call waits here.
  const bool async = ov && state->overlapped();
  Event callEvent(true, false);
  OVERLAPPED localOv{};
  localOv.hEvent = &callEvent;
  OVERLAPPED* useOv = async ? ov : &localOv;
  Event* event = async ? (ov->hEvent ? ov->hEvent : &state->ownEvent()) : &callEvent;
  event->Reset();
  useOv->InternalHigh = 0;
  std::atomic_ref<uintptr_t>(useOv->Internal).store(kOverlappedPending, std::memory_order_relaxed);
  auto request = state->NewRequest(DeviceRequest::Kind::kIoControl, code,
                                   {static_cast<const std::byte*>(in), inSize},
                                   {static_cast<std::byte*>(out), outSize}, useOv, event, nullptr);
  state->Track(request);
  state->impl().IoControl(request);

  if (async && !request->IsDone()) {
    SetLastError(kErrorIoPending);
    return false;
  }
  if (!async) (void)event->Wait(kInfinite);
  uint32_t bytes = 0;
  if (!GetOverlappedResult(h, useOv, &bytes, true)) return false;
  if (bytesReturned) *bytesReturned = bytes;
  return true;
}

bool GetOverlappedResult(DeviceHandle h, OVERLAPPED* ov, uint32_t* bytes, bool wait) {
  if (bytes) *bytes = 0;
  auto state = Find(h);
  if (!state) return false;
  if (!ov) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::atomic_ref<uintptr_t> internal(ov->Internal);
  if (internal.load(std::memory_order_acquire) == kOverlappedPending) {
    if (!wait) {
      SetLastError(kErrorIoIncomplete);
      return false;
    }
    Event* event = ov->hEvent ? ov->hEvent : &state->ownEvent();
    (void)event->Wait(kInfinite);
    // The event is set just before the result is stored; the gap is a few instructions.
    while (internal.load(std::memory_order_acquire) == kOverlappedPending) std::this_thread::yield();
  }
  const uint32_t error = static_cast<uint32_t>(internal.load(std::memory_order_acquire));
  if (bytes) *bytes = static_cast<uint32_t>(ov->InternalHigh);
  if (error != 0) {
    SetLastError(error);
    return false;
  }
  SetLastError(0);
  return true;
}

bool ReadFileEx(DeviceHandle h, void* buf, uint32_t size, OVERLAPPED* ov, LPOVERLAPPED_COMPLETION_ROUTINE routine) {
  auto state = Find(h);
  if (!state) return false;
  if (!ov || !routine || (size != 0 && !buf) || !state->overlapped()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (!state->CanRead()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  ov->InternalHigh = 0;
  std::atomic_ref<uintptr_t>(ov->Internal).store(kOverlappedPending, std::memory_order_relaxed);
  auto request = state->NewRequest(DeviceRequest::Kind::kRead, 0, {}, {static_cast<std::byte*>(buf), size}, ov,
                                   nullptr, routine);
  state->Track(request);
  state->impl().Read(request);
  SetLastError(0);
  return true;
}

bool CancelIo(DeviceHandle h) {
  auto state = Find(h);
  if (!state) return false;
  uint64_t group = 0;
  const uint32_t self = CurrentThreadId();
  for (const auto& request : state->Pending(self, &group)) state->Cancel(*request, false);
  // A read that completed before the cancel may have its routine queued already; it goes too.
  if (group != 0) CancelCompletions(group);
  SetLastError(0);
  return true;
}

bool CloseDevice(DeviceHandle h) {
  Namespace& ns = TheNamespace();
  std::shared_ptr<DeviceHandleState> state;
  {
    std::lock_guard lock(ns.mutex);
    auto it = ns.handles.find(h);
    if (it == ns.handles.end()) {
      SetLastError(kErrorInvalidHandle);
      return false;
    }
    state = std::move(it->second);
    ns.handles.erase(it);
  }
  for (const auto& request : state->Pending(0, nullptr)) state->Cancel(*request, true);
  state->impl().Close();
  (void)state->lock().Close();
  {
    std::lock_guard lock(ns.mutex);
    if (state->exclusive()) ns.openExclusive.erase(state->key());
  }
  SetLastError(0);
  return true;
}

}  // namespace qv::sys
