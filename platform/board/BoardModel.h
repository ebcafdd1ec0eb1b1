#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/board/BoardConfig.h"
#include "platform/board/BoardStateFile.h"
#include "platform/board/EncoderSettings.h"
#include "platform/board/EncodeEngine.h"
#include "platform/board/Firmware.h"
#include "platform/board/HostInterface.h"
#include "platform/kernel/InterruptLine.h"
#include "platform/kernel/PciConfigSpace.h"
#include "platform/kernel/PciDeviceModel.h"

namespace qv::board {

/// The encoder board on the PCI bus: its configuration space, the DSP's host interface in its register window,
/// its interrupt line and the firmware behind them (see Firmware.h for the command letters, HostInterface.h for
/// the interrupt handshake).
///
/// Register accesses are synchronous with the firmware: a write that completes a command packet has the command
/// carried out and its acknowledge in the receive FIFO before it returns, and a status read shows the state of
/// that moment, so that a driver's poll counts mean what they mean on the hardware whatever the host's load. The
/// model's lock guards all of it; the interrupt line is raised only after that lock is released, because raising
/// it runs the connected service routine on the raising thread, and the routine reads the registers. The lock is
/// never held while waiting for anything else, so the lock order is: interrupt spin lock, then the model's lock,
/// then the kernel's DMA space.
///
/// With Pacing::kRealTime a thread of the model moves the encode on one frame period at a time and releases
/// delayed acknowledges when they are due (Pacing::kUnpaced: as fast as the coder and the host's reads allow);
/// with Pacing::kManual only AdvanceEncode and ReleaseAcknowledges do, on the caller's thread, so a test decides
/// when time passes. An off-line encode delivers its blocks as soon as they are made.
///
/// The model plugs into a kernel::PciBus; unplug it and disconnect its interrupt before destroying it.
class BoardModel final : public kernel::PciDeviceModel {
 public:
  /// Where the board sits; the index is its place in the machine description.
  struct Slot {
    ULONG bus = 0;
    ULONG device = 0;
    int index = 0;
  };

  /// Builds the board from its configuration; what a powered board holds (the loaded programs) is read from the
  /// board's state file in the runtime directory.
  BoardModel(const BoardConfig& config, const Slot& slot);
  ~BoardModel() override;

  BoardModel(const BoardModel&) = delete;
  BoardModel& operator=(const BoardModel&) = delete;

  // ---- kernel::PciDeviceModel ----
  kernel::PciConfigSpace& ConfigSpace() override { return m_configSpace; }
  ULONG ReadRegister(ULONG offset) override;
  void WriteRegister(ULONG offset, ULONG value) override;
  kernel::InterruptLine& Line() override { return m_line; }

  const BoardConfig& Config() const { return m_config; }
  const Slot& SlotOf() const { return m_slot; }
  uint8_t InterruptLineNumber() const { return m_lineNumber; }

  // ---- Test API: time and faults ----
  /// Replaces the fault knobs (and arms the transmit stall they describe).
  void SetFaults(const FaultKnobs& faults);
  FaultKnobs Faults() const;
  /// One frame period of the encode (Pacing::kManual; the pacing thread does it otherwise).
  EncodeStep AdvanceEncode();
  /// Delivers every held acknowledge; how many.
  size_t ReleaseAcknowledges();
  void ReleaseTransmitStall();
  void RaiseResetRequest();                       // HF4
  void RaiseFailure(uint32_t errorWord);          // HF5, with the word 'E' answers
  void StartInterruptStorm(uint32_t interrupts);  // requests with no cause
  void StickInterruptLine();                      // until the next NMI reset
  void SendStrayAcknowledge(char letter, std::vector<uint32_t> data = {});

  // ---- Test API: observations ----
  EncoderSettings Settings() const;
  /// What the last start made of the settings.
  CodingPlan Plan() const;
  EncodeEngine::State EncodeState() const;
  size_t HeldReads() const;
  size_t HeldAcknowledges() const;
  bool DownloadAwake() const;
  uint32_t ErrorWord() const;
  std::vector<uint32_t> ReadMemory(char memoryType, uint32_t address, size_t count) const;
  LoadedFirmware Loaded();
  uint64_t TransmitOverruns() const;
  uint64_t ReceiveUnderruns() const;
  uint64_t DiscardedWords() const;

 private:
  // Under the lock: hands the firmware's output to the host interface and lowers the line when the request has
  // dropped.
  void Apply(const FirmwareOutput& out);
  void LowerLineIfQuiet();
  // Outside the lock: raises the line when the request is up.
  void FollowLine();
  void Pace(std::stop_token stop);

  const BoardConfig m_config;
  const Slot m_slot;
  const uint8_t m_lineNumber;
  kernel::PciConfigSpace m_configSpace;
  kernel::InterruptLine m_line;

  mutable std::mutex m_mutex;
  FaultKnobs m_faults;             // guarded by m_mutex, and the rest below
  HostInterface m_host{m_faults};
  Firmware m_firmware;
  bool m_lineRaised = false;       // the line as this model last set it
  uint64_t m_timingChanges = 0;    // wakes the pacing thread
  std::condition_variable_any m_pacerWake;

  // Last: started after, and joined before, what it uses.
  std::jthread m_pacer;
};

}  // namespace qv::board
