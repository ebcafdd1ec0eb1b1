#pragma once
// What the settings-on-board tests start from: the installation (the settings profile and the firmware beside it,
// which the driver's board downloads at its open), the library started for a KR-570CD of the second generation
// encoding live, and the manager. The tests' binaries define QV_SETTINGS_PROFILE, QVFIRMWARE_PATH and
// QV_MESSAGES_TSV.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QvMpgMan.h"
#include "QvMpgUI.h"
#include "settings/SettingsProfile.h"
#include "tests/support/Shell.h"

namespace qv::settings::test {

inline void InstallProfileAndFirmware() {
  bool installed = false;
  std::string error;
  ASSERT_TRUE(InstallProfile(QV_SETTINGS_PROFILE, &installed, &error)) << error;
  ASSERT_EQ(0, qv::test::RunShell(std::string(QVFIRMWARE_PATH) + " --install --message-table " QV_MESSAGES_TSV +
                                  " >/dev/null"));
}

/// Starts the library and the manager; `mode` gets the first download mode.
inline void StartLibraryAndManager(std::string* mode, uint32_t* hUI) {
  char text[kQvUiMessageBufferSize] = "";
  ASSERT_EQ(kQvUiOk, qvUiGetMes(0, 6000, 5, text)) << "the first download mode";
  *mode = text;
  SqvUiInit init{};
  init.dwBoardOption1 = 1;
  init.dwBoardOption3 = 1;
  init.dwHardwareGeneration = 1;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, hUI));
  SqvInit manager{};
  ASSERT_EQ(0, qvInitManager(&manager, nullptr));
}

}  // namespace qv::settings::test
