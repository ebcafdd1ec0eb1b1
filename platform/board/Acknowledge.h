#pragma once
// One answer of the firmware to one command packet, before it is framed into the receive FIFO.

#include <cstdint>
#include <vector>

namespace qv::board {

struct Acknowledge {
  char letter = 0;               // the letter of the command it answers
  uint32_t status = 0;           // a BoardStatus
  std::vector<uint32_t> data;    // the answer's data words
};

}  // namespace qv::board
