#pragma once
// The board firmware of every download mode the settings library's message table names, made once a test process
// by the firmware generator, for each case to copy into its Windows directory.

#include <filesystem>

namespace qv::controller::test {

/// The folder of the firmware files (made on first use; removed when the process ends).
const std::filesystem::path& FirmwareFolder();

/// Copies the firmware into this case's Windows directory.
void InstallFirmware();

}  // namespace qv::controller::test
