// The STAPL player behind the manager's player interface: what the program says reaches the manager's host
// functions, and the player's CRC check, NOTE fields, statuses and exit codes come back in the manager's terms.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "manager/StaplJamPlayer.h"
#include "platform/stapl/ProgramCrc.h"

namespace {

using qv::manager::JamCrcResult;
using qv::manager::StaplJamPlayer;

class RecordingHost final : public qv::manager::JamHostFunctions {
 public:
  int JtagIo(int tms, int tdi, bool readTdo) override {
    clocks.push_back(static_cast<char>('0' + (tms << 1 | tdi)));
    if (failClocks && clocks.size() >= failAfter) return -1;
    return readTdo ? 1 : 0;
  }
  bool Delay(uint32_t microseconds) override {
    delays.push_back(microseconds);
    return true;
  }
  void Message(const char* text) override { messages.emplace_back(text); }
  void Export(const char* key, int32_t value) override {
    exports.push_back(std::string(key) + "=" + std::to_string(value));
  }

  std::string clocks;
  std::vector<uint32_t> delays;
  std::vector<std::string> messages;
  std::vector<std::string> exports;
  bool failClocks = false;
  size_t failAfter = 0;
};

std::string WithCrc(const std::string& text) {
  char statement[16];
  std::snprintf(statement, sizeof statement, "CRC %04X;\n", qv::stapl::ProgramCrc(text));
  return text + statement;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const std::string kProgram =
    "NOTE \"DESIGN\" \"encoder\";\n"
    "INTEGER DO_CONFIGURE = 0;\n"
    "IF DO_CONFIGURE == 0 THEN GOTO skip;\n"
    "PRINT \"configuring\";\n"
    "WAIT 250 USEC;\n"
    "STATE IDLE;\n"
    "skip: EXPORT \"configure\", DO_CONFIGURE;\n"
    "EXIT 3;\n";

TEST(StaplJamPlayerTest, TheProgramReachesTheManagersHostAndItsResultsComeBack) {
  StaplJamPlayer& player = StaplJamPlayer::Instance();
  const std::string program = WithCrc(kProgram);

  const JamCrcResult crc = player.CheckCrc(Bytes(program));
  EXPECT_EQ(JamCrcResult::Outcome::kMatched, crc.outcome);
  EXPECT_EQ(crc.expected, crc.actual);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"DESIGN", "encoder"}}),
            player.NoteFields(Bytes(program)));

  RecordingHost host;
  const qv::manager::JamRunResult run = player.Execute(Bytes(program), {"DO_CONFIGURE=1"}, host);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(3, run.exitCode);
  EXPECT_EQ((std::vector<std::string>{"configuring"}), host.messages);
  EXPECT_EQ((std::vector<std::string>{"configure=1"}), host.exports);
  EXPECT_EQ((std::vector<uint32_t>{250}), host.delays);
  EXPECT_FALSE(host.clocks.empty()) << "the player walks the TAP through the host's clocks";
}

TEST(StaplJamPlayerTest, CrcOutcomesAndAFailingPortComeBackInTheManagersTerms) {
  StaplJamPlayer& player = StaplJamPlayer::Instance();
  std::string damaged = WithCrc(kProgram);
  damaged[damaged.find("EXIT 3") + 5] = '4';
  EXPECT_EQ(JamCrcResult::Outcome::kMismatch, player.CheckCrc(Bytes(damaged)).outcome);
  EXPECT_EQ(JamCrcResult::Outcome::kNotFound, player.CheckCrc(Bytes(kProgram)).outcome);

  RecordingHost host;
  host.failClocks = true;
  host.failAfter = 1;
  const qv::manager::JamRunResult run = player.Execute(Bytes(WithCrc(kProgram)), {"DO_CONFIGURE=1"}, host);
  EXPECT_EQ(12, run.status) << "a port that fails cancels the execution";
  EXPECT_GT(run.errorAddress, 0);
}

}  // namespace
