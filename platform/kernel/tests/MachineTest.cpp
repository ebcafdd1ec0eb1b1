// The machine with a tiny driver of the tests' own: the boards of the description become the driver's devices,
// the driver loads on the first device or registry use and once only, unloads when the machine goes (also at
// process exit), and a description without a driver or a malformed one loads nothing.

#include "platform/kernel/Machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/HalBus.h"
#include "platform/kernel/Io.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ManualClock.h"
#include "platform/kernel/ZwRegistry.h"
#include "platform/sys/Device.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Wait.h"
#include "TestPciDevice.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace {

using qv::kernel::BoardDescription;
using qv::kernel::MachineDescription;
using qv::kernel::PciIdentity;
using qv::sys::DeviceHandle;

constexpr char kService[] = "QvTiny";
constexpr char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\QvTiny\\Parameters";
constexpr PciIdentity kTinyBoard{.vendorId = 0x1234, .deviceId = 0x5678, .subsystemVendorId = 0x9ABC,
                                 .subsystemId = 0x0042, .revisionId = 1, .classCode = 0x048000,
                                 .bar0Size = 0x1000, .interruptPin = 1};
constexpr DEVICE_TYPE kDeviceType = 0xE001;
/// Answers the device's PCI bus and device number, two ULONGs.
constexpr ULONG kWhere = (kDeviceType << 16) | (0x800 << 2) | METHOD_BUFFERED;
const uint32_t kWaitMs = static_cast<uint32_t>(qv::test::kWaitLimit.count());

// ---- the tiny driver: a device per board it finds on the buses, and the board count under its Parameters key

struct TinyExtension {
  ULONG bus;
  ULONG device;
  ULONG number;
};

struct TinyDriver {
  std::atomic<int> entries{0};
  std::atomic<int> unloads{0};
  std::mutex mutex;
  std::u16string registryPath;               // guarded by mutex, as DriverEntry got it
  qv::sys::Event* entered = nullptr;         // set: DriverEntry signals it, then waits for `release`
  qv::sys::Event* release = nullptr;
  std::string unloadMarker;                  // set: the unload writes this file

  void Reset() {
    entries = 0;
    unloads = 0;
    std::lock_guard lock(mutex);
    registryPath.clear();
    entered = nullptr;
    release = nullptr;
    unloadMarker.clear();
  }
};

TinyDriver g_tiny;

std::u16string Numbered(const char16_t* prefix, ULONG number) {
  return prefix + std::u16string(1, static_cast<char16_t>(u'0' + number));
}

NTSTATUS CompleteAtOnce(PDEVICE_OBJECT /*device*/, PIRP irp) {
  irp->IoStatus = {STATUS_SUCCESS, 0};
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS TinyControl(PDEVICE_OBJECT device, PIRP irp) {
  const auto& parameters = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
  const auto* extension = static_cast<const TinyExtension*>(device->DeviceExtension);
  NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
  ULONG_PTR bytes = 0;
  if (parameters.IoControlCode == kWhere && parameters.OutputBufferLength >= 2 * sizeof(ULONG)) {
    const ULONG where[2] = {extension->bus, extension->device};
    std::memcpy(irp->AssociatedIrp.SystemBuffer, where, sizeof where);
    status = STATUS_SUCCESS;
    bytes = sizeof where;
  }
  irp->IoStatus = {status, bytes};
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

void TinyUnload(PDRIVER_OBJECT driver) {
  ++g_tiny.unloads;
  while (PDEVICE_OBJECT device = driver->DeviceObject) {
    const std::u16string link = Numbered(u"\\DosDevices\\QvTiny", static_cast<TinyExtension*>(
                                                                       device->DeviceExtension)->number);
    UNICODE_STRING linkName;
    RtlInitUnicodeString(&linkName, link.c_str());
    (void)IoDeleteSymbolicLink(&linkName);
    IoDeleteDevice(device);
  }
  std::lock_guard lock(g_tiny.mutex);
  if (!g_tiny.unloadMarker.empty()) {
    const std::string text = "unloaded " + std::to_string(g_tiny.unloads.load());
    EXPECT_TRUE(qv::test::WriteFileBytes(g_tiny.unloadMarker, {text.begin(), text.end()}));
  }
}

void WriteBoardCount(PUNICODE_STRING registryPath, ULONG count) {
  std::u16string name(registryPath->Buffer, registryPath->Length / sizeof(WCHAR));
  name += u"\\Parameters";
  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, name.c_str());
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &keyName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_VOLATILE, nullptr));
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, u"NumOfCard");
  EXPECT_EQ(STATUS_SUCCESS, ZwSetValueKey(key, &valueName, 0, REG_DWORD, &count, sizeof count));
  (void)ZwClose(key);
}

NTSTATUS TinyEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  ++g_tiny.entries;
  qv::sys::Event* entered = nullptr;
  qv::sys::Event* release = nullptr;
  {
    std::lock_guard lock(g_tiny.mutex);
    g_tiny.registryPath.assign(registryPath->Buffer, registryPath->Length / sizeof(WCHAR));
    entered = g_tiny.entered;
    release = g_tiny.release;
  }
  if (entered != nullptr) {
    entered->Set();
    EXPECT_EQ(qv::sys::kWaitObject0, release->Wait(kWaitMs));
  }
  ULONG count = 0;
  for (ULONG bus = 0; bus < 32; ++bus) {
    for (ULONG device = 0; device < 32; ++device) {
      PCI_SLOT_NUMBER slot{};
      slot.u.bits.DeviceNumber = device;
      PCI_COMMON_CONFIG config{};
      const ULONG bytes = HalGetBusData(PCIConfiguration, bus, slot.u.AsULONG, &config, PCI_COMMON_HDR_LENGTH);
      if (bytes == 0) break;
      if (bytes != PCI_COMMON_HDR_LENGTH || config.VendorID != kTinyBoard.vendorId ||
          config.type0.SubSystemID != kTinyBoard.subsystemId) {
        continue;
      }
      const std::u16string deviceName = Numbered(u"\\Device\\QvTiny", count);
      const std::u16string linkName = Numbered(u"\\DosDevices\\QvTiny", count);
      UNICODE_STRING deviceString;
      UNICODE_STRING linkString;
      RtlInitUnicodeString(&deviceString, deviceName.c_str());
      RtlInitUnicodeString(&linkString, linkName.c_str());
      PDEVICE_OBJECT object = nullptr;
      EXPECT_EQ(STATUS_SUCCESS, IoCreateDevice(driver, sizeof(TinyExtension), &deviceString, kDeviceType, 0, FALSE,
                                               &object));
      *static_cast<TinyExtension*>(object->DeviceExtension) = {bus, device, count};
      EXPECT_EQ(STATUS_SUCCESS, IoCreateSymbolicLink(&linkString, &deviceString));
      ++count;
    }
  }
  WriteBoardCount(registryPath, count);
  if (count == 0) return STATUS_NO_SUCH_DEVICE;
  driver->MajorFunction[IRP_MJ_CREATE] = CompleteAtOnce;
  driver->MajorFunction[IRP_MJ_CLEANUP] = CompleteAtOnce;
  driver->MajorFunction[IRP_MJ_CLOSE] = CompleteAtOnce;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = TinyControl;
  driver->DriverUnload = TinyUnload;
  return STATUS_SUCCESS;
}

// ---- the board model's stand-in: test devices, each line its own; a board whose "refuse" key is set is refused

struct Factory {
  std::mutex mutex;
  std::vector<BoardDescription> seen;  // guarded by mutex
};
Factory g_factory;

std::unique_ptr<qv::kernel::PciDeviceModel> TestBoard(const BoardDescription& board) {
  {
    std::lock_guard lock(g_factory.mutex);
    g_factory.seen.push_back(board);
  }
  if (board.keys.count("refuse") != 0) return nullptr;
  return std::make_unique<qv::kernel::testing::TestPciDevice>(kTinyBoard, static_cast<UCHAR>(0x0A + board.index));
}

std::vector<BoardDescription> SeenBoards() {
  std::lock_guard lock(g_factory.mutex);
  return g_factory.seen;
}

void ForgetBoards() {
  std::lock_guard lock(g_factory.mutex);
  g_factory.seen.clear();
}

// ---- the fixture

class MachineTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    qv::kernel::RegisterDriver(kService, TinyEntry);
    qv::kernel::SetBoardFactory(TestBoard);
    qv::kernel::RestartMachine();  // this case's root
    g_tiny.Reset();
    ForgetBoards();
  }
  // Down before the root goes, and before the next case brings a kernel of its own.
  void TearDown() override { qv::kernel::RestartMachine(); }

  void Describe(const std::string& text) {
    ASSERT_TRUE(qv::test::WriteFileBytes(qv::kernel::MachineDescriptionPath(), {text.begin(), text.end()}));
  }

  static DeviceHandle Open(ULONG number) {
    const std::string name = "\\\\.\\QvTiny" + std::to_string(number);
    return qv::sys::OpenDevice(name.c_str(), qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE, 0,
                               qv::sys::OPEN_EXISTING, 0);
  }

  /// The slot of the board behind the handle, as "bus:device".
  static std::string Where(DeviceHandle h) {
    ULONG where[2] = {99, 99};
    uint32_t bytes = 0;
    EXPECT_TRUE(qv::sys::DeviceIoControl(h, kWhere, nullptr, 0, where, sizeof where, &bytes, nullptr));
    return std::to_string(where[0]) + ":" + std::to_string(where[1]);
  }

  /// NumOfCard as the manager reads it; -1 when the key or value cannot be read.
  static int64_t BoardCount() {
    qv::sys::RegKey key;
    if (key.Open(qv::sys::HKEY_LOCAL_MACHINE, kParametersKey) != 0) return -1;
    uint32_t count = 0;
    if (qv::sys::RegGetDword(key.Get(), "NumOfCard", &count) != 0) return -1;
    return count;
  }

  static std::string KernelLog() { return qv::test::ReadFileText(qv::kernel::ErrorLog::FilePath()); }
};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(MachineTest, WithoutADescriptionOneBoardAndTheFirstOpenLoadsTheDriver) {
  EXPECT_EQ(0, g_tiny.entries.load());
  EXPECT_TRUE(SeenBoards().empty()) << "nothing boots before the first use";
  const DeviceHandle h = Open(0);
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  EXPECT_EQ(1, g_tiny.entries.load());
  {
    std::lock_guard lock(g_tiny.mutex);
    EXPECT_TRUE(g_tiny.registryPath == u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\QvTiny");
  }
  const auto seen = SeenBoards();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(0, seen[0].index);
  EXPECT_EQ("0:3", Where(h));
  EXPECT_EQ(1, BoardCount());
  EXPECT_EQ(qv::sys::kInvalidHandleValue, Open(1));
  EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());
  EXPECT_TRUE(qv::sys::CloseDevice(h));
  EXPECT_EQ(1, g_tiny.entries.load());
  EXPECT_EQ(0, g_tiny.unloads.load());
}

TEST_F(MachineTest, TwoBoardsOfTheDescriptionBecomeDevicesInSlotOrder) {
  Describe("[Machine]\nBoards=2\n[Board0]\nSlot=0:9\nSerial=A-1\n[Board1]\nSlot=0:3\n");
  const DeviceHandle second = Open(1);
  ASSERT_NE(qv::sys::kInvalidHandleValue, second);
  const DeviceHandle first = Open(0);
  ASSERT_NE(qv::sys::kInvalidHandleValue, first);
  // The driver numbers its devices in scan order: slot 3 before slot 9.
  EXPECT_EQ("0:3", Where(first));
  EXPECT_EQ("0:9", Where(second));
  EXPECT_EQ(2, BoardCount());
  const auto seen = SeenBoards();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ((std::map<std::string, std::string>{{"slot", "0:9"}, {"serial", "A-1"}}), seen[0].keys);
  EXPECT_EQ(3u, seen[1].device);
  EXPECT_TRUE(qv::sys::CloseDevice(first));
  EXPECT_TRUE(qv::sys::CloseDevice(second));
  EXPECT_EQ(1, g_tiny.entries.load());
}

TEST_F(MachineTest, TheFirstOpenOfTheParametersKeyLoadsTheDriverToo) {
  EXPECT_EQ(1, BoardCount()) << "the key the driver writes is there for the first reader";
  EXPECT_EQ(1, g_tiny.entries.load());
  const DeviceHandle h = Open(0);
  EXPECT_NE(qv::sys::kInvalidHandleValue, h);
  EXPECT_TRUE(qv::sys::CloseDevice(h));
  EXPECT_EQ(1, BoardCount());
  EXPECT_EQ(1, g_tiny.entries.load());
}

TEST_F(MachineTest, TwoThreadsArrivingTogetherRunDriverEntryOnce) {
  qv::sys::Event entered(true, false);
  qv::sys::Event release(true, false);
  {
    std::lock_guard lock(g_tiny.mutex);
    g_tiny.entered = &entered;
    g_tiny.release = &release;
  }
  std::atomic<DeviceHandle> firstHandle{qv::sys::kInvalidHandleValue};
  std::atomic<DeviceHandle> secondHandle{qv::sys::kInvalidHandleValue};
  std::atomic<pid_t> secondThread{0};
  bool secondWaited = false;
  {
    std::jthread first([&] { firstHandle = Open(0); });
    const bool inEntry = entered.Wait(kWaitMs) == qv::sys::kWaitObject0;
    std::jthread second([&] {
      secondThread = qv::test::KernelThreadId();
      secondHandle = Open(0);
    });
    if (inEntry) {
      // The second thread comes to wait for the load that the first is in.
      secondWaited = qv::test::WaitUntil([&] {
        const pid_t tid = secondThread.load();
        return tid != 0 && qv::test::IsThreadBlocked(tid);
      });
    }
    release.Set();
    EXPECT_TRUE(inEntry);
  }
  EXPECT_TRUE(secondWaited);
  EXPECT_EQ(1, g_tiny.entries.load());
  EXPECT_NE(qv::sys::kInvalidHandleValue, firstHandle.load());
  EXPECT_NE(qv::sys::kInvalidHandleValue, secondHandle.load()) << "the late thread finds the loaded driver";
  EXPECT_TRUE(qv::sys::CloseDevice(firstHandle));
  EXPECT_TRUE(qv::sys::CloseDevice(secondHandle));
}

TEST_F(MachineTest, AFailingDriverEntryLeavesNoDevicesAndIsNotCalledAgain) {
  Describe("[Machine]\nBoards=0\n");  // the driver finds no board and does not stay
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(qv::sys::kInvalidHandleValue, Open(0));
    EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());
  }
  EXPECT_EQ(0, BoardCount()) << "what it wrote before failing stays";
  EXPECT_EQ(1, g_tiny.entries.load());
  EXPECT_EQ(0, g_tiny.unloads.load()) << "a driver that failed to load is not unloaded";
  EXPECT_EQ(1u, Occurrences(KernelLog(), "machine: DriverEntry of QvTiny failed with 0xC000000E"));

  // A restart tries again.
  qv::kernel::RestartMachine();
  EXPECT_EQ(qv::sys::kInvalidHandleValue, Open(0));
  EXPECT_EQ(2, g_tiny.entries.load());
}

TEST_F(MachineTest, TheMachineGoingUnloadsTheDriverAndTakesTheNamesAway) {
  const DeviceHandle h = Open(0);
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  EXPECT_TRUE(qv::sys::CloseDevice(h));
  qv::kernel::RestartMachine();
  EXPECT_EQ(1, g_tiny.unloads.load());
  EXPECT_FALSE(qv::sys::UnregisterDevice("QvTiny0")) << "the name is gone with the driver";
  EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());

  // The next use boots a new machine and loads the driver again.
  EXPECT_EQ(1, BoardCount());
  EXPECT_EQ(2, g_tiny.entries.load());
}

TEST_F(MachineTest, WithoutAnInstalledDriverNothingLoadsAndTheStaleKeyGoes) {
  // An earlier boot with the driver leaves its volatile key in this runtime directory.
  ASSERT_EQ(1, BoardCount());
  qv::kernel::RestartMachine();
  g_tiny.entries = 0;
  ForgetBoards();
  Describe("[Machine]\nDriver=none\n");

  EXPECT_EQ(qv::sys::kInvalidHandleValue, Open(0));
  EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());
  EXPECT_EQ(0, g_tiny.entries.load());
  qv::sys::RegKey key;
  EXPECT_EQ(static_cast<qv::sys::LONG>(qv::sys::kErrorFileNotFound),
            key.Open(qv::sys::HKEY_LOCAL_MACHINE, kParametersKey));
  EXPECT_EQ(static_cast<qv::sys::LONG>(qv::sys::kErrorFileNotFound),
            key.Open(qv::sys::HKEY_LOCAL_MACHINE, qv::kernel::ServiceKeyPath(kService).c_str()))
      << "no service key: the driver is not installed";
  EXPECT_EQ(1u, SeenBoards().size()) << "the board is there all the same";
}

TEST_F(MachineTest, AMalformedDescriptionBootsNothingAndSaysWhyOnce) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
    size_t boardsMade;
  };
  const Case cases[] = {
      {"two boards in one slot", "[Machine]\nBoards=2\n[Board0]\nSlot=0:5\n[Board1]\nSlot=0:5\n",
       "[Board0] and [Board1] are both in slot 0:5", 0},
      {"a board the model refuses", "[Machine]\nBoards=2\n[Board0]\n[Board1]\nRefuse=yes\n",
       "[Board1]: the board model refuses its description", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::RestartMachine();
    std::filesystem::remove(qv::kernel::ErrorLog::FilePath());
    ForgetBoards();
    Describe(c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::sys::kInvalidHandleValue, Open(0));
    EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());
    EXPECT_EQ(-1, BoardCount());
    EXPECT_EQ(qv::sys::kInvalidHandleValue, Open(0));
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, Occurrences(stderrText, c.reason)) << stderrText;
    EXPECT_EQ(1u, Occurrences(KernelLog(), c.reason));
    EXPECT_EQ(0, g_tiny.entries.load());
    EXPECT_EQ(c.boardsMade, SeenBoards().size());
  }
}

TEST_F(MachineTest, ATestsMachineOnAManualClockLoadsTheDriverOnFirstUse) {
  qv::kernel::ManualClock clock;
  qv::kernel::Kernel kernel(clock);
  MachineDescription description;
  description.boards.push_back({0, 1, 2, {}});
  description.boards.push_back({1, 0, 5, {{"serial", "B-2"}}});
  {
    qv::kernel::Machine machine(kernel, description);
    ASSERT_NE(nullptr, machine.Board(0));
    ASSERT_NE(nullptr, machine.Board(1));
    EXPECT_EQ(nullptr, machine.Board(2));
    EXPECT_FALSE(machine.DriverLoaded());

    const DeviceHandle h = Open(1);
    ASSERT_NE(qv::sys::kInvalidHandleValue, h);
    EXPECT_TRUE(machine.DriverLoaded());
    EXPECT_EQ(1, g_tiny.entries.load());
    EXPECT_EQ("1:2", Where(h)) << "bus 0 is scanned before bus 1";
    EXPECT_EQ(machine.Driver(), machine.Driver()->DeviceObject->DriverObject);
    EXPECT_EQ(STATUS_SUCCESS, machine.LoadDriver());
    EXPECT_EQ(1, g_tiny.entries.load()) << "loaded once";
    EXPECT_TRUE(qv::sys::CloseDevice(h));
  }
  EXPECT_EQ(1, g_tiny.unloads.load());
  EXPECT_FALSE(qv::sys::UnregisterDevice("QvTiny0"));
}

TEST_F(MachineTest, TheProcessMachineAndATestsKernelDoNotMix) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        qv::kernel::ManualClock clock;
        qv::kernel::Kernel kernel(clock);
        (void)Open(0);
      },
      "the process-wide machine cannot boot beside a test's kernel");
  EXPECT_DEATH(
      {
        (void)BoardCount();
        qv::kernel::ManualClock clock;
        qv::kernel::Kernel kernel(clock);
      },
      "a second kernel installed");
}

// The child boots the process's machine, loads the driver and exits; the machine's exit handler unloads it.
TEST_F(MachineTest, TheProcessMachineUnloadsTheDriverAtExit) {
  const std::string marker = qv::sys::Root() + "/unload-marker";
  if (qv::test::ChildRole() == "exit") {
    {
      std::lock_guard lock(g_tiny.mutex);
      g_tiny.unloadMarker = marker;
    }
    const DeviceHandle h = Open(0);
    qv::test::TellParent(h == qv::sys::kInvalidHandleValue ? "not loaded" : "loaded");
    std::exit(0);
  }
  if (!qv::test::ChildRole().empty()) std::exit(0);  // not this test's child

  auto child = qv::test::StartThisTestAs("exit");
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(child.WaitFor("loaded"));
  EXPECT_EQ(0, child.Wait());
  EXPECT_EQ("unloaded 1", qv::test::ReadFileText(marker));
}

}  // namespace
