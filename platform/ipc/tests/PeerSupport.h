#pragma once
// The peer program of the layer's tests (qv_ipc_test_peer, beside the test binary), started under a name that
// picks its part.

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace qv::ipc::test {

/// A link named `name` in `dir` to the peer program; the peer reads its part from the name it was started by
/// ("peer-multi": a multiple-instance server; "peer-exit": ends at start).
std::string PeerLink(const std::string& dir, const std::string& name);

/// The peer started by the test with `args`, its standard input and output piped to the test; it has said "up".
class PeerProcess : public qv::test::Process {
 public:
  explicit PeerProcess(const std::vector<std::string>& args);
};

/// The next line of `process` that begins with `prefix`, skipping others; empty when none came.
std::string LineStarting(qv::test::Process& process, const std::string& prefix);

}  // namespace qv::ipc::test
