// Renders every dialog of the settings library that is built, in its typical states, to PNG files, offscreen, so
// that a reviewer can look at them. scripts/screenshots builds and runs it.
//
//   qv_render_dialogs <folder>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/ui/OffscreenQuiet.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/SettingsProfile.h"
#include "settings/dialogs/EntryPointDialogView.h"
#include "settings/dialogs/TimeCodeDialogView.h"
#include "settings/timecode/CTimeCodeEdit.h"

namespace {

using namespace qv::settings;

bool Save(QWidget& dialog, const QString& folder, const char* name) {
  dialog.show();
  QApplication::processEvents();
  const QString path = QDir(folder).filePath(QString::fromLatin1(name) + ".png");
  if (!dialog.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  std::printf("%s\n", path.toLocal8Bit().constData());
  return true;
}

SqvTimeCode Tc(int h, int m, int s, int f) {
  return SqvTimeCode{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                     static_cast<uint8_t>(f)};
}

/// One dialog in one state: set up the dialog object and the model after it opened, then save the picture.
struct TimeCodeShot {
  const char* name;
  std::function<void(TimeCodeDialog&)> setUp;
  std::function<void(TimeCodeDialogModel&)> opened;
};

struct EntryPointShot {
  const char* name;
  std::function<void(EntryPointDialog&)> setUp;
  std::function<void(EntryPointDialogModel&)> opened;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qv::ui::QuietOffscreenWarnings();
  // The history is read from a profile of its own, never the user's.
  QTemporaryDir root;
  ::setenv("QV_ROOT", root.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) return 1;

  qv::ui::ScriptedUi ui;
  bool ok = true;

  (void)WriteTimeCodeHistory(0, {"00:59:30:00", "01:00:00:00", "10:00:00:00", "00:00:10:00"});
  (void)WriteTimeCodeHistory(3, {"01:00:00:00"});
  const TimeCodeShot timeCodeShots[] = {
      {"set-time-code", [](TimeCodeDialog& d) { d.purpose = 0; }, {}},
      {"set-time-code-deck",
       [](TimeCodeDialog& d) {
         d.purpose = 0;
         d.tcMode = kQvUiTcDrop;
         d.vtrControl = 1;
       },
       [](TimeCodeDialogModel& m) {
         m.UserSetSelection(TimeCodeDialogModel::kIdHistory, {1});
         m.Value().Click(9);
         m.Value().Step(1);
       }},
      {"set-time-code-empty-history", [](TimeCodeDialog& d) { d.purpose = 1; }, {}},
  };
  for (const TimeCodeShot& shot : timeCodeShots) {
    TimeCodeDialog dialog;
    shot.setUp(dialog);
    TimeCodeDialogModel model(dialog, ui.Services());
    TimeCodeDialogView view(model);
    model.OnInitDialog();
    if (shot.opened) shot.opened(model);
    ok = Save(view, folder, shot.name) && ok;
  }

  const EntryPointShot entryShots[] = {
      {"entry-points-empty", [](EntryPointDialog&) {}, {}},
      {"entry-points",
       [](EntryPointDialog& d) {
         d.entries = {Tc(0, 0, 30, 0), Tc(0, 1, 0, 0), Tc(0, 2, 15, 10), Tc(0, 5, 0, 0), Tc(0, 10, 0, 0)};
       },
       [](EntryPointDialogModel& m) {
         (void)m.Value().SetTimeCode("00:12:30:00");
         m.Value().Click(3);
         m.UserSetSelection(EntryPointDialogModel::kIdList, {2});
       }},
      {"entry-points-short-gaps",
       [](EntryPointDialog& d) {
         d.tcMode = kQvUiTcPal;
         d.entries = {Tc(0, 0, 1, 0), Tc(0, 0, 1, 20), Tc(0, 0, 5, 0), Tc(0, 0, 5, 24), Tc(0, 0, 6, 10)};
       },
       [](EntryPointDialogModel& m) {
         // What OK shows before it refuses: the entries too close to their predecessor, selected.
         m.OnOk();
       }},
  };
  for (const EntryPointShot& shot : entryShots) {
    EntryPointDialog dialog;
    shot.setUp(dialog);
    EntryPointDialogModel model(dialog, ui.Services(), {});
    EntryPointDialogView view(model);
    model.OnInitDialog();
    if (shot.opened) shot.opened(model);
    ok = Save(view, folder, shot.name) && ok;
  }
  return ok ? 0 : 1;
}
