/*
 * Finds the peer program beside the running test binary, links to it or starts it, and reads
 * through its output for the line a test wants.
 */
#include "platform/ipc/tests/PeerSupport.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/sys/Paths.h"

namespace qv::ipc::test {

namespace {
std::string PeerBinary() { return sys::ExecutableDir() + "/qv_ipc_test_peer"; }
}  // namespace

std::string PeerLink(const std::string& dir, const std::string& name) {
  const std::string link = dir + "/" + name;
  std::error_code ec;
  // With the error code a failure, such as a link that is already there, does not throw; the path
  // is returned either way.
  std::filesystem::create_symlink(PeerBinary(), link, ec);
  return link;
}

PeerProcess::PeerProcess(const std::vector<std::string>& args)
    : Process([&] {
        std::vector<std::string> argv{PeerBinary()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
      }(), Environment()) {
  // Blocks until the peer has spoken, so a test's next step finds it running.
  EXPECT_TRUE(WaitFor("up"));
}

std::string LineStarting(qv::test::Process& process, const std::string& prefix) {
  for (;;) {
    std::string line = process.ReadLine();
    if (line.empty() || line.rfind(prefix, 0) == 0) return line;
  }
}

}  // namespace qv::ipc::test
