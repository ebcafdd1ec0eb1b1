/*
 * Makes one set of firmware files per process, on the first call of FirmwareFolder, and copies it
 * into the Windows directory for each test that asks.
 */
#include "controller/tests/ControllerFirmware.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/board/tools/FirmwarePlan.h"
#include "platform/board/tools/FirmwareWriter.h"
#include "platform/board/tools/ModeNames.h"
#include "platform/sys/Paths.h"

namespace qv::controller::test {

namespace fs = std::filesystem;

const fs::path& FirmwareFolder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("qvctrl-firmware-" + std::to_string(::getpid()));
    std::string error;
    auto modes = qv::board::tools::ReadModeNames(QV_MESSAGE_TABLE, &error);
    EXPECT_TRUE(modes.has_value()) << error;
    // A failed read is recorded without stopping, so an empty list stands in for the names here.
    auto plan = qv::board::tools::FirmwarePlan::Make(modes.value_or(std::vector<std::string>{}), &error);
    EXPECT_TRUE(plan.has_value()) << error;
    if (plan) {
      EXPECT_TRUE(qv::board::tools::FirmwareWriter::Write(*plan, dir.string(), &error)) << error;
    }
    // atexit takes a plain function, so the lambda captures nothing and builds the path again. The
    // error code keeps a failed removal from throwing.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("qvctrl-firmware-" + std::to_string(::getpid())), ec);
    });
    return dir;
  }();
  return folder;
}

void InstallFirmware() {
  fs::copy(FirmwareFolder(), sys::WindowsDir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace qv::controller::test
