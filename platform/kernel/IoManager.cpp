#include "platform/kernel/IoManager.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>

#include "platform/kernel/BugCheck.h"
#include "platform/sys/Device.h"
#include "platform/sys/DeviceImpl.h"
#include "platform/sys/LastError.h"

namespace qv::kernel {
namespace {

// An IRP in flight with what it carries: its one stack location, its MDL, its system buffer and the device call
// it stands for.
struct IrpRecord {
  IRP irp{};
  IO_STACK_LOCATION stack{};
  MDL mdl{};
  std::vector<std::byte> systemBuffer;
  std::shared_ptr<sys::DeviceRequest> request;  // null for create, cleanup and close
  std::span<std::byte> copyOut;                 // the caller's buffer that a buffered transfer fills at the end
  std::mutex mutex;
  std::condition_variable completedChanged;
  bool completed = false;  // guarded by mutex
};

// The IRPs between their dispatch and the end of their completion: a cancel that finds one here may wait for it.
struct InFlight {
  std::mutex mutex;
  std::unordered_map<PIRP, std::shared_ptr<IrpRecord>> irps;
};

InFlight& TheInFlight() {
  static InFlight* inFlight = new InFlight;  // never destroyed: a DPC may complete an IRP while the process exits
  return *inFlight;
}

struct Published {
  std::mutex mutex;
  std::map<PDRIVER_OBJECT, std::vector<std::string>> names;
};

Published& ThePublished() {
  static Published* published = new Published;
  return *published;
}

std::shared_ptr<IrpRecord> NewIrp(UCHAR major, PDEVICE_OBJECT device, PFILE_OBJECT file) {
  auto record = std::make_shared<IrpRecord>();
  record->irp.Tail.Overlay.CurrentStackLocation = &record->stack;
  record->stack.MajorFunction = major;
  record->stack.DeviceObject = device;
  record->stack.FileObject = file;
  return record;
}

// Hands the IRP to its dispatch routine on the calling thread; from here it is in flight until IoCompleteRequest.
void Dispatch(const std::shared_ptr<IrpRecord>& record) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) BugCheck("an I/O request issued above passive level");
  {
    InFlight& inFlight = TheInFlight();
    std::lock_guard lock(inFlight.mutex);
    inFlight.irps.emplace(&record->irp, record);
  }
  PDEVICE_OBJECT device = record->stack.DeviceObject;
  PDRIVER_DISPATCH routine = device->DriverObject->MajorFunction[record->stack.MajorFunction];
  if (!routine) {
    record->irp.IoStatus = {STATUS_INVALID_DEVICE_REQUEST, 0};
    IoCompleteRequest(&record->irp, IO_NO_INCREMENT);
    return;
  }
  // Pending or not, the IRP's end is its completion; the returned status adds nothing the I/O manager needs.
  (void)routine(device, &record->irp);
}

void WaitCompleted(IrpRecord& record) {
  std::unique_lock lock(record.mutex);
  record.completedChanged.wait(lock, [&] { return record.completed; });
}

// Create, cleanup and close end before the device call returns.
NTSTATUS SendAndWait(UCHAR major, PDEVICE_OBJECT device, PFILE_OBJECT file) {
  auto record = NewIrp(major, device, file);
  Dispatch(record);
  WaitCompleted(*record);
  return record->irp.IoStatus.Status;
}

void CancelIrp(IrpRecord& record) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  record.irp.Cancel = TRUE;
  if (PDRIVER_CANCEL routine = IoSetCancelRoutine(&record.irp, nullptr)) {
    record.irp.CancelIrql = irql;
    routine(record.stack.DeviceObject, &record.irp);  // releases the cancel spin lock
  } else {
    IoReleaseCancelSpinLock(irql);
  }
  WaitCompleted(record);
}

// Errors (severity 3) leave the caller's buffer alone; success and warnings fill it.
bool IsError(NTSTATUS status) { return (static_cast<uint32_t>(status) >> 30) == 3; }

// One device object behind the device calls. The object registered under the device's name serves each handle
// with an object of its own, which owns that handle's file object from its create to the end of its close.
class DriverDevice final : public sys::DeviceImpl {
 public:
  explicit DriverDevice(PDEVICE_OBJECT device) : m_device(device) {}

  std::shared_ptr<sys::DeviceImpl> ServeHandle(std::shared_ptr<sys::DeviceImpl> /*self*/) override {
    return std::make_shared<DriverDevice>(m_device);
  }

  uint32_t Open() override {
    m_file = std::make_unique<FILE_OBJECT>();
    m_file->DeviceObject = m_device;
    const uint32_t error = NtStatusToWinError(SendAndWait(IRP_MJ_CREATE, m_device, m_file.get()));
    if (error != 0) m_file.reset();  // a refused create opened nothing: no cleanup or close follows
    return error;
  }

  void Close() override {
    (void)SendAndWait(IRP_MJ_CLEANUP, m_device, m_file.get());
    (void)SendAndWait(IRP_MJ_CLOSE, m_device, m_file.get());
    m_file.reset();
  }

  void IoControl(std::shared_ptr<sys::DeviceRequest> request) override {
    auto record = NewIrp(IRP_MJ_DEVICE_CONTROL, m_device, m_file.get());
    const std::span<const std::byte> in = request->input();
    const std::span<std::byte> out = request->output();
    auto& parameters = record->stack.Parameters.DeviceIoControl;
    parameters.IoControlCode = request->code();
    parameters.InputBufferLength = static_cast<ULONG>(in.size());
    parameters.OutputBufferLength = static_cast<ULONG>(out.size());
    switch (request->code() & 3) {
      case METHOD_BUFFERED:
        record->systemBuffer.resize(std::max(in.size(), out.size()));
        std::copy(in.begin(), in.end(), record->systemBuffer.begin());
        record->copyOut = out;
        break;
      case METHOD_IN_DIRECT:
      case METHOD_OUT_DIRECT:
        record->systemBuffer.assign(in.begin(), in.end());
        if (!out.empty()) Describe(*record, out);
        break;
      default:
        parameters.Type3InputBuffer = const_cast<std::byte*>(in.data());
        record->irp.UserBuffer = out.data();
        break;
    }
    if (!record->systemBuffer.empty()) record->irp.AssociatedIrp.SystemBuffer = record->systemBuffer.data();
    record->request = std::move(request);
    Dispatch(record);
  }

  void Read(std::shared_ptr<sys::DeviceRequest> request) override {
    auto record = NewIrp(IRP_MJ_READ, m_device, m_file.get());
    const std::span<std::byte> out = request->output();
    record->stack.Parameters.Read.Length = static_cast<ULONG>(out.size());
    if ((m_device->Flags & DO_DIRECT_IO) != 0) {
      if (!out.empty()) Describe(*record, out);
    } else if (!out.empty()) {
      record->systemBuffer.resize(out.size());
      record->irp.AssociatedIrp.SystemBuffer = record->systemBuffer.data();
      record->copyOut = out;
    }
    record->request = std::move(request);
    Dispatch(record);
  }

  void Cancel(sys::DeviceRequest& request) override {
    std::shared_ptr<IrpRecord> record;
    {
      InFlight& inFlight = TheInFlight();
      std::lock_guard lock(inFlight.mutex);
      for (const auto& [irp, candidate] : inFlight.irps) {
        if (candidate->request.get() == &request) record = candidate;
      }
    }
    if (record) CancelIrp(*record);  // not found: its completion has ended already
  }

 private:
  static void Describe(IrpRecord& record, std::span<std::byte> buffer) {
    MmInitializeMdl(&record.mdl, buffer.data(), buffer.size());
    record.irp.MdlAddress = &record.mdl;
  }

  PDEVICE_OBJECT m_device;
  std::unique_ptr<FILE_OBJECT> m_file;  // the handle's, while it is open
};

}  // namespace

uint32_t NtStatusToWinError(NTSTATUS status) {
  switch (status) {
    case STATUS_CANCELLED:
      return sys::kErrorOperationAborted;
    case STATUS_INVALID_PARAMETER:
      return sys::kErrorInvalidParameter;
    case STATUS_DEVICE_BUSY:
      return sys::kErrorBusy;
    case STATUS_BUFFER_OVERFLOW:
      return sys::kErrorMoreData;
    case STATUS_NOT_IMPLEMENTED:
    case STATUS_INVALID_DEVICE_REQUEST:
      return sys::kErrorInvalidFunction;
    case STATUS_INSUFFICIENT_RESOURCES:
      return sys::kErrorNotEnoughMemory;
    case STATUS_NO_SUCH_DEVICE:
    case STATUS_OBJECT_NAME_NOT_FOUND:
      return sys::kErrorFileNotFound;
    default:
      return NT_SUCCESS(status) ? sys::kErrorSuccess : sys::kErrorGenFailure;
  }
}

NTSTATUS PublishDriver(PDRIVER_OBJECT driverObject) {
  std::vector<std::string> registered;
  for (const DosDeviceLink& link : DosDeviceLinks(driverObject)) {
    const bool exclusive = (link.device->Flags & DO_EXCLUSIVE) != 0;
    if (!sys::RegisterDevice(link.name, std::make_shared<DriverDevice>(link.device), exclusive)) {
      for (const std::string& name : registered) (void)sys::UnregisterDevice(name);
      return STATUS_OBJECT_NAME_COLLISION;
    }
    registered.push_back(link.name);
  }
  Published& published = ThePublished();
  std::lock_guard lock(published.mutex);
  auto& names = published.names[driverObject];
  names.insert(names.end(), registered.begin(), registered.end());
  return STATUS_SUCCESS;
}

void UnpublishDriver(PDRIVER_OBJECT driverObject) {
  std::vector<std::string> names;
  {
    Published& published = ThePublished();
    std::lock_guard lock(published.mutex);
    auto it = published.names.find(driverObject);
    if (it == published.names.end()) return;
    names = std::move(it->second);
    published.names.erase(it);
  }
  for (const std::string& name : names) (void)sys::UnregisterDevice(name);
}

}  // namespace qv::kernel

void IoCompleteRequest(PIRP irp, CCHAR /*priorityBoost*/) {
  using qv::kernel::BugCheck;
  std::shared_ptr<qv::kernel::IrpRecord> record;
  qv::kernel::InFlight& inFlight = qv::kernel::TheInFlight();
  {
    std::lock_guard lock(inFlight.mutex);
    auto it = inFlight.irps.find(irp);
    if (it == inFlight.irps.end()) BugCheck("IoCompleteRequest of an IRP that is not in flight");
    record = it->second;
  }
  if (irp->CancelRoutine.load(std::memory_order_acquire) != nullptr) {
    BugCheck("an IRP completed with its cancel routine still set");
  }
  if (record->request) {
    const NTSTATUS status = irp->IoStatus.Status;
    const ULONG_PTR information = irp->IoStatus.Information;
    if (!record->copyOut.empty() && !qv::kernel::IsError(status)) {
      const size_t n = std::min<size_t>(information, record->copyOut.size());
      std::memcpy(record->copyOut.data(), record->systemBuffer.data(), n);
    }
    (void)record->request->Complete(qv::kernel::NtStatusToWinError(status), static_cast<uint32_t>(information));
  }
  {
    std::lock_guard lock(record->mutex);
    if (record->completed) BugCheck("an IRP completed twice");
    record->completed = true;
  }
  record->completedChanged.notify_all();
  std::lock_guard lock(inFlight.mutex);
  inFlight.irps.erase(irp);
}
