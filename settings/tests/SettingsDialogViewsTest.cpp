// The views of the main settings dialog and the audio parameter dialogs, offscreen: the widgets show the models
// and the user's actions reach them.

#include <gtest/gtest.h>

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>

#include "QvMpgUI.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Packed.h"
#include "settings/dialogs/DolbyDigitalDialogView.h"
#include "settings/dialogs/MainSettingsDialogView.h"
#include "settings/dialogs/MpegAudioDialogView.h"
#include "settings/QtDialogHost.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using namespace qv::settings;

template <typename W>
W* Find(QWidget& parent, int id) {
  return parent.findChild<W*>(QStringLiteral("ctl%1").arg(id));
}

/// Runs `step` once the dialog's modal loop is running.
void WhenShown(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

class SettingsDialogViewsTest : public qv::test::RootedTest {
 protected:
  SettingsDialogViewsTest() {
    m_dialog.context.modelIndex = 5;
    m_dialog.avParam.udwVideoBitRate = 8000000;
    m_dialog.avParam.fuwAc3BitRate = 10;
    m_dialog.avParam.fuwAudioCodingMode = 1;
    m_dialog.avParam.fuwMaBitRate = 7;
    m_dialog.ioParam.psParam.udwSystemBitRate = 10000000;
    m_dialog.request.dwStereoSource = 1;
  }
  qv::ui::ScriptedUi m_ui;
  test::ScriptedDialogHost m_nested;
  SettingsDialog m_dialog;
};

TEST_F(SettingsDialogViewsTest, MainDialogShowsItsGroupsAndTakesTheSlider) {
  using Model = MainSettingsDialogModel;
  m_dialog.context.outputKind = kQvUiOutputPs;
  m_nested.NextSettings(DialogResult::kOk, [](SettingsDialog& nested) { nested.avParam.fuwMaBitRate = 11; });
  Model model(m_dialog, m_ui.Services(), m_nested);
  MainSettingsDialogView view(model);
  WhenShown([&] {
    auto* tabs = Find<QTabBar>(view, Model::kIdTabs);
    ASSERT_NE(nullptr, tabs);
    EXPECT_EQ(3, tabs->count());
    EXPECT_EQ("System", tabs->tabText(2));
    auto* slider = Find<QSlider>(view, Model::kIdBitRateSlider);
    EXPECT_EQ(120, slider->maximum());
    EXPECT_EQ(80, slider->value());
    slider->setValue(95);
    EXPECT_EQ("9.5", Find<QLineEdit>(view, Model::kIdBitRate)->text().toStdString());
    EXPECT_TRUE(Find<QLabel>(view, Model::kIdSizePanel)->text().startsWith("PS File"));

    EXPECT_TRUE(Find<QWidget>(view, Model::kIdVideoGroup)->isVisible());
    tabs->setCurrentIndex(2);
    EXPECT_FALSE(Find<QWidget>(view, Model::kIdVideoGroup)->isVisible());
    EXPECT_TRUE(Find<QWidget>(view, Model::kIdSystemGroup)->isVisible());
    Find<QCheckBox>(view, Model::kIdAutoAdjust)->click();
    EXPECT_FALSE(Find<QSlider>(view, Model::kIdSystemSlider)->isEnabled());
    // 9.5 with MPEG audio index 7: 9720 x 0.011 = 106.92 -> 10.7M.
    EXPECT_EQ("10.7M", Find<QLabel>(view, Model::kIdRequiredMpeg)->text().toStdString());

    tabs->setCurrentIndex(1);
    Find<QPushButton>(view, Model::kIdMpegAudio)->click();
    // 9500 + 660 = 10160 x 0.011 = 111.76 -> 11.2M.
    EXPECT_EQ("11.2M", Find<QLabel>(view, Model::kIdRequiredMpeg)->text().toStdString());
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  EXPECT_EQ(9500000u, Val(m_dialog.avParam.udwVideoBitRate));
  EXPECT_EQ(11, Val(m_dialog.avParam.fuwMaBitRate));
  EXPECT_EQ(1u, Val(m_dialog.ioParam.psParam.isAutoSystemBitRate));
  EXPECT_EQ(11200000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
}

TEST_F(SettingsDialogViewsTest, DolbyDigitalRebuildsItsRatesWithTheMode) {
  using Model = DolbyDigitalDialogModel;
  Model model(m_dialog, m_ui.Services());
  DolbyDigitalDialogView view(model);
  WhenShown([&] {
    auto* rates = Find<QComboBox>(view, Model::kIdBitRate);
    EXPECT_EQ(13, rates->count());
    EXPECT_EQ("192000 bps", rates->currentText().toStdString());
    auto* mode = Find<QComboBox>(view, Model::kIdCodingMode);
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    EXPECT_EQ(16, rates->count());
    EXPECT_EQ("192000 bps", rates->currentText().toStdString());
    EXPECT_TRUE(Find<QWidget>(view, Model::kIdChannelL)->isEnabled());
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  EXPECT_EQ(0, Val(m_dialog.avParam.fuwAudioCodingMode));
  EXPECT_EQ(10, Val(m_dialog.avParam.fuwAc3BitRate));
  EXPECT_EQ("Dolby Digital Parameters", view.windowTitle().toStdString());
}

TEST_F(SettingsDialogViewsTest, MpegAudioCancelStoresNothing) {
  using Model = MpegAudioDialogModel;
  m_dialog.avParam.fuwMaConfigration = 2;
  Model model(m_dialog, m_ui.Services());
  MpegAudioDialogView view(model);
  WhenShown([&] {
    Find<QPushButton>(view, Model::kIdDefault)->click();
    EXPECT_EQ("224000 bps", Find<QComboBox>(view, Model::kIdBitRate)->currentText().toStdString());
    Find<QPushButton>(view, qv::ui::kEndCancel)->click();
  });
  EXPECT_EQ(qv::ui::kEndCancel, view.Run());
  EXPECT_EQ(7, Val(m_dialog.avParam.fuwMaBitRate));
}

class SettingOnScreenTest : public qv::test::RootedTest {
 protected:
  ~SettingOnScreenTest() override { QtDialogHost::SetOpenedHook({}); }
};

TEST_F(SettingOnScreenTest, ThePlugInsMainDialogRunsItsAudioDialogOnTheLibrarysHost) {
  SqvUiInit init{};
  init.dwActionMode = 3;  // the VOB plug-in
  init.dwBoardType = 1;
  init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  std::vector<std::string> captions;
  QtDialogHost::SetOpenedHook([&captions](QDialog& dialog) {
    captions.push_back(dialog.windowTitle().toStdString());
    if (captions.size() == 1) {
      Find<QSlider>(dialog, MainSettingsDialogModel::kIdBitRateSlider)->setValue(45);
      // Opens Dolby Digital Parameters over the main dialog.
      Find<QPushButton>(dialog, MainSettingsDialogModel::kIdDolbyDigital)->click();
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    } else {
      auto* rates = Find<QComboBox>(dialog, DolbyDigitalDialogModel::kIdBitRate);
      rates->setCurrentIndex(9);
      emit rates->activated(9);
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    }
  });
  SqvUiCustom request{};
  request.dwPosition = 1;
  request.dwHorizon = 40;
  request.dwVertical = 30;
  SqvUiParam in{};
  in.avParam.fuwAudioCodingMode = 1;
  in.avParam.fuwAc3BitRate = 10;
  SqvUiParam out{};
  SqvUiResult result{};
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputVob, &in, &out, &result, kQvUiTcNotFixed));
  EXPECT_EQ((std::vector<std::string>{"KR-Ruzozududi", "Dolby Digital Parameters"}), captions);
  EXPECT_EQ(0u, Val(result.isCancelled));
  EXPECT_EQ(40, Val(result.dwPosX));
  EXPECT_EQ(30, Val(result.dwPosY));
  EXPECT_EQ(4500000u, Val(out.avParam.udwVideoBitRate));
  EXPECT_EQ(15, Val(out.avParam.fuwAc3BitRate));  // 2/0 item 9: 448000 bit/s
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof(in)));

  QtDialogHost::SetOpenedHook([](QDialog& dialog) { Find<QPushButton>(dialog, qv::ui::kEndCancel)->click(); });
  const SqvUiParam before = out;
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputVob, &out, &out, &result, kQvUiTcNotFixed));
  EXPECT_EQ(1u, Val(result.isCancelled));
  EXPECT_EQ(0, std::memcmp(&before, &out, sizeof(out)));
}

}  // namespace
