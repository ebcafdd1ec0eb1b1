#pragma once
// A board in a test of its own: its own root and runtime directory, manual pacing, slot 3 of bus 0; with its
// firmware loaded for the tests that encode.

#include <memory>

#include "BoardHost.h"
#include "TestFirmware.h"
#include "platform/board/BoardModel.h"
#include "tests/support/TestRoot.h"

namespace qv::board::testing {

inline BoardConfig ManualConfig(BoardConfig config = {}) {
  config.pacing = Pacing::kManual;
  return config;
}

class BoardTest : public qv::test::RootedTest {
 protected:
  BoardModel& Board() { return *m_board; }
  BoardHost Host() { return BoardHost(*m_board); }
  /// Replaces the board by one built from `config` in the same slot.
  void Rebuild(const BoardConfig& config) {
    m_board.reset();
    m_board = std::make_unique<BoardModel>(config, kSlot);
  }

  static constexpr BoardModel::Slot kSlot{0, 3, 0};
  std::unique_ptr<BoardModel> m_board = std::make_unique<BoardModel>(ManualConfig(), kSlot);
};

/// A board in a test of its own with its firmware loaded (TestFirmware.h): a board encodes only with it. Loaded
/// in the constructor, before a test connects anything to the board's line.
class LoadedBoardTest : public BoardTest {
 protected:
  LoadedBoardTest() {
    BoardHost host = Host();
    LoadFirmware(host);
  }
};

}  // namespace qv::board::testing
