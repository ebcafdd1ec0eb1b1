// The dialogs' numbers under a German user's locale (LC_ALL from a generated de_DE.UTF-8, and Qt's default
// locale German): every rate field shows its number with a point and takes back what it shows; "4,8" as a German
// user would type it is refused with the field's message, never read as 4.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>

#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/dialogs/DolbyDigitalDialogView.h"
#include "settings/dialogs/MainSettingsDialogView.h"
#include "settings/dialogs/MpegAudioDialogView.h"
#include "settings/dialogs/PsSystemDialogView.h"
#include "settings/dialogs/TsSystemDialogView.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "settings/tests/FindControl.h"
#include "tests/support/GeneratedLocale.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using namespace qv::settings;

using qv::settings::test::Find;

/// Types `text` over the edit and presses Enter, which leaves it checked.
void Retype(QLineEdit& edit, const QString& text) {
  edit.selectAll();
  QTest::keyClicks(&edit, text);
  QTest::keyClick(&edit, Qt::Key_Return);
  QApplication::processEvents();
}

enum class Dialog { kMain, kMainSystem, kTs, kPs, kDolby, kMpeg };

struct RateField {
  const char* name;
  Dialog dialog;
  int id;
  const char* shown;   // what the field shows of the rates below
  uint32_t refusal;    // the message "4,8" gets; 0 for a list, which takes no typing
};

const RateField kRateFields[] = {
    {"main video", Dialog::kMain, MainSettingsDialogModel::kIdBitRate, "4.8", 6570},
    {"main system", Dialog::kMainSystem, MainSettingsDialogModel::kIdSystemRate, "4.800000", 8095},
    {"transport stream system", Dialog::kTs, TsSystemDialogModel::kIdSystemRate, "4.800000", 8095},
    {"program stream system", Dialog::kPs, PsSystemDialogModel::kIdSystemRate, "4.800000", 8095},
    {"Dolby Digital", Dialog::kDolby, DolbyDigitalDialogModel::kIdBitRate, "192000 bps", 0},
    {"MPEG audio", Dialog::kMpeg, MpegAudioDialogModel::kIdBitRate, "384000 bps", 0},
};

class GermanLocaleViewsTest : public qv::test::RootedTest {
 protected:
  GermanLocaleViewsTest() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_dialog.context.modelIndex = 5;
    m_dialog.context.outputKind = kQvUiOutputPs;
    m_dialog.avParam.udwVideoBitRate = 4800000;
    m_dialog.avParam.fuwAc3BitRate = 10;
    m_dialog.avParam.fuwAudioCodingMode = 2;
    m_dialog.avParam.fuwMaConfigration = 2;
    m_dialog.avParam.fuwMaBitRate = 11;
    m_dialog.ioParam.psParam.udwSystemBitRate = 4800000;
    m_dialog.ioParam.tsParam.udwSystemBitRate = 4800000;
    m_dialog.ioParam.tsParam.udwPMTPID = 256;
    m_dialog.ioParam.tsParam.udwVideoPID = 4113;
    m_dialog.ioParam.tsParam.udwAudio1PID = 4352;
    m_dialog.ioParam.psParam.udwVideoID = 0xE0;
    m_dialog.ioParam.psParam.udwAudioID = 0xC0;
    m_dialog.request.dwStereoSource = 1;
  }
  ~GermanLocaleViewsTest() override { QLocale::setDefault(QLocale::c()); }
  void SetUp() override { m_initial = m_dialog; }

  /// Runs the field's dialog; `step` acts on it once it shows, then OK is pressed. The dialog's result.
  int Run(const RateField& field, const std::function<void(QWidget& view)>& step) {
    std::unique_ptr<qv::ui::DialogModel> model;
    std::unique_ptr<qv::ui::ModelDialog> view;
    switch (field.dialog) {
      case Dialog::kMain:
      case Dialog::kMainSystem: {
        auto main = std::make_unique<MainSettingsDialogModel>(m_dialog, m_ui.Services(), m_nested);
        view = std::make_unique<MainSettingsDialogView>(*main);
        model = std::move(main);
        break;
      }
      case Dialog::kTs: {
        m_dialog.id = DialogId::kSystemTs;
        auto ts = std::make_unique<TsSystemDialogModel>(m_dialog, m_ui.Services());
        view = std::make_unique<TsSystemDialogView>(*ts);
        model = std::move(ts);
        break;
      }
      case Dialog::kPs: {
        m_dialog.id = DialogId::kSystemPs;
        auto ps = std::make_unique<PsSystemDialogModel>(m_dialog, m_ui.Services());
        view = std::make_unique<PsSystemDialogView>(*ps);
        model = std::move(ps);
        break;
      }
      case Dialog::kDolby: {
        auto dolby = std::make_unique<DolbyDigitalDialogModel>(m_dialog, m_ui.Services());
        view = std::make_unique<DolbyDigitalDialogView>(*dolby);
        model = std::move(dolby);
        break;
      }
      case Dialog::kMpeg: {
        auto mpeg = std::make_unique<MpegAudioDialogModel>(m_dialog, m_ui.Services());
        view = std::make_unique<MpegAudioDialogView>(*mpeg);
        model = std::move(mpeg);
        break;
      }
    }
    QWidget& shown = *view;
    QTimer::singleShot(0, [&] {
      if (field.dialog == Dialog::kMainSystem) Find<QTabBar>(shown, MainSettingsDialogModel::kIdTabs)->setCurrentIndex(2);
      step(shown);
      Find<QPushButton>(shown, qv::ui::kEndOk)->click();
    });
    const int result = view->Run();
    view.reset();
    return result;
  }

  /// The rates that the fields of the table show, as the caller's records hold them after the dialog.
  uint32_t RateOf(Dialog dialog) const {
    switch (dialog) {
      case Dialog::kMain: return Val(m_dialog.avParam.udwVideoBitRate);
      case Dialog::kMainSystem:
      case Dialog::kPs: return Val(m_dialog.ioParam.psParam.udwSystemBitRate);
      case Dialog::kTs: return Val(m_dialog.ioParam.tsParam.udwSystemBitRate);
      case Dialog::kDolby: return Val(m_dialog.avParam.fuwAc3BitRate);
      case Dialog::kMpeg: return Val(m_dialog.avParam.fuwMaBitRate);
    }
    return 0;
  }

  qv::ui::ScriptedUi m_ui;
  test::ScriptedDialogHost m_nested;
  SettingsDialog m_dialog;
  SettingsDialog m_initial;  // each field's dialog starts from these settings
};

TEST_F(GermanLocaleViewsTest, EveryRateFieldTakesWhatItShows) {
  qv::test::GeneratedLocale german("de_DE");
  ASSERT_TRUE(german.active()) << "localedef made no de_DE.UTF-8";
  for (const RateField& field : kRateFields) {
    SCOPED_TRACE(field.name);
    m_dialog = m_initial;
    const uint32_t before = RateOf(field.dialog);
    std::string shown;
    const int result = Run(field, [&](QWidget& view) {
      if (auto* edit = Find<QLineEdit>(view, field.id)) {
        shown = edit->text().toStdString();
        Retype(*edit, edit->text());
      } else {
        auto* list = Find<QComboBox>(view, field.id);
        ASSERT_NE(nullptr, list);
        shown = list->currentText().toStdString();
        list->setCurrentIndex(list->currentIndex());
        emit list->activated(list->currentIndex());
      }
    });
    EXPECT_EQ(field.shown, shown);
    EXPECT_EQ(qv::ui::kEndOk, result);
    EXPECT_EQ(std::vector<uint32_t>{}, m_ui.messages.Numbers());
    EXPECT_EQ(before, RateOf(field.dialog));
  }
}

TEST_F(GermanLocaleViewsTest, AGermanDecimalCommaIsRefusedNotReadAsAWholeNumber) {
  qv::test::GeneratedLocale german("de_DE");
  ASSERT_TRUE(german.active()) << "localedef made no de_DE.UTF-8";
  for (const RateField& field : kRateFields) {
    if (field.refusal == 0) continue;
    SCOPED_TRACE(field.name);
    m_dialog = m_initial;
    m_ui.messages.Clear();
    const uint32_t before = RateOf(field.dialog);
    std::vector<uint32_t> refused;
    const int result = Run(field, [&](QWidget& view) {
      auto* edit = Find<QLineEdit>(view, field.id);
      Retype(*edit, QStringLiteral("4,8"));
      refused = m_ui.messages.Numbers();
      // The field's own text again, so that OK ends the dialog.
      Retype(*edit, QString::fromLatin1(field.shown));
    });
    EXPECT_EQ(std::vector<uint32_t>{field.refusal}, refused);
    EXPECT_EQ(qv::ui::kEndOk, result);
    EXPECT_EQ(before, RateOf(field.dialog));
  }
}

// The size panel and the required rates write their numbers with a point as well.
TEST_F(GermanLocaleViewsTest, TheSizePanelWritesPoints) {
  qv::test::GeneratedLocale german("de_DE");
  ASSERT_TRUE(german.active()) << "localedef made no de_DE.UTF-8";
  std::string panel, required;
  (void)Run(kRateFields[0], [&](QWidget& view) {
    panel = Find<QLabel>(view, MainSettingsDialogModel::kIdSizePanel)->text().toStdString();
    required = Find<QLabel>(view, MainSettingsDialogModel::kIdRequiredMpeg)->text().toStdString();
  });
  EXPECT_EQ(std::string::npos, panel.find(',')) << panel;
  EXPECT_NE(std::string::npos, panel.find(" MB")) << panel;
  EXPECT_NE(std::string::npos, panel.find('.')) << panel;
  EXPECT_EQ(std::string::npos, required.find(',')) << required;
  EXPECT_NE(std::string::npos, required.find('.')) << required;
}

}  // namespace
