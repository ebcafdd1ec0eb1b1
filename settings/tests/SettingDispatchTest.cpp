// qvUiSetting's dispatch: which dialog runs for a mode code and page, what it is given, and how its edits reach
// the caller's records after OK and Cancel.

#include "settings/SettingDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "settings/tests/ScriptedDialogHost.h"
#include "settings/ModelTable.h"
#include "tests/support/Packed.h"
#include "tests/support/ScopedEnv.h"

namespace {

using qv::settings::DialogId;
using qv::settings::DialogResult;
using qv::settings::LibraryState;
using qv::settings::RunSetting;
using qv::settings::SettingCall;
using qv::settings::SettingDialogFor;
using qv::settings::SettingsDialog;
using qv::settings::test::ScriptedDialogHost;
using qv::test::Val;

std::vector<uint8_t> Bytes(const SqvUiParam& p) {
  std::vector<uint8_t> bytes(sizeof(p));
  std::memcpy(bytes.data(), &p, sizeof(p));
  return bytes;
}

/// A record with a different byte at every position, so that any byte copied from the wrong place shows.
SqvUiParam Patterned(uint8_t seed) {
  SqvUiParam p;
  auto* bytes = reinterpret_cast<uint8_t*>(&p);
  for (size_t i = 0; i < sizeof(p); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return p;
}

TEST(SettingDialogFor, PlugInsGetTheMainDialogWhateverThePage) {
  for (uint32_t mode : {kQvUiModeEsPlugIn, kQvUiModeVobPlugIn, kQvUiModePsPlugIn}) {
    for (uint32_t page : {0u, 1u, 8u, 64u, 99u}) {
      EXPECT_EQ(DialogId::kMain, SettingDialogFor(mode, page)) << mode << " " << page;
    }
  }
}

TEST(SettingDialogFor, TheControllerGetsThePageDialog) {
  struct PageCase {
    uint32_t page;
    std::optional<DialogId> dialog;
  };
  const PageCase kPages[] = {
      {1, DialogId::kAdvancedInput}, {2, DialogId::kSystemTs},     {3, DialogId::kSystemPs},
      {8, DialogId::kAdvancedVideo}, {32, DialogId::kDolbyDigital}, {64, DialogId::kMpegAudio},
      {0, std::nullopt},             {4, std::nullopt},              {16, std::nullopt},
      {128, std::nullopt},           {9, std::nullopt},
  };
  for (uint32_t mode : {kQvUiModeLive, kQvUiModeFile, kQvUiModeNone}) {
    for (const PageCase& c : kPages) {
      EXPECT_EQ(c.dialog, SettingDialogFor(mode, c.page)) << mode << " " << c.page;
    }
  }
}

class SettingDispatchTest : public testing::Test {
 protected:
  SettingDispatchTest() : m_in(Patterned(1)), m_out(Patterned(100)), m_inBefore(m_in), m_outBefore(m_out) {
    SqvUiInit init{};
    init.dwBoardType = 1;
    init.dwBoardOption1 = 1;
    init.dwBoardOption3 = 1;  // KR-790CD: model 8
    init.dwBoardID = 42;
    init.dwHardwareGeneration = 3;
    init.dwVtrControl = 1;
    (void)m_state.Initialize(init);
    m_state.SetAudioFormat(6);
  }

  uint16_t Run(uint32_t mode, uint32_t page, SqvUiParam* in, SqvUiParam* out) {
    m_request.dwPage = page;
    return RunSetting(m_state, m_host, SettingCall{mode, &m_request, 5, in, out, &m_result, 2});
  }
  uint16_t Run(uint32_t mode, uint32_t page) { return Run(mode, page, &m_in, &m_out); }

  /// The user's edits: one field of each part changes.
  static void Edit(SettingsDialog& dialog) {
    dialog.ioParam.udwVOBID = 0x11111111;
    dialog.avParam.udwVideoBitRate = 0x22222222;
  }

  LibraryState m_state;
  ScriptedDialogHost m_host;
  SqvUiCustom m_request{};
  SqvUiParam m_in, m_out;
  const SqvUiParam m_inBefore, m_outBefore;
  SqvUiResult m_result{7, 7, 7};
};

TEST_F(SettingDispatchTest, MainDialogOkWritesTheEditsIntoBothRecords) {
  m_host.NextSettings(DialogResult::kOk, Edit, -3, 4);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModeVobPlugIn, 8));

  SqvUiParam want = m_inBefore;
  want.IoParam.udwVOBID = 0x11111111;
  want.avParam.udwVideoBitRate = 0x22222222;
  EXPECT_EQ(Bytes(want), Bytes(m_in));   // the input record is edited too
  EXPECT_EQ(Bytes(want), Bytes(m_out));  // and copied whole, the bytes between and after the parts included
  EXPECT_EQ(-3, Val(m_result.dwPosX));
  EXPECT_EQ(0u, Val(m_result.isCancelled));
  EXPECT_EQ(4, Val(m_result.dwPosY));
}

TEST_F(SettingDispatchTest, MainDialogCancelLeavesBothRecords) {
  m_host.NextSettings(DialogResult::kCancel, Edit, 10, 20);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModeEsPlugIn, 0));
  EXPECT_EQ(Bytes(m_inBefore), Bytes(m_in));
  EXPECT_EQ(Bytes(m_outBefore), Bytes(m_out));
  EXPECT_EQ(1u, Val(m_result.isCancelled));
  EXPECT_EQ(10, Val(m_result.dwPosX));
  EXPECT_EQ(20, Val(m_result.dwPosY));
}

struct PageCase {
  uint32_t page;
  bool ioPart;  // the page edits IoParam, else avParam
};
const PageCase kPages[] = {{1, true}, {2, true}, {3, true}, {8, false}, {32, false}, {64, false}};

TEST_F(SettingDispatchTest, PageOkWritesOnlyTheOutputRecord) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.page);
    m_in = m_inBefore;
    m_out = m_outBefore;
    m_host.NextSettings(DialogResult::kOk, Edit, 1, 2);
    EXPECT_EQ(kQvUiOk, Run(kQvUiModeLive, c.page));

    // The output is the input with the page's part edited; the part the page does not edit is the input's, even
    // though the dialog's object changed it.
    SqvUiParam want = m_inBefore;
    if (c.ioPart) {
      want.IoParam.udwVOBID = 0x11111111;
    } else {
      want.avParam.udwVideoBitRate = 0x22222222;
    }
    EXPECT_EQ(Bytes(want), Bytes(m_out));
    EXPECT_EQ(Bytes(m_inBefore), Bytes(m_in));
    EXPECT_EQ(0u, Val(m_result.isCancelled));
    EXPECT_EQ(1, Val(m_result.dwPosX));
  }
}

TEST_F(SettingDispatchTest, PageCancelWritesNeitherRecord) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.page);
    m_host.NextSettings(DialogResult::kCancel, Edit, 5, 6);
    EXPECT_EQ(kQvUiOk, Run(kQvUiModeFile, c.page));
    EXPECT_EQ(Bytes(m_inBefore), Bytes(m_in));
    EXPECT_EQ(Bytes(m_outBefore), Bytes(m_out));
    EXPECT_EQ(1u, Val(m_result.isCancelled));
    EXPECT_EQ(5, Val(m_result.dwPosX));
    EXPECT_EQ(6, Val(m_result.dwPosY));
  }
}

TEST_F(SettingDispatchTest, OneRecordAsInputAndOutput) {
  m_host.NextSettings(DialogResult::kOk, Edit);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModePsPlugIn, 0, &m_in, &m_in));
  SqvUiParam want = m_inBefore;
  want.IoParam.udwVOBID = 0x11111111;
  want.avParam.udwVideoBitRate = 0x22222222;
  EXPECT_EQ(Bytes(want), Bytes(m_in));

  m_in = m_inBefore;
  m_host.NextSettings(DialogResult::kOk, Edit);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModeLive, kQvUiPageMpegAudio, &m_in, &m_in));
  want = m_inBefore;
  want.avParam.udwVideoBitRate = 0x22222222;
  EXPECT_EQ(Bytes(want), Bytes(m_in));
}

TEST_F(SettingDispatchTest, APageWithoutDialogRunsNothingAndWritesNothing) {
  for (uint32_t page : {0u, 4u, 16u, 65u}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(kQvUiOk, Run(kQvUiModeLive, page));
    EXPECT_TRUE(m_host.openedSettings.empty());
    EXPECT_EQ(Bytes(m_inBefore), Bytes(m_in));
    EXPECT_EQ(Bytes(m_outBefore), Bytes(m_out));
    EXPECT_EQ(7u, Val(m_result.isCancelled));
    EXPECT_EQ(7, Val(m_result.dwPosX));
  }
}

TEST_F(SettingDispatchTest, ADialogNotBuiltFailsAndReadsAsCancelled) {
  // Without a screen the built-in host shows no dialog at all.
  const qv::test::NoScreen noScreen;
  qv::settings::LibraryState state;
  SqvUiCustom request{};
  request.dwPage = kQvUiPageAdvancedVideo;
  for (uint32_t mode : {kQvUiModeLive, kQvUiModeFile}) {
    SCOPED_TRACE(mode);
    SqvUiResult result{0, 7, 7};
    EXPECT_EQ(kQvUiNotAvailable, RunSetting(state, qv::settings::CurrentDialogHost(),
                                            SettingCall{mode, &request, 0, &m_in, &m_out, &result, 0}));
    EXPECT_EQ(1u, Val(result.isCancelled));
    EXPECT_EQ(7, Val(result.dwPosX));
    EXPECT_EQ(Bytes(m_inBefore), Bytes(m_in));
    EXPECT_EQ(Bytes(m_outBefore), Bytes(m_out));
  }
}

TEST_F(SettingDispatchTest, NullRecordsAreRefused) {
  SqvUiResult result{};
  const SettingCall kCalls[] = {
      {kQvUiModeLive, nullptr, 0, &m_in, &m_out, &result, 0},
      {kQvUiModeLive, &m_request, 0, nullptr, &m_out, &result, 0},
      {kQvUiModeLive, &m_request, 0, &m_in, nullptr, &result, 0},
      {kQvUiModeLive, &m_request, 0, &m_in, &m_out, nullptr, 0},
  };
  for (const SettingCall& call : kCalls) EXPECT_EQ(kQvUiBadArgument, RunSetting(m_state, m_host, call));
  EXPECT_TRUE(m_host.openedSettings.empty());
}

TEST_F(SettingDispatchTest, TheDialogIsGivenTheRequestItsPartsAndTheRunsValues) {
  std::strcpy(m_request.szTitle, "Title");
  m_request.dwStereoSource = 1;
  m_host.NextSettings(DialogResult::kCancel);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModeLive, kQvUiPageDolbyDigital));
  ASSERT_EQ(1u, m_host.openedSettings.size());
  const SettingsDialog& opened = m_host.openedSettings[0];
  EXPECT_EQ(DialogId::kDolbyDigital, opened.id);
  EXPECT_STREQ("Title", opened.request.szTitle);
  EXPECT_EQ(1u, Val(opened.request.dwStereoSource));
  EXPECT_EQ(0, std::memcmp(&opened.avParam, &m_inBefore.avParam, sizeof(SqvUiAvParam)));
  EXPECT_EQ(8u, opened.context.modelIndex);
  EXPECT_EQ("KR-790CD (S/N : 00042)", opened.context.modelText);
  EXPECT_EQ(3u, opened.context.hardwareGeneration);
  EXPECT_EQ(5, opened.context.outputKind);
  EXPECT_EQ(2, opened.context.tcMode);
  EXPECT_EQ(1u, opened.context.vtrControl);
  EXPECT_TRUE(opened.context.live);
  EXPECT_TRUE(opened.context.autoDeemphasisModel);
  EXPECT_EQ(6, opened.context.audioFormat);
  EXPECT_EQ(&m_state.Deck(), opened.context.deck);

  m_host.NextSettings(DialogResult::kCancel);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModeFile, kQvUiPageSystemTs));
  const SettingsDialog& page = m_host.openedSettings[1];
  EXPECT_EQ(DialogId::kSystemTs, page.id);
  EXPECT_EQ(0, std::memcmp(&page.ioParam, &m_inBefore.IoParam, sizeof(SqvUiIoParam)));
  EXPECT_FALSE(page.context.live);
}

TEST_F(SettingDispatchTest, AutomaticDeemphasisModelsAreThreeFourEightAndNine) {
  for (uint32_t model = 0; model <= 10; ++model) {
    SCOPED_TRACE(model);
    qv::settings::LibraryState state;
    // Find the option words of the model.
    SqvUiInit init{};
    bool found = false;
    for (uint32_t bits = 0; bits < 64 && !found; ++bits) {
      init.dwBoardType = bits >> 5 & 1;
      init.dwBoardOption1 = bits & 1;
      init.dwBoardOption2 = bits >> 1 & 1;
      init.dwBoardOption3 = bits >> 2 & 3;
      const auto* foundModel = qv::settings::FindModel(init);
      found = foundModel && foundModel->index == model;
    }
    ASSERT_TRUE(found);
    (void)state.Initialize(init);
    m_request.dwPage = kQvUiPageDolbyDigital;
    m_host.NextSettings(DialogResult::kCancel);
    EXPECT_EQ(kQvUiOk, RunSetting(state, m_host, SettingCall{kQvUiModeLive, &m_request, 0, &m_in, &m_out,
                                                             &m_result, 0}));
    const bool expected = model == 3 || model == 4 || model == 8 || model == 9;
    EXPECT_EQ(expected, m_host.openedSettings.back().context.autoDeemphasisModel);
  }
}

TEST_F(SettingDispatchTest, EveryRunOverwritesTheDialogsCopies) {
  // A Cancel leaves the object's edited copy behind; the next run starts from the caller's record again.
  m_host.NextSettings(DialogResult::kCancel, Edit);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModeLive, kQvUiPageAdvancedVideo));
  EXPECT_EQ(0x22222222u, Val(m_state.Dialog(DialogId::kAdvancedVideo).avParam.udwVideoBitRate));
  m_host.NextSettings(DialogResult::kCancel);
  EXPECT_EQ(kQvUiOk, Run(kQvUiModeLive, kQvUiPageAdvancedVideo));
  EXPECT_EQ(Val(m_inBefore.avParam.udwVideoBitRate), Val(m_host.openedSettings[1].avParam.udwVideoBitRate));
}

}  // namespace
