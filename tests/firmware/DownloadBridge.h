#pragma once
// A board device for the tests of the firmware download, until the driver serves the download's controls: the
// controls the download sends become the board model's host commands and letters, as the driver's table maps them
// (wake-up, abort, reset: host commands; the memory write through a mapped buffer as 'W', the send 'S'; download
// blocks 'd'; the JTAG block 'G' and byte read 'g'; information 'i' and 'I'; standby 'b'). Each control completes at once
// on the issuing thread; a board status other than 0 fails it. Every control is recorded by name.

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/QvMpgIoctl.h"
#include "platform/board/BoardModel.h"
#include "platform/board/DspHostRegisters.h"
#include "platform/board/tests/BoardHost.h"
#include "platform/board/tests/MappedBuffer.h"
#include "platform/sys/DeviceImpl.h"
#include "platform/sys/LastError.h"

namespace qv::test {

class DownloadBridge final : public sys::DeviceImpl {
 public:
  explicit DownloadBridge(board::BoardModel& board) : m_host(board) {}

  void IoControl(std::shared_ptr<sys::DeviceRequest> request) override {
    const std::span<const std::byte> in = request->input();
    const std::span<std::byte> out = request->output();
    std::vector<uint32_t> words(in.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), in.data(), words.size() * 4);
    uint32_t status = board::kBoardOk;
    uint32_t bytes = 0;
    const auto command = [&](char letter, const std::vector<uint32_t>& data) {
      const board::testing::AckPacket ack = m_host.Command(letter, data);
      status = ack.status;
      bytes = static_cast<uint32_t>(std::min(out.size(), 4 * ack.data.size()));
      if (bytes > 0) std::memcpy(out.data(), ack.data.data(), bytes);
    };
    switch (request->code()) {
      case KAICTRL_DL_WAKEUP:
        Record("wake");
        m_host.HostCommand(board::kHostWakeUp);
        break;
      case KAICTRL_ABORT:
        Record("abort");
        m_host.HostCommand(board::kHostAbort);
        break;
      case KAICTRL_NMI_RESET:
        Record("reset");
        m_host.HostCommand(board::kHostNmiReset);
        break;
      case KAICTRL_RESTORE_BAR0:
        Record("bar0");
        break;
      case KAICTRL_GET_INFORMATION:
        Record("info");
        command('i', {});
        break;
      case KAICTRL_GET_ID:
        Record("info");
        command('I', {});
        break;
      case KAICTRL_ACTION_STANDBY:
        Record("standby");
        command('b', {});
        break;
      case KAICTRL_MEMWRITE: {
        Record("memwrite");
        board::testing::MappedBuffer buffer(out.size());
        std::memcpy(buffer.data(), out.data(), out.size());
        command('W', buffer.List(words));
        bytes = status == board::kBoardOk ? static_cast<uint32_t>(out.size()) : 0;
        break;
      }
      case KAICTRL_SEND_TO_VDSP:
        Record("send");
        command('S', {});
        break;
      case KAICTRL_DOWNLOAD_BLOCK:
        Record("block");
        command('d', words);
        break;
      case JAM_BLOCK_WRITE:
        Record("jtag");
        command('G', words);
        break;
      case KAICTRL_JAM_BYTE_READ:
        Record("jtag");
        command('g', {});
        break;
      default:
        Record("other");
        (void)request->Complete(sys::kErrorInvalidFunction, 0);
        return;
    }
    lastStatus = status;
    (void)request->Complete(status == board::kBoardOk ? 0u : static_cast<uint32_t>(sys::kErrorGenFailure), bytes);
  }
  void Read(std::shared_ptr<sys::DeviceRequest> request) override {
    (void)request->Complete(sys::kErrorInvalidFunction, 0);
  }
  void Cancel(sys::DeviceRequest&) override {}

  /// The controls so far by name, runs of the same one counted once: "jtag" for a whole configuration (its
  /// blocks and byte reads), "block" for a whole ADSP program.
  std::vector<std::string> Steps() const { return m_steps; }
  void ClearSteps() { m_steps.clear(); }

  uint32_t lastStatus = 0;  // the board status of the last control

 private:
  void Record(const char* step) {
    if (m_steps.empty() || m_steps.back() != step) m_steps.emplace_back(step);
  }

  board::testing::BoardHost m_host;
  std::vector<std::string> m_steps;
};

}  // namespace qv::test
