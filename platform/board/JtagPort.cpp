#include "platform/board/JtagPort.h"

#include <utility>

#include "platform/board/FpgaConfiguration.h"

namespace qv::board {

void JtagPort::Clock(uint8_t clockByte) {
  const bool tms = (clockByte & kTms) != 0;
  const bool tdi = (clockByte & kTdi) != 0;
  m_sampled = Tdo() ? kTdo : 0;

  // Capture and shift act on the rising edge, in the state the controller is leaving.
  switch (m_tap.State()) {
    case TapState::kCaptureIr:
      m_irShift = kIrCapture;
      break;
    case TapState::kShiftIr:
      m_irShift = static_cast<uint16_t>((m_irShift >> 1) | (uint16_t{tdi} << (kIrLength - 1)));
      break;
    case TapState::kCaptureDr:
      CaptureDr();
      break;
    case TapState::kShiftDr:
      ShiftDr(tdi);
      break;
    default:
      break;
  }
  m_tap.Clock(tms);

  // Reset and update act on the falling edge that ends the same clock, in the state just entered.
  switch (m_tap.State()) {
    case TapState::kTestLogicReset:
      m_instruction = kInstructionIdcode;
      break;
    case TapState::kUpdateIr:
      UpdateIr();
      break;
    default:
      break;
  }
}

void JtagPort::Restore(const std::string& identity) {
  m_configuring = false;
  DropReceived();
  m_identity = identity;
  m_status = identity.empty() ? 0 : kStatusConfigured;
}

bool JtagPort::Tdo() const {
  switch (m_tap.State()) {
    case TapState::kShiftIr:
      return (m_irShift & 1) != 0;
    case TapState::kShiftDr:
      return (m_drShift & 1) != 0;
    default:
      return false;
  }
}

void JtagPort::CaptureDr() {
  switch (m_instruction) {
    case kInstructionIdcode:
      m_drLength = kIdcodeLength;
      m_drShift = kIdcode;
      break;
    case kInstructionStatus:
      m_drLength = kStatusLength;
      m_drShift = m_status;
      break;
    default:  // bypass, and the one-bit stages of CONFIGURE and START
      m_drLength = 1;
      m_drShift = 0;
      break;
  }
}

void JtagPort::ShiftDr(bool tdi) {
  if (m_instruction == kInstructionConfigure && m_configuring) Receive(tdi);
  m_drShift = (m_drShift >> 1) | (uint64_t{tdi} << (m_drLength - 1));
}

void JtagPort::UpdateIr() {
  m_instruction = m_irShift & ((1u << kIrLength) - 1);
  if (m_instruction == kInstructionConfigure) {
    // A real FPGA is cleared as soon as configuration starts: a configuration that then fails leaves it blank.
    DropReceived();
    m_configuring = true;
    m_status = 0;
    m_identity.clear();
  } else if (m_instruction == kInstructionStart && m_configuring) {
    FinishConfiguration();
  }
}

void JtagPort::Receive(bool bit) {
  // Bits beyond the largest configuration are counted as an overflow, not kept, so that a runaway scan cannot
  // grow the buffer without bound.
  if (m_receivedBits == FpgaConfiguration::kMaxSize * 8) {
    m_overflow = true;
    return;
  }
  if (m_receivedBits % 8 == 0) m_received.push_back(0);
  if (bit) m_received.back() |= static_cast<uint8_t>(1u << (m_receivedBits % 8));
  ++m_receivedBits;
}

void JtagPort::FinishConfiguration() {
  ConfigurationCheck check = ConfigurationCheck::kBadLength;
  std::string identity;
  if (!m_overflow && m_receivedBits % 8 == 0) check = FpgaConfiguration::Check(m_received, &identity);
  switch (check) {
    case ConfigurationCheck::kGood:
      m_status = kStatusConfigured;
      m_identity = std::move(identity);
      break;
    case ConfigurationCheck::kBadHeader:
      m_status = kStatusHeaderError;
      break;
    case ConfigurationCheck::kBadLength:
      m_status = kStatusLengthError;
      break;
    case ConfigurationCheck::kBadChecksum:
      m_status = kStatusChecksumError;
      break;
  }
  m_configuring = false;
  DropReceived();
}

void JtagPort::DropReceived() {
  std::vector<uint8_t>().swap(m_received);
  m_receivedBits = 0;
  m_overflow = false;
}

}  // namespace qv::board
