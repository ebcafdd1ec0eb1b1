// The local DDE's cost over the bare socket it runs on, each beside a plain Unix-socket peer that moves the same
// bytes in the same run: a request's round trip, one advise post reaching 1, 8 and 64 clients, and the server's
// peak memory with 64 clients linked.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/Dde.h"
#include "platform/ipc/DdeProtocol.h"
#include "platform/ipc/PollLoop.h"
#include "platform/ipc/Transport.h"
#include "platform/sys/UniqueFd.h"

using namespace qv::ipc;
using qv::sys::UniqueFd;

namespace {

// --- shared set-up ---

void PrivateRuntime() {
  static const bool made = [] {
    char dir[] = "/tmp/qv-ipc-bench-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    ::setenv("XDG_RUNTIME_DIR", dir, 1);
    return true;
  }();
  (void)made;
}

HDDEDATA Flag(uintptr_t v) { return reinterpret_cast<HDDEDATA>(v); }

// The sizes of the frames the DDE peers exchange, which the plain peers send as they are.
size_t FrameSize(const dde::Message& m) { return kFrameHeaderSize + dde::EncodePayload(m).size(); }
dde::Message RequestMessage() {
  dde::Message m;
  m.kind = dde::kRequest;
  m.item = "ProductID";
  m.format = CF_TEXT;
  return m;
}
dde::Message ReplyMessage() {
  dde::Message m;
  m.kind = dde::kReply;
  m.status = 1;
  m.format = CF_TEXT;
  m.hasData = true;
  m.data = {'5', '4', '0', 0};
  return m;
}
dde::Message AdviseMessage() {
  dde::Message m;
  m.kind = dde::kAdviseData;
  m.item = "CommandIF";
  m.format = CF_TEXT;
  m.hasData = true;
  m.data = {'H', 'i', 'd', 'e', '_', 'B', 0};
  return m;
}

/// A poll loop on a thread of its own: `setup` runs there first, then the loop serves until the object goes,
/// then `teardown` runs there.
class LoopThread {
 public:
  LoopThread(std::function<void()> setup, std::function<void()> teardown) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    m_wakeRead = UniqueFd(fds[0]);
    m_wakeWrite = UniqueFd(fds[1]);
    m_thread = std::thread([this, setup, teardown] {
      PollLoop loop;
      ScopedThreadHook hook(loop);
      bool stop = false;
      loop.Watch(m_wakeRead.Get(), kFdReadable, [&](unsigned) { stop = true; });
      setup();
      while (!stop) loop.RunOnce(std::chrono::milliseconds(-1));
      teardown();
    });
  }
  ~LoopThread() {
    const char stop = 1;
    (void)!::write(m_wakeWrite.Get(), &stop, 1);
    m_thread.join();
  }

 private:
  UniqueFd m_wakeRead, m_wakeWrite;
  std::thread m_thread;
};

/// The clients on a thread of their own, each connected and linked to "CommandIF" there.
template <typename Client>
std::unique_ptr<LoopThread> LinkedClients(std::vector<Client>& peers) {
  return std::make_unique<LoopThread>(
      [&peers] {
        for (auto& peer : peers) {
          peer.Connect();
          peer.Advise();
        }
      },
      [&peers] {
        for (auto& peer : peers) peer.End();
      });
}

uint32_t g_serverInst = 0;
std::atomic<int> g_links{0};
std::atomic<long> g_received{0};

HDDEDATA ServerCallback(uint32_t type, uint32_t, HCONV, HSZ, HSZ hsz2, HDDEDATA, uintptr_t, uintptr_t) {
  static const uint8_t kReply[] = "540";
  static const uint8_t kStatus[] = "Hide_B";
  switch (type) {
    case XTYP_CONNECT:
      return Flag(1);
    case XTYP_REQUEST:
      return DdeCreateDataHandle(g_serverInst, kReply, sizeof kReply, 0, hsz2, CF_TEXT, 0);
    case XTYP_ADVSTART:
      g_links.fetch_add(1);
      return Flag(1);
    case XTYP_ADVREQ:
      return DdeCreateDataHandle(g_serverInst, kStatus, sizeof kStatus, 0, hsz2, CF_TEXT, 0);
    default:
      return nullptr;
  }
}

HDDEDATA ClientCallback(uint32_t type, uint32_t, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) {
  if (type == XTYP_ADVDATA) {
    g_received.fetch_add(1, std::memory_order_release);
    return Flag(DDE_FACK);
  }
  return nullptr;
}

struct DdeServer {
  HSZ topic = nullptr, item = nullptr;
  void Start() {
    g_links = 0;
    if (DdeInitialize(&g_serverInst, ServerCallback, CBF_SKIP_REGISTRATIONS, 0) != DMLERR_NO_ERROR) std::abort();
    HSZ service = DdeCreateStringHandleA(g_serverInst, "QvMpgCtrl", CP_WINANSI);
    topic = DdeCreateStringHandleA(g_serverInst, "MainControl", CP_WINANSI);
    item = DdeCreateStringHandleA(g_serverInst, "CommandIF", CP_WINANSI);
    if (!DdeNameService(g_serverInst, service, nullptr, DNS_REGISTER)) std::abort();
  }
  void Stop() {
    DdeUninitialize(g_serverInst);
    g_serverInst = 0;
  }
};

struct DdeClient {
  uint32_t inst = 0;
  HCONV conv = nullptr;
  HSZ item = nullptr;
  void Connect() {
    if (DdeInitialize(&inst, ClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) std::abort();
    HSZ service = DdeCreateStringHandleA(inst, "QvMpgCtrl", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(inst, "MainControl", CP_WINANSI);
    item = DdeCreateStringHandleA(inst, "ProductID", CP_WINANSI);
    conv = DdeConnect(inst, service, topic, nullptr);
    if (!conv) std::abort();
  }
  void Advise() {
    HSZ status = DdeCreateStringHandleA(inst, "CommandIF", CP_WINANSI);
    if (!DdeClientTransaction(nullptr, 0, conv, status, CF_TEXT, XTYP_ADVSTART, 9999, nullptr)) std::abort();
  }
  void End() { DdeUninitialize(inst); }
};

// --- plain sockets ---

std::string PlainPath() { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/plain.sock"; }

UniqueFd PlainListen() {
  ::unlink(PlainPath().c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, PlainPath().c_str());
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.Get(), 128) != 0) {
    std::abort();
  }
  return fd;
}

UniqueFd PlainConnect() {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, PlainPath().c_str());
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  return fd;
}

bool ReadAll(int fd, uint8_t* buffer, size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* buffer, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, buffer, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// --- a request's round trip ---

void BM_DdeRequest(benchmark::State& state) {
  PrivateRuntime();
  DdeServer server;
  std::promise<void> ready;
  LoopThread thread([&] { server.Start(); ready.set_value(); }, [&] { server.Stop(); });
  ready.get_future().wait();
  PollLoop loop;
  ScopedThreadHook hook(loop);
  DdeClient client;
  client.Connect();
  for (auto _ : state) {
    HDDEDATA reply = DdeClientTransaction(nullptr, 0, client.conv, client.item, CF_TEXT, XTYP_REQUEST, 9999, nullptr);
    if (!reply) {
      state.SkipWithError("request failed");
      break;
    }
    DdeFreeDataHandle(reply);
  }
  client.End();
}
BENCHMARK(BM_DdeRequest)->UseRealTime();

void BM_PlainSocketRequest(benchmark::State& state) {
  PrivateRuntime();
  const size_t request = FrameSize(RequestMessage()), reply = FrameSize(ReplyMessage());
  UniqueFd listener = PlainListen();
  std::thread echo([&] {
    UniqueFd peer(::accept(listener.Get(), nullptr, nullptr));
    std::vector<uint8_t> in(request), out(reply, 1);
    while (ReadAll(peer.Get(), in.data(), in.size()) && WriteAll(peer.Get(), out.data(), out.size())) {
    }
  });
  {
    UniqueFd fd = PlainConnect();
    std::vector<uint8_t> out(request, 1), in(reply);
    for (auto _ : state) {
      if (!WriteAll(fd.Get(), out.data(), out.size()) || !ReadAll(fd.Get(), in.data(), in.size())) {
        state.SkipWithError("echo failed");
        break;
      }
    }
  }
  echo.join();
}
BENCHMARK(BM_PlainSocketRequest)->UseRealTime();

// --- one post reaching N clients ---
// The server posts on the benchmark's thread; the clients all live on one other thread. The server waits for the
// last client's receipt by spinning on a counter, the same way for both peers.

void WaitForReceipts(long target) {
  while (g_received.load(std::memory_order_acquire) < target) {
  }
}

void BM_DdePost(benchmark::State& state) {
  PrivateRuntime();
  const int clients = static_cast<int>(state.range(0));
  PollLoop loop;
  ScopedThreadHook hook(loop);
  DdeServer server;
  server.Start();
  g_received = 0;
  std::vector<DdeClient> peers(clients);
  {
    auto thread = LinkedClients(peers);
    loop.RunUntil([&] { return g_links.load() == clients; }, std::chrono::minutes(1));
    long target = 0;
    for (auto _ : state) {
      DdePostAdvise(g_serverInst, server.topic, server.item);
      target += clients;
      WaitForReceipts(target);
    }
  }
  server.Stop();
}
BENCHMARK(BM_DdePost)->Arg(1)->Arg(8)->Arg(64)->UseRealTime();

void BM_PlainSocketPost(benchmark::State& state) {
  PrivateRuntime();
  const int clients = static_cast<int>(state.range(0));
  const size_t size = FrameSize(AdviseMessage());
  UniqueFd listener = PlainListen();
  g_received = 0;
  std::vector<UniqueFd> servers;
  std::vector<UniqueFd> ends;
  for (int i = 0; i < clients; ++i) {
    ends.push_back(PlainConnect());
    servers.emplace_back(::accept(listener.Get(), nullptr, nullptr));
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) std::abort();
  UniqueFd wakeRead(wake[0]), wakeWrite(wake[1]);
  std::thread reader([&] {
    std::vector<pollfd> fds;
    for (auto& fd : ends) fds.push_back({fd.Get(), POLLIN, 0});
    fds.push_back({wakeRead.Get(), POLLIN, 0});
    std::vector<size_t> held(ends.size());
    std::vector<uint8_t> buffer(65536);
    for (;;) {
      if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
      if (fds.back().revents) return;
      for (size_t i = 0; i < ends.size(); ++i) {
        if (!fds[i].revents) continue;
        const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
        if (n <= 0) return;
        held[i] += static_cast<size_t>(n);
        g_received.fetch_add(static_cast<long>(held[i] / size), std::memory_order_release);
        held[i] %= size;
      }
    }
  });
  const std::vector<uint8_t> message(size, 1);
  long target = 0;
  for (auto _ : state) {
    for (auto& fd : servers) WriteAll(fd.Get(), message.data(), message.size());
    target += clients;
    WaitForReceipts(target);
  }
  const char stop = 1;
  (void)!::write(wakeWrite.Get(), &stop, 1);
  reader.join();
}
BENCHMARK(BM_PlainSocketPost)->Arg(1)->Arg(8)->Arg(64)->UseRealTime();

// --- the server's peak memory with 64 clients ---
// The server is a child process of its own, so that its peak resident size holds nothing of the clients: it
// reports its resident size when it starts serving and its peak after one post has reached every client.

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

void ServerMemory(benchmark::State& state, bool dde) {
  PrivateRuntime();
  constexpr int kClients = 64;
  int toParent[2], toChild[2];
  if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(toParent[0]);
    ::close(toChild[1]);
    const long start = StatusKiB("VmRSS:");
    char go = 0;
    if (dde) {
      PollLoop loop;
      ScopedThreadHook hook(loop);
      DdeServer server;
      server.Start();
      (void)!::write(toParent[1], &go, 1);
      loop.RunUntil([&] { return g_links.load() == kClients; }, std::chrono::minutes(1));
      DdePostAdvise(g_serverInst, server.topic, server.item);
    } else {
      UniqueFd listener = PlainListen();
      (void)!::write(toParent[1], &go, 1);
      std::vector<UniqueFd> peers;
      const size_t size = FrameSize(AdviseMessage());
      const std::vector<uint8_t> message(size, 1);
      for (int i = 0; i < kClients; ++i) peers.emplace_back(::accept(listener.Get(), nullptr, nullptr));
      for (auto& fd : peers) WriteAll(fd.Get(), message.data(), message.size());
    }
    const long figures[2] = {start, StatusKiB("VmHWM:")};
    (void)!::write(toParent[1], figures, sizeof figures);
    (void)!::read(toChild[0], &go, 1);  // the clients stay until the figures are read
    ::_exit(0);
  }
  ::close(toParent[1]);
  ::close(toChild[0]);
  char go;
  if (::read(toParent[0], &go, 1) != 1) std::abort();
  g_received = 0;
  long figures[2] = {0, 0};
  if (dde) {
    std::vector<DdeClient> peers(kClients);
    auto thread = LinkedClients(peers);
    WaitForReceipts(kClients);
    if (!ReadAll(toParent[0], reinterpret_cast<uint8_t*>(figures), sizeof figures)) std::abort();
    ::close(toChild[1]);
  } else {
    std::vector<UniqueFd> peers;
    for (int i = 0; i < kClients; ++i) peers.push_back(PlainConnect());
    const size_t size = FrameSize(AdviseMessage());
    std::vector<uint8_t> in(size);
    for (auto& fd : peers) ReadAll(fd.Get(), in.data(), in.size());
    if (!ReadAll(toParent[0], reinterpret_cast<uint8_t*>(figures), sizeof figures)) std::abort();
    ::close(toChild[1]);
  }
  ::waitpid(pid, nullptr, 0);
  ::close(toParent[0]);
  for (auto _ : state) {
  }
  state.counters["server_start_KiB"] = static_cast<double>(figures[0]);
  state.counters["server_peak_KiB"] = static_cast<double>(figures[1]);
  state.counters["server_growth_KiB"] = static_cast<double>(figures[1] - figures[0]);
}

void BM_DdeServerMemory64(benchmark::State& state) { ServerMemory(state, true); }
void BM_PlainSocketServerMemory64(benchmark::State& state) { ServerMemory(state, false); }
BENCHMARK(BM_DdeServerMemory64)->Iterations(1);
BENCHMARK(BM_PlainSocketServerMemory64)->Iterations(1);

}  // namespace
