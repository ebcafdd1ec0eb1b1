// The I/O manager with a small driver that lives here: device calls become IRPs, pending IRPs end in DPCs or in
// cancel routines, reads reach their caller in its alertable wait, and the open file's life is create, cleanup,
// close.

#include "platform/kernel/IoManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Timer.h"
#include "platform/sys/Completion.h"
#include "platform/sys/Device.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Wait.h"
#include "platform/sys/Waitable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::sys::DeviceHandle;

constexpr DEVICE_TYPE kDeviceType = 0xE001;
constexpr ULONG Code(ULONG function, ULONG method) { return (kDeviceType << 16) | (function << 2) | method; }
/// Writes the input reversed into the system buffer, fills the rest of it with 0x77, returns the input's length.
constexpr ULONG kEchoReversed = Code(0x800, METHOD_BUFFERED);
/// Pends until the device's timer fires; its DPC answers with 4 bytes.
constexpr ULONG kPendUntilTimer = Code(0x801, METHOD_BUFFERED);
/// Held pending with a cancel routine; the output buffer arrives in an MDL.
constexpr ULONG kHold = Code(0x802, METHOD_OUT_DIRECT);
/// Completes at once with the NTSTATUS given as input.
constexpr ULONG kFailWith = Code(0x803, METHOD_BUFFERED);
constexpr ULONG kTimerAnswer = 0x600DF00D;
constexpr LONGLONG kTimerDelay = 100'000;  // 10 ms in 100-ns units

const char kOpenName[] = "\\\\.\\QvIoTest0";

/// The device extension: plain data, as it arrives zeroed.
struct TestDevice {
  LIST_ENTRY held;  // IRPs held with a cancel routine; guarded by the cancel spin lock
  KTIMER timer;
  KDPC dpc;
  PIRP timerIrp;
  int cancelled;  // guarded by the cancel spin lock
  NTSTATUS createStatus;
  UCHAR majors[16];  // create, cleanup and close in arrival order
  int majorCount;
  PFILE_OBJECT files[16];
  PVOID mdlAddress;  // the last held IRP's MDL
  ULONG mdlBytes;
  PFILE_OBJECT controlFile;  // the file of the last device control
};

TestDevice* Extension(PDEVICE_OBJECT device) { return static_cast<TestDevice*>(device->DeviceExtension); }

void CompleteWith(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

void CancelHeld(PDEVICE_OBJECT device, PIRP irp) {
  RemoveEntryList(&irp->Tail.Overlay.ListEntry);
  ++Extension(device)->cancelled;
  IoReleaseCancelSpinLock(irp->CancelIrql);
  CompleteWith(irp, STATUS_CANCELLED, 0);
}

NTSTATUS Hold(TestDevice* device, PIRP irp) {
  if (irp->MdlAddress) {
    device->mdlAddress = MmGetMdlVirtualAddress(irp->MdlAddress);
    device->mdlBytes = MmGetMdlByteCount(irp->MdlAddress);
  }
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  IoMarkIrpPending(irp);
  (void)IoSetCancelRoutine(irp, CancelHeld);
  InsertTailList(&device->held, &irp->Tail.Overlay.ListEntry);
  IoReleaseCancelSpinLock(irql);
  return STATUS_PENDING;
}

/// Takes the oldest held IRP off the list, its cancel routine cleared; nullptr when none is held.
PIRP TakeHeld(TestDevice* device) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  PIRP irp = nullptr;
  if (!IsListEmpty(&device->held)) {
    irp = CONTAINING_RECORD(RemoveHeadList(&device->held), IRP, Tail.Overlay.ListEntry);
    (void)IoSetCancelRoutine(irp, nullptr);
  }
  IoReleaseCancelSpinLock(irql);
  return irp;
}

void TimerDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* device = static_cast<TestDevice*>(context);
  PIRP irp = device->timerIrp;
  device->timerIrp = nullptr;
  const ULONG answer = kTimerAnswer;
  std::memcpy(irp->AssociatedIrp.SystemBuffer, &answer, sizeof answer);
  CompleteWith(irp, STATUS_SUCCESS, sizeof answer);
}

NTSTATUS DispatchFile(PDEVICE_OBJECT deviceObject, PIRP irp) {
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
  TestDevice* device = Extension(deviceObject);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  device->files[device->majorCount] = stack->FileObject;
  device->majors[device->majorCount++] = stack->MajorFunction;
  const NTSTATUS status = stack->MajorFunction == IRP_MJ_CREATE ? device->createStatus : STATUS_SUCCESS;
  CompleteWith(irp, status, 0);
  return status;
}

NTSTATUS DispatchControl(PDEVICE_OBJECT deviceObject, PIRP irp) {
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
  TestDevice* device = Extension(deviceObject);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const auto& parameters = stack->Parameters.DeviceIoControl;
  auto* system = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
  device->controlFile = stack->FileObject;
  switch (parameters.IoControlCode) {
    case kEchoReversed: {
      const ULONG in = parameters.InputBufferLength;
      const ULONG size = std::max(in, parameters.OutputBufferLength);
      std::vector<UCHAR> reversed(system, system + in);
      for (ULONG i = 0; i < size; ++i) system[i] = i < in ? reversed[in - 1 - i] : 0x77;
      CompleteWith(irp, STATUS_SUCCESS, in);
      return STATUS_SUCCESS;
    }
    case kPendUntilTimer: {
      device->timerIrp = irp;
      IoMarkIrpPending(irp);
      LARGE_INTEGER due;
      due.QuadPart = -kTimerDelay;
      (void)KeSetTimer(&device->timer, due, &device->dpc);
      return STATUS_PENDING;
    }
    case kHold:
      return Hold(device, irp);
    case kFailWith: {
      NTSTATUS status;
      std::memcpy(&status, system, sizeof status);
      CompleteWith(irp, status, 0);
      return status;
    }
    default:
      CompleteWith(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

NTSTATUS DispatchRead(PDEVICE_OBJECT deviceObject, PIRP irp) {
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
  return Hold(Extension(deviceObject), irp);
}

class IoManagerTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    m_driver.MajorFunction[IRP_MJ_CREATE] = DispatchFile;
    m_driver.MajorFunction[IRP_MJ_CLEANUP] = DispatchFile;
    m_driver.MajorFunction[IRP_MJ_CLOSE] = DispatchFile;
    m_driver.MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
    m_driver.MajorFunction[IRP_MJ_READ] = DispatchRead;
    UNICODE_STRING deviceName;
    RtlInitUnicodeString(&deviceName, u"\\Device\\QvIoTest0");
    ASSERT_EQ(STATUS_SUCCESS, IoCreateDevice(&m_driver, sizeof(TestDevice), &deviceName, kDeviceType, 0, TRUE,
                                             &m_deviceObject));
    m_deviceObject->Flags |= DO_DIRECT_IO;
    m_device = Extension(m_deviceObject);
    InitializeListHead(&m_device->held);
    KeInitializeTimer(&m_device->timer);
    KeInitializeDpc(&m_device->dpc, TimerDpc, m_device);
    UNICODE_STRING linkName;
    RtlInitUnicodeString(&linkName, u"\\DosDevices\\QvIoTest0");
    ASSERT_EQ(STATUS_SUCCESS, IoCreateSymbolicLink(&linkName, &deviceName));
    ASSERT_EQ(STATUS_SUCCESS, qv::kernel::PublishDriver(&m_driver));
  }

  void TearDown() override {
    qv::kernel::UnpublishDriver(&m_driver);
    UNICODE_STRING linkName;
    RtlInitUnicodeString(&linkName, u"\\DosDevices\\QvIoTest0");
    (void)IoDeleteSymbolicLink(&linkName);
    if (m_deviceObject) IoDeleteDevice(m_deviceObject);
  }

  static DeviceHandle Open() {
    return qv::sys::OpenDevice(kOpenName, qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE, 0, qv::sys::OPEN_EXISTING,
                               qv::sys::FILE_FLAG_OVERLAPPED);
  }

  qv::kernel::ManualClock m_clock;
  qv::kernel::Kernel m_kernel{m_clock};
  DRIVER_OBJECT m_driver{};
  PDEVICE_OBJECT m_deviceObject = nullptr;
  TestDevice* m_device = nullptr;
};

TEST_F(IoManagerTest, CreateIsSentThroughTheDosDeviceLinkAndAZeroedExtension) {
  EXPECT_EQ(m_deviceObject, m_driver.DeviceObject);
  EXPECT_EQ(nullptr, m_deviceObject->NextDevice);
  EXPECT_EQ(kDeviceType, m_deviceObject->DeviceType);
  EXPECT_NE(0u, m_deviceObject->Flags & DO_EXCLUSIVE);
  EXPECT_EQ(0, m_device->majorCount);
  EXPECT_EQ(nullptr, m_device->timerIrp);

  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  ASSERT_EQ(1, m_device->majorCount);
  EXPECT_EQ(IRP_MJ_CREATE, m_device->majors[0]);
  ASSERT_NE(nullptr, m_device->files[0]);
  EXPECT_EQ(m_deviceObject, m_device->files[0]->DeviceObject);
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

TEST_F(IoManagerTest, ANewDeviceHeadsTheChainWithEveryExtensionByteZero) {
  constexpr ULONG kSize = 100;
  PDEVICE_OBJECT second = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoCreateDevice(&m_driver, kSize, nullptr, kDeviceType, 0, FALSE, &second));
  EXPECT_EQ(second, m_driver.DeviceObject);
  EXPECT_EQ(m_deviceObject, second->NextDevice);
  EXPECT_EQ(0u, second->Flags & DO_EXCLUSIVE);
  const auto* bytes = static_cast<const UCHAR*>(second->DeviceExtension);
  EXPECT_EQ(std::vector<UCHAR>(kSize, 0), std::vector<UCHAR>(bytes, bytes + kSize));
  IoDeleteDevice(second);
  EXPECT_EQ(m_deviceObject, m_driver.DeviceObject);
}

TEST_F(IoManagerTest, TakenNamesAndUnknownLinksAreRefused) {
  UNICODE_STRING deviceName;
  UNICODE_STRING linkName;
  RtlInitUnicodeString(&deviceName, u"\\Device\\QvIoTest0");
  RtlInitUnicodeString(&linkName, u"\\DosDevices\\QvIoTest0");
  PDEVICE_OBJECT second = nullptr;
  EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION,
            IoCreateDevice(&m_driver, 0, &deviceName, kDeviceType, 0, FALSE, &second));
  EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION, IoCreateSymbolicLink(&linkName, &deviceName));
  UNICODE_STRING otherLink;
  RtlInitUnicodeString(&otherLink, u"\\DosDevices\\QvIoTest9");
  EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, IoDeleteSymbolicLink(&otherLink));

  EXPECT_EQ(qv::sys::kInvalidHandleValue,
            qv::sys::OpenDevice("\\\\.\\QvIoTest9", qv::sys::GENERIC_READ, 0, qv::sys::OPEN_EXISTING, 0));
  EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());
}

TEST_F(IoManagerTest, UnpublishingTakesTheNameAwayAndATakenNameIsNotPublished) {
  qv::kernel::UnpublishDriver(&m_driver);
  EXPECT_EQ(qv::sys::kInvalidHandleValue, Open());
  EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());
  ASSERT_EQ(STATUS_SUCCESS, qv::kernel::PublishDriver(&m_driver));
  EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION, qv::kernel::PublishDriver(&m_driver));
  const DeviceHandle h = Open();
  EXPECT_NE(qv::sys::kInvalidHandleValue, h) << "the failed publish left the first registration alone";
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

TEST_F(IoManagerTest, ARefusedCreateFailsTheOpenWithItsError) {
  m_device->createStatus = STATUS_DEVICE_BUSY;
  EXPECT_EQ(qv::sys::kInvalidHandleValue, Open());
  EXPECT_EQ(qv::sys::kErrorBusy, qv::sys::GetLastError());
  m_device->createStatus = STATUS_SUCCESS;
  const DeviceHandle h = Open();
  EXPECT_NE(qv::sys::kInvalidHandleValue, h) << "a refused create leaves the device free";
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

TEST_F(IoManagerTest, CloseSendsCleanupThenCloseOnTheSameFile) {
  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  ASSERT_TRUE(qv::sys::CloseDevice(h));
  ASSERT_EQ(3, m_device->majorCount);
  EXPECT_EQ(IRP_MJ_CREATE, m_device->majors[0]);
  EXPECT_EQ(IRP_MJ_CLEANUP, m_device->majors[1]);
  EXPECT_EQ(IRP_MJ_CLOSE, m_device->majors[2]);
  EXPECT_EQ(m_device->files[0], m_device->files[1]);
  EXPECT_EQ(m_device->files[0], m_device->files[2]);
}

/// A second driver of the same dispatch routines, with one device that admits many handles.
class SharedDevice {
 public:
  explicit SharedDevice(const DRIVER_OBJECT& like) {
    std::copy(std::begin(like.MajorFunction), std::end(like.MajorFunction), std::begin(m_driver.MajorFunction));
    RtlInitUnicodeString(&m_deviceName, u"\\Device\\QvIoShared0");
    RtlInitUnicodeString(&m_linkName, u"\\DosDevices\\QvIoShared0");
    EXPECT_EQ(STATUS_SUCCESS, IoCreateDevice(&m_driver, sizeof(TestDevice), &m_deviceName, kDeviceType, 0, FALSE,
                                             &m_object));
    EXPECT_EQ(STATUS_SUCCESS, IoCreateSymbolicLink(&m_linkName, &m_deviceName));
    EXPECT_EQ(STATUS_SUCCESS, qv::kernel::PublishDriver(&m_driver));
  }
  ~SharedDevice() {
    qv::kernel::UnpublishDriver(&m_driver);
    (void)IoDeleteSymbolicLink(&m_linkName);
    if (m_object) IoDeleteDevice(m_object);
  }
  SharedDevice(const SharedDevice&) = delete;
  SharedDevice& operator=(const SharedDevice&) = delete;

  PDEVICE_OBJECT Object() const { return m_object; }
  TestDevice* Device() const { return Extension(m_object); }
  static DeviceHandle Open() {
    return qv::sys::OpenDevice("\\\\.\\QvIoShared0", qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE, 0,
                               qv::sys::OPEN_EXISTING, 0);
  }

 private:
  DRIVER_OBJECT m_driver{};
  UNICODE_STRING m_deviceName;
  UNICODE_STRING m_linkName;
  PDEVICE_OBJECT m_object = nullptr;
};

TEST_F(IoManagerTest, EachHandleHasAFileOfItsOwnFromCreateToClose) {
  SharedDevice shared(m_driver);
  ASSERT_NE(nullptr, shared.Object());
  TestDevice* device = shared.Device();
  const DeviceHandle first = SharedDevice::Open();
  const DeviceHandle second = SharedDevice::Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, first);
  ASSERT_NE(qv::sys::kInvalidHandleValue, second);
  ASSERT_EQ(2, device->majorCount);
  PFILE_OBJECT firstFile = device->files[0];
  PFILE_OBJECT secondFile = device->files[1];
  ASSERT_NE(nullptr, firstFile);
  EXPECT_NE(firstFile, secondFile);
  EXPECT_EQ(shared.Object(), firstFile->DeviceObject);
  EXPECT_EQ(shared.Object(), secondFile->DeviceObject);

  // Each handle's requests carry its own file.
  const UCHAR in = 1;
  UCHAR out = 0;
  uint32_t bytes = 0;
  ASSERT_TRUE(qv::sys::DeviceIoControl(second, kEchoReversed, &in, 1, &out, 1, &bytes, nullptr));
  EXPECT_EQ(secondFile, device->controlFile);
  ASSERT_TRUE(qv::sys::DeviceIoControl(first, kEchoReversed, &in, 1, &out, 1, &bytes, nullptr));
  EXPECT_EQ(firstFile, device->controlFile);

  // Cleanup and close come for the handle closed, and only for it.
  ASSERT_TRUE(qv::sys::CloseDevice(second));
  ASSERT_EQ(4, device->majorCount);
  EXPECT_EQ(IRP_MJ_CLEANUP, device->majors[2]);
  EXPECT_EQ(IRP_MJ_CLOSE, device->majors[3]);
  EXPECT_EQ(secondFile, device->files[2]);
  EXPECT_EQ(secondFile, device->files[3]);
  ASSERT_TRUE(qv::sys::DeviceIoControl(first, kEchoReversed, &in, 1, &out, 1, &bytes, nullptr))
      << "the other handle stays open";
  ASSERT_TRUE(qv::sys::CloseDevice(first));
  ASSERT_EQ(6, device->majorCount);
  EXPECT_EQ(IRP_MJ_CLEANUP, device->majors[4]);
  EXPECT_EQ(IRP_MJ_CLOSE, device->majors[5]);
  EXPECT_EQ(firstFile, device->files[4]);
  EXPECT_EQ(firstFile, device->files[5]);
}

TEST_F(IoManagerTest, MethodBufferedCopiesTheInputInAndInformationBytesOut) {
  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  const std::array<UCHAR, 3> in{1, 2, 3};
  std::array<UCHAR, 8> out;
  out.fill(0xEE);
  uint32_t bytes = 0;
  ASSERT_TRUE(qv::sys::DeviceIoControl(h, kEchoReversed, in.data(), in.size(), out.data(), out.size(), &bytes,
                                       nullptr));
  EXPECT_EQ(3u, bytes);
  const std::array<UCHAR, 8> expected{3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(expected, out) << "only Information bytes of the system buffer reach the caller";
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

TEST_F(IoManagerTest, FinalStatusesBecomeTheCallersLastErrors) {
  struct Case {
    NTSTATUS status;
    uint32_t error;
  };
  const Case cases[] = {
      {STATUS_SUCCESS, qv::sys::kErrorSuccess},
      {STATUS_CANCELLED, qv::sys::kErrorOperationAborted},
      {STATUS_INVALID_PARAMETER, qv::sys::kErrorInvalidParameter},
      {STATUS_DEVICE_BUSY, qv::sys::kErrorBusy},
      {STATUS_IO_DEVICE_ERROR, qv::sys::kErrorGenFailure},
      {STATUS_ADAPTER_HARDWARE_ERROR, qv::sys::kErrorGenFailure},
  };
  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  for (const Case& c : cases) {
    uint32_t bytes = 0;
    const bool ok = qv::sys::DeviceIoControl(h, kFailWith, &c.status, sizeof c.status, nullptr, 0, &bytes, nullptr);
    EXPECT_EQ(c.error == 0, ok) << std::hex << c.status;
    EXPECT_EQ(c.error, qv::sys::GetLastError()) << std::hex << c.status;
  }
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

TEST_F(IoManagerTest, APendingControlIsCompletedByTheDpcOfItsTimer) {
  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  qv::sys::Event event(true, false);
  qv::sys::OVERLAPPED ov{};
  ov.hEvent = &event;
  ULONG answer = 0;
  EXPECT_FALSE(qv::sys::DeviceIoControl(h, kPendUntilTimer, nullptr, 0, &answer, sizeof answer, nullptr, &ov));
  EXPECT_EQ(qv::sys::kErrorIoPending, qv::sys::GetLastError());

  m_clock.Advance(kTimerDelay - 1);
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  uint32_t bytes = 0;
  EXPECT_FALSE(qv::sys::GetOverlappedResult(h, &ov, &bytes, false));
  EXPECT_EQ(qv::sys::kErrorIoIncomplete, qv::sys::GetLastError());

  m_clock.Advance(1);
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  ASSERT_TRUE(qv::sys::GetOverlappedResult(h, &ov, &bytes, false));
  EXPECT_EQ(sizeof answer, bytes);
  EXPECT_EQ(kTimerAnswer, answer);
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

int g_readRoutines = 0;
uint32_t g_readError = 0;
uint32_t g_readBytes = 0;
uint32_t g_readThread = 0;

void ReadDone(uint32_t error, uint32_t bytes, qv::sys::OVERLAPPED*) {
  ++g_readRoutines;
  g_readError = error;
  g_readBytes = bytes;
  g_readThread = qv::sys::CurrentThreadId();
}

TEST_F(IoManagerTest, CancelIoRunsTheCancelRoutinesAndNoCompletionFollows) {
  g_readRoutines = 0;
  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  qv::sys::Event event(true, false);
  qv::sys::OVERLAPPED controlOv{};
  controlOv.hEvent = &event;
  std::array<UCHAR, 32> out{};
  const ULONG in = 5;
  EXPECT_FALSE(qv::sys::DeviceIoControl(h, kHold, &in, sizeof in, out.data(), out.size(), nullptr, &controlOv));
  EXPECT_EQ(qv::sys::kErrorIoPending, qv::sys::GetLastError());
  EXPECT_EQ(out.data(), m_device->mdlAddress) << "the output buffer is locked in the IRP's MDL";
  EXPECT_EQ(out.size(), m_device->mdlBytes);

  std::array<UCHAR, 16> buffer{};
  qv::sys::OVERLAPPED readOv{};
  ASSERT_TRUE(qv::sys::ReadFileEx(h, buffer.data(), buffer.size(), &readOv, ReadDone));

  ASSERT_TRUE(qv::sys::CancelIo(h));
  EXPECT_EQ(2, m_device->cancelled);
  EXPECT_EQ(nullptr, TakeHeld(m_device));
  EXPECT_TRUE(qv::sys::HasOverlappedIoCompleted(&controlOv));
  uint32_t bytes = 0;
  EXPECT_FALSE(qv::sys::GetOverlappedResult(h, &controlOv, &bytes, false));
  EXPECT_EQ(qv::sys::kErrorOperationAborted, qv::sys::GetLastError());
  EXPECT_EQ(0u, qv::sys::SleepEx(0, true)) << "a cancelled read's routine never runs";
  EXPECT_EQ(0, g_readRoutines);
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

TEST_F(IoManagerTest, AReadCompletesOnlyInTheIssuingThreadsAlertableWait) {
  g_readRoutines = 0;
  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  std::array<UCHAR, 16> buffer{};
  qv::sys::OVERLAPPED ov{};
  ASSERT_TRUE(qv::sys::ReadFileEx(h, buffer.data(), buffer.size(), &ov, ReadDone));
  EXPECT_EQ(buffer.data(), m_device->mdlAddress) << "a direct-I/O read gets the caller's buffer in an MDL";
  EXPECT_EQ(buffer.size(), m_device->mdlBytes);

  // Another thread completes it, as the driver's DPC thread would.
  std::thread completer([&] {
    PIRP irp = TakeHeld(m_device);
    ASSERT_NE(nullptr, irp);
    std::memset(MmGetSystemAddressForMdl(irp->MdlAddress), 0xAB, MmGetMdlByteCount(irp->MdlAddress));
    CompleteWith(irp, STATUS_SUCCESS, MmGetMdlByteCount(irp->MdlAddress));
  });
  completer.join();
  EXPECT_EQ(0, g_readRoutines) << "the routine waits for the issuing thread's alertable wait";
  EXPECT_EQ(0u, qv::sys::SleepEx(0, false));
  EXPECT_EQ(0, g_readRoutines) << "a wait that is not alertable runs no routine";

  EXPECT_EQ(qv::sys::kWaitIoCompletion, qv::sys::SleepEx(qv::sys::kInfinite, true));
  EXPECT_EQ(1, g_readRoutines);
  EXPECT_EQ(0u, g_readError);
  EXPECT_EQ(buffer.size(), g_readBytes);
  EXPECT_EQ(qv::sys::CurrentThreadId(), g_readThread);
  std::array<UCHAR, 16> expected;
  expected.fill(0xAB);
  EXPECT_EQ(expected, buffer);
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

// The child runs the same test: its own kernel and driver publish the same name, and its open must be refused
// while the parent holds the device.
TEST_F(IoManagerTest, AnExclusiveDeviceRefusesASecondOpenAlsoInAnotherProcess) {
  if (qv::test::ChildRole() == "open") {
    ::setenv("XDG_RUNTIME_DIR", std::getenv("QV_TEST_PARENT_RUNTIME"), 1);  // the parent's lock files
    const DeviceHandle h = Open();
    qv::test::TellParent(h == qv::sys::kInvalidHandleValue
                             ? "refused " + std::to_string(qv::sys::GetLastError()) + " creates " +
                                   std::to_string(m_device->majorCount)
                             : "opened");
    _exit(0);
  }
  if (!qv::test::ChildRole().empty()) _exit(0);  // not this test's child

  ::setenv("QV_TEST_PARENT_RUNTIME", m_root.runtime().c_str(), 1);
  const DeviceHandle h = Open();
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  EXPECT_EQ(qv::sys::kInvalidHandleValue, Open());
  EXPECT_EQ(qv::sys::kErrorAccessDenied, qv::sys::GetLastError());
  EXPECT_EQ(1, m_device->majorCount) << "a refused open sends no create";
  {
    auto child = qv::test::StartThisTestAs("open");
    ASSERT_TRUE(child.started());
    std::string line;
    do {
      line = child.ReadLine();
    } while (!line.empty() && line.rfind("refused", 0) != 0 && line != "opened");
    EXPECT_EQ("refused " + std::to_string(qv::sys::kErrorAccessDenied) + " creates 0", line);
    EXPECT_EQ(0, child.Wait());
  }
  EXPECT_TRUE(qv::sys::CloseDevice(h));
}

}  // namespace
