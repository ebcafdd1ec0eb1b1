// The FPGA configuration program as the STAPL player runs it against the board's JTAG port: a good program
// configures the FPGA, and one whose data was damaged, which meets another device, or which was cut short, ends
// with the exit code or player status that says so and leaves the FPGA unconfigured.

#include "platform/board/tools/ConfigurationProgram.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/board/FpgaConfiguration.h"
#include "platform/board/JtagPort.h"
#include "platform/stapl/Player.h"
#include "platform/stapl/ProgramCrc.h"
#include "platform/stapl/ProgramNotes.h"
#include "platform/stapl/tests/ScanChain.h"
#include "PortHost.h"

namespace qv::board::tools {
namespace {

const std::vector<std::string> kConfigure{"DO_CONFIGURE=1"};

std::vector<uint8_t> Configuration(const std::string& design, size_t payloadBytes) {
  std::vector<uint8_t> payload(payloadBytes);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 5);
  return FpgaConfiguration::Build(design, payload).value();
}


// The program text with one hex digit of the configuration's data changed: the digit `fromEnd` places before the
// data's last digit, which is bit 0 of the configuration's first byte.
std::string FlipDataDigit(std::string program, size_t fromEnd) {
  const size_t end = program.find(";\nIF DO_CONFIGURE");
  size_t at = end;
  for (size_t skipped = 0; skipped <= fromEnd;) {
    --at;
    if (std::isxdigit(static_cast<unsigned char>(program[at]))) ++skipped;
  }
  program[at] = program[at] == '0' ? '1' : '0';
  return program;
}

TEST(ConfigurationProgramTest, ItConfiguresTheFpgaThroughThePlayer) {
  const std::vector<uint8_t> configuration = Configuration("fpga-r9", 1000);
  std::string identity;
  ASSERT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(configuration, &identity));
  const std::string program = ConfigurationProgram::Write("fpga-r9", "1.0", configuration);

  const stapl::CrcCheck crc = stapl::CheckCrc(program);
  EXPECT_EQ(stapl::CrcOutcome::kMatched, crc.outcome);
  const stapl::NoteList notes = stapl::ReadNotes(program);
  ASSERT_EQ(stapl::kPlayerOk, notes.status);
  std::vector<std::string> fields;
  for (const stapl::NoteField& field : notes.fields) fields.push_back(field.key + "=" + field.text);
  EXPECT_EQ((std::vector<std::string>{"CREATOR=qvfirmware", "DEVICE=QV encoder FPGA", "IDCODE=12E510DD",
                                      "DESIGN=fpga-r9", "VERSION=1.0"}),
            fields);

  JtagPort port;
  const stapl::RunResult run = RunOnPort(program, port);
  ASSERT_EQ(stapl::kPlayerOk, run.status) << "line " << run.address;
  EXPECT_EQ(0, run.exitCode);
  EXPECT_TRUE(port.Configured());
  EXPECT_EQ(identity, port.ConfigurationIdentity());
  EXPECT_EQ(TapState::kRunTestIdle, port.State());
  EXPECT_EQ(JtagPort::kStatusConfigured, ReadStatus(port));
}

TEST(ConfigurationProgramTest, WithoutDoConfigureItTouchesNothing) {
  const std::string program = ConfigurationProgram::Write("fpga-r9", "1.0", Configuration("fpga-r9", 16));
  JtagPort port;
  PortHost host(port);
  stapl::Player player(host);
  for (const std::vector<std::string>& init : {std::vector<std::string>{}, std::vector<std::string>{"DO_CONFIGURE=0"}}) {
    const stapl::RunResult run = player.Execute(program, {}, init);
    ASSERT_EQ(stapl::kPlayerOk, run.status);
    EXPECT_EQ(1, run.exitCode) << "Illegal initialization values";
  }
  EXPECT_EQ(0u, host.clocks);
}

TEST(ConfigurationProgramTest, ADamagedProgramEndsWithItsFailureAndLeavesTheFpgaUnconfigured) {
  const std::vector<uint8_t> good = Configuration("fpga-r9", 1000);
  const std::string program = ConfigurationProgram::Write("fpga-r9", "1.0", good);
  struct Case {
    const char* name;
    std::string text;
    stapl::CrcOutcome crc;
    stapl::PlayerStatus status;
    int32_t exitCode;    // with kPlayerOk
    uint8_t fpgaStatus;  // the FPGA's status register afterwards
  };
  std::string wrongCrc = program;
  char& digit = wrongCrc[wrongCrc.rfind("CRC ") + 4];  // a digit of the CRC statement
  digit = digit == '0' ? '1' : '0';
  const size_t afterData = program.find("IRSCAN 10, #0011000001;");  // the START instruction
  ASSERT_NE(std::string::npos, afterData);
  const Case cases[] = {
      {"a payload bit flipped", FlipDataDigit(program, 600), stapl::CrcOutcome::kMismatch, stapl::kPlayerOk, 7,
       JtagPort::kStatusChecksumError},
      {"the CRC statement wrong", wrongCrc, stapl::CrcOutcome::kMismatch, stapl::kPlayerOk, 0,
       JtagPort::kStatusConfigured},
      // The program stops at its data's declaration, before it reaches the port: the FPGA keeps what it held.
      {"cut short inside the data", program.substr(0, program.size() / 2), stapl::CrcOutcome::kNotFound,
       stapl::kPlayerUnexpectedEof, 0, JtagPort::kStatusConfigured},
      {"cut short before the start", program.substr(0, afterData), stapl::CrcOutcome::kNotFound,
       stapl::kPlayerUnexpectedEof, 0, 0},
      {"a configuration of another length", ConfigurationProgram::Write("fpga-r9", "1.0",
                                                                        std::vector<uint8_t>(good.begin(), good.end() - 1)),
       stapl::CrcOutcome::kMatched, stapl::kPlayerOk, 7, JtagPort::kStatusLengthError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.crc, stapl::CheckCrc(c.text).outcome);
    // A board that was configured before: loading CONFIGURE clears it, whatever comes after.
    JtagPort port;
    ASSERT_EQ(0, RunOnPort(program, port).exitCode);
    ASSERT_TRUE(port.Configured());
    const stapl::RunResult run = RunOnPort(c.text, port);
    EXPECT_EQ(c.status, run.status) << "line " << run.address;
    if (c.status == stapl::kPlayerOk) {
      EXPECT_EQ(c.exitCode, run.exitCode);
    }
    EXPECT_EQ(c.fpgaStatus, ReadStatus(port));
    EXPECT_EQ(c.fpgaStatus == JtagPort::kStatusConfigured, port.Configured());
  }
}

TEST(ConfigurationProgramTest, AnotherDeviceOnThePortIsUnrecognized) {
  const std::string program = ConfigurationProgram::Write("fpga-r9", "1.0", Configuration("fpga-r9", 64));
  // A device with the FPGA's instruction register and another part number in its IDCODE.
  stapl::test::ChainDevice device;
  device.irLength = JtagPort::kIrLength;
  device.irCapture = JtagPort::kIrCapture;
  device.resetInstruction = JtagPort::kInstructionIdcode;
  device.registers[JtagPort::kInstructionIdcode] = {JtagPort::kIdcodeLength, 0x12E520DD};
  stapl::test::ScanChain chain({device});
  stapl::Player player(chain);
  const stapl::RunResult run = player.Execute(program, {}, kConfigure);
  ASSERT_EQ(stapl::kPlayerOk, run.status) << "line " << run.address;
  EXPECT_EQ(2, run.exitCode) << "Unrecognized device";
  EXPECT_EQ((std::vector<uint64_t>{JtagPort::kInstructionIdcode}), chain.devices[0].instructions)
      << "nothing after the IDCODE: the device was never told to configure";
}

// The largest configuration the device holds runs far within the player's default limits, which stop only
// programs that never end: a few dozen statements, its 2,097,504 bits and some hundred clocks, no wait.
TEST(ConfigurationProgramTest, TheLargestConfigurationRunsFarWithinThePlayersLimits) {
  const std::string program = ConfigurationProgram::Write(
      "fpga-r9", "1.0", Configuration("fpga-r9", FpgaConfiguration::kMaxPayloadSize));
  JtagPort port;
  const stapl::RunResult run = RunOnPort(program, port);
  ASSERT_EQ(stapl::kPlayerOk, run.status) << "line " << run.address;
  EXPECT_EQ(0, run.exitCode);
  EXPECT_TRUE(port.Configured());
  const stapl::PlayerLimits limits;
  EXPECT_LT(run.used.statements, 100u);
  EXPECT_GT(run.used.clocks, FpgaConfiguration::kMaxSize * 8);
  EXPECT_LT(run.used.clocks, FpgaConfiguration::kMaxSize * 8 + 1000);
  EXPECT_GT(limits.clocks, 15 * run.used.clocks) << "room for fifteen times the largest configuration";
  EXPECT_EQ(0u, run.used.waitMicroseconds);
}

}  // namespace
}  // namespace qv::board::tools
