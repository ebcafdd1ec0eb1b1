#include "ManagerBoardTest.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "platform/board/tools/FirmwarePlan.h"
#include "platform/board/tools/FirmwareWriter.h"
#include "platform/board/tools/ModeNames.h"
#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineDescription.h"
#include "platform/sys/Device.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Registry.h"

namespace qv::test {
namespace {

constexpr char kDummyBoardKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";

// The download modes' names, from the settings library's message table.
const std::vector<std::string>& Modes() {
  static const std::vector<std::string> modes = [] {
    std::string error;
    auto names = qv::board::tools::ReadModeNames(QV_MESSAGE_TABLE, &error);
    EXPECT_TRUE(names.has_value() && !names->empty()) << error;
    return names.value_or(std::vector<std::string>{});
  }();
  return modes;
}

// The firmware of every mode and its list, in the Windows directory, as the installation writes them.
void WriteFirmware() {
  ASSERT_FALSE(FirmwareOfModes().Sections().empty());
  std::string error;
  ASSERT_TRUE(qv::board::tools::FirmwareWriter::Write(FirmwareOfModes(), qv::sys::WindowsDir(), &error)) << error;
}

}  // namespace

const qv::board::tools::FirmwarePlan& FirmwareOfModes() {
  static const qv::board::tools::FirmwarePlan plan = [] {
    std::string error;
    auto made = qv::board::tools::FirmwarePlan::Make(Modes(), &error);
    EXPECT_TRUE(made.has_value()) << error;
    return made.value_or(qv::board::tools::FirmwarePlan{});
  }();
  return plan;
}

void DescribeMachineWithoutDriver() {
  qv::kernel::RestartMachine();
  std::ofstream ini(qv::kernel::MachineDescriptionPath());
  ini << "[Machine]\nDriver=none\n";
  ASSERT_TRUE(ini.good());
}

const char* DownloadMode() { return Modes().empty() ? "" : Modes().front().c_str(); }

qv::sys::Timeouts BoardTimeouts() {
  qv::sys::Timeouts t;
  t.dspWakeupSettleMs = 1;
  t.dspResetSettleMs = 1;
  t.audioDummySettleMs = 1;
  return t;
}

std::string BoardKindName(const ::testing::TestParamInfo<BoardKind>& info) {
  return info.param == BoardKind::kSimulated ? "simulated" : "driver";
}

void PrintTo(BoardKind kind, std::ostream* os) { *os << (kind == BoardKind::kSimulated ? "simulated" : "driver"); }

void ManagerBoardTest::SetUp() {
  LoggedTest::SetUp();
  Describe(Setup());
}

void ManagerBoardTest::TearDown() {
  (void)qvExitManager();
  qv::kernel::RestartMachine();
  LoggedTest::TearDown();
}

void ManagerBoardTest::Describe(const MachineSetup& setup) {
  qv::kernel::RestartMachine();
  {
    std::ofstream ini(qv::kernel::MachineDescriptionPath());
    ini << "[Machine]\nDriver=installed\nBoards=" << setup.boards << "\n";
    for (int n = 0; n < setup.boards; ++n) {
      ini << "[Board" << n << "]\nSerialNumber=" << kBoardId << "\nTypeCode=" << kFunctionId
          << "\nPacing=" << setup.pacing << "\n"
          << setup.boardKeys << "\n";
    }
    ASSERT_TRUE(ini.good());
  }
  WriteFirmware();
  if (Simulated()) {
    qv::sys::RegKey key;
    ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, kDummyBoardKey));
    ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "FuncID", kFunctionId));
    ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "EncodeTime", setup.encodeTimeMs));
  }
}

void ManagerBoardTest::StartAndOpen(int16_t initial, int16_t maximum, HQV* hqv) {
  SqvInit init{};
  ASSERT_EQ(0, qvInitManager(&init, nullptr));
  SqvInitQV open{};
  std::strcpy(open.szDownloadMode, DownloadMode());
  open.param.system.wNumOfTransBufInit = initial;
  open.param.system.wNumOfTransBufMax = maximum;
  ASSERT_EQ(0, qvOpenQV(&open, nullptr, hqv));
}

bool ManagerBoardTest::DeviceFree(uint32_t qvid) {
  const std::string path = "\\\\.\\QvMpg" + std::to_string(qvid);
  const qv::sys::DeviceHandle h = qv::sys::OpenDevice(path.c_str(), qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE,
                                                      0, qv::sys::OPEN_EXISTING, qv::sys::FILE_FLAG_OVERLAPPED);
  if (h == qv::sys::kInvalidHandleValue) return false;
  return qv::sys::CloseDevice(h);
}

}  // namespace qv::test
