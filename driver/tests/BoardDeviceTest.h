#pragma once
// The driver against the board model, its firmware loaded: the firmware answers every letter, its fault knobs make the faults, and its
// encode moves on only when the test says (manual pacing). The model answers a command while the driver writes
// its last word, so a command's acknowledge is there for the DPCs that the test runs next.

#include <cstddef>
#include <vector>

#include "DeviceTest.h"
#include "platform/board/BoardConfig.h"
#include "platform/board/BoardModel.h"
#include "platform/board/tests/TestFirmware.h"

namespace qv::driver::testing {

/// The model's interrupt line: apart from the lines of the scripted boards every test has.
inline constexpr UCHAR kModelInterruptLine = 0x0C;

class BoardDeviceTest : public DeviceTest {
 protected:
  /// The board model in slot 3 with its firmware and `faults`, loaded and opened. The firmware goes in through the
  /// board's registers before the driver is there, and the faults after it, so that none is used up by it.
  void StartBoard(bool verbose = false, const qv::board::FaultKnobs& faults = {}) {
    qv::board::BoardConfig config;
    config.pacing = qv::board::Pacing::kManual;
    config.interruptLine = kModelInterruptLine;
    m_model = &NewModel<qv::board::BoardModel>(config, qv::board::BoardModel::Slot{0, 3, 0});
    qv::board::testing::BoardHost host(*m_model);
    ASSERT_NO_FATAL_FAILURE(qv::board::testing::LoadFirmware(host));
    m_model->SetFaults(faults);
    StartWith(*m_model, verbose);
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
};

}  // namespace qv::driver::testing
