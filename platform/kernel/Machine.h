#pragma once
// The machine the driver runs in: the kernel layer booted with the boards of a machine description
// (MachineDescription.h) plugged into PCI buses, and the driver, loaded on first use and unloaded at the end.
//
// The driver and the board model register themselves (RegisterDriver, SetBoardFactory). From the first
// registration of a driver on, the first device open (platform/sys OpenDevice) or registry open or create of a
// service's key (HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services\...") boots the process's machine: it
// reads $QV_ROOT/machine.ini, starts the running Kernel, plugs the boards and calls the driver's DriverEntry with
// "\Registry\Machine\System\CurrentControlSet\Services\<service>", then puts its devices behind the device calls
// (PublishDriver). Threads that arrive meanwhile wait for it; the driver's own registry calls during the load do
// not start it again. A DriverEntry that fails is not called again, and a malformed description boots nothing
// (its reason goes once to standard error and to the kernel layer's log); both until RestartMachine(). At process
// exit the machine unpublishes the devices, calls DriverUnload, unplugs the boards and stops the kernel.
//
// A unit test builds its machine itself on its own Kernel(ManualClock&) with a description given in code; while
// that Machine exists it is the one the first use loads the driver into. The process's machine refuses to boot
// beside a test's kernel, and a test's machine beside it: both are bug checks.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/Io.h"
#include "platform/kernel/MachineDescription.h"
#include "platform/kernel/PciBus.h"
#include "platform/kernel/PciDeviceModel.h"

namespace qv::kernel {

class Kernel;

/// Makes the model of one board of the description; null refuses the board's section.
using BoardFactory = std::unique_ptr<PciDeviceModel> (*)(const BoardDescription&);
/// The board model registers here; with no factory a machine plugs no boards. Applies from the next boot on.
void SetBoardFactory(BoardFactory factory);

using DriverEntryRoutine = NTSTATUS (*)(PDRIVER_OBJECT, PUNICODE_STRING registryPath);
/// The driver registers here under its service name ("QvMpg"); a later registration replaces it from the next
/// boot on. Until a driver is registered nothing boots, and the device and registry calls behave as they always
/// did.
void RegisterDriver(const char* serviceName, DriverEntryRoutine driverEntry);

/// "SYSTEM\CurrentControlSet\Services\<serviceName>", the service's key under HKEY_LOCAL_MACHINE.
std::string ServiceKeyPath(const std::string& serviceName);

/// Takes the process's machine down as at exit, if it is up, and lets the next use boot it again from the
/// description and directories then current: a simulated restart. Leaves a test's own Machine alone.
void RestartMachine();

/// Boards on their buses and the driver loaded into them, on a kernel that outlives the machine.
///
/// The machine makes the registry say whether the driver is installed: with the driver installed it creates the
/// service's key (persistent, as an installation would); with "Driver=none" it deletes that key and everything
/// below it, the volatile "Parameters" key of an earlier boot among them, so that nothing counts boards.
class Machine {
 public:
  /// A test's machine: plugs the boards of `description` (a bug check when the factory refuses one) and becomes
  /// the machine that first use loads the driver into. A bug check while another machine exists.
  Machine(Kernel& kernel, MachineDescription description);
  /// Unloads the driver and unplugs the boards.
  ~Machine();

  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  /// Loads the driver registered when the machine booted, unless that was tried before: DriverEntry at passive
  /// level, then its devices are published. The status of the first try: DriverEntry's failure,
  /// STATUS_OBJECT_NAME_COLLISION when a device name is taken (the driver is unloaded again), STATUS_NO_SUCH_DEVICE
  /// when the description installs no driver, STATUS_OBJECT_NAME_NOT_FOUND when no driver was registered.
  [[nodiscard]] NTSTATUS LoadDriver();

  /// The model plugged for board `index` of the description, or null.
  PciDeviceModel* Board(size_t index) const;
  const MachineDescription& Description() const { return m_description; }
  /// The driver object; its devices exist while the driver is loaded.
  PDRIVER_OBJECT Driver() { return &m_driver; }
  bool DriverLoaded() const { return m_loaded.load(); }

 private:
  friend class ProcessMachine;
  struct ProcessWide {};

  // The process's machine, built by its boot with the machine lock held.
  Machine(Kernel& kernel, MachineDescription description, std::vector<std::unique_ptr<PciDeviceModel>> models,
          ProcessWide);
  void Boot();
  // The machine lock is held by the caller.
  NTSTATUS LoadLocked();
  void Shutdown();

  const MachineDescription m_description;
  const bool m_processWide;
  std::vector<std::unique_ptr<PciDeviceModel>> m_models;   // one per board of the description
  std::map<ULONG, std::unique_ptr<PciBus>> m_buses;
  std::string m_serviceName;      // of the driver registered at boot; empty when there was none
  DriverEntryRoutine m_driverEntry = nullptr;
  std::u16string m_registryPath;  // what DriverEntry's registry path points at, for the machine's life
  UNICODE_STRING m_registryPathString{};
  DRIVER_OBJECT m_driver{};
  bool m_loadTried = false;       // the rest guarded by the machine lock
  NTSTATUS m_loadStatus = STATUS_SUCCESS;
  std::atomic<bool> m_loaded{false};
};

}  // namespace qv::kernel
