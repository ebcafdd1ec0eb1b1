#include "platform/board/BoardModel.h"

#include <chrono>
#include <optional>
#include <utility>

#include "platform/board/DspHostRegisters.h"

namespace qv::board {

namespace {

uint8_t LineOf(const BoardConfig& config, int index) {
  return config.interruptLine ? *config.interruptLine : static_cast<uint8_t>(kFirstDefaultInterruptLine + index);
}

}  // namespace

BoardModel::BoardModel(const BoardConfig& config, const Slot& slot)
    : m_config(config),
      m_slot(slot),
      m_lineNumber(LineOf(config, slot.index)),
      m_configSpace(config.identity),
      m_line(kernel::PciInterruptVector(m_lineNumber)),
      m_faults(config.faults),
      m_firmware(config, m_faults, BoardStateFile(slot.bus, slot.device)) {
  const UCHAR line = m_lineNumber;
  m_configSpace.Write(kernel::PciConfigSpace::kInterruptLine, &line, 1);
  m_host.ArmTransmitStall();
  if (config.pacing != Pacing::kManual) m_pacer = std::jthread([this](std::stop_token stop) { Pace(stop); });
}

BoardModel::~BoardModel() {
  if (m_pacer.joinable()) {
    m_pacer.request_stop();
    m_pacer.join();
  }
}

// ---- Registers -----------------------------------------------------------------------------------------------

ULONG BoardModel::ReadRegister(ULONG offset) {
  std::lock_guard lock(m_mutex);
  switch (offset) {
    case kRegHctr:
      return m_host.ReadControl();
    case kRegHstr:
      return m_host.ReadStatus();
    case kRegHcvr:
      return m_host.ReadCommandVector();
    case kRegHostData:
      return m_host.ReadReceiveWord();
    default:
      return 0;
  }
}

void BoardModel::WriteRegister(ULONG offset, ULONG value) {
  {
    std::lock_guard lock(m_mutex);
    FirmwareOutput out;
    switch (offset) {
      case kRegHctr:
        m_host.WriteControl(value);
        break;
      case kRegHcvr:
        if (const std::optional<uint32_t> command = m_host.WriteCommandVector(value)) {
          m_firmware.HostCommand(*command, &out);
          // Start, stop and reset change what the pacing thread waits for.
          ++m_timingChanges;
          m_pacerWake.notify_all();
        }
        break;
      case kRegHostData:
        if (m_host.TakeTransmitWord()) m_firmware.TakeWord(value, &out);
        break;
      default:
        break;
    }
    Apply(out);
  }
  FollowLine();
}

void BoardModel::Apply(const FirmwareOutput& out) {
  const auto now = std::chrono::steady_clock::now();
  const size_t heldBefore = m_host.HeldAcknowledges();
  for (const Acknowledge& ack : out.acks) m_host.QueueAcknowledge(ack, now);
  for (uint32_t i = 0; i < out.blocksWritten; ++i) m_host.BlockWritten();
  if (out.resetRequest) m_host.RaiseResetRequest();
  if (out.failure) m_host.RaiseFailure();
  if (out.stormInterrupts > 0) m_host.StartInterruptStorm(out.stormInterrupts);
  if (out.stuckLine) m_host.StickInterruptRequest();
  if (out.stray) m_host.QueueStrayAcknowledge(*out.stray);
  // A command may have started the engine (standby) and an acknowledge may wait to be due: the pacing thread
  // looks again.
  if (!out.acks.empty() || m_host.HeldAcknowledges() > heldBefore) {
    ++m_timingChanges;
    m_pacerWake.notify_all();
  }
  LowerLineIfQuiet();
}

void BoardModel::LowerLineIfQuiet() {
  if (m_lineRaised && !m_host.InterruptRequested()) {
    m_line.Deassert();
    m_lineRaised = false;
  }
}

void BoardModel::FollowLine() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_host.InterruptRequested() || m_lineRaised) return;
    m_lineRaised = true;
  }
  // The connected service routine may run here, on this thread; it takes the lock itself.
  m_line.Assert();
  // Another thread may have quieted the request between the decision and the raise.
  std::lock_guard lock(m_mutex);
  if (!m_host.InterruptRequested()) {
    m_line.Deassert();
    m_lineRaised = false;
  }
}

// ---- Pacing --------------------------------------------------------------------------------------------------

void BoardModel::Pace(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  // While an encode codes on its own thread, what it makes is looked for this often: an off-line encode and an
  // unpaced one deliver as soon as they have something, not once a frame period.
  constexpr auto kPoll = std::chrono::milliseconds(1);
  const bool unpaced = m_config.pacing == Pacing::kUnpaced;
  std::unique_lock lock(m_mutex);
  std::optional<Clock::time_point> nextFrame;
  while (!stop.stop_requested()) {
    const uint64_t period = m_firmware.FramePeriodMicroseconds();
    const bool eager = period != 0 && m_firmware.Coding() && (unpaced || m_firmware.Offline());
    if (period == 0) {
      nextFrame.reset();
    } else if (!nextFrame) {
      nextFrame = Clock::now() + std::chrono::microseconds(period);
    }
    std::optional<Clock::time_point> wake = m_host.NextAcknowledgeDue();
    const std::optional<Clock::time_point> due = eager ? std::optional(Clock::now() + kPoll) : nextFrame;
    if (due && (!wake || *due < *wake)) wake = due;
    const uint64_t changes = m_timingChanges;
    const auto changed = [&] { return m_timingChanges != changes; };
    if (wake) {
      m_pacerWake.wait_until(lock, stop, *wake, changed);
    } else {
      m_pacerWake.wait(lock, stop, changed);
    }
    if (stop.stop_requested()) break;

    const Clock::time_point now = Clock::now();
    FirmwareOutput out;
    m_host.ReleaseDueAcknowledges(now);
    if (m_firmware.FramePeriodMicroseconds() != 0) {
      if (eager) {
        // Off-line the host's frames are the clock; unpaced, the coder and the host's reads are.
        if (m_firmware.DeliverEncode(&out) != EncodeStep::kBlockWritten && unpaced && !m_firmware.Offline() &&
            m_firmware.WantsPeriod()) {
          m_firmware.AdvanceEncode(&out);
        }
      } else if (nextFrame && now >= *nextFrame) {
        m_firmware.AdvanceEncode(&out);
        *nextFrame += std::chrono::microseconds(period);
        // A host too slow to keep up loses frame periods rather than getting a burst of them.
        if (*nextFrame < now) nextFrame = now + std::chrono::microseconds(period);
      }
    }
    Apply(out);
    lock.unlock();
    FollowLine();
    lock.lock();
  }
}

// ---- Test API ------------------------------------------------------------------------------------------------

void BoardModel::SetFaults(const FaultKnobs& faults) {
  std::lock_guard lock(m_mutex);
  m_faults = faults;
  m_host.ArmTransmitStall();
}

FaultKnobs BoardModel::Faults() const {
  std::lock_guard lock(m_mutex);
  return m_faults;
}

EncodeStep BoardModel::AdvanceEncode() {
  EncodeStep step;
  {
    std::lock_guard lock(m_mutex);
    FirmwareOutput out;
    step = m_firmware.AdvanceEncode(&out);
    Apply(out);
  }
  FollowLine();
  return step;
}

size_t BoardModel::ReleaseAcknowledges() {
  size_t count;
  {
    std::lock_guard lock(m_mutex);
    count = m_host.ReleaseHeldAcknowledges();
    LowerLineIfQuiet();
  }
  FollowLine();
  return count;
}

void BoardModel::ReleaseTransmitStall() {
  std::lock_guard lock(m_mutex);
  m_host.ReleaseTransmitStall();
}

void BoardModel::RaiseResetRequest() {
  {
    std::lock_guard lock(m_mutex);
    FirmwareOutput out;
    out.resetRequest = true;
    Apply(out);
  }
  FollowLine();
}

void BoardModel::RaiseFailure(uint32_t errorWord) {
  {
    std::lock_guard lock(m_mutex);
    FirmwareOutput out;
    m_firmware.Fail(errorWord, &out);
    Apply(out);
  }
  FollowLine();
}

void BoardModel::StartInterruptStorm(uint32_t interrupts) {
  {
    std::lock_guard lock(m_mutex);
    FirmwareOutput out;
    out.stormInterrupts = interrupts;
    Apply(out);
  }
  FollowLine();
}

void BoardModel::StickInterruptLine() {
  {
    std::lock_guard lock(m_mutex);
    FirmwareOutput out;
    out.stuckLine = true;
    Apply(out);
  }
  FollowLine();
}

void BoardModel::SendStrayAcknowledge(char letter, std::vector<uint32_t> data) {
  {
    std::lock_guard lock(m_mutex);
    FirmwareOutput out;
    out.stray = Firmware::StrayAcknowledge(letter, std::move(data));
    Apply(out);
  }
  FollowLine();
}

EncoderSettings BoardModel::Settings() const {
  std::lock_guard lock(m_mutex);
  return m_firmware.Settings();
}

CodingPlan BoardModel::Plan() const {
  std::lock_guard lock(m_mutex);
  return m_firmware.Plan();
}

EncodeEngine::State BoardModel::EncodeState() const {
  std::lock_guard lock(m_mutex);
  return m_firmware.EncodeState();
}

size_t BoardModel::HeldReads() const {
  std::lock_guard lock(m_mutex);
  return m_firmware.HeldReads();
}

size_t BoardModel::HeldAcknowledges() const {
  std::lock_guard lock(m_mutex);
  return m_host.HeldAcknowledges();
}

bool BoardModel::DownloadAwake() const {
  std::lock_guard lock(m_mutex);
  return m_firmware.DownloadAwake();
}

uint32_t BoardModel::ErrorWord() const {
  std::lock_guard lock(m_mutex);
  return m_firmware.CurrentErrorWord();
}

std::vector<uint32_t> BoardModel::ReadMemory(char memoryType, uint32_t address, size_t count) const {
  std::lock_guard lock(m_mutex);
  return m_firmware.ReadMemory(static_cast<uint8_t>(memoryType), address, count);
}

LoadedFirmware BoardModel::Loaded() {
  std::lock_guard lock(m_mutex);
  return m_firmware.Loaded();
}

uint64_t BoardModel::TransmitOverruns() const {
  std::lock_guard lock(m_mutex);
  return m_host.TransmitOverruns();
}

uint64_t BoardModel::ReceiveUnderruns() const {
  std::lock_guard lock(m_mutex);
  return m_host.ReceiveUnderruns();
}

uint64_t BoardModel::DiscardedWords() const {
  std::lock_guard lock(m_mutex);
  return m_firmware.DiscardedWords();
}

}  // namespace qv::board
