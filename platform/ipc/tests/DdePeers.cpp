/*
 * Plays both ends of a DDE conversation for tests through the DDEML calls. The static callbacks
 * receive no object, so they find their peer through thread-local state that the constructors fill
 * and the destructors clear. On the server, a post stores the value and then has DDEML call back
 * for the data, so posting, counting and answering meet in Handle. On the client, transactions
 * return their result directly, while advises and disconnects arrive through the callback and are
 * logged in order. ServerThread runs such a server on a second thread and stops it through a pipe.
 */
#include "platform/ipc/tests/DdePeers.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::ipc::test {
namespace {

// The callbacks carry no context: each thread's peers are found by their instance.
thread_local TestServer* t_server = nullptr;  // one server a thread
thread_local std::map<uint32_t, TestClient*> t_clients;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// DDEML callbacks return data handles and plain flags through the same type, so a flag travels as
// the handle's numeric value.
HDDEDATA Flag(uint32_t flag) { return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(flag)); }

}  // namespace

// The bytes "540" plus a zero give "540"; without a zero, find returns npos and the whole block is
// kept.
std::string DataText(HDDEDATA data) {
  uint32_t size = 0;
  const uint8_t* bytes = DdeAccessData(data, &size);
  if (!bytes) return "<none>";
  std::string text(reinterpret_cast<const char*>(bytes), size);
  return text.substr(0, text.find('\0'));
}

uint32_t DataSize(HDDEDATA data) { return DdeGetData(data, nullptr, 0, 0); }

TestServer::TestServer(const char* service, const char* topic) {
  if (DdeInitialize(&m_inst, Callback, CBF_SKIP_REGISTRATIONS, 0) != DMLERR_NO_ERROR) return;
  t_server = this;
  m_service = DdeCreateStringHandleA(m_inst, service, CP_WINANSI);
  m_topic = DdeCreateStringHandleA(m_inst, topic, CP_WINANSI);
  // The error is read straight after a failed registration, before another call on this instance
  // can replace it.
  m_registered = DdeNameService(m_inst, m_service, nullptr, DNS_REGISTER) != nullptr;
  if (!m_registered) m_registerError = DdeGetLastError(m_inst);
}

// t_server is cleared last, so a callback made during DdeUninitialize still finds its server.
TestServer::~TestServer() {
  if (m_inst == 0) return;
  DdeUninitialize(m_inst);
  t_server = nullptr;
}

std::string TestServer::Name(HSZ hsz) {
  char text[256] = "";
  DdeQueryStringA(m_inst, hsz, text, sizeof text, CP_WINANSI);
  return text;
}

HDDEDATA TestServer::Text(const std::string& text, HSZ item) {
  return DdeCreateDataHandle(m_inst, reinterpret_cast<const uint8_t*>(text.c_str()),
                             static_cast<uint32_t>(text.size() + 1), 0, item, CF_TEXT, 0);
}

// The value is stored first because DdePostAdvise calls back with XTYP_ADVREQ for each link on the
// item, and that branch reads m_values and raises m_builds. With two links, m_builds goes from 1
// to 3 and the result is 2.
int TestServer::Post(const std::string& item, const std::string& value) {
  m_values[Lower(item)] = value;
  HSZ hsz = DdeCreateStringHandleA(m_inst, item.c_str(), CP_WINANSI);
  const int before = m_builds;
  EXPECT_TRUE(DdePostAdvise(m_inst, m_topic, hsz));
  DdeFreeStringHandle(m_inst, hsz);
  return m_builds - before;
}

HDDEDATA TestServer::Callback(uint32_t type, uint32_t fmt, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t,
                              uintptr_t) {
  if (!t_server) {
    ADD_FAILURE() << "a server callback on a thread without a server";
    return nullptr;
  }
  if (t_server->onCallback) t_server->onCallback(type);
  return t_server->Handle(type, fmt, hsz1, hsz2, data);
}

HDDEDATA TestServer::Handle(uint32_t type, uint32_t fmt, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
  // An execute carries its command in the data and no item in hsz2, so there is no name to look
  // up.
  const std::string item = type == XTYP_EXECUTE ? std::string() : Lower(Name(hsz2));
  switch (type) {
    case XTYP_CONNECT:
      return Flag(DdeCmpStringHandles(hsz1, m_topic) == 0 && DdeCmpStringHandles(hsz2, m_service) == 0);
    case XTYP_CONNECT_CONFIRM:
      ++m_confirms;
      return Flag(1);
    case XTYP_DISCONNECT:
      ++m_disconnects;
      return Flag(1);
    case XTYP_EXECUTE: {
      if (DdeCmpStringHandles(hsz1, m_topic) != 0) return Flag(DDE_FNOTPROCESSED);
      const std::string text = DataText(data);
      // Recorded before the text is judged, so executed() also holds refused commands.
      m_executed.push_back(text);
      if (text == "Refuse") return Flag(DDE_FNOTPROCESSED);
      if (text == "Quit") m_quit = true;
      if (text == "Block" && onBlock) onBlock();
      if (text.rfind("Post:", 0) == 0) {
        // In "Post:CommandIF=Hide_B" the sign is at 14, so the item is the 9 characters from 5 and
        // the value starts at 15. A later '=' stays in the value.
        const size_t eq = text.find('=');
        Post(text.substr(5, eq - 5), text.substr(eq + 1));
      }
      return Flag(DDE_FACK);
    }
    case XTYP_REQUEST:
      if (fmt != CF_TEXT) return nullptr;
      if (item == "productid") return Text("540", hsz2);
      if (item == "builds") return Text(std::to_string(m_builds), hsz2);
      if (item == "insidebuilds") return Text(std::to_string(m_buildsInsideAdviseStart), hsz2);
      if (item == "postthenreply") {
        // Posting before returning puts the advise ahead of the reply, so the client receives it
        // while still waiting for its request.
        Post("CommandIF", m_values["commandif"]);
        return Text("reply", hsz2);
      }
      if (m_values.count(item)) return Text(m_values[item], hsz2);
      return nullptr;
    case XTYP_ADVSTART: {
      if (item != "commandif" && item != "errormes") return Flag(0);
      if (!m_values.count(item)) m_values[item] = item == "commandif" ? "Hide_B" : " ";
      // The new link exists only once this callback has returned nonzero, so the post builds
      // nothing for it. Another client already linked to the item does get data, which adds 1
      // here.
      m_buildsInsideAdviseStart += Post(item, m_values[item]);
      return Flag(1);
    }
    case XTYP_ADVREQ:
      ++m_builds;
      return Text(m_values[item], hsz2);
    case XTYP_ADVSTOP:
      return Flag(item == "commandif" || item == "errormes");
    default:
      return nullptr;
  }
}

TestClient::TestClient() {
  if (DdeInitialize(&m_inst, Callback, APPCMD_CLIENTONLY | CBF_SKIP_REGISTRATIONS, 0) == DMLERR_NO_ERROR) {
    t_clients[m_inst] = this;
  }
}

// The map entry goes last, so callbacks during the disconnect and uninitialize can still be
// matched to this client.
TestClient::~TestClient() {
  if (m_inst == 0) return;
  if (m_conv) DdeDisconnect(m_conv);
  DdeUninitialize(m_inst);
  t_clients.erase(m_inst);
}

bool TestClient::Connect(const char* service, const char* topic) {
  HSZ s = DdeCreateStringHandleA(m_inst, service, CP_WINANSI);
  HSZ t = DdeCreateStringHandleA(m_inst, topic, CP_WINANSI);
  m_conv = DdeConnect(m_inst, s, t, nullptr);
  DdeFreeStringHandle(m_inst, s);
  DdeFreeStringHandle(m_inst, t);
  return m_conv != nullptr;
}

// The command travels as data with its terminating zero counted; an execute has neither item nor
// format.
HDDEDATA TestClient::Execute(const std::string& text, uint32_t timeoutMs) {
  return DdeClientTransaction(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1),
                              m_conv, nullptr, 0, XTYP_EXECUTE, timeoutMs, nullptr);
}

// Only a request yields a data handle for the caller to free; a successful advise start or stop
// yields plain TRUE.
HDDEDATA TestClient::Transact(uint32_t type, const std::string& item, uint32_t timeoutMs) {
  HSZ hsz = DdeCreateStringHandleA(m_inst, item.c_str(), CP_WINANSI);
  HDDEDATA result = DdeClientTransaction(nullptr, 0, m_conv, hsz, CF_TEXT, type, timeoutMs, nullptr);
  DdeFreeStringHandle(m_inst, hsz);
  return result;
}

std::string TestClient::Request(const std::string& item, uint32_t timeoutMs) {
  HDDEDATA data = Transact(XTYP_REQUEST, item, timeoutMs);
  if (!data) return "<none>";
  const std::string text = DataText(data);
  DdeFreeDataHandle(data);
  return text;
}

// The callback isn't told its instance, so the client is found by conversation and the map key
// supplies the instance for the name lookup.
HDDEDATA TestClient::Callback(uint32_t type, uint32_t, HCONV hconv, HSZ, HSZ hsz2, HDDEDATA data, uintptr_t,
                              uintptr_t) {
  for (auto& [inst, client] : t_clients) {
    if (client->m_conv != hconv) continue;
    if (type == XTYP_ADVDATA) {
      char item[256] = "";
      DdeQueryStringA(inst, hsz2, item, sizeof item, CP_WINANSI);
      // Logged before onAdvise runs, so a note made there follows its advise.
      client->m_events.push_back(std::string("advise ") + item + " " + DataText(data));
      if (client->onAdvise) client->onAdvise(item);
      return Flag(DDE_FACK);
    }
    if (type == XTYP_DISCONNECT) client->m_events.push_back("disconnect");
    return nullptr;
  }
  ADD_FAILURE() << "a client callback for an unknown conversation";
  return nullptr;
}

}  // namespace qv::ipc::test

#include <fcntl.h>
#include <unistd.h>

#include <future>

#include "platform/ipc/PollLoop.h"

namespace qv::ipc::test {

ServerThread::ServerThread(const char* service) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  m_wakeRead = sys::UniqueFd(fds[0]);
  m_wakeWrite = sys::UniqueFd(fds[1]);
  std::promise<bool> ready;
  auto registered = ready.get_future();
  m_thread = std::thread([this, service, &ready] {
    PollLoop loop;
    ScopedThreadHook hook(loop);
    // Declared after the hook, the server is destroyed first, while its thread still has the hook.
    TestServer server(service);
    bool stop = false;
    loop.Watch(m_wakeRead.Get(), kFdReadable, [&](unsigned) { stop = true; });
    // Must come before the loop, since the constructor is blocked on this answer. An unregistered
    // server skips the loop and its thread ends.
    ready.set_value(server.registered());
    if (server.registered()) loop.RunUntil([&] { return stop; }, std::chrono::hours(1));
    loop.Unwatch(m_wakeRead.Get());
  });
  m_registered = registered.get();
}

// The byte makes the read end readable, which sets stop and ends RunUntil. Joining here keeps both
// pipe ends open until the thread has finished. Without a pipe no thread was started, so there is
// nothing to join.
ServerThread::~ServerThread() {
  if (!m_thread.joinable()) return;
  const char stop = 1;
  (void)!::write(m_wakeWrite.Get(), &stop, 1);
  m_thread.join();
}

}  // namespace qv::ipc::test
