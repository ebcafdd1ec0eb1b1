#include "platform/board/HostInterface.h"

#include "platform/board/DspHostRegisters.h"

namespace qv::board {

uint32_t HostInterface::ReadStatus() {
  uint32_t status = m_hostFlags;
  if (!Stalled()) status |= kHstrTrdy | kHstrHtrq;
  if (!m_receive.empty()) status |= kHstrHrrq;
  if (m_hint) status |= kHstrHint;
  if (((m_hctr & kHctrTreq) && (status & kHstrHtrq)) || ((m_hctr & kHctrRreq) && (status & kHstrHrrq))) {
    status |= kHstrHreq;
  }
  // The host's service routine learns of a waiting acknowledge from this read.
  if (m_hint && (status & kHstrHrrq)) m_ackUnseen = false;
  if (Stalled() && m_stallReadsLeft != kStallUntilReleased) --m_stallReadsLeft;
  return status;
}

std::optional<uint32_t> HostInterface::WriteCommandVector(uint32_t value) {
  m_hcvr = value;
  if ((value & kHcvrHc) == 0) return std::nullopt;
  const uint32_t command = value & kHcvrCommandMask;
  switch (command) {
    case kHostInterruptAcknowledge:
      if (!m_stuck) m_hint = false;
      m_inHandshake = true;
      return std::nullopt;
    case kHostInterruptRearm: {
      m_inHandshake = false;
      const uint32_t seen = m_hctr & kHctrSeenFlags & m_hostFlags;
      m_hostFlags &= ~seen;
      if ((seen & kHstrHf3) && m_blocksWaiting > 0) {
        --m_blocksWaiting;
        m_hostFlags |= kHstrHf3;
      }
      bool again = m_hostFlags != 0 || m_ackUnseen;
      if (m_stormLeft > 0) {
        --m_stormLeft;
        again = true;
      }
      if (again) Raise();
      return std::nullopt;
    }
    case kHostNmiReset:
      Reset();
      return command;
    case kHostWakeUp:
    case kHostStart:
    case kHostStop:
    case kHostAbort:
      return command;
    default:
      // The DSP takes the interrupt into a vector our firmware leaves empty: nothing happens.
      return std::nullopt;
  }
}

bool HostInterface::TakeTransmitWord() {
  if (Stalled()) {
    ++m_transmitOverruns;
    return false;
  }
  if (m_stallArmed && --m_wordsBeforeStall == 0) {
    m_stallArmed = false;
    m_stallReadsLeft = m_faults.transmitStallReads;
    m_faults.transmitStallReads = 0;
  }
  return true;
}

uint32_t HostInterface::ReadReceiveWord() {
  if (m_receive.empty()) {
    ++m_receiveUnderruns;
    return m_lastReceived;
  }
  m_lastReceived = m_receive.front();
  m_receive.pop_front();
  return m_lastReceived;
}

std::vector<uint32_t> HostInterface::Words(const Acknowledge& ack, bool faulty) {
  char letter = ack.letter;
  bool badSync = false;
  uint32_t extra = 0;
  uint32_t missing = 0;
  if (faulty) {
    if (m_faults.wrongLetterAcks > 0) {
      --m_faults.wrongLetterAcks;
      // The other case of the same letter: the confusion a firmware's table slip would make.
      letter = static_cast<char>(letter ^ 0x20);
    }
    if (m_faults.badSyncAcks > 0) {
      --m_faults.badSyncAcks;
      badSync = true;
    }
    if (m_faults.oversizeAcks > 0) {
      --m_faults.oversizeAcks;
      extra = m_faults.oversizeWords;
    }
    if (m_faults.truncatedAcks > 0) {
      --m_faults.truncatedAcks;
      missing = m_faults.truncatedWords;
    }
  }
  std::vector<uint32_t> words;
  words.reserve(ack.data.size() + extra + 4);
  // A word that keeps the letter but breaks the pattern in its low byte.
  if (badSync) words.push_back((PacketHeader(letter) & ~0xFFu) | 0x75);
  words.push_back(PacketHeader(letter));
  words.push_back(static_cast<uint32_t>(4 + 4 * (ack.data.size() + extra + missing)));
  words.push_back(ack.status);
  words.insert(words.end(), ack.data.begin(), ack.data.end());
  for (uint32_t i = 0; i < extra; ++i) words.push_back(0x0BAD0000 | i);
  return words;
}

void HostInterface::Deliver(const std::vector<uint32_t>& words) {
  m_receive.insert(m_receive.end(), words.begin(), words.end());
  m_ackUnseen = true;
  Raise();
}

void HostInterface::QueueAcknowledge(const Acknowledge& ack, std::chrono::steady_clock::time_point now) {
  if (m_faults.dropAcks > 0) {
    --m_faults.dropAcks;
    return;
  }
  std::vector<uint32_t> words = Words(ack, true);
  // A held acknowledge keeps the ones after it waiting too, so they arrive in order.
  if (m_faults.ackDelayMs > 0 || !m_held.empty()) {
    m_held.push_back({std::move(words), now + std::chrono::milliseconds(m_faults.ackDelayMs)});
    return;
  }
  Deliver(words);
}

void HostInterface::QueueStrayAcknowledge(const Acknowledge& ack) { Deliver(Words(ack, false)); }

void HostInterface::BlockWritten() {
  if (m_hostFlags & kHstrHf3) {
    ++m_blocksWaiting;
  } else {
    m_hostFlags |= kHstrHf3;
  }
  Raise();
}

void HostInterface::RaiseResetRequest() {
  m_hostFlags |= kHstrHf4;
  Raise();
}

void HostInterface::RaiseFailure() {
  m_hostFlags |= kHstrHf5;
  Raise();
}

void HostInterface::StartInterruptStorm(uint32_t interrupts) {
  if (interrupts == 0) return;
  m_stormLeft = interrupts - 1;
  Raise();
}

void HostInterface::StickInterruptRequest() {
  m_stuck = true;
  m_hint = true;
}

void HostInterface::ArmTransmitStall() {
  m_stallArmed = false;
  m_stallReadsLeft = 0;
  if (m_faults.transmitStallReads == 0) return;
  if (m_faults.transmitStallAfterWords == 0) {
    m_stallReadsLeft = m_faults.transmitStallReads;
    m_faults.transmitStallReads = 0;
    return;
  }
  m_stallArmed = true;
  m_wordsBeforeStall = m_faults.transmitStallAfterWords;
  m_faults.transmitStallAfterWords = 0;
}

void HostInterface::ReleaseTransmitStall() {
  m_stallArmed = false;
  m_stallReadsLeft = 0;
}

size_t HostInterface::ReleaseHeldAcknowledges() {
  const size_t count = m_held.size();
  while (!m_held.empty()) {
    Deliver(m_held.front().words);
    m_held.pop_front();
  }
  return count;
}

size_t HostInterface::ReleaseDueAcknowledges(std::chrono::steady_clock::time_point now) {
  size_t count = 0;
  while (!m_held.empty() && m_held.front().due <= now) {
    Deliver(m_held.front().words);
    m_held.pop_front();
    ++count;
  }
  return count;
}

std::optional<std::chrono::steady_clock::time_point> HostInterface::NextAcknowledgeDue() const {
  if (m_held.empty()) return std::nullopt;
  return m_held.front().due;
}

void HostInterface::Raise() {
  if (!m_inHandshake) m_hint = true;
}

void HostInterface::Reset() {
  m_hostFlags = 0;
  m_blocksWaiting = 0;
  m_hint = false;
  m_inHandshake = false;
  m_ackUnseen = false;
  m_stormLeft = 0;
  m_stuck = false;
  m_stallArmed = false;
  m_stallReadsLeft = 0;
  m_receive.clear();
  m_held.clear();
}

}  // namespace qv::board
