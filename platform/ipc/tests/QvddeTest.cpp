// qvdde against a test server on a thread of this process: what arrives is printed in order, and a failing step
// is named with the error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ipc/tests/DdePeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace qv::ipc {
namespace {

// Runs the built qvdde as a separate process, so that its exit status and console text are tested
// as a user would meet them.
class QvddeTest : public qv::test::RootedTest {
 protected:
  /// Runs qvdde with `args`; its exit status, and its standard output and error together in `console`.
  int Run(const std::vector<std::string>& args, std::string& console) {
    std::vector<std::string> argv = {QVDDE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string file = m_root.dir() + "/qvdde.out";
    // The output goes to a file, not a pipe: Wait can then be called without reading meanwhile,
    // and the program cannot stall on a full pipe.
    qv::test::Process process(argv, qv::test::Process::Environment(), file);
    const int status = process.Wait();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    console = text.str();
    return status;
  }
};

TEST_F(QvddeTest, PrintsRepliesAndAdvisesInTheOrderTheyArrive) {
  // The server must have its name registered before qvdde runs, as connecting is the first thing
  // qvdde does.
  test::ServerThread server;
  ASSERT_TRUE(server.registered());
  std::string console;
  // Service, topic and the waited item are in lower case on purpose, to show that names match
  // whatever their case. The Post: command makes the server send Encoding_B for CommandIF, and the
  // wait step has its own limit after the value.
  EXPECT_EQ(0, Run({"-t", "30000", "qvmpgctrl", "maincontrol", "advise", "CommandIF", "execute",
                    "Post:CommandIF=Encoding_B", "wait", "commandif", "Encoding_B", "30000", "request",
                    "ProductID", "unadvise", "CommandIF"},
                   console));
  // The data line comes before the execute's ack, so the later wait is met by a value that has
  // already arrived. It prints the item as typed, while the data line has CommandIF.
  EXPECT_EQ(
      "advise CommandIF: started\n"
      "data CommandIF: Encoding_B\n"  // posted before the execute was acknowledged
      "execute Post:CommandIF=Encoding_B: ack\n"
      "wait commandif: Encoding_B\n"
      "request ProductID: 540\n"
      "unadvise CommandIF: stopped\n",
      console);
}

TEST_F(QvddeTest, FailingStepsExitNonZeroAndNameTheStep) {
  test::ServerThread server;
  ASSERT_TRUE(server.registered());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // The exit status tells the kind of failure: 1 for a step that failed, 2 for a connect that
  // failed, 3 for wrong usage. In the first case the advise succeeds and only the wait, limited to
  // 20, fails.
  const Case cases[] = {
      {"a wait that times out", {"QvMpgCtrl", "MainControl", "advise", "CommandIF", "wait", "CommandIF", "End_Enc_B",
                                 "20"},
       1, "qvdde: wait CommandIF End_Enc_B: failed: no such advise within the time\n"},
      {"a refused connect", {"QvMpgCtrl", "Elsewhere", "request", "ProductID"}, 2,
       "qvdde: connect QvMpgCtrl Elsewhere: failed: DMLERR_NO_CONV_ESTABLISHED (0x400a)\n"},
      {"an execute not processed", {"QvMpgCtrl", "MainControl", "execute", "Refuse", "request", "ProductID"}, 1,
       "qvdde: execute Refuse: failed: DMLERR_NOTPROCESSED (0x4009)\n"},
      {"an advise refused", {"QvMpgCtrl", "MainControl", "advise", "Progress"}, 1,
       "qvdde: advise Progress: failed: DMLERR_NOTPROCESSED (0x4009)\n"},
      {"a step without its operand", {"QvMpgCtrl", "MainControl", "request"}, 3, "usage: qvdde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string console;
    EXPECT_EQ(c.status, Run(c.args, console));
    // A search, not a comparison of the whole text, because steps that succeeded earlier may have
    // printed lines before the error, and the usage case gives only its beginning.
    EXPECT_NE(std::string::npos, console.find(c.says)) << console;
  }
}

}  // namespace
}  // namespace qv::ipc
