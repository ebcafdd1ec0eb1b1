#pragma once
// The board model as the machine builds it: each board of $QV_ROOT/machine.ini becomes a BoardModel configured by
// the keys of its section.

#include <memory>

#include "platform/kernel/MachineDescription.h"
#include "platform/kernel/PciDeviceModel.h"

namespace qv::board {

/// The model of one board of the description; null, with the reason written to standard error and to the kernel
/// layer's log, when a key of its section has a bad value.
std::unique_ptr<kernel::PciDeviceModel> MakeBoardModel(const kernel::BoardDescription& board);

/// Makes MakeBoardModel the machine's board factory (from its next boot on).
void InstallBoardModels();

}  // namespace qv::board
