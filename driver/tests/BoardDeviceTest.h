#pragma once
// The driver against the board model, its firmware loaded: the firmware answers every letter, its fault knobs make the faults, and its
// encode moves on only when the test says (manual pacing). The model answers a command while the driver writes
// its last word, so a command's acknowledge is there for the DPCs that the test runs next.

#include <cstddef>
#include <functional>
#include <vector>

#include "DeviceTest.h"
#include "platform/board/BoardConfig.h"
#include "platform/board/BoardModel.h"
#include "platform/board/tests/TestFirmware.h"

namespace qv::driver::testing {

/// The model's interrupt line: apart from the lines of the scripted boards every test has.
inline constexpr UCHAR kModelInterruptLine = 0x0C;

/// The board model behind a front that shows the test every host command (HCVR write) of the driver's once the
/// board has taken it, on the driver's thread: the test acts at that very point of the driver's routine.
class HostCommandFront final : public qv::kernel::PciDeviceModel {
 public:
  explicit HostCommandFront(qv::kernel::PciDeviceModel& board) : m_board(board) {}

  qv::kernel::PciConfigSpace& ConfigSpace() override { return m_board.ConfigSpace(); }
  qv::kernel::InterruptLine& Line() override { return m_board.Line(); }
  ULONG ReadRegister(ULONG offset) override { return m_board.ReadRegister(offset); }
  void WriteRegister(ULONG offset, ULONG value) override {
    m_board.WriteRegister(offset, value);
    if (offset == kHcvr && m_afterHostCommand) m_afterHostCommand(value);
  }

  /// Set before the driver runs, or from the thread that drives it.
  void AfterHostCommand(std::function<void(ULONG)> hook) { m_afterHostCommand = std::move(hook); }

 private:
  qv::kernel::PciDeviceModel& m_board;
  std::function<void(ULONG)> m_afterHostCommand;
};

class BoardDeviceTest : public DeviceTest {
 protected:
  /// The board model in slot 3 with its firmware and `faults`, loaded and opened. The firmware goes in through the
  /// board's registers before the driver is there, and the faults after it, so that none is used up by it.
  void StartBoard(bool verbose = false, const qv::board::FaultKnobs& faults = {}) {
    ASSERT_NO_FATAL_FAILURE(MakeModel(faults));
    StartWith(*m_model, verbose);
  }
  /// The same, with the driver reaching the model through a HostCommandFront.
  void StartBoardBehindFront(bool verbose = false) {
    ASSERT_NO_FATAL_FAILURE(MakeModel({}));
    m_front = &NewModel<HostCommandFront>(*m_model);
    StartWith(*m_front, verbose);
  }
  qv::board::BoardModel& Board() { return *m_model; }

  /// A control, and the DPCs that its acknowledge brings.
  PendingControl* Command(ULONG code, const std::vector<ULONG>& in = {}, size_t outBytes = 0) {
    PendingControl* control = Control(code, in, outBytes);
    RunDpcs();
    return control;
  }
  /// A read, and the DPCs that its acknowledge brings: the board holds it unless two are held.
  PendingRead* HeldRead(size_t bytes) {
    PendingRead* read = Read(bytes);
    RunDpcs();
    return read;
  }
  /// One frame period of the encode, and the DPCs that its block brings.
  qv::board::EncodeStep Frame() {
    const qv::board::EncodeStep step = m_model->AdvanceEncode();
    RunDpcs();
    return step;
  }
  /// The acknowledges the board held back arrive.
  void ReleaseAcknowledges() {
    (void)m_model->ReleaseAcknowledges();
    RunDpcs();
  }

  qv::board::BoardModel* m_model = nullptr;
  HostCommandFront* m_front = nullptr;

 private:
  void MakeModel(const qv::board::FaultKnobs& faults) {
    qv::board::BoardConfig config;
    config.pacing = qv::board::Pacing::kManual;
    config.interruptLine = kModelInterruptLine;
    m_model = &NewModel<qv::board::BoardModel>(config, qv::board::BoardModel::Slot{0, 3, 0});
    qv::board::testing::BoardHost host(*m_model);
    ASSERT_NO_FATAL_FAILURE(qv::board::testing::LoadFirmware(host));
    m_model->SetFaults(faults);
  }
};

}  // namespace qv::driver::testing
