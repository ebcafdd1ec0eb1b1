#pragma once
// A stand-in for local OLE automation over the layer's transport, shaped as the class library's automation
// support: class factories registered as running, dispatch objects with a dispatch map, a dispatch driver on the
// client's side, and the application's lock count.
//
// - A class runs while a program has registered it with a ClassFactory. Single-instance: one object of that
//   program serves every client and holds a reference per client. Multiple-instance: every creation starts a
//   server process of its own and reaches the object in that process only. A class registered by a live process
//   is not taken over (the second registration fails); one a dead process left is replaced.
// - Calls run on the thread that registered the factory, from its hook (FdHook.h; the Qt attachment in a GUI
//   program), one at a time: a call that arrives while another is served, also while that one runs a modal loop,
//   waits its turn; calls reach the server inside its modal dialogs.
// - Arguments and results are 32-bit values (VT_I4); an argument goes by value or by reference (the server writes
//   it back).
// - Failures reach the client as AutomationFailure, thrown by DispatchDriver::Invoke (the class library's OLE
//   exception): an unknown dispatch id, a wrong argument count or kind, a call not answered within the caller's
//   time-out (its late answer is dropped), a server that died or a broken connection. The server goes on serving
//   its other clients.
// - Lifetime: a client's closed connection releases its reference; the last release runs the object's
//   OnFinalRelease and deletes it. Objects lock the application while they live (LockApp); when the count returns
//   to 0 and the user has no control of the program, the application's released handler runs (a program started
//   for automation ends there).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::ipc {

class Connection;

// Status codes of automation failures (the system's SCODEs).
inline constexpr int32_t DISP_E_MEMBERNOTFOUND = static_cast<int32_t>(0x80020003);
inline constexpr int32_t DISP_E_TYPEMISMATCH = static_cast<int32_t>(0x80020005);
inline constexpr int32_t DISP_E_BADPARAMCOUNT = static_cast<int32_t>(0x8002000E);
inline constexpr int32_t RPC_E_DISCONNECTED = static_cast<int32_t>(0x80010108);
inline constexpr int32_t RPC_E_TIMEOUT = static_cast<int32_t>(0x8001011F);
inline constexpr int32_t REGDB_E_CLASSNOTREG = static_cast<int32_t>(0x80040154);
inline constexpr int32_t CO_E_SERVER_EXEC_FAILURE = static_cast<int32_t>(0x80080005);
inline constexpr int32_t E_UNEXPECTED = static_cast<int32_t>(0x8000FFFF);

/// The automation switch a client starts a server with, as the class library's command-line parser knows it.
inline constexpr char kAutomationSwitch[] = "/Automation";

/// What the class library's command-line parser reports: started for automation ("/Automation" or
/// "-Automation") or embedded ("/Embedding"), letter case ignored.
struct OleSwitches {
  bool runAutomated = false;
  bool runEmbedded = false;
};
OleSwitches ParseOleSwitches(const std::vector<std::string>& args);

/// An automation failure, as the client sees it.
class AutomationFailure : public std::runtime_error {
 public:
  AutomationFailure(int32_t scode, const std::string& what) : std::runtime_error(what), m_scode(scode) {}
  int32_t scode() const { return m_scode; }

 private:
  int32_t m_scode;
};

enum class ArgKind : uint32_t {
  kI4 = 1,   // VTS_I4: a 32-bit value
  kPI4 = 2,  // VTS_PI4: a 32-bit value by reference
};

/// One method of a dispatch map: its dispatch id and the kinds of its parameters. Every method returns VT_I4.
struct DispatchEntry {
  int32_t dispid = 0;
  std::vector<ArgKind> params;
};

/// The server's side of an automation object (a CCmdTarget with a dispatch map). Lives on the factory's thread.
class DispatchObject {
 public:
  virtual ~DispatchObject() = default;
  virtual const std::vector<DispatchEntry>& DispatchMap() const = 0;
  /// Runs method `dispid`; `args` hold the arguments in order, the count and kinds already checked against the
  /// map; by-reference ones are written back to the caller. Its result is the method's.
  virtual int32_t Invoke(int32_t dispid, std::span<int32_t> args) = 0;
  /// The last client's reference is gone; the object is deleted right after.
  virtual void OnFinalRelease() {}
};

/// The application's lock count (the class library's AfxOleLockApp and AfxOleUnlockApp). Objects lock it while
/// they live. When UnlockApp brings it to 0 and the user has no control of the program, the released handler runs
/// on the unlocking thread.
void LockApp();
void UnlockApp();
int AppLockCount();
void SetAppReleasedHandler(std::function<void()> handler);
/// Whether the user controls the program (a program not started for automation: it then goes on when the last
/// client lets go).
void SetUserControl(bool userControl);
bool UserControl();

enum class Instancing { kSingle, kMultiple };

/// A class factory; RegisterRunning makes the class run in this program.
class ClassFactory {
 public:
  using Creator = std::function<std::unique_ptr<DispatchObject>()>;
  ClassFactory(std::string progId, Instancing instancing, Creator creator);
  /// Revokes the class.
  ~ClassFactory();
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  /// Registers the class as running, served by the calling thread's hook. False, with the reason in `error`, when
  /// the thread has no hook, a live process runs the class already, or (multiple-instance) the program was not
  /// started by a client for it. The starter of the program, if it waits, hears that the class runs.
  [[nodiscard]] bool RegisterRunning(std::string* error);
  /// Stops taking new clients; the clients already served stay.
  void Revoke();

  /// The clients holding the object.
  size_t Clients() const;

  /// What the factory does with calls, as it happens (a trace for developers and tests): kArrived when a call
  /// came in, kStarted and kFinished around its run.
  enum class CallEvent { kArrived, kStarted, kFinished };
  void SetCallObserver(std::function<void(CallEvent, int32_t dispid)> observer);

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

/// The client's side (the class library's dispatch driver). One thread uses a driver; calls wait without running
/// the thread's events.
class DispatchDriver {
 public:
  DispatchDriver();
  ~DispatchDriver();
  DispatchDriver(const DispatchDriver&) = delete;
  DispatchDriver& operator=(const DispatchDriver&) = delete;

  /// Connects to the running class `progId`, or starts the server the class registry names with the automation
  /// switch and waits for its class to run (at most sys::Timeouts::automationStartMs, ending at once when the
  /// server exits). False with the SCODE in `*scode`: REGDB_E_CLASSNOTREG, CO_E_SERVER_EXEC_FAILURE,
  /// RPC_E_DISCONNECTED. A dispatch held before is released first.
  bool CreateDispatch(const std::string& progId, int32_t* scode = nullptr);
  /// Releases the object (the reference of this client).
  void ReleaseDispatch();
  bool Attached() const { return m_conn != nullptr; }

  /// One argument: by value, or by reference to a value that is sent and written back.
  struct Arg {
    static Arg In(int32_t value) { return {ArgKind::kI4, value, nullptr}; }
    static Arg Ref(int32_t* value) { return {ArgKind::kPI4, 0, value}; }
    ArgKind kind;
    int32_t value;
    int32_t* ref;
  };
  /// Calls method `dispid` and returns its result; throws AutomationFailure. Waits at most
  /// sys::Timeouts::automationCallMs for the answer.
  int32_t Invoke(int32_t dispid, std::initializer_list<Arg> args = {});

 private:
  /// Connects to the endpoint at `path` and creates the object there; false when no endpoint listens there or it
  /// refused (then `*scode` is set).
  bool Connect(const std::string& path, int32_t* scode);
  /// The words of the next frame of `kind` whose first word is `id` (any for kind "created"); throws on a broken
  /// connection or the time-out.
  std::vector<uint32_t> Await(uint32_t kind, uint32_t id);
  std::unique_ptr<Connection> m_conn;
  uint32_t m_nextCall = 1;
};

}  // namespace qv::ipc
