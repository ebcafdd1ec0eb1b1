#pragma once
// A remote-control server whose status the test sets; it keeps what it is sent: log lines, statuses, progress.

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
  void SendStatus(uint32_t value) override {
    status = value;
    statuses.push_back(value);
  }
  void SetProgress(uint32_t value) override { progress.push_back(value); }
  uint32_t status = 0;
  std::vector<std::pair<std::string, uint32_t>> sent;
  std::vector<uint32_t> statuses;
  std::vector<uint32_t> progress;
};

}  // namespace qv::controller
