// The FPGA's JTAG port driven through its byte protocol as the host drives it: the TAP controller's walk through
// the standard's diagram, the instruction and data registers, and configurations good and bad.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/board/FpgaConfiguration.h"
#include "platform/board/JtagPort.h"
#include "platform/board/TapController.h"

namespace qv::board {
// gtest prints a state by its name in the diagram.
void PrintTo(TapState state, std::ostream* os) { *os << TapController::Name(state); }
}  // namespace qv::board

namespace {

using qv::board::ConfigurationCheck;
using qv::board::FpgaConfiguration;
using qv::board::JtagPort;
using qv::board::TapController;
using qv::board::TapState;
using Bits = std::vector<bool>;
using enum TapState;

Bits BitsOf(uint64_t value, size_t count) {
  Bits bits(count);
  for (size_t i = 0; i < count; ++i) bits[i] = ((value >> i) & 1) != 0;
  return bits;
}

uint64_t ValueOf(const Bits& bits) {
  uint64_t value = 0;
  for (size_t i = 0; i < bits.size(); ++i) value |= uint64_t{bits[i]} << i;
  return value;
}

/// A configuration's bytes as a DRSCAN's data: byte 0 first, least significant bit first.
Bits StreamBits(const std::vector<uint8_t>& bytes) {
  Bits bits;
  bits.reserve(bytes.size() * 8);
  for (uint8_t byte : bytes) {
    for (int i = 0; i < 8; ++i) bits.push_back(((byte >> i) & 1) != 0);
  }
  return bits;
}

/// The host side of the byte protocol, as the configuration program's JTAG I/O works: one byte per clock is
/// queued; when TDO is wanted the queue goes to the port and one sampled byte is read. Scans start and end in
/// Run-Test/Idle and shift least significant bit first, as a STAPL player's IRSCAN and DRSCAN do; a scan
/// without CAPTURE reads no TDO.
class Host {
 public:
  explicit Host(JtagPort& port) : m_port(port) {}

  bool Io(bool tms, bool tdi, bool readTdo) {
    m_pending.push_back(static_cast<uint8_t>((tms ? JtagPort::kTms : 0) | (tdi ? JtagPort::kTdi : 0)));
    if (!readTdo) return false;
    Flush();
    const uint8_t sampled = m_port.SampledByte();
    EXPECT_EQ(0, sampled & ~JtagPort::kTdo) << "only bit 7 carries TDO";
    return (sampled & JtagPort::kTdo) != 0;
  }

  void Flush() {
    for (uint8_t byte : m_pending) m_port.Clock(byte);
    m_pending.clear();
  }

  /// Test-Logic-Reset from wherever the TAP is, then Run-Test/Idle.
  void Reset() {
    for (int i = 0; i < 5; ++i) Io(true, false, false);
    Io(false, false, false);
    Flush();
  }

  Bits IrScan(const Bits& in) { return Scan(true, in, true); }
  void IrScan(uint16_t instruction) { Scan(true, BitsOf(instruction, JtagPort::kIrLength), false); }
  Bits DrScan(const Bits& in) { return Scan(false, in, true); }
  void DrScanWithoutCapture(const Bits& in) { Scan(false, in, false); }

 private:
  Bits Scan(bool instruction, const Bits& in, bool capture) {
    EXPECT_FALSE(in.empty()) << "a scan shifts at least one bit";
    Io(true, false, false);                       // Select-DR-Scan
    if (instruction) Io(true, false, false);      // Select-IR-Scan
    Io(false, false, false);                      // Capture
    Io(false, false, false);                      // Shift
    Bits out(capture ? in.size() : 0);
    for (size_t i = 0; i < in.size(); ++i) {
      const bool tdo = Io(i + 1 == in.size(), in[i], capture);  // the last bit moves on to Exit1
      if (capture) out[i] = tdo;
    }
    Io(true, false, false);                       // Update
    Io(false, false, false);                      // Run-Test/Idle
    Flush();
    return out;
  }

  JtagPort& m_port;
  std::vector<uint8_t> m_pending;
};

class JtagPortTest : public testing::Test {
 protected:
  JtagPortTest() { m_host.Reset(); }

  uint8_t ReadStatus() {
    m_host.IrScan(JtagPort::kInstructionStatus);
    return static_cast<uint8_t>(ValueOf(m_host.DrScan(BitsOf(0, JtagPort::kStatusLength))));
  }

  void Configure(const std::vector<uint8_t>& bytes) { ConfigureBits(StreamBits(bytes)); }

  void ConfigureBits(const Bits& bits) {
    m_host.IrScan(JtagPort::kInstructionConfigure);
    m_host.DrScanWithoutCapture(bits);
    m_host.IrScan(JtagPort::kInstructionStart);
  }

  static std::vector<uint8_t> Configuration(std::string_view name, size_t payloadSize) {
    std::vector<uint8_t> payload(payloadSize);
    uint32_t seed = 0x2545F491;
    for (auto& byte : payload) {
      seed = seed * 1664525 + 1013904223;
      byte = static_cast<uint8_t>(seed >> 24);
    }
    auto built = FpgaConfiguration::Build(name, payload);
    EXPECT_TRUE(built.has_value());
    return built.value_or(std::vector<uint8_t>{});
  }

  static std::string IdentityOf(const std::vector<uint8_t>& bytes) {
    std::string identity;
    EXPECT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(bytes, &identity));
    return identity;
  }

  JtagPort m_port;
  Host m_host{m_port};
};

// ----- the TAP controller -----

struct Walk {
  const char* name;
  std::vector<std::pair<bool, TapState>> steps;  // TMS of each clock and the state it leads to
};

// From Test-Logic-Reset; together the walks take each of the diagram's 32 arrows once.
const Walk kWalks[] = {
    {"idle, then a data scan with a pause",
     {{1, kTestLogicReset}, {0, kRunTestIdle}, {0, kRunTestIdle}, {1, kSelectDrScan}, {0, kCaptureDr},
      {0, kShiftDr}, {0, kShiftDr}, {1, kExit1Dr}, {0, kPauseDr}, {0, kPauseDr}, {1, kExit2Dr}, {0, kShiftDr},
      {1, kExit1Dr}, {1, kUpdateDr}, {0, kRunTestIdle}}},
    {"a data scan that skips shifting, then an instruction scan with a pause",
     {{0, kRunTestIdle}, {1, kSelectDrScan}, {0, kCaptureDr}, {1, kExit1Dr}, {0, kPauseDr}, {1, kExit2Dr},
      {1, kUpdateDr}, {1, kSelectDrScan}, {1, kSelectIrScan}, {0, kCaptureIr}, {0, kShiftIr}, {0, kShiftIr},
      {1, kExit1Ir}, {0, kPauseIr}, {0, kPauseIr}, {1, kExit2Ir}, {0, kShiftIr}, {1, kExit1Ir}, {1, kUpdateIr},
      {0, kRunTestIdle}}},
    {"an instruction scan that skips shifting, then back to reset through Select-IR-Scan",
     {{0, kRunTestIdle}, {1, kSelectDrScan}, {1, kSelectIrScan}, {0, kCaptureIr}, {1, kExit1Ir}, {0, kPauseIr},
      {1, kExit2Ir}, {1, kUpdateIr}, {1, kSelectDrScan}, {1, kSelectIrScan}, {1, kTestLogicReset}}},
};

TEST(JtagTapTest, ClockBytesWalkTheControllerThroughTheDiagram) {
  std::set<std::pair<TapState, bool>> arrows;
  for (const Walk& walk : kWalks) {
    SCOPED_TRACE(walk.name);
    JtagPort port;
    ASSERT_EQ(kTestLogicReset, port.State()) << "power-up state";
    for (size_t i = 0; i < walk.steps.size(); ++i) {
      const auto [tms, next] = walk.steps[i];
      arrows.emplace(port.State(), tms);
      // TDI and the unused bits must not steer the controller.
      port.Clock(static_cast<uint8_t>((tms ? JtagPort::kTms : 0) | (i % 2 ? JtagPort::kTdi | 0x3D : 0)));
      ASSERT_EQ(next, port.State()) << "clock " << i << " with TMS " << tms;
    }
  }
  EXPECT_EQ(32u, arrows.size()) << "the walks leave an arrow of the diagram untried";
}

TEST(JtagTapTest, FiveClocksWithTmsHighResetFromEveryState) {
  // A path from Test-Logic-Reset to each state.
  const std::vector<std::pair<TapState, std::vector<bool>>> paths = {
      {kTestLogicReset, {}},
      {kRunTestIdle, {0}},
      {kSelectDrScan, {0, 1}},
      {kCaptureDr, {0, 1, 0}},
      {kShiftDr, {0, 1, 0, 0}},
      {kExit1Dr, {0, 1, 0, 1}},
      {kPauseDr, {0, 1, 0, 1, 0}},
      {kExit2Dr, {0, 1, 0, 1, 0, 1}},
      {kUpdateDr, {0, 1, 0, 1, 1}},
      {kSelectIrScan, {0, 1, 1}},
      {kCaptureIr, {0, 1, 1, 0}},
      {kShiftIr, {0, 1, 1, 0, 0}},
      {kExit1Ir, {0, 1, 1, 0, 1}},
      {kPauseIr, {0, 1, 1, 0, 1, 0}},
      {kExit2Ir, {0, 1, 1, 0, 1, 0, 1}},
      {kUpdateIr, {0, 1, 1, 0, 1, 1}},
  };
  ASSERT_EQ(16u, paths.size());
  for (const auto& [state, path] : paths) {
    SCOPED_TRACE(TapController::Name(state));
    JtagPort port;
    for (bool tms : path) port.Clock(tms ? JtagPort::kTms : 0);
    ASSERT_EQ(state, port.State());
    for (int i = 0; i < 5; ++i) port.Clock(JtagPort::kTms | JtagPort::kTdi);
    EXPECT_EQ(kTestLogicReset, port.State());
  }
}

// ----- registers through the byte protocol -----

TEST_F(JtagPortTest, SampledByteHoldsTheTdoPresentBeforeTheLastClock) {
  // After reset IDCODE is the instruction. Walk into Shift-DR by hand: the clock that enters Shift-DR still
  // samples the undriven TDO, the next samples bit 0 of the identity, and so on.
  m_port.Clock(JtagPort::kTms);  // Select-DR-Scan
  m_port.Clock(0);               // Capture-DR
  m_port.Clock(0);               // Shift-DR
  EXPECT_EQ(0, m_port.SampledByte());
  ASSERT_EQ(kShiftDr, m_port.State());
  for (unsigned bit = 0; bit < 4; ++bit) {
    m_port.Clock(JtagPort::kTdi);
    EXPECT_EQ((JtagPort::kIdcode >> bit) & 1 ? JtagPort::kTdo : 0, m_port.SampledByte()) << bit;
  }
}

TEST_F(JtagPortTest, IdcodeReadsBackAfterTheInstructionAndAfterReset) {
  EXPECT_EQ(1u, JtagPort::kIdcode & 1) << "an IDCODE has bit 0 set";

  EXPECT_EQ(JtagPort::kIdcode, ValueOf(m_host.DrScan(BitsOf(0, 32)))) << "reset selects IDCODE";

  m_host.IrScan(JtagPort::kInstructionIdcode);
  EXPECT_EQ(JtagPort::kIdcode, ValueOf(m_host.DrScan(BitsOf(0xFFFFFFFF, 32))));
  // The capture reloads the identity on every scan; what was shifted in does not stay.
  EXPECT_EQ(JtagPort::kIdcode, ValueOf(m_host.DrScan(BitsOf(0, 32))));

  m_host.IrScan(JtagPort::kInstructionBypass);
  m_host.Reset();
  EXPECT_EQ(JtagPort::kIdcode, ValueOf(m_host.DrScan(BitsOf(0, 32)))) << "reset selects IDCODE again";
}

TEST_F(JtagPortTest, InstructionRegisterCapturesItsPatternAndIsTenBitsLong) {
  // Twenty bits through the register: the capture pattern comes out first, then the first ten bits shifted in;
  // the last ten stay as the instruction.
  Bits in = BitsOf(0x2A5, 10);
  const Bits idcode = BitsOf(JtagPort::kInstructionIdcode, 10);
  in.insert(in.end(), idcode.begin(), idcode.end());
  const Bits out = m_host.IrScan(in);
  EXPECT_EQ(JtagPort::kIrCapture, ValueOf(Bits(out.begin(), out.begin() + 10)));
  EXPECT_EQ(0b0000000001u, ValueOf(Bits(out.begin(), out.begin() + 10)));
  EXPECT_EQ(0x2A5u, ValueOf(Bits(out.begin() + 10, out.end())));
  EXPECT_EQ(JtagPort::kIdcode, ValueOf(m_host.DrScan(BitsOf(0, 32))));
}

TEST_F(JtagPortTest, BypassAndUnusedInstructionsPutOneBitBetweenTdiAndTdo) {
  const uint16_t oneBit[] = {JtagPort::kInstructionBypass, JtagPort::kInstructionStart, 0x000, 0x155};
  const Bits in = BitsOf(0xB5A3, 16);
  for (uint16_t instruction : oneBit) {
    SCOPED_TRACE(instruction);
    m_host.IrScan(instruction);
    const Bits out = m_host.DrScan(in);
    EXPECT_FALSE(out[0]) << "the bypass register captures 0";
    EXPECT_EQ(Bits(in.begin(), in.end() - 1), Bits(out.begin() + 1, out.end()));
  }
}

TEST_F(JtagPortTest, StatusRegisterIsEightBitsLong) {
  m_host.IrScan(JtagPort::kInstructionStatus);
  const Bits out = m_host.DrScan(BitsOf(0xC3A5, 16));
  EXPECT_EQ(0u, ValueOf(Bits(out.begin(), out.begin() + 8))) << "blank, no error";
  EXPECT_EQ(0xA5u, ValueOf(Bits(out.begin() + 8, out.end())));
}

// ----- configuration -----

TEST_F(JtagPortTest, GoodConfigurationConfiguresTheFpga) {
  EXPECT_FALSE(m_port.Configured());
  EXPECT_EQ("", m_port.ConfigurationIdentity());

  const auto bytes = Configuration("encoder-a", 300);
  Configure(bytes);
  EXPECT_TRUE(m_port.Configured());
  EXPECT_EQ(IdentityOf(bytes), m_port.ConfigurationIdentity());
  EXPECT_EQ(0, m_port.ConfigurationIdentity().rfind("encoder-a:", 0));
  EXPECT_EQ(JtagPort::kStatusConfigured, ReadStatus());
  m_host.IrScan(JtagPort::kInstructionIdcode);
  EXPECT_EQ(JtagPort::kIdcode, ValueOf(m_host.DrScan(BitsOf(0, 32))));
}

TEST_F(JtagPortTest, ConfigurationMayComeInSeveralScans) {
  const auto bytes = Configuration("encoder-b", 97);
  const Bits bits = StreamBits(bytes);
  m_host.IrScan(JtagPort::kInstructionConfigure);
  const size_t cuts[] = {0, 5, 333, bits.size()};  // not on byte boundaries
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    const Bits in(bits.begin() + cuts[i], bits.begin() + cuts[i + 1]);
    const Bits out = m_host.DrScan(in);
    // The configuration input is one stage long: it captures 0 and hands each bit on a clock later.
    EXPECT_FALSE(out[0]);
    EXPECT_EQ(Bits(in.begin(), in.end() - 1), Bits(out.begin() + 1, out.end()));
  }
  m_host.IrScan(JtagPort::kInstructionStart);
  EXPECT_TRUE(m_port.Configured());
  EXPECT_EQ(IdentityOf(bytes), m_port.ConfigurationIdentity());
}

TEST_F(JtagPortTest, BadConfigurationLeavesTheFpgaUnconfigured) {
  const auto good = Configuration("encoder-a", 64);
  const size_t trailer = good.size() - FpgaConfiguration::kChecksumSize;
  struct Case {
    const char* name;
    Bits bits;
    uint8_t status;
  };
  auto damaged = [&](auto change) {
    auto bytes = good;
    change(bytes);
    return StreamBits(bytes);
  };
  const Bits goodBits = StreamBits(good);
  const Case cases[] = {
      {"bad checksum", damaged([&](auto& b) { b[trailer - 7] ^= 0x10; }), JtagPort::kStatusChecksumError},
      {"cut short by a byte", damaged([](auto& b) { b.pop_back(); }), JtagPort::kStatusLengthError},
      {"cut short by three bits", Bits(goodBits.begin(), goodBits.end() - 3), JtagPort::kStatusLengthError},
      {"cut short inside the header", Bits(goodBits.begin(), goodBits.begin() + 8 * 20),
       JtagPort::kStatusLengthError},
      {"one byte too many", damaged([](auto& b) { b.push_back(0); }), JtagPort::kStatusLengthError},
      {"wrong length in the header", damaged([](auto& b) { b[FpgaConfiguration::kLengthOffset] -= 1; }),
       JtagPort::kStatusLengthError},
      {"wrong magic", damaged([](auto& b) { b[1] = 'W'; }), JtagPort::kStatusHeaderError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(good);
    ASSERT_TRUE(m_port.Configured());
    ConfigureBits(c.bits);
    EXPECT_FALSE(m_port.Configured()) << "a failed configuration clears what was there";
    EXPECT_EQ("", m_port.ConfigurationIdentity());
    EXPECT_EQ(c.status, ReadStatus());
  }
}

TEST_F(JtagPortTest, StreamBeyondTheDeviceCapacityIsALengthError) {
  // The largest configuration fits exactly; one bit more and the device refuses it.
  const auto largest = Configuration("big", FpgaConfiguration::kMaxPayloadSize);
  Bits bits = StreamBits(largest);
  ConfigureBits(bits);
  EXPECT_TRUE(m_port.Configured());

  bits.push_back(false);
  ConfigureBits(bits);
  EXPECT_FALSE(m_port.Configured());
  EXPECT_EQ(JtagPort::kStatusLengthError, ReadStatus());
}

TEST_F(JtagPortTest, ConfigureClearsAtOnceAndStartAloneOrResetKeepsTheConfiguration) {
  const auto bytes = Configuration("encoder-a", 40);
  Configure(bytes);
  ASSERT_TRUE(m_port.Configured());

  m_host.IrScan(JtagPort::kInstructionStart);
  m_host.Reset();
  EXPECT_TRUE(m_port.Configured()) << "START without CONFIGURE, and a TAP reset, leave the FPGA alone";
  EXPECT_EQ(IdentityOf(bytes), m_port.ConfigurationIdentity());

  m_host.IrScan(JtagPort::kInstructionConfigure);
  EXPECT_FALSE(m_port.Configured());
  EXPECT_EQ("", m_port.ConfigurationIdentity());
  EXPECT_EQ(0, ReadStatus());
  m_host.IrScan(JtagPort::kInstructionStart);
  EXPECT_FALSE(m_port.Configured()) << "nothing was shifted in";
  EXPECT_EQ(JtagPort::kStatusLengthError, ReadStatus());
}

TEST_F(JtagPortTest, RestoreBringsBackWhatAPoweredBoardKept) {
  const std::string kept = "encoder-a:1C291CA3";
  m_port.Restore(kept);
  EXPECT_TRUE(m_port.Configured());
  EXPECT_EQ(kept, m_port.ConfigurationIdentity());
  EXPECT_EQ(JtagPort::kStatusConfigured, ReadStatus());

  // A restored board is reconfigured like any other: a bad configuration clears it.
  auto bad = Configuration("encoder-b", 16);
  bad.back() ^= 1;
  Configure(bad);
  EXPECT_FALSE(m_port.Configured());
  EXPECT_EQ(JtagPort::kStatusChecksumError, ReadStatus());

  m_port.Restore(kept);
  EXPECT_TRUE(m_port.Configured());
  m_port.Restore("");
  EXPECT_FALSE(m_port.Configured());
  EXPECT_EQ("", m_port.ConfigurationIdentity());
  EXPECT_EQ(0, ReadStatus());
}

}  // namespace
