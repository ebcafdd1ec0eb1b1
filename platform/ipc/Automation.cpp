/*
 * Carries method calls between a client and an object in another program, as frames of 32-bit
 * words over a connection. On the server the thread's hook drives the work: a connection is
 * accepted, its frames are read, calls go into one queue, and one at a time they are checked
 * against the dispatch map, run and answered. The object, its reference count and the queue have
 * no mutex, so they belong to the hook's thread. The client sends a frame and then polls its
 * connection until the matching answer or a deadline.
 */
#include "platform/ipc/Automation.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "platform/ipc/ClassRegistry.h"
#include "platform/ipc/FdHook.h"
#include "platform/ipc/ProgramStart.h"
#include "platform/ipc/Transport.h"
#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/Timeouts.h"

namespace qv::ipc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFolder[] = "automation";
constexpr char kEndpointVariable[] = "QV_AUTOMATION_ENDPOINT";
constexpr char kRunningReport[] = "running:";

// Frames; every payload is a list of 32-bit words.
enum Kind : uint32_t {
  kCreate = 1,   // client: create (or reach) the object; no words
  kCreated = 2,  // server: [scode]
  kInvoke = 3,   // client: [call id, dispid, argument count, (kind, value) per argument]
  kResult = 4,   // server: [call id, scode, result, value count, values...]
  kMaxKind = 4,
};

bool SendWords(Connection& conn, uint32_t kind, const std::vector<uint32_t>& words) {
  return conn.Send(kind, std::span(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4));
}

// A payload whose length is no multiple of 4 loses its tail: 10 bytes give 2 words. The copy
// spares the payload from having to be aligned for 32-bit reads.
std::vector<uint32_t> Words(const Frame& frame) {
  std::vector<uint32_t> words(frame.payload.size() / 4);
  if (!words.empty()) std::memcpy(words.data(), frame.payload.data(), words.size() * 4);
  return words;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::atomic<int> g_appLocks{0};
std::atomic<bool> g_userControl{false};
std::mutex g_handlerMutex;
std::function<void()> g_releasedHandler;

}  // namespace

// --- the command line and the application's lock count ---

OleSwitches ParseOleSwitches(const std::vector<std::string>& args) {
  OleSwitches switches;
  // "/Automation" becomes "automation" and matches; "--automation" keeps a dash and does not. A
  // lone "/" is too short to hold a flag.
  for (const auto& arg : args) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    const std::string flag = Lower(arg.substr(1));
    if (flag == "automation") switches.runAutomated = true;
    if (flag == "embedding") switches.runEmbedded = true;
  }
  return switches;
}

void LockApp() { ++g_appLocks; }

void UnlockApp() {
  // The decrement and its result are one atomic step, so of several threads letting go just the
  // one that takes the count from 1 to 0 goes on.
  if (--g_appLocks != 0 || g_userControl) return;
  std::function<void()> handler;
  {
    // The handler is copied under the mutex and run after it is freed, so it may itself call
    // SetAppReleasedHandler without deadlock.
    std::lock_guard lock(g_handlerMutex);
    handler = g_releasedHandler;
  }
  if (handler) handler();
}

int AppLockCount() { return g_appLocks; }

void SetAppReleasedHandler(std::function<void()> handler) {
  std::lock_guard lock(g_handlerMutex);
  g_releasedHandler = std::move(handler);
}

void SetUserControl(bool userControl) { g_userControl = userControl; }
bool UserControl() { return g_userControl; }

// --- the server ---

struct ClassFactory::Impl : std::enable_shared_from_this<Impl> {
  struct Client {
    std::unique_ptr<Connection> conn;
    bool holds = false;  // holds a reference to the object
    // The events last asked of the hook; 0 until the first Watch, which therefore goes through.
    unsigned watched = 0;
  };
  struct Call {
    // Weak, so a call still queued does not keep a dropped client alive; Drain skips it.
    std::weak_ptr<Client> client;
    std::vector<uint32_t> words;
  };

  std::string progId;
  Instancing instancing;
  Creator creator;
  FdHook* hook = nullptr;
  std::unique_ptr<Listener> listener;
  std::vector<std::shared_ptr<Client>> clients;
  std::unique_ptr<DispatchObject> object;
  size_t refs = 0;
  std::deque<Call> queue;
  bool busy = false;  // a call runs; those that arrive meanwhile wait in the queue
  std::function<void(CallEvent, int32_t)> observer;

  void Observe(CallEvent event, int32_t dispid) {
    if (observer) observer(event, dispid);
  }

  void OnListener() {
    while (listener) {
      sys::UniqueFd fd = listener->Accept();
      if (!fd) return;
      auto client = std::make_shared<Client>();
      client->conn = std::make_unique<Connection>(std::move(fd), kMaxKind);
      clients.push_back(client);
      Watch(client);
    }
  }

  void Watch(const std::shared_ptr<Client>& client) {
    if (!client->conn) return;
    // Writable is asked for just while output is queued, as an idle socket is nearly always
    // writable and would wake the loop again and again.
    const unsigned want = kFdReadable | (client->conn->HasQueued() ? unsigned{kFdWritable} : 0u);
    if (want == client->watched) return;
    client->watched = want;
    // The callback holds weak pointers, so it neither keeps the factory or client alive nor acts
    // on one that has gone.
    std::weak_ptr<Impl> self = shared_from_this();
    std::weak_ptr<Client> weak = client;
    hook->Watch(client->conn->fd(), want, [self, weak](unsigned events) {
      auto impl = self.lock();
      auto c = weak.lock();
      if (impl && c) impl->OnClient(c, events);
    });
  }

  void OnClient(const std::shared_ptr<Client>& client, unsigned events) {
    if (!client->conn) return;
    if ((events & kFdWritable) && !client->conn->Flush()) return Drop(client);
    if (!(events & kFdReadable)) return Watch(client);
    // The outcome is kept until the frames have been handled, so that requests which came in
    // before the peer closed are still served.
    const auto read = client->conn->ReadAvailable();
    Frame frame;
    // Create and Drain can drop this client, so its connection is tested again before each frame.
    while (client->conn && client->conn->NextFrame(frame)) {
      if (frame.kind == kCreate) {
        Create(client);
      } else if (frame.kind == kInvoke) {
        auto words = Words(frame);
        Observe(CallEvent::kArrived, words.size() > 1 ? static_cast<int32_t>(words[1]) : 0);
        queue.push_back({client, std::move(words)});
        Drain();
      }
    }
    if (read != Connection::ReadResult::kOk || (client->conn && client->conn->Bad())) return Drop(client);
    Watch(client);
  }

  void Create(const std::shared_ptr<Client>& client) {
    int32_t scode = 0;
    if (!client->holds) {
      if (!object) object = creator();
      if (object) {
        client->holds = true;
        ++refs;
      } else {
        scode = E_UNEXPECTED;
      }
    }
    if (!SendWords(*client->conn, kCreated, {static_cast<uint32_t>(scode)})) return Drop(client);
    // A multiple-instance server serves the one client that started it.
    if (instancing == Instancing::kMultiple && client->holds) CloseListener();
  }

  /// Serves the queued calls one after another, unless a call runs already (this is then a nested loop inside it).
  void Drain() {
    if (busy) return;
    // A call may destroy the ClassFactory; this reference keeps the state alive until the loop is
    // done.
    auto keep = shared_from_this();
    busy = true;
    while (!queue.empty()) {
      Call call = std::move(queue.front());
      queue.pop_front();
      auto client = call.client.lock();
      if (client && client->conn) Serve(client, call.words);
    }
    busy = false;
    // Drop leaves the object alone while a call runs, because its Invoke is still on the stack, so
    // the release is made up for here. A client that joined in the meantime reuses the object and
    // has raised refs again, which cancels the release.
    if (refs == 0 && object) FinalRelease();
  }

  void Serve(const std::shared_ptr<Client>& client, const std::vector<uint32_t>& words) {
    if (words.size() < 3) return Drop(client);
    const uint32_t callId = words[0];
    const auto dispid = static_cast<int32_t>(words[1]);
    const uint32_t argc = words[2];
    std::vector<uint32_t> reply{callId, 0, 0};
    // Two arguments need 3 + 2 * 2 = 7 words. The test comes before args is sized, so a count the
    // frame does not back up allocates nothing.
    if (words.size() != 3 + 2 * size_t{argc}) return Drop(client);
    int32_t scode = 0;
    std::vector<int32_t> args(argc);
    const DispatchEntry* entry = nullptr;
    if (!client->holds || !object) {
      scode = E_UNEXPECTED;
    } else {
      for (const auto& e : object->DispatchMap()) {
        if (e.dispid == dispid) entry = &e;
      }
      if (!entry) {
        scode = DISP_E_MEMBERNOTFOUND;
      } else if (entry->params.size() != argc) {
        scode = DISP_E_BADPARAMCOUNT;
      } else {
        for (uint32_t i = 0; i < argc; ++i) {
          // With i = 1 the kind is word 5 and the value word 6. One mismatch is enough to refuse
          // the call, as later matches do not clear the code.
          if (words[3 + 2 * i] != static_cast<uint32_t>(entry->params[i])) scode = DISP_E_TYPEMISMATCH;
          args[i] = static_cast<int32_t>(words[4 + 2 * i]);
        }
      }
    }
    if (scode == 0) {
      Observe(CallEvent::kStarted, dispid);
      reply[2] = static_cast<uint32_t>(object->Invoke(dispid, args));
      Observe(CallEvent::kFinished, dispid);
    }
    reply[1] = static_cast<uint32_t>(scode);
    // A refused call still gets four words, with a value count of 0; a successful one with two
    // arguments gets six.
    reply.push_back(scode == 0 ? argc : 0);
    if (scode == 0) {
      for (int32_t v : args) reply.push_back(static_cast<uint32_t>(v));
    }
    // The caller may have gone while its call ran.
    if (!client->conn) return;
    if (!SendWords(*client->conn, kResult, reply)) return Drop(client);
    Watch(client);
  }

  // Ends a client's connection and gives back its reference. A second call for the same client
  // finds no connection and returns, so refs falls once. The descriptor is taken off the hook
  // while it is still open.
  void Drop(const std::shared_ptr<Client>& client) {
    if (!client->conn) return;
    hook->Unwatch(client->conn->fd());
    client->conn.reset();
    std::erase(clients, client);
    if (client->holds) {
      client->holds = false;
      --refs;
      if (refs == 0 && !busy) FinalRelease();
    }
  }

  void FinalRelease() {
    // Moved out first, so a client that joins during OnFinalRelease gets a new object instead of
    // the dying one, which is deleted when this function returns.
    std::unique_ptr<DispatchObject> last = std::move(object);
    last->OnFinalRelease();
  }

  void CloseListener() {
    if (!listener) return;
    hook->Unwatch(listener->fd());
    listener.reset();
  }

  // Leaves refs and the object as they are: the object goes with this state, which a running Drain
  // can keep beyond the factory's destructor.
  void Shutdown() {
    CloseListener();
    for (auto& client : clients) {
      if (client->conn) hook->Unwatch(client->conn->fd());
      client->conn.reset();
    }
    clients.clear();
    queue.clear();
  }
};

ClassFactory::ClassFactory(std::string progId, Instancing instancing, Creator creator)
    : m_impl(std::make_shared<Impl>()) {
  m_impl->progId = std::move(progId);
  m_impl->instancing = instancing;
  m_impl->creator = std::move(creator);
}

ClassFactory::~ClassFactory() {
  if (m_impl->hook) m_impl->Shutdown();
}

bool ClassFactory::RegisterRunning(std::string* error) {
  if (m_impl->listener) return true;
  FdHook* hook = ThreadHook();
  if (!hook) {
    if (error) *error = "automation: the thread has no hook to serve the class";
    return false;
  }
  // A single-instance class listens under its plain program id, where clients look first. A
  // multiple-instance one adds the endpoint its client made up, as in "Demo.App#41-1-7", so other
  // clients do not come upon it.
  std::string name = m_impl->progId;
  if (m_impl->instancing == Instancing::kMultiple) {
    const char* endpoint = std::getenv(kEndpointVariable);
    if (!endpoint || !*endpoint) {
      if (error) *error = "automation: a multiple-instance class runs only in a server a client started for it";
      return false;
    }
    name += "#";
    name += endpoint;
  }
  const std::string folder = SocketFolder(kFolder, error);
  if (folder.empty()) return false;
  auto listener = Listener::Listen(SocketPath(folder, name), error);
  if (!listener) return false;
  m_impl->hook = hook;
  m_impl->listener = std::move(listener);
  std::weak_ptr<Impl> weak = m_impl;
  hook->Watch(m_impl->listener->fd(), kFdReadable, [weak](unsigned) {
    if (auto impl = weak.lock()) impl->OnListener();
  });
  // Reported last: the starter connects as soon as it hears this, so the listener has to be in
  // place.
  ReportToStarter(kRunningReport + name);
  return true;
}

void ClassFactory::Revoke() {
  if (m_impl->hook) m_impl->CloseListener();
}

size_t ClassFactory::Clients() const { return m_impl->refs; }

void ClassFactory::SetCallObserver(std::function<void(CallEvent, int32_t)> observer) {
  m_impl->observer = std::move(observer);
}

// --- the client ---

DispatchDriver::DispatchDriver() = default;
DispatchDriver::~DispatchDriver() = default;

void DispatchDriver::ReleaseDispatch() { m_conn.reset(); }

bool DispatchDriver::Connect(const std::string& path, int32_t* scode) {
  sys::UniqueFd fd = ConnectTo(path);
  // *scode stays untouched here, which lets CreateDispatch tell that nobody listens from a
  // refusal.
  if (!fd) return false;
  m_conn = std::make_unique<Connection>(std::move(fd), kMaxKind);
  try {
    if (!SendWords(*m_conn, kCreate, {})) throw AutomationFailure(RPC_E_DISCONNECTED, "connection broken");
    const auto words = Await(kCreated, 0);
    if (words.empty() || words[0] != 0) {
      m_conn.reset();
      if (scode) *scode = words.empty() ? E_UNEXPECTED : static_cast<int32_t>(words[0]);
      return false;
    }
  } catch (const AutomationFailure& failure) {
    m_conn.reset();
    if (scode) *scode = failure.scode();
    return false;
  }
  return true;
}

bool DispatchDriver::CreateDispatch(const std::string& progId, int32_t* scode) {
  ReleaseDispatch();
  int32_t ignored = 0;
  // The code below reads *scode to choose its next step, so a caller's null is replaced by a
  // local.
  if (!scode) scode = &ignored;
  *scode = RPC_E_DISCONNECTED;
  std::string error;
  const std::string folder = SocketFolder(kFolder, &error);
  if (folder.empty()) return false;
  const std::string runningPath = SocketPath(folder, progId);
  if (Connect(runningPath, scode)) return true;
  if (*scode != RPC_E_DISCONNECTED) return false;  // a running server refused

  const std::string server = LocalServerPath(progId);
  if (server.empty()) {
    *scode = REGDB_E_CLASSNOTREG;
    return false;
  }
  // A name of this creation alone, under which a multiple-instance server runs the class for this client only.
  static std::atomic<uint64_t> s_creations{0};
  // Process id, counter and random number, such as "4120-1-2718": the counter separates creations
  // within this process, the random number guards against a process id used again.
  const std::string endpoint = std::to_string(::getpid()) + "-" + std::to_string(++s_creations) + "-" +
                               std::to_string(std::random_device{}());
  StartOptions options;
  options.readyPrefix = kRunningReport;
  options.readyLimit = std::chrono::milliseconds(sys::CurrentTimeouts().automationStartMs);
  options.environment = {std::string(kEndpointVariable) + "=" + endpoint};
  const StartResult started = StartProgram(server, {kAutomationSwitch}, options);
  if (started.status == StartStatus::kReady) {
    // "running:Demo.App" gives "Demo.App", and a multiple-instance server's report carries the
    // endpoint as well, so one path serves both kinds.
    const std::string name = started.report.substr(std::strlen(kRunningReport));
    if (Connect(SocketPath(folder, name), scode)) return true;
    if (*scode != RPC_E_DISCONNECTED) return false;
  }
  // Another client's server may have come to run the class meanwhile.
  if (started.status != StartStatus::kReady && Connect(runningPath, scode)) return true;
  *scode = CO_E_SERVER_EXEC_FAILURE;
  return false;
}

std::vector<uint32_t> DispatchDriver::Await(uint32_t kind, uint32_t id) {
  // Fixed once, so frames that do not match cannot stretch the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(sys::CurrentTimeouts().automationCallMs);
  for (;;) {
    Frame frame;
    while (m_conn->NextFrame(frame)) {
      auto words = Words(frame);
      if (frame.kind != kind) continue;
      if (kind == kResult && (words.empty() || words[0] != id)) continue;  // a late answer to an abandoned call
      return words;
    }
    if (m_conn->Bad()) {
      m_conn.reset();
      throw AutomationFailure(RPC_E_DISCONNECTED, "automation: bad answer from the server");
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Less than a millisecond left truncates to 0 and counts as expired. This function keeps the
    // connection open here, unlike after its other failures, so the driver can go on calling; the
    // id check then drops the late answer.
    if (left <= 0) throw AutomationFailure(RPC_E_TIMEOUT, "automation: the server did not answer in time");
    pollfd pfd{m_conn->fd(), static_cast<short>(POLLIN | (m_conn->HasQueued() ? POLLOUT : 0)), 0};
    if (sys::RetryAfterSignal(-1, ::poll, &pfd, 1, static_cast<int>(left)) <= 0) continue;
    if ((pfd.revents & POLLOUT) && !m_conn->Flush()) {
      m_conn.reset();
      throw AutomationFailure(RPC_E_DISCONNECTED, "automation: the connection to the server broke");
    }
    if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
      if (m_conn->ReadAvailable() != Connection::ReadResult::kOk) {
        // Frames read before the end still count.
        while (m_conn->NextFrame(frame)) {
          auto words = Words(frame);
          if (frame.kind == kind && (kind != kResult || (!words.empty() && words[0] == id))) return words;
        }
        m_conn.reset();
        throw AutomationFailure(RPC_E_DISCONNECTED, "automation: the server has gone");
      }
    }
  }
}

int32_t DispatchDriver::Invoke(int32_t dispid, std::initializer_list<Arg> args) {
  if (!m_conn) throw AutomationFailure(E_UNEXPECTED, "automation: no object attached");
  const uint32_t id = m_nextCall++;
  std::vector<uint32_t> words{id, static_cast<uint32_t>(dispid), static_cast<uint32_t>(args.size())};
  for (const Arg& arg : args) {
    words.push_back(static_cast<uint32_t>(arg.kind));
    words.push_back(static_cast<uint32_t>(arg.ref ? *arg.ref : arg.value));
  }
  if (!SendWords(*m_conn, kInvoke, words)) {
    m_conn.reset();
    throw AutomationFailure(RPC_E_DISCONNECTED, "automation: the connection to the server broke");
  }
  const auto reply = Await(kResult, id);
  if (reply.size() < 4) throw AutomationFailure(RPC_E_DISCONNECTED, "automation: bad answer from the server");
  if (reply[1] != 0) {
    const auto scode = static_cast<int32_t>(reply[1]);
    throw AutomationFailure(scode, scode == DISP_E_MEMBERNOTFOUND   ? "automation: unknown dispatch id"
                                   : scode == DISP_E_BADPARAMCOUNT ? "automation: wrong argument count"
                                   : scode == DISP_E_TYPEMISMATCH  ? "automation: wrong argument kind"
                                                                   : "automation: the call failed");
  }
  // Both the count and the length must fit: two arguments make 4 + 2 = 6 words. Nothing is written
  // back before this, so a failed call leaves the caller's variables as they were.
  if (reply[3] != args.size() || reply.size() != 4 + args.size()) {
    throw AutomationFailure(RPC_E_DISCONNECTED, "automation: bad answer from the server");
  }
  size_t i = 0;
  for (const Arg& arg : args) {
    if (arg.ref) *arg.ref = static_cast<int32_t>(reply[4 + i]);
    ++i;
  }
  return static_cast<int32_t>(reply[2]);
}

}  // namespace qv::ipc
