#pragma once
// The peers the layer's tests talk to: a DDE server that speaks the command server's shape (service
// "QvMpgCtrl", topic "MainControl", advise items "CommandIF" and "ErrorMes", request items) and a client that
// records what reaches its callback. Each runs on the thread that makes it; that thread needs a hook.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ipc/Dde.h"

namespace qv::ipc::test {

/// The text of a data handle up to its terminating zero.
std::string DataText(HDDEDATA data);
/// The size of a data handle's bytes.
uint32_t DataSize(HDDEDATA data);

/// Executes, by command text:
///   "Refuse"            not processed
///   "Post:ITEM=VALUE"   sets ITEM's value and posts an advise on it
///   "Quit"              sets quit()
///   "Block"             calls onBlock() before it answers
///   anything else       acknowledged and recorded
/// Requests: "ProductID" gives "540"; "Builds" the number of advise data built so far; "InsideBuilds" those
/// built by posts inside advise-start callbacks; "Empty" no data;
/// "PostThenReply" posts an advise on "CommandIF" and then replies "reply"; an advise item its value.
/// Advise start is accepted for "CommandIF" and "ErrorMes" only; inside it the server posts an advise on the item
/// (the command server's StartStatus does so) and records how many data that built.
class TestServer {
 public:
  explicit TestServer(const char* service = "QvMpgCtrl", const char* topic = "MainControl");
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool registered() const { return m_registered; }
  uint32_t lastError() const { return m_registerError; }
  uint32_t instance() const { return m_inst; }
  /// Posts an advise on `item` with `value`, as the server itself does; the number of data built.
  int Post(const std::string& item, const std::string& value);

  bool quit() const { return m_quit; }
  int builds() const { return m_builds; }
  int disconnects() const { return m_disconnects; }
  int confirms() const { return m_confirms; }
  const std::vector<std::string>& executed() const { return m_executed; }
  /// Data built by posts made inside advise-start callbacks.
  int buildsInsideAdviseStart() const { return m_buildsInsideAdviseStart; }
  /// Called, on the server's thread, by each callback of this server before it acts.
  std::function<void(uint32_t type)> onCallback;
  std::function<void()> onBlock;

 private:
  static HDDEDATA Callback(uint32_t type, uint32_t fmt, HCONV hconv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           uintptr_t, uintptr_t);
  HDDEDATA Handle(uint32_t type, uint32_t fmt, HSZ hsz1, HSZ hsz2, HDDEDATA data);
  HDDEDATA Text(const std::string& text, HSZ item);
  std::string Name(HSZ hsz);

  uint32_t m_inst = 0;
  HSZ m_service = nullptr, m_topic = nullptr;
  bool m_registered = false;
  uint32_t m_registerError = 0;
  std::map<std::string, std::string> m_values;  // advise items by lower-case name
  bool m_quit = false;
  int m_builds = 0, m_disconnects = 0, m_confirms = 0, m_buildsInsideAdviseStart = 0;
  std::vector<std::string> m_executed;
};

/// A client of one conversation; what reaches its callback is recorded in order.
class TestClient {
 public:
  TestClient();
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  /// Connects; false with lastError() set when refused.
  bool Connect(const char* service = "QvMpgCtrl", const char* topic = "MainControl");
  /// One transaction; the result handle as DdeClientTransaction gives it.
  HDDEDATA Execute(const std::string& text, uint32_t timeoutMs = 9999);
  HDDEDATA Transact(uint32_t type, const std::string& item, uint32_t timeoutMs = 9999);
  /// A request's text, or "<none>" with the error in lastError().
  std::string Request(const std::string& item, uint32_t timeoutMs = 9999);
  uint32_t lastError() { return DdeGetLastError(m_inst); }
  HCONV conversation() const { return m_conv; }
  uint32_t instance() const { return m_inst; }

  /// "advise ITEM VALUE" and "disconnect", in the order they reached the callback, and the test's own notes.
  const std::vector<std::string>& events() const { return m_events; }
  void Note(const std::string& event) { m_events.push_back(event); }
  /// Called, on the client's thread, inside the callback after an advise is recorded.
  std::function<void(const std::string& item)> onAdvise;

 private:
  static HDDEDATA Callback(uint32_t type, uint32_t fmt, HCONV hconv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           uintptr_t, uintptr_t);
  uint32_t m_inst = 0;
  HCONV m_conv = nullptr;
  std::vector<std::string> m_events;
};

}  // namespace qv::ipc::test

#include <atomic>
#include <thread>

#include "platform/sys/UniqueFd.h"

namespace qv::ipc::test {

/// A TestServer on a thread of its own, serving from its own poll loop until the object goes.
class ServerThread {
 public:
  explicit ServerThread(const char* service = "QvMpgCtrl");
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  /// Whether the server registered its name (known once the constructor returns).
  bool registered() const { return m_registered; }

 private:
  sys::UniqueFd m_wakeRead, m_wakeWrite;
  bool m_registered = false;
  std::thread m_thread;
};

}  // namespace qv::ipc::test
