// Conversations between processes (the test binary again as the child) and threads: connect, execute, request,
// hot advise links, waits, time-outs, dead peers, stale and live names, the peer check and bad input.
#include "platform/ipc/Dde.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/ipc/DdeProtocol.h"
#include "platform/ipc/PollLoop.h"
#include "platform/ipc/Transport.h"
#include "platform/ipc/tests/DdePeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace qv::ipc {
namespace {

using test::ServerThread;
using test::TestClient;
using test::TestServer;

bool Has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

class DdeTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    // A child that plays the server: registers, says so, and serves until told to quit. "Block" waits for a
    // line from the parent before it answers.
    if (qv::test::ChildRole() == "server") {
      TestServer server;
      server.onBlock = [] { qv::test::HearParent(); };
      qv::test::TellParent(server.registered() ? "ready" : "failed");
      m_loop.RunUntil([&] { return server.quit(); }, 4 * qv::test::kWaitLimit);
      ::_exit(server.quit() ? 0 : 1);
    }
  }

  /// Starts the server child, waits until its name is registered and connects `client` (if given) to it.
  void StartServer(TestClient* client = nullptr) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_server.emplace(std::string(info->test_suite_name()) + "." + info->name(), "server");
    ASSERT_TRUE(m_server->WaitFor("ready"));
    if (client) {
      ASSERT_TRUE(client->Connect());
    }
  }

  bool Serve(const std::function<bool()>& done) { return m_loop.RunUntil(done, qv::test::kWaitLimit); }

  PollLoop m_loop;
  ScopedThreadHook m_hook{m_loop};
  std::optional<qv::test::ChildProcess> m_server;
};

TEST_F(DdeTest, ConnectComparesServiceAndTopicWithoutCase) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  struct Case {
    const char* service;
    const char* topic;
    bool connected;
  };
  const Case cases[] = {
      {"qvmpgctrl", "MAINCONTROL", true},
      {"QvMpgCtrl", "MainControl", true},
      {"QvMpgCtrl2", "MainControl", false},  // no such service
      {"QvMpgCtrl", "OtherTopic", false},    // the server's callback refuses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.service) + " / " + c.topic);
    TestClient client;
    EXPECT_EQ(c.connected, client.Connect(c.service, c.topic));
    if (c.connected) {
      EXPECT_EQ("540", client.Request("ProductID"));
    } else {
      EXPECT_EQ(DMLERR_NO_CONV_ESTABLISHED, client.lastError());
    }
  }
}

TEST_F(DdeTest, TransactionsAreAnsweredAsTheServerDecides) {
  TestClient client;
  ASSERT_NO_FATAL_FAILURE(StartServer(&client));
  struct Case {
    const char* name;
    uint32_t type;
    const char* operand;  // the command or the item
    const char* text;     // the data's text, or null for TRUE or no data
    uint32_t error;
  };
  const Case cases[] = {
      {"execute acknowledged", XTYP_EXECUTE, "Show", nullptr, DMLERR_NO_ERROR},
      {"execute not processed", XTYP_EXECUTE, "Refuse", nullptr, DMLERR_NOTPROCESSED},
      {"request with data", XTYP_REQUEST, "ProductID", "540", DMLERR_NO_ERROR},
      {"request with data, any case", XTYP_REQUEST, "PRODUCTID", "540", DMLERR_NO_ERROR},
      {"request without data", XTYP_REQUEST, "Empty", nullptr, DMLERR_NOTPROCESSED},
      {"advise start of an unknown item", XTYP_ADVSTART, "Progress", nullptr, DMLERR_NOTPROCESSED},
      {"advise stop without a link", XTYP_ADVSTOP, "CommandIF", nullptr, DMLERR_NOTPROCESSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HDDEDATA result = c.type == XTYP_EXECUTE ? client.Execute(c.operand) : client.Transact(c.type, c.operand);
    EXPECT_EQ(c.error, client.lastError());
    if (c.error != DMLERR_NO_ERROR) {
      EXPECT_EQ(nullptr, result);
    } else if (c.text) {
      EXPECT_EQ(c.text, test::DataText(result));
      EXPECT_EQ(std::string(c.text).size() + 1, test::DataSize(result));  // the text and its terminating zero
      EXPECT_TRUE(DdeFreeDataHandle(result));
    } else {
      EXPECT_EQ(reinterpret_cast<HDDEDATA>(1), result);
    }
  }
  EXPECT_TRUE(client.events().empty());
}

TEST_F(DdeTest, AdviseLinkLivesFromItsAcceptanceToItsStop) {
  TestClient client;
  ASSERT_NO_FATAL_FAILURE(StartServer(&client));
  ASSERT_TRUE(client.Transact(XTYP_ADVSTART, "CommandIF"));
  // The post the server made inside its advise-start callback found no link yet.
  EXPECT_EQ("0", client.Request("InsideBuilds"));
  EXPECT_TRUE(client.events().empty());

  // The first post after the acceptance arrives at once: before the execute that caused it returns.
  ASSERT_TRUE(client.Execute("Post:CommandIF=Hide_B"));
  EXPECT_EQ(std::vector<std::string>{"advise CommandIF Hide_B"}, client.events());
  EXPECT_EQ("1", client.Request("Builds"));

  ASSERT_TRUE(client.Transact(XTYP_ADVSTOP, "commandif"));
  ASSERT_TRUE(client.Execute("Post:CommandIF=Normal_B"));
  EXPECT_EQ("1", client.Request("Builds"));
  EXPECT_EQ(1u, client.events().size());
  EXPECT_EQ(nullptr, client.Transact(XTYP_ADVSTOP, "CommandIF"));
  EXPECT_EQ(DMLERR_NOTPROCESSED, client.lastError());
}

TEST_F(DdeTest, OnePostReachesEveryLinkWithItsOwnData) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  TestClient a, b;
  ASSERT_TRUE(a.Connect());
  ASSERT_TRUE(b.Connect());
  ASSERT_TRUE(a.Transact(XTYP_ADVSTART, "CommandIF"));
  ASSERT_TRUE(b.Transact(XTYP_ADVSTART, "CommandIF"));
  ASSERT_TRUE(a.Transact(XTYP_ADVSTART, "ErrorMes"));
  // The post inside b's advise start reached a's link, not b's own.
  EXPECT_EQ(std::vector<std::string>{"advise CommandIF Hide_B"}, a.events());
  EXPECT_EQ("1", a.Request("Builds"));
  ASSERT_TRUE(a.Execute("Post:CommandIF=Encoding_B"));
  EXPECT_EQ((std::vector<std::string>{"advise CommandIF Hide_B", "advise CommandIF Encoding_B"}), a.events());
  ASSERT_TRUE(Serve([&] { return !b.events().empty(); }));
  EXPECT_EQ(std::vector<std::string>{"advise CommandIF Encoding_B"}, b.events());
  EXPECT_EQ("3", a.Request("Builds"));  // built once for each link, not once for the post
}

TEST_F(DdeTest, AdviseReachesTheCallbackInsideTheClientsOwnWait) {
  TestClient client;
  ASSERT_NO_FATAL_FAILURE(StartServer(&client));
  ASSERT_TRUE(client.Transact(XTYP_ADVSTART, "CommandIF"));
  client.onAdvise = [&](const std::string&) {
    // A transaction from inside the wait is refused.
    EXPECT_EQ(nullptr, client.Transact(XTYP_REQUEST, "ProductID"));
    client.Note(DdeErrorName(client.lastError()));
  };
  const std::string reply = client.Request("PostThenReply");
  client.Note("reply " + reply);
  EXPECT_EQ((std::vector<std::string>{"advise CommandIF Hide_B", "DMLERR_REENTRANCY", "reply reply"}),
            client.events());
  client.onAdvise = nullptr;
  EXPECT_EQ("540", client.Request("ProductID"));  // out of the wait, transactions work again
}

TEST_F(DdeTest, ClientTimesOutOnAServerThatDoesNotAnswer) {
  TestClient client;
  ASSERT_NO_FATAL_FAILURE(StartServer(&client));
  EXPECT_EQ(nullptr, client.Execute("Block", 50));
  EXPECT_EQ(DMLERR_EXECACKTIMEOUT, client.lastError());
  m_server->Send("go");
  // The late acknowledgement is dropped; the next transaction gets its own answer.
  EXPECT_EQ("540", client.Request("ProductID"));
  EXPECT_TRUE(client.Execute("Quit"));
  EXPECT_EQ(0, m_server->Wait());
}

TEST_F(DdeTest, SurvivingClientLearnsOfAKilledServer) {
  TestClient client;
  ASSERT_NO_FATAL_FAILURE(StartServer(&client));
  ASSERT_TRUE(client.Transact(XTYP_ADVSTART, "CommandIF"));
  m_server->Kill();
  ASSERT_TRUE(Serve([&] { return Has(client.events(), "disconnect"); }));
  EXPECT_EQ(nullptr, client.Execute("Show"));
  EXPECT_EQ(DMLERR_SERVER_DIED, client.lastError());
  EXPECT_EQ(nullptr, client.Transact(XTYP_ADVSTOP, "CommandIF"));
  EXPECT_EQ(DMLERR_SERVER_DIED, client.lastError());
  EXPECT_TRUE(DdeDisconnect(client.conversation()));
}

TEST_F(DdeTest, SurvivingServerLearnsOfAKilledClient) {
  if (qv::test::ChildRole() == "client") {
    TestClient client;
    const bool linked = client.Connect() && client.Transact(XTYP_ADVSTART, "CommandIF") &&
                        client.Execute("Post:CommandIF=linked");
    qv::test::TellParent(linked ? "linked" : "failed");
    qv::test::HearParent();
    ::_exit(0);
  }
  TestServer server;
  ASSERT_TRUE(server.registered());
  auto child = qv::test::StartThisTestAs("client");
  ASSERT_TRUE(Serve([&] { return server.builds() == 1; }));
  ASSERT_EQ(1, server.confirms());
  child.Kill();
  ASSERT_TRUE(Serve([&] { return server.disconnects() == 1; }));
  EXPECT_EQ(0, server.Post("CommandIF", "Hide_B"));  // its link went with it
}

TEST_F(DdeTest, StaleNameIsReplacedAndALiveOneRefused) {
  std::string error;
  const std::string folder = SocketFolder("dde", &error);
  ASSERT_FALSE(folder.empty()) << error;
  {
    // A socket file whose listener is gone, as a crashed server leaves it.
    sys::UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = SocketPath(folder, "QvMpgCtrl");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(0, ::bind(dead.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(0, ::listen(dead.Get(), 1));
  }
  TestClient client;
  ASSERT_NO_FATAL_FAILURE(StartServer(&client));  // the child replaces the stale file
  TestServer second("qvMPGctrl");
  EXPECT_FALSE(second.registered());
  EXPECT_EQ(DMLERR_SYS_ERROR, second.lastError());
  EXPECT_EQ("540", client.Request("ProductID"));
}

class OtherPeer : public Credentials {
 public:
  uint32_t OwnUid() override { return ::geteuid(); }
  std::optional<uint32_t> PeerUid(int) override { return ::geteuid() + 1; }
};

TEST_F(DdeTest, PeerOfAnotherUserIsClosedUnanswered) {
  OtherPeer other;
  ScopedCredentials credentials(other);
  ServerThread server;
  ASSERT_TRUE(server.registered());
  TestClient client;
  EXPECT_FALSE(client.Connect());
  EXPECT_EQ(DMLERR_NO_CONV_ESTABLISHED, client.lastError());
}

TEST_F(DdeTest, AnotherUserCannotReachTheSocket) {
  if (qv::test::ChildRole() == "nobody") {
    const std::string path = qv::test::HearParent();
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      qv::test::TellParent("cannot switch");
      ::_exit(1);
    }
    sys::UniqueFd fd = ConnectTo(path);
    qv::test::TellParent(fd ? "connected" : (errno == EACCES ? "EACCES" : "other"));
    ::_exit(0);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root; the credential seam shows the peer check";
  ServerThread server;
  ASSERT_TRUE(server.registered());
  auto child = qv::test::StartThisTestAs("nobody");
  child.Send(SocketPath(SocketFolder("dde", nullptr), "QvMpgCtrl"));
  EXPECT_TRUE(child.WaitFor("EACCES"));
}

/// A raw connection to the server that has been through the connect handshake.
sys::UniqueFd RawConversation() {
  sys::UniqueFd fd = ConnectTo(SocketPath(SocketFolder("dde", nullptr), "QvMpgCtrl"));
  if (!fd) return {};
  dde::Message hello;
  hello.kind = dde::kConnect;
  hello.service = "QvMpgCtrl";
  hello.topic = "MainControl";
  std::vector<uint8_t> bytes;
  AppendFrame(bytes, hello.kind, dde::EncodePayload(hello));
  if (::send(fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return {};
  return fd;
}

/// Reads until the server closes the connection; false if it stays open for the wait limit.
bool ClosedByPeer(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(qv::test::kWaitLimit.count())) <= 0) return false;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
  }
}

TEST_F(DdeTest, BadInputClosesThatConnectionOnly) {
  ServerThread server;
  ASSERT_TRUE(server.registered());
  TestClient good;
  ASSERT_TRUE(good.Connect());

  auto frame = [](uint32_t kind, uint32_t length, std::vector<uint8_t> body) {
    std::vector<uint8_t> bytes;
    const uint32_t header[2] = {kind, length};
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(header), reinterpret_cast<const uint8_t*>(header) + 8);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  auto message = [](uint32_t kind, std::vector<uint8_t> data) {
    dde::Message m;
    m.kind = kind;
    m.hasData = !data.empty();
    m.data = std::move(data);
    std::vector<uint8_t> bytes;
    AppendFrame(bytes, kind, dde::EncodePayload(m));
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool cutShort;  // the client ends its side after sending
  };
  const Case cases[] = {
      {"frame over the limit", frame(dde::kRequest, kMaxFramePayload + 1, {}), false},
      {"frame cut short", frame(dde::kRequest, 100, std::vector<uint8_t>(10)), true},
      {"unknown kind", frame(dde::kMaxKind + 1, 0, {}), false},
      {"execute text without its zero", message(dde::kExecute, {'S', 'h', 'o', 'w'}), false},
      {"reply sent to a server", message(dde::kReply, {}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys::UniqueFd raw = RawConversation();
    ASSERT_TRUE(raw);
    const auto& bytes = c.bytes;
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(raw.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (c.cutShort) ::shutdown(raw.Get(), SHUT_WR);
    EXPECT_TRUE(ClosedByPeer(raw.Get()));
    EXPECT_EQ("540", good.Request("ProductID"));  // the server goes on serving its other clients
  }
}

}  // namespace
}  // namespace qv::ipc

namespace qv::ipc {
namespace {

TEST_F(DdeTest, ClientThatDoesNotReadLosesItsConversationAndTheServerNeverBlocks) {
  TestServer server;
  ASSERT_TRUE(server.registered());
  bool adviseStarted = false;
  server.onCallback = [&](uint32_t type) { adviseStarted |= type == XTYP_ADVSTART; };
  sys::UniqueFd raw = RawConversation();
  ASSERT_TRUE(raw);
  dde::Message advise;
  advise.kind = dde::kAdviseStart;
  advise.item = "CommandIF";
  advise.format = CF_TEXT;
  std::vector<uint8_t> bytes;
  AppendFrame(bytes, advise.kind, dde::EncodePayload(advise));
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(raw.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
  ASSERT_TRUE(Serve([&] { return adviseStarted; }));

  // Each post returns at once; the data piles up for the client until its queue passes the bound.
  const std::string big(60000, 'x');
  int posts = 0;
  while (server.disconnects() == 0 && posts < 1000) {
    EXPECT_EQ(1, server.Post("CommandIF", big));
    ++posts;
  }
  EXPECT_EQ(1, server.disconnects());
  EXPECT_GE(posts * big.size(), kMaxQueuedBytes);
  EXPECT_EQ(0, server.Post("CommandIF", "Hide_B"));
  EXPECT_TRUE(ClosedByPeer(raw.Get()));
}

}  // namespace
}  // namespace qv::ipc
