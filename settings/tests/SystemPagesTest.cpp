// qvUiSetting's pages 2 and 3 (the System Parameters dialogs) with their real models behind a scripted user: OK
// copies the whole input record to the output record and the edited IoParam over it, leaving the input as it
// was; Cancel writes nothing but isCancelled; the audio format word of qvUiAudioFormatSet reaches page 3.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QvMpgUI.h"
#include "settings/tests/ModelDialogHost.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using qv::settings::DialogId;
using qv::settings::PsSystemDialogModel;
using qv::settings::TsSystemDialogModel;
using qv::settings::test::InstalledHost;
using qv::settings::test::ModelDialogHost;
using qv::ui::DialogModel;

// The library is called through its exported functions, while m_host takes the place of the
// dialogs on screen and hands the real model to the action queued with Next(). A test therefore
// queues its action before it calls qvUiSetting.
class SystemPagesTest : public qv::test::RootedTest {
 protected:
  SystemPagesTest() : m_installed(m_host) {}

  /// The controller (live input) on a KR-790NN, model 5; the mode code.
  static uint32_t Initialize() {
    SqvUiInit init{};
    init.dwActionMode = 0;
    init.dwBoardType = 1;
    init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
    uint32_t hUI = 0;
    // EXPECT rather than ASSERT: a fatal assertion can stand only in a function that returns void.
    EXPECT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
    return hUI;
  }

  /// A record whose bytes no page names are all 0x3C, with system settings a page accepts.
  static SqvUiParam Record() {
    SqvUiParam param;
    // The filler goes in first and the named fields after it. If a page drops or zeroes a byte
    // that it should pass on, the comparison with the input fails.
    std::memset(&param, 0x3C, sizeof(param));
    SqvUiPsParam& ps = param.IoParam.psParam;
    ps.isAutoSystemBitRate = 0;
    // 10080000 lies between two slider steps of 100000. OneRecordAsInputAndOutput compares the
    // whole record, so an untouched rate has to come back exact and not rounded to a step.
    ps.udwSystemBitRate = 10080000;
    ps.udwVideoID = 0xE0;
    ps.udwAudioID = 0xC0;
    SqvUiTsParam& ts = param.IoParam.tsParam;
    ts.isAutoSystemBitRate = 0;
    ts.udwSystemBitRate = 10080000;
    ts.udwAudioSelect = 0;
    ts.isAudio1 = 1;
    ts.isAudio2 = 1;
    ts.udwPMTPID = 256;
    ts.udwVideoPID = 4113;
    ts.udwAudio1PID = 4352;
    ts.udwAudio2PID = 4353;
    ts.udwPATCycle = 90000;
    return param;
  }

  // Declared before m_installed, which is constructed with it and is destroyed first.
  ModelDialogHost m_host;
  InstalledHost m_installed;
};

// The expected output is built from the input record by making the same edits directly in its
// IoParam, and is then compared byte for byte. This catches both an edit that is lost and a field
// that the page changes without being asked.
TEST_F(SystemPagesTest, OkCopiesTheInputAndThenTheEditedPartToTheOutput) {
  struct Case {
    const char* name;
    uint32_t page;
    DialogId id;
    ModelDialogHost::Act act;
    std::function<void(SqvUiIoParam&)> expected;  // the edits as they show in the output
  };
  const Case kCases[] = {
      {"transport stream", kQvUiPageSystemTs, DialogId::kSystemTs,
       [](DialogModel& model) {
         model.UserSetText(TsSystemDialogModel::kIdAudio2Pid, "4400");
         // OnEditLeft plays the focus leaving the edit, the moment at which typed text is checked.
         model.OnEditLeft(TsSystemDialogModel::kIdAudio2Pid);
         // Index 2 stands for a cycle of 22500, a quarter of the 90000 in the record.
         model.UserSetSelection(TsSystemDialogModel::kIdPatInterval, {2});
         model.UserSetValue(TsSystemDialogModel::kIdSystemSlider, 110);
         model.OnOk();
       },
       [](SqvUiIoParam& io) {
         io.tsParam.udwAudio2PID = 4400;
         io.tsParam.udwPATCycle = 22500;
         io.tsParam.udwSystemBitRate = 11000000;
       }},
      {"program stream", kQvUiPageSystemPs, DialogId::kSystemPs,
       [](DialogModel& model) {
         model.UserSetText(PsSystemDialogModel::kIdSystemRate, "8");
         model.OnEditLeft(PsSystemDialogModel::kIdSystemRate);
         model.UserSetSelection(PsSystemDialogModel::kIdAudioId, {5});
         model.OnOk();
       },
       [](SqvUiIoParam& io) {
         // The record's 0x3C filler is not 4096, so the pack size expected below is 2048, a change
         // that the user did not make.
         io.psParam.udwSystemBitRate = 8000000;
         io.psParam.udwAudioID = 0xC5;
         // The pack size goes back through its hidden check box: 4096, or else 2048.
         io.psParam.wPackSize = io.psParam.wPackSize == 4096 ? 4096 : 2048;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t hUI = Initialize();
    m_host.Next(c.id, c.act);
    SqvUiCustom request{};
    request.dwPage = c.page;
    SqvUiParam in = Record();
    const SqvUiParam before = in;
    SqvUiParam out;
    // 0xEE differs from the input's filler, so a byte that the call leaves unwritten shows in the
    // comparison.
    std::memset(&out, 0xEE, sizeof(out));
    SqvUiResult result{7, 7, 7};
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputTs, &in, &out, &result, kQvUiTcNonDrop));
    EXPECT_TRUE(m_host.Done());
    EXPECT_EQ(0u, Val(result.isCancelled));
    EXPECT_EQ(0, std::memcmp(&before, &in, sizeof(in)));
    SqvUiParam expected = before;
    c.expected(expected.IoParam);
    // All 2168 bytes: what the page does not name comes from the input, not from what the output held.
    EXPECT_EQ(0, std::memcmp(&expected, &out, sizeof(out)));
  }
}

TEST_F(SystemPagesTest, CancelChangesNothingButIsCancelled) {
  struct Case {
    uint32_t page;
    DialogId id;
    int autoAdjust;
  };
  for (const Case& c : {Case{kQvUiPageSystemTs, DialogId::kSystemTs, TsSystemDialogModel::kIdAutoAdjust},
                        Case{kQvUiPageSystemPs, DialogId::kSystemPs, PsSystemDialogModel::kIdAutoAdjust}}) {
    SCOPED_TRACE(c.page);
    const uint32_t page = c.page;
    const uint32_t hUI = Initialize();
    m_host.Next(c.id, [&c](DialogModel& model) {
      // A change is made before Cancel, so an edit that leaked into either record would break the
      // comparisons below.
      model.UserSetCheck(c.autoAdjust, true);
      model.OnCancel();
    });
    SqvUiCustom request{};
    request.dwPage = page;
    SqvUiParam in = Record();
    SqvUiParam out;
    std::memset(&out, 0xEE, sizeof(out));
    const SqvUiParam inBefore = in;
    const SqvUiParam outBefore = out;
    // isCancelled starts at 0 here, so the 1 has to come from the call.
    SqvUiResult result{0, 7, 7};
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputPs, &in, &out, &result, kQvUiTcNonDrop));
    EXPECT_TRUE(m_host.Done());
    EXPECT_EQ(1u, Val(result.isCancelled));
    EXPECT_EQ(0, std::memcmp(&inBefore, &in, sizeof(in)));
    EXPECT_EQ(0, std::memcmp(&outBefore, &out, sizeof(out)));
  }
}

// With one record in both roles, the copy of the whole input must not undo the edited part. The
// PMT PID is the one field that may differ afterwards.
TEST_F(SystemPagesTest, OneRecordAsInputAndOutput) {
  const uint32_t hUI = Initialize();
  m_host.Next(DialogId::kSystemTs, [](DialogModel& model) {
    model.UserSetText(TsSystemDialogModel::kIdPmtPid, "16");
    model.OnEditLeft(TsSystemDialogModel::kIdPmtPid);
    model.OnOk();
  });
  SqvUiCustom request{};
  request.dwPage = kQvUiPageSystemTs;
  SqvUiParam param = Record();
  SqvUiParam expected = param;
  expected.IoParam.tsParam.udwPMTPID = 16;
  SqvUiResult result{};
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputTs, &param, &param, &result, kQvUiTcNonDrop));
  EXPECT_EQ(0, std::memcmp(&expected, &param, sizeof(param)));
}

TEST_F(SystemPagesTest, TheAudioFormatWordDecidesTheProgramStreamAudioId) {
  struct Case {
    uint16_t format;
    uint32_t audioId;
  };
  // Format 2 turns the record's 0xC0 into 0xBD; formats 0 and 1 keep 0xC0.
  for (const Case& c : {Case{2, 0xBD}, Case{0, 0xC0}, Case{1, 0xC0}}) {
    SCOPED_TRACE(c.format);
    const uint32_t hUI = Initialize();
    // Set after Initialize, whose handle it needs, and before qvUiSetting, which opens the page
    // that shows its effect.
    EXPECT_EQ(kQvUiOk, qvUiAudioFormatSet(nullptr, hUI, c.format));
    // OK with no edit, so that the id in the output follows from the format alone.
    m_host.Next(DialogId::kSystemPs, [](DialogModel& model) { model.OnOk(); });
    SqvUiCustom request{};
    request.dwPage = kQvUiPageSystemPs;
    SqvUiParam in = Record();
    SqvUiParam out{};
    SqvUiResult result{};
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputPs, &in, &out, &result, kQvUiTcNonDrop));
    EXPECT_EQ(c.audioId, Val(out.IoParam.psParam.udwAudioID));
    EXPECT_EQ(0xC0u, Val(in.IoParam.psParam.udwAudioID));
  }
}

TEST_F(SystemPagesTest, CaptionsWhenTheTitleIsEmpty) {
  const uint32_t hUI = Initialize();
  std::vector<std::string> captions;
  // Notes the caption and cancels. One action serves all four dialogs, and the vector keeps the
  // order in which they opened.
  const auto caption = [&captions](DialogModel& model) {
    captions.push_back(model.Caption());
    model.OnCancel();
  };
  for (const char* title : {"", "Output"}) {
    for (const auto& [page, id] : {std::pair{kQvUiPageSystemTs, DialogId::kSystemTs},
                                   std::pair{kQvUiPageSystemPs, DialogId::kSystemPs}}) {
      m_host.Next(id, caption);
      SqvUiCustom request{};
      request.dwPage = page;
      std::strcpy(request.szTitle, title);
      SqvUiParam in = Record();
      SqvUiParam out{};
      SqvUiResult result{};
      EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputTs, &in, &out, &result, kQvUiTcNonDrop));
    }
  }
  // The outer loop runs over the titles: the empty one gives both pages their own caption, which
  // is the same text, and then "Output" replaces it on both.
  EXPECT_EQ((std::vector<std::string>{"System Parameters", "System Parameters", "Output", "Output"}), captions);
}

}  // namespace
