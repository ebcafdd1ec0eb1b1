// The dialog host of the process and the captions the dialogs show.

#include "settings/DialogHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/ScopedEnv.h"

namespace {

using qv::settings::CurrentDialogHost;
using qv::settings::DialogCaption;
using qv::settings::DialogId;
using qv::settings::DialogResult;

TEST(DialogHost, WithoutAScreenTheBuiltInHostShowsNothing) {
  const qv::test::NoScreen noScreen;
  qv::settings::DialogHost& host = CurrentDialogHost();
  qv::settings::SettingsDialog settings;
  qv::settings::TimeCodeDialog timeCode;
  qv::settings::EntryPointDialog entryPoints;
  EXPECT_EQ(DialogResult::kNotBuilt, host.RunSettings(settings));
  EXPECT_EQ(DialogResult::kNotBuilt, host.RunTimeCode(timeCode));
  EXPECT_EQ(DialogResult::kNotBuilt, host.RunEntryPoints(entryPoints));
  EXPECT_EQ(nullptr, host.MainWindow());
}

TEST(DialogHost, AnInstalledHostServesUntilItIsRemoved) {
  qv::settings::DialogHost& builtIn = CurrentDialogHost();
  qv::settings::test::ScriptedDialogHost scripted;
  {
    qv::settings::test::InstalledHost installed(scripted);
    EXPECT_EQ(&scripted, &CurrentDialogHost());
  }
  EXPECT_EQ(&builtIn, &CurrentDialogHost());
}

TEST(DialogCaption, AnEmptyTitleGivesThePagesOwnCaption) {
  struct CaptionCase {
    DialogId id;
    std::optional<std::string> caption;
  };
  const CaptionCase kCases[] = {
      {DialogId::kAdvancedInput, "Advanced Input"},
      {DialogId::kAdvancedVideo, "Advanced Video"},
      {DialogId::kDolbyDigital, "Dolby Digital Parameters"},
      {DialogId::kMpegAudio, "MPEG Audio Parameters"},
      {DialogId::kSystemTs, "System Parameters"},
      {DialogId::kSystemPs, "System Parameters"},
      {DialogId::kMain, std::nullopt},  // the main dialog keeps the caption it has
  };
  const SqvUiCustom request{};
  for (const CaptionCase& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    EXPECT_EQ(c.caption, DialogCaption(c.id, request));
  }
}

TEST(DialogCaption, ANonEmptyTitleIsTheCaption) {
  SqvUiCustom request{};
  std::strcpy(request.szTitle, "Export Settings");
  EXPECT_EQ("Export Settings", DialogCaption(DialogId::kMain, request));
  EXPECT_EQ("Export Settings", DialogCaption(DialogId::kMpegAudio, request));
  // A title that fills its 32 bytes has no terminator: it ends with the array.
  std::memset(request.szTitle, 'T', sizeof(request.szTitle));
  request.dwPage = 0x41414141;
  EXPECT_EQ(std::string(32, 'T'), DialogCaption(DialogId::kAdvancedVideo, request));
}

}  // namespace
