// What the player clocks into the JTAG port: the TMS paths between states, the bits of IRSCAN and DRSCAN (with
// the padding of a chain), what it captures and compares, WAIT, and a host that fails. The host is a scan chain
// of the tests' own.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/stapl/Player.h"
#include "platform/stapl/tests/PlayerStatusPrinter.h"
#include "platform/stapl/tests/ScanChain.h"
#include "platform/stapl/tests/TestPrograms.h"

namespace {

using namespace qv::stapl;
using qv::stapl::test::BitsOf;
using qv::stapl::test::ChainDevice;
using qv::stapl::test::DataRegister;
using qv::stapl::test::ScanChain;
using qv::stapl::test::Tap;
using qv::stapl::test::TapName;
using qv::stapl::test::ValueOf;
using qv::stapl::test::WithCrc;
using Exports = std::vector<std::pair<std::string, int32_t>>;

constexpr uint64_t kIdcode = 0b0010;
constexpr uint64_t kConfig = 0b0101;
constexpr uint64_t kStatus = 0b0110;
constexpr uint64_t kBypass = 0b1111;

// An FPGA as the tests see it: IDCODE after reset, a 64-bit configuration register, an 8-bit status register.
ChainDevice Fpga(uint32_t idcode = 0x0123A0DD, uint64_t status = 0x5A) {
  ChainDevice device;
  device.irLength = 4;
  device.resetInstruction = kIdcode;
  device.instruction = kIdcode;
  device.registers[kIdcode] = DataRegister{32, idcode};
  device.registers[kConfig] = DataRegister{64, 0};
  device.registers[kStatus] = DataRegister{8, status};
  return device;
}

RunResult RunJtag(ScanChain& chain, const std::string& program, std::vector<std::string> init = {}) {
  Player player(chain);
  return player.Execute(WithCrc(program), {}, init);
}

std::string Bits(const std::vector<bool>& bits, size_t from, size_t count) {
  std::string text;
  for (size_t i = from; i < from + count && i < bits.size(); ++i) text += bits[i] ? '1' : '0';
  return text;
}

TEST(PlayerJtagTest, ScansClockTheirPathsAndBitsClockByClock) {
  ScanChain chain({Fpga()});
  const RunResult result = RunJtag(chain,
                               "BOOLEAN s[8];\n"
                               "STATE RESET;\n"
                               "IRSCAN 4, #0110;\n"
                               "DRSCAN 8, $C3, CAPTURE s[7..0];\n"
                               "EXPORT \"status\", s[];\n"
                               "EXIT 0;\n");
  ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
  // Reset from the unknown state; IRSCAN: to Shift-IR, four bits (TMS high with the last), Update-IR, Idle;
  // DRSCAN the same way through the DR column.
  EXPECT_EQ(std::string("11111") + "01100" + "0001" + "10" + "100" + "00000001" + "10", chain.TmsText());
  const std::vector<bool> tdi = chain.Tdi();
  EXPECT_EQ("0110", Bits(tdi, 10, 4));      // #0110 element 0 first: 0, 1, 1, 0
  EXPECT_EQ("11000011", Bits(tdi, 19, 8));  // $C3 element 0 first
  for (size_t i = 0; i < chain.clocks.size(); ++i) {
    EXPECT_EQ(i >= 19 && i < 27, chain.clocks[i].readTdo) << "clock " << i;  // TDO read only for the capture
  }
  EXPECT_EQ(Tap::kIdle, chain.state);
  const ChainDevice& fpga = chain.devices[0];
  EXPECT_EQ((std::vector<uint64_t>{kStatus}), fpga.instructions);
  ASSERT_EQ(1u, fpga.updates.size());
  EXPECT_EQ(kStatus, fpga.updates[0].first);
  EXPECT_EQ(0xC3u, ValueOf(fpga.updates[0].second));
  EXPECT_EQ((Exports{{"status", 0x5A}}), chain.exports);
}

TEST(PlayerJtagTest, TheFirstMoveResetsTheTapFromWhateverStateItWasIn) {
  for (int s = 0; s < 16; ++s) {
    const auto start = static_cast<Tap>(s);
    SCOPED_TRACE(TapName(start));
    ScanChain chain({Fpga()});
    chain.state = start;
    const RunResult result = RunJtag(chain, "INTEGER n = 1;\nSTATE IDLE;\nSTATE IDLE;\nEXIT 0;\n");
    ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
    EXPECT_EQ("111110", chain.TmsText());
    EXPECT_EQ(Tap::kIdle, chain.state);
    EXPECT_EQ(kIdcode, chain.devices[0].instruction);
  }
}

TEST(PlayerJtagTest, CaptureAndCompareReadTheTargetsRegister) {
  ScanChain chain({Fpga(0x0123A0DD)});
  const RunResult result = RunJtag(chain,
                               "BOOLEAN id[32];\n"
                               "BOOLEAN low[40];\n"
                               "BOOLEAN ok;\n"
                               "BOOLEAN masked;\n"
                               "BOOLEAN bad;\n"
                               "BOOLEAN flags[2];\n"
                               "IRSCAN 4, #0010;\n"
                               "DRSCAN 32, $0, CAPTURE id[31..0];\n"
                               "DRSCAN 32, $0, CAPTURE low[];\n"
                               "DRSCAN 32, $00000000, COMPARE $0123A0DD, $FFFFFFFF, ok;\n"
                               "DRSCAN 32, $00000000, COMPARE $FFFFA0DD, $0000FFFF, masked;\n"
                               "DRSCAN 32, $00000000, COMPARE $0123A0DC, $FFFFFFFF, bad;\n"
                               "DRSCAN 32, $00000000, COMPARE id[], $FFFFFFFF, flags[1];\n"
                               "EXPORT \"id\", id[];\n"
                               "EXPORT \"low\", low[31..0];\n"
                               "EXPORT \"ok\", ok;\n"
                               "EXPORT \"masked\", masked;\n"
                               "EXPORT \"bad\", bad;\n"
                               "EXPORT \"flags\", flags[];\n"
                               "EXIT 0;\n");
  ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
  EXPECT_EQ((Exports{{"id", 0x0123A0DD},
                     {"low", 0x0123A0DD},
                     {"ok", 1},
                     {"masked", 1},
                     {"bad", 0},
                     {"flags", 2}}),
            chain.exports);
}

TEST(PlayerJtagTest, IrstopAndDrstopLeaveScansInThePauseStates) {
  ScanChain chain({Fpga()});
  const RunResult result = RunJtag(chain,
                               "IRSTOP IRPAUSE;\n"
                               "DRSTOP DRPAUSE;\n"
                               "IRSCAN 4, #0110;\n"
                               "DRSCAN 8, $81;\n"
                               "DRSCAN 8, $42;\n"
                               "STATE IDLE;\n"
                               "EXIT 0;\n");
  ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
  // From a pause state the next scan goes through update and capture, never straight back into Shift.
  EXPECT_EQ(std::string("11111") + "01100" + "0001" + "0" + "11100" + "00000001" + "0" + "11100" + "00000001" + "0" +
                "110",
            chain.TmsText());
  const ChainDevice& fpga = chain.devices[0];
  ASSERT_EQ(2u, fpga.updates.size());
  EXPECT_EQ(0x81u, ValueOf(fpga.updates[0].second));
  EXPECT_EQ(0x42u, ValueOf(fpga.updates[1].second));
  EXPECT_EQ(Tap::kIdle, chain.state);
}

TEST(PlayerJtagTest, PaddingReachesTheOtherDevicesOfAChain) {
  // TDI -> dev0 (IR 3 bits) -> dev1, the target (IR 4 bits) -> dev2 (IR 5 bits) -> TDO.
  auto device = [](size_t irLength, uint32_t idcode) {
    ChainDevice d = Fpga(idcode);
    d.irLength = irLength;
    d.resetInstruction = d.instruction = (uint64_t{1} << irLength) - 2;  // an IDCODE-like instruction of its width
    d.registers.clear();
    d.registers[d.resetInstruction] = DataRegister{32, idcode};
    return d;
  };
  struct Case {
    const char* name;
    const char* padding;
  };
  const Case cases[] = {
      {"default padding", "PREIR 5; POSTIR 3; PREDR 1; POSTDR 1;\n"},
      {"padding spelled out", "PREIR 5, #11111; POSTIR 3, $7; PREDR 1, #0; POSTDR 1, $0;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanChain chain({device(3, 0x11111111), device(4, 0x0222A0DD), device(5, 0x33333333)});
    chain.devices[1].registers[kIdcode] = DataRegister{32, 0x0222A0DD};
    const RunResult result = RunJtag(chain, std::string("BOOLEAN id[32];\n") + c.padding +
                                            "IRSCAN 4, #0010;\n"
                                            "DRSCAN 32, $0, CAPTURE id[];\n"
                                            "EXPORT \"id\", id[];\n"
                                            "PREIR 0; POSTIR 0;\n"
                                            "EXIT 0;\n");
    ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
    EXPECT_EQ((std::vector<uint64_t>{0b111}), chain.devices[0].instructions);   // BYPASS
    EXPECT_EQ((std::vector<uint64_t>{kIdcode}), chain.devices[1].instructions);
    EXPECT_EQ((std::vector<uint64_t>{0b11111}), chain.devices[2].instructions);  // BYPASS
    EXPECT_EQ((Exports{{"id", 0x0222A0DD}}), chain.exports);
    // PRE first, the data, POST last, with TMS high on the very last bit.
    EXPECT_EQ(std::string("111110100111"), Bits(chain.Tdi(), 10, 12));
    EXPECT_EQ(std::string("000000000001"), chain.TmsText(10, 22));
  }
}

TEST(PlayerJtagTest, WaitClocksItsCyclesThenAsksForTheDelay) {
  ScanChain chain({Fpga()});
  const RunResult result = RunJtag(chain,
                               "WAIT IDLE, 5 CYCLES, 200 USEC, DRPAUSE;\n"
                               "WAIT 3 CYCLES;\n"
                               "WAIT RESET, 2 CYCLES, IDLE;\n"
                               "WAIT 50 USEC;\n"
                               "WAIT DRPAUSE, 2 CYCLES, IDLE;\n"
                               "EXIT 0;\n");
  ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
  // TMS low while waiting in Idle or a pause state, high in Test-Logic-Reset.
  EXPECT_EQ(std::string("11111") + "0" + "00000" + "1010" + "110" + "000" + "11111" + "11" + "0" + "1010" + "00" +
                "110",
            chain.TmsText());
  EXPECT_EQ((std::vector<std::pair<size_t, uint32_t>>{{11, 200}, {29, 50}}), chain.delays);
  EXPECT_EQ(Tap::kIdle, chain.state);
}

TEST(PlayerJtagTest, StateFollowsAPathSpelledOutStateByState) {
  ScanChain chain({Fpga()});
  const RunResult result = RunJtag(chain,
                               "STATE RESET IDLE DRSELECT DRCAPTURE DREXIT1 DRPAUSE;\n"
                               "STATE IRPAUSE;\n"
                               "STATE DRSHIFT;\n"
                               "STATE DREXIT1, DRUPDATE, IDLE;\n"
                               "EXIT 0;\n");
  ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
  EXPECT_EQ(std::string("11111") + "01010" + "1111010" + "11100" + "110", chain.TmsText());
  EXPECT_EQ(Tap::kIdle, chain.state);
}

TEST(PlayerJtagTest, AFailingHostCancelsTheStatementThatCalledIt) {
  const std::string program =
      "INTEGER n = 1;\n"
      "STATE IDLE;\n"
      "IRSCAN 4, #0010;\n"
      "WAIT 10 USEC;\n"
      "EXPORT \"after\", 1;\n"
      "EXIT 0;\n";
  struct Case {
    const char* name;
    std::optional<size_t> failJtagAt;
    bool failDelay;
    int32_t address;
  };
  const Case cases[] = {
      {"the first clock", 0, false, 2},
      {"a clock of the scan", 7, false, 3},
      {"the last clock of the scan", 15, false, 3},
      {"the delay", std::nullopt, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanChain chain({Fpga()});
    chain.failJtagAt = c.failJtagAt;
    chain.failDelay = c.failDelay;
    const RunResult result = RunJtag(chain, program);
    EXPECT_EQ(kPlayerCancelled, result.status);
    EXPECT_EQ(c.address, result.address);
    EXPECT_TRUE(chain.exports.empty());
  }
}

TEST(PlayerJtagTest, AnActionProgramInTheUsualGeneratedShapeRuns) {
  // As tools write them: one action, its data block, the settings first, PRINT over several lines, no CRC.
  ScanChain chain({Fpga()});
  Player player(chain);
  const RunResult result = player.Execute(
      "ACTION UNLOAD_DR = EXECUTE;\n"
      "DATA DR_DATA;\n"
      "BOOLEAN out[8];\n"
      "ENDDATA;\n"
      "PROCEDURE EXECUTE USES DR_DATA;\n"
      "DRSTOP IDLE;\n"
      "IRSTOP IDLE;\n"
      "STATE RESET IDLE;\n"
      "IRSCAN 4, $06;\n"
      "WAIT IDLE, 10 CYCLES, 1 USEC, IDLE;\n"
      "DRSCAN 8, $0, CAPTURE out[7..0];\n"
      "PRINT \"STATUS \",\n"
      "out[7],\n"
      "out[6], out[5], out[4], out[3], out[2], out[1], out[0];\n"
      "STATE IDLE;\n"
      "EXIT 0;\n"
      "ENDPROC;\n",
      "UNLOAD_DR", {});
  ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ((std::vector<std::string>{"STATUS 01011010"}), chain.messages);
  EXPECT_EQ((std::vector<std::pair<size_t, uint32_t>>{{5 + 1 + 4 + 4 + 2 + 10, 1}}), chain.delays);
}

TEST(PlayerJtagTest, AConfigurationProgramLoadsItsBitstreamWhenSwitchedOn) {
  const std::string program =
      "NOTE \"DEVICE\" \"QV-FPGA\";\n"
      "BOOLEAN DO_CONFIGURE = 0;\n"
      "BOOLEAN BITSTREAM[64] = $01234567\n"
      "                        89ABCDEF;\n"
      "BOOLEAN STATUS[8];\n"
      "BOOLEAN DONE;\n"
      "IF !DO_CONFIGURE THEN EXIT 1;\n"
      "IRSCAN 4, #0101;            ' the configuration register\n"
      "DRSCAN 64, BITSTREAM[];\n"
      "WAIT IDLE, 100 CYCLES, 1000 USEC;\n"
      "IRSCAN 4, #0110;            ' the status register\n"
      "DRSCAN 8, $00, CAPTURE STATUS[], COMPARE $5A, $FF, DONE;\n"
      "EXPORT \"status\", STATUS[];\n"
      "IF !DONE THEN EXIT 7;\n"
      "EXIT 0;\n";
  struct Case {
    const char* name;
    std::vector<std::string> init;
    uint64_t status;
    int32_t exitCode;
    bool loaded;
  };
  const Case cases[] = {
      {"switched on", {"DO_CONFIGURE=1"}, 0x5A, 0, true},
      {"switched off", {}, 0x5A, 1, false},
      {"not done", {"DO_CONFIGURE=1"}, 0x00, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanChain chain({Fpga(0x0123A0DD, c.status)});
    const RunResult result = RunJtag(chain, program, c.init);
    ASSERT_EQ(kPlayerOk, result.status) << "line " << result.address;
    EXPECT_EQ(c.exitCode, result.exitCode);
    const ChainDevice& fpga = chain.devices[0];
    if (!c.loaded) {
      EXPECT_TRUE(chain.clocks.empty());
      continue;
    }
    ASSERT_EQ(2u, fpga.updates.size());
    EXPECT_EQ(kConfig, fpga.updates[0].first);
    EXPECT_EQ(0x0123456789ABCDEFu, ValueOf(fpga.updates[0].second));
    EXPECT_EQ((std::vector<std::pair<size_t, uint32_t>>{{5 + 5 + 4 + 2 + 3 + 64 + 2 + 100, 1000}}), chain.delays);
    EXPECT_EQ((Exports{{"status", static_cast<int32_t>(c.status)}}), chain.exports);
  }
}

}  // namespace
