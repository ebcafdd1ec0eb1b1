#include "platform/kernel/Machine.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/Kernel.h"
#include "platform/sys/DemandHook.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"

namespace qv::kernel {
namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr char16_t kServicesPath[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";

struct DriverRegistration {
  std::string serviceName;
  DriverEntryRoutine entry = nullptr;
};

struct Registrations {
  std::mutex mutex;
  DriverRegistration driver;        // guarded by mutex
  BoardFactory factory = nullptr;   // guarded by mutex
};

Registrations& TheRegistrations() {
  static auto* registrations = new Registrations;  // never destroyed: the exit handler runs after statics go
  return *registrations;
}

DriverRegistration RegisteredDriver() {
  Registrations& registrations = TheRegistrations();
  std::lock_guard lock(registrations.mutex);
  return registrations.driver;
}

// Set while this thread boots a machine, loads its driver or takes it down: the demand hook must not start over
// when DriverEntry opens the service's keys, nor wait for the lock this thread holds.
thread_local bool t_inMachine = false;

class MachineWork {
 public:
  MachineWork() : m_outer(t_inMachine) { t_inMachine = true; }
  ~MachineWork() { t_inMachine = m_outer; }
  MachineWork(const MachineWork&) = delete;
  MachineWork& operator=(const MachineWork&) = delete;

 private:
  const bool m_outer;
};

std::string Hex(NTSTATUS status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// A note of the machine's own in the kernel layer's log.
void Note(const std::string& text) { ErrorLog::Instance().WriteText("machine: " + text); }

// Why no machine boots: on standard error for the person who started the program, and in the log.
void ReportRefusal(const std::string& reason) {
  std::fprintf(stderr, "machine: %s; no machine boots\n", reason.c_str());
  std::fflush(stderr);
  Note(reason + "; no machine boots");
}

// The board models of the description, by the registered factory; none without a factory. False when the
// factory refuses a board.
bool BuildBoards(const MachineDescription& description, std::vector<std::unique_ptr<PciDeviceModel>>* models,
                 std::string* error) {
  BoardFactory factory = nullptr;
  {
    Registrations& registrations = TheRegistrations();
    std::lock_guard lock(registrations.mutex);
    factory = registrations.factory;
  }
  models->clear();
  if (factory == nullptr) return true;
  for (const BoardDescription& board : description.boards) {
    std::unique_ptr<PciDeviceModel> model = factory(board);
    if (!model) {
      *error = "[Board" + std::to_string(board.index) + "]: the board model refuses its description";
      models->clear();
      return false;
    }
    models->push_back(std::move(model));
  }
  return true;
}

void DemandHook();

}  // namespace

/// The process's one machine, booted on first use, and whichever machine is current.
class ProcessMachine {
 public:
  static ProcessMachine& Instance() {
    static auto* machine = new ProcessMachine;  // never destroyed: the exit handler and late calls reach it
    return *machine;
  }

  /// The first use: boots the process's machine unless one is current, and loads the driver once.
  void OnDemand() {
    if (t_inMachine || RegisteredDriver().entry == nullptr) return;
    // The hook runs inside calls that leave the thread's last error alone.
    const uint32_t lastError = sys::GetLastError();
    {
      std::lock_guard lock(m_mutex);
      MachineWork work;
      if (m_current == nullptr && m_state == State::kIdle) Boot();
      if (m_current != nullptr) (void)m_current->LoadLocked();
    }
    sys::SetLastError(lastError);
  }

  void Restart() {
    std::lock_guard lock(m_mutex);
    MachineWork work;
    if (m_state == State::kExited) return;
    TakeDown();
    m_state = State::kIdle;
  }

  void AtExit() {
    std::lock_guard lock(m_mutex);
    MachineWork work;
    TakeDown();
    m_state = State::kExited;
  }

  // A test's machine becomes current; the lock is held.
  void Attach(Machine* machine) {
    if (m_current != nullptr) {
      BugCheck("a second machine (the process-wide machine runs until RestartMachine() takes it down)");
    }
    m_current = machine;
  }
  void Detach(Machine* machine) {
    if (m_current == machine) m_current = nullptr;
  }

  /// Boots, loads and shutdowns happen one at a time under it.
  std::mutex& Lock() { return m_mutex; }

 private:
  enum class State { kIdle, kUp, kRefused, kExited };

  // The lock is held.
  void Boot() {
    MachineDescription description;
    std::string error;
    if (!ReadMachineDescription(MachineDescriptionPath(), &description, &error)) {
      m_state = State::kRefused;
      ReportRefusal(error);
      return;
    }
    if (Kernel::Installed() != nullptr) {
      BugCheck("the process-wide machine cannot boot beside a test's kernel: build a qv::kernel::Machine on it");
    }
    m_kernel = std::make_unique<Kernel>();
    std::vector<std::unique_ptr<PciDeviceModel>> models;
    if (!BuildBoards(description, &models, &error)) {
      m_kernel.reset();
      m_state = State::kRefused;
      ReportRefusal(MachineDescriptionPath() + ": " + error);
      return;
    }
    m_machine.reset(new Machine(*m_kernel, std::move(description), std::move(models), Machine::ProcessWide{}));
    m_current = m_machine.get();
    m_state = State::kUp;
    if (!m_atExitRegistered) {
      // Made now, its destructor runs before the statics constructed so far are destroyed; being this library's
      // own, it also runs when a host unloads the library (a plug-in's manager), where an atexit handler (under
      // ThreadSanitizer, which registers those for the whole process) would be called after its code is gone.
      m_atExitRegistered = true;
      struct ExitHandler {
        ~ExitHandler() { ProcessMachine::Instance().AtExit(); }
      };
      static const ExitHandler handler;
    }
  }

  // The lock is held.
  void TakeDown() {
    if (m_machine) {
      Detach(m_machine.get());
      m_machine.reset();
    }
    m_kernel.reset();
  }

  std::mutex m_mutex;
  Machine* m_current = nullptr;       // the rest guarded by m_mutex
  State m_state = State::kIdle;       // of the process's machine
  std::unique_ptr<Kernel> m_kernel;   // the process's machine's, destroyed after it
  std::unique_ptr<Machine> m_machine;
  bool m_atExitRegistered = false;
};

namespace {

void DemandHook() { ProcessMachine::Instance().OnDemand(); }

}  // namespace

void SetBoardFactory(BoardFactory factory) {
  Registrations& registrations = TheRegistrations();
  std::lock_guard lock(registrations.mutex);
  registrations.factory = factory;
}

void RegisterDriver(const char* serviceName, DriverEntryRoutine driverEntry) {
  if (serviceName == nullptr || *serviceName == '\0' || driverEntry == nullptr) {
    BugCheck("RegisterDriver without a service name or a DriverEntry");
  }
  {
    Registrations& registrations = TheRegistrations();
    std::lock_guard lock(registrations.mutex);
    registrations.driver = {serviceName, driverEntry};
  }
  if (!sys::SetDemandHook(DemandHook)) BugCheck("another demand hook is set in platform/sys");
}

std::string ServiceKeyPath(const std::string& serviceName) { return kServicesKey + serviceName; }

void RestartMachine() { ProcessMachine::Instance().Restart(); }

Machine::Machine(Kernel& kernel, MachineDescription description)
    : m_description(std::move(description)), m_processWide(false) {
  ProcessMachine& process = ProcessMachine::Instance();
  std::lock_guard lock(process.Lock());
  MachineWork work;
  if (Kernel::Installed() != &kernel) BugCheck("a machine built on a kernel that is not installed");
  process.Attach(this);
  std::string error;
  if (!BuildBoards(m_description, &m_models, &error)) BugCheck(("a test's machine: " + error).c_str());
  Boot();
}

Machine::Machine(Kernel& /*kernel*/, MachineDescription description,
                 std::vector<std::unique_ptr<PciDeviceModel>> models, ProcessWide)
    : m_description(std::move(description)), m_processWide(true), m_models(std::move(models)) {
  Boot();
}

Machine::~Machine() {
  ProcessMachine& process = ProcessMachine::Instance();
  // The process's machine goes with the lock held by whoever takes it down.
  std::unique_lock<std::mutex> lock;
  if (!m_processWide) lock = std::unique_lock(process.Lock());
  MachineWork work;
  Shutdown();
  process.Detach(this);
}

PciDeviceModel* Machine::Board(size_t index) const {
  return index < m_models.size() ? m_models[index].get() : nullptr;
}

// The lock is held and this thread does machine work.
void Machine::Boot() {
  const DriverRegistration driver = RegisteredDriver();
  m_serviceName = driver.serviceName;
  m_driverEntry = driver.entry;
  if (!m_serviceName.empty()) {
    const std::string key = ServiceKeyPath(m_serviceName);
    if (m_description.driverInstalled) {
      sys::RegKey service;
      if (const sys::LONG status = service.Create(sys::HKEY_LOCAL_MACHINE, key.c_str()); status != 0) {
        Note("cannot create the key " + key + " (error " + std::to_string(status) + ")");
      }
    } else if (const sys::LONG status = sys::RegDeleteTreeA(sys::HKEY_LOCAL_MACHINE, key.c_str());
               status != 0 && status != static_cast<sys::LONG>(sys::kErrorFileNotFound)) {
      Note("cannot delete the key " + key + " (error " + std::to_string(status) + ")");
    }
  }
  for (size_t i = 0; i < m_models.size(); ++i) {
    const BoardDescription& board = m_description.boards[i];
    std::unique_ptr<PciBus>& bus = m_buses[board.bus];
    if (!bus) bus = std::make_unique<PciBus>(board.bus);
    bus->Plug(board.device, *m_models[i]);
  }
}

NTSTATUS Machine::LoadDriver() {
  std::lock_guard lock(ProcessMachine::Instance().Lock());
  MachineWork work;
  return LoadLocked();
}

NTSTATUS Machine::LoadLocked() {
  if (m_loadTried) return m_loadStatus;
  if (m_driverEntry == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  m_loadTried = true;
  if (!m_description.driverInstalled) return m_loadStatus = STATUS_NO_SUCH_DEVICE;
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) BugCheck("a driver loaded above passive level");

  m_registryPath = kServicesPath;
  for (char c : m_serviceName) m_registryPath.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  m_registryPathString.Buffer = m_registryPath.data();
  m_registryPathString.Length = static_cast<USHORT>(m_registryPath.size() * sizeof(WCHAR));
  m_registryPathString.MaximumLength = static_cast<USHORT>(m_registryPathString.Length + sizeof(WCHAR));
  NTSTATUS status = m_driverEntry(&m_driver, &m_registryPathString);
  if (!NT_SUCCESS(status)) {
    // The driver did not stay: nothing of it is published, and it is not started again.
    Note("DriverEntry of " + m_serviceName + " failed with " + Hex(status));
    return m_loadStatus = status;
  }
  status = PublishDriver(&m_driver);
  if (!NT_SUCCESS(status)) {
    Note("the devices of " + m_serviceName + " take names in use (" + Hex(status) + "); the driver unloads");
    if (m_driver.DriverUnload != nullptr) m_driver.DriverUnload(&m_driver);
    return m_loadStatus = status;
  }
  m_loaded = true;
  return m_loadStatus = STATUS_SUCCESS;
}

// The lock is held and this thread does machine work.
void Machine::Shutdown() {
  if (m_loaded) {
    // Unpublished first, so that no open reaches a device the unload deletes.
    UnpublishDriver(&m_driver);
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) BugCheck("a driver unloaded above passive level");
    if (m_driver.DriverUnload != nullptr) m_driver.DriverUnload(&m_driver);
    m_loaded = false;
  }
  for (size_t i = 0; i < m_models.size(); ++i) {
    const BoardDescription& board = m_description.boards[i];
    m_buses.at(board.bus)->Unplug(board.device);
  }
  m_buses.clear();
  m_models.clear();
}

}  // namespace qv::kernel
