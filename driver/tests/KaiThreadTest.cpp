// The driver on the running kernel, with requests from several threads at once: the DPCs run on the kernel's DPC
// thread while reads are posted and cancelled, commands are sent and answered, and commands are cancelled as
// their acknowledges come in. Whichever side wins each race, every request ends once and the queues and counts
// agree at the end.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "driver/KaiDeviceState.h"
#include "driver/KaiStartup.h"
#include "driver/QvMpgIoctl.h"
#include "platform/board/BoardFactory.h"
#include "platform/board/BoardModel.h"
#include "platform/board/tests/TestFirmware.h"
#include "platform/kernel/Dpc.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Machine.h"
#include "platform/sys/Device.h"
#include "platform/sys/Event.h"
#include "platform/sys/File.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Waitable.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace {

using qv::sys::DeviceHandle;

constexpr int kBlocks = 100;
constexpr int kCancelledCommands = 100;
constexpr size_t kReadBytes = 16 * 1024;

// One device control, waited for: its Windows error and byte count.
struct Result {
  uint32_t error;
  uint32_t bytes;
};

Result Call(DeviceHandle h, ULONG code, size_t outBytes) {
  std::vector<UCHAR> out(outBytes);
  qv::sys::Event event(true, false);
  qv::sys::OVERLAPPED ov{};
  ov.hEvent = &event;
  (void)qv::sys::DeviceIoControl(h, code, nullptr, 0, out.data(), static_cast<uint32_t>(out.size()), nullptr, &ov);
  uint32_t bytes = 0;
  const bool ok = qv::sys::GetOverlappedResult(h, &ov, &bytes, true);
  return {ok ? 0 : qv::sys::GetLastError(), bytes};
}

// A reader that keeps two reads posted, as the manager's receive thread does.
class Reader {
 public:
  explicit Reader(DeviceHandle h) : m_handle(h) {}

  // Until `blocks` blocks have come: reissues each read as it ends; then cancels what is outstanding.
  void Run(int blocks) {
    while (m_blocks.load() < blocks && m_failures.load() == 0) {
      for (Slot& slot : m_slots) {
        if (!slot.outstanding) Issue(slot);
      }
      // The routines of the reads that ended run in this wait.
      const auto limit = static_cast<uint32_t>(qv::test::kWaitLimit.count());
      if (qv::sys::SleepEx(limit, true) != qv::sys::kWaitIoCompletion) {
        ADD_FAILURE() << "no read ended within the limit";
        break;
      }
    }
    EXPECT_TRUE(qv::sys::CancelIo(m_handle));
  }

  int Blocks() const { return m_blocks.load(); }
  int Failures() const { return m_failures.load(); }

 private:
  struct Slot;
  struct Record {
    qv::sys::OVERLAPPED ov;  // first: the completion routine finds the slot through it
    Slot* slot;
  };
  static_assert(std::is_standard_layout_v<Record>);
  struct Slot {
    Record record{};
    Reader* reader = nullptr;
    std::vector<UCHAR> buffer = std::vector<UCHAR>(kReadBytes);
    bool outstanding = false;
  };

  void Issue(Slot& slot) {
    slot.record = {{}, &slot};
    slot.reader = this;
    slot.outstanding = qv::sys::ReadFileEx(m_handle, slot.buffer.data(), kReadBytes, &slot.record.ov, Done);
  }

  static void Done(uint32_t error, uint32_t bytes, qv::sys::OVERLAPPED* ov) {
    Slot* slot = reinterpret_cast<Record*>(ov)->slot;
    slot->outstanding = false;
    if (error == 0 && bytes == 1) {
      slot->reader->m_blocks.fetch_add(1);
    } else {
      slot->reader->m_failures.fetch_add(1);
    }
  }

  DeviceHandle m_handle;
  Slot m_slots[2];
  std::atomic<int> m_blocks{0};
  std::atomic<int> m_failures{0};
};

class KaiThreadTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    qv::driver::RegisterQvMpgDriver();
    qv::board::InstallBoardModels();
  }
};

TEST_F(KaiThreadTest, RequestsFromSeveralThreadsEndOnceAndLeaveQueuesAndCountsInAgreement) {
  qv::kernel::Kernel kernel;
  qv::kernel::MachineDescription description;
  description.boards.push_back({0, 0, 3, {{"pacing", "manual"}}});
  qv::kernel::Machine machine(kernel, description);
  auto* board = static_cast<qv::board::BoardModel*>(machine.Board(0));
  ASSERT_NE(nullptr, board);
  {
    // Its firmware, through its registers before the driver is loaded: the board encodes only with it.
    qv::board::testing::BoardHost host(*board);
    ASSERT_NO_FATAL_FAILURE(qv::board::testing::LoadFirmware(host));
  }
  const DeviceHandle h = qv::sys::OpenDevice("\\\\.\\QvMpg0", qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE, 0,
                                             qv::sys::OPEN_EXISTING, qv::sys::FILE_FLAG_OVERLAPPED);
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  ASSERT_EQ(0u, Call(h, KAICTRL_ACTION_STANDBY, 0).error);

  Reader reader(h);
  std::atomic<bool> readerDone{false};
  std::atomic<int> commandFailures{0};
  std::atomic<int> cancelOutcomes{0};
  {
    std::jthread readerThread([&] {
      reader.Run(kBlocks);
      readerDone.store(true);
    });
    // Commands answered while reads are posted and blocks arrive.
    std::jthread commands([&] {
      while (!readerDone.load()) {
        const Result id = Call(h, KAICTRL_GET_ID, 8);
        if (id.error != 0 || id.bytes != 8) commandFailures.fetch_add(1);
      }
    });
    // Commands cancelled as their acknowledges come in on the DPC thread.
    std::jthread cancels([&] {
      for (int i = 0; i < kCancelledCommands; ++i) {
        std::vector<UCHAR> out(192);
        qv::sys::Event event(true, false);
        qv::sys::OVERLAPPED ov{};
        ov.hEvent = &event;
        (void)qv::sys::DeviceIoControl(h, KAICTRL_GET_INFORMATION, nullptr, 0, out.data(), 192, nullptr, &ov);
        EXPECT_TRUE(qv::sys::CancelIo(h));
        uint32_t bytes = 0;
        const bool ok = qv::sys::GetOverlappedResult(h, &ov, &bytes, true);
        const uint32_t error = ok ? 0 : qv::sys::GetLastError();
        if ((ok && bytes == 192) || error == qv::sys::kErrorOperationAborted) cancelOutcomes.fetch_add(1);
      }
    });
    // The encode moves on whenever the board holds a read, until the reader is done.
    while (!readerDone.load()) {
      if (qv::test::WaitUntil([&] { return board->HeldReads() > 0 || readerDone.load(); })) {
        (void)board->AdvanceEncode();
      }
    }
  }
  EXPECT_GE(reader.Blocks(), kBlocks);
  EXPECT_EQ(0, reader.Failures());
  EXPECT_EQ(0, commandFailures.load());
  EXPECT_EQ(kCancelledCommands, cancelOutcomes.load()) << "each cancelled command ended once, one way or the other";

  EXPECT_TRUE(qv::sys::CloseDevice(h));
  KeFlushQueuedDpcs();
  PKAI_DEVICE_STATE state = qv::driver::StateOf(machine.Driver()->DeviceObject);
  qv::driver::QueueLockGuard lock(state);
  EXPECT_EQ(0u, state->NumSendBufAdr);
  EXPECT_TRUE(IsListEmpty(&state->PostQueue));
  EXPECT_TRUE(IsListEmpty(&state->ReadQueue));
  EXPECT_TRUE(IsListEmpty(&state->NonReadQueue));
  EXPECT_EQ(nullptr, state->CurrentIrp);
  EXPECT_EQ(FALSE, state->AckWaiting);
  EXPECT_EQ(FALSE, state->LiveDma.Busy);
  for (const KAI_DMA_TRANSFER& entry : state->ReleaseEntry) EXPECT_EQ(FALSE, entry.Busy);
  EXPECT_EQ(0u, board->HeldReads()) << "the board keeps no read whose buffer the driver gave back";
}

}  // namespace
