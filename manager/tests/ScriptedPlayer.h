#pragma once
// A STAPL player for the tests of the FPGA configuration: it answers the CRC check and the NOTE fields from its
// script and runs a test's function on the host functions in place of a program.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "manager/JamPlayer.h"

namespace qv::test {

class ScriptedPlayer : public qv::manager::JamPlayer {
 public:
  using Program = std::function<qv::manager::JamRunResult(qv::manager::JamHostFunctions& host)>;

  qv::manager::JamCrcResult crc{qv::manager::JamCrcResult::Outcome::kMatched, 0x1234, 0x1234, 0};
  std::vector<std::pair<std::string, std::string>> notes;
  /// What each execution does; by default nothing, ending with status 0 and exit code 0.
  Program program = [](qv::manager::JamHostFunctions&) { return qv::manager::JamRunResult{}; };

  // What the player was given.
  int executions = 0;
  std::vector<uint8_t> lastImage;
  std::vector<std::string> lastInitList;

  qv::manager::JamCrcResult CheckCrc(std::span<const uint8_t>) override { return crc; }
  std::vector<std::pair<std::string, std::string>> NoteFields(std::span<const uint8_t>) override { return notes; }
  qv::manager::JamRunResult Execute(std::span<const uint8_t> image, const std::vector<std::string>& initList,
                                    qv::manager::JamHostFunctions& host) override {
    ++executions;
    lastImage.assign(image.begin(), image.end());
    lastInitList = initList;
    return program(host);
  }
};

}  // namespace qv::test
