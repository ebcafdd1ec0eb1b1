#include "ManagerBoardTest.h"

#include <fstream>

#include "QvMpgMan.h"
#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineDescription.h"
#include "platform/sys/Device.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"

namespace qv::test {
namespace {

constexpr char kDummyBoardKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";

// The firmware list: the mode a board has before anything was downloaded, and the mode the cases open boards in,
// with the same files, so that opening a board downloads nothing.
void WriteFirmwareList() {
  ASSERT_TRUE(qv::sys::MakeDirs(qv::sys::WindowsDir()));
  const std::string list = qv::sys::WindowsDir() + "\\KrMpgFm.mod";
  for (const char* mode : {"power on", kDownloadMode}) {
    for (const char* key : {"ADSP", "VDSP", "FPGA", "MPG"}) {
      const std::string file = std::string("qv.") + key;
      ASSERT_TRUE(qv::sys::WritePrivateProfileStringA(mode, key, file.c_str(), list.c_str()));
    }
  }
}

}  // namespace

void DescribeMachineWithoutDriver() {
  qv::kernel::RestartMachine();
  std::ofstream ini(qv::kernel::MachineDescriptionPath());
  ini << "[Machine]\nDriver=none\n";
  ASSERT_TRUE(ini.good());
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
  WriteFirmwareList();
  if (Simulated()) {
    qv::sys::RegKey key;
    ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, kDummyBoardKey));
    ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "FuncID", kFunctionId));
    ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "EncodeTime", setup.encodeTimeMs));
  }
}

bool ManagerBoardTest::DeviceFree(uint32_t qvid) {
  const std::string path = "\\\\.\\QvMpg" + std::to_string(qvid);
  const qv::sys::DeviceHandle h = qv::sys::OpenDevice(path.c_str(), qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE,
                                                      0, qv::sys::OPEN_EXISTING, qv::sys::FILE_FLAG_OVERLAPPED);
  if (h == qv::sys::kInvalidHandleValue) return false;
  return qv::sys::CloseDevice(h);
}

}  // namespace qv::test
