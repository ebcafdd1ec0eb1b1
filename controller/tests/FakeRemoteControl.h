#pragma once
// A remote-control server whose status the test sets; it keeps what it is sent.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "controller/RemoteControl.h"

namespace qv::controller {

class FakeRemoteControl final : public RemoteControl {
 public:
  uint32_t GetStatus() const override { return status; }
  void SendLog(const std::string& text, uint32_t flag) override { sent.emplace_back(text, flag); }
  uint32_t status = 0;
  std::vector<std::pair<std::string, uint32_t>> sent;
};

}  // namespace qv::controller
