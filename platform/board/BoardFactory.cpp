#include "platform/board/BoardFactory.h"

#include <cstdio>
#include <string>

#include "platform/board/BoardConfig.h"
#include "platform/board/BoardModel.h"
#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/Machine.h"

namespace qv::board {

std::unique_ptr<kernel::PciDeviceModel> MakeBoardModel(const kernel::BoardDescription& board) {
  BoardConfig config;
  std::string error;
  if (!ParseBoardConfig(board.keys, &config, &error)) {
    const std::string line = "machine.ini: [Board" + std::to_string(board.index) + "]: " + error;
    std::fprintf(stderr, "%s\n", line.c_str());
    kernel::ErrorLog::Instance().WriteText(line);
    return nullptr;
  }
  return std::make_unique<BoardModel>(config, BoardModel::Slot{board.bus, board.device, board.index});
}

void InstallBoardModels() { kernel::SetBoardFactory(&MakeBoardModel); }

}  // namespace qv::board
