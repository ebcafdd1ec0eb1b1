// Renders the controller's windows offscreen to PNG files: the main window as a user sees it, the About box of each
// series, Properties and the splash window. The main window starts as the program starts it, on the manager and
// the machine's default board, under the root that QV_ROOT names, whose Windows directory must hold the board's
// firmware (scripts/screenshots installs it there).
//
//   QvMpgCtrlScreenshots <folder>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "controller/CQvMpgCtrlApp.h"
#include "controller/ProgramFiles.h"
#include "controller/views/AboutView.h"
#include "controller/views/CSplashWindow.h"
#include "controller/views/MainWindowView.h"
#include "controller/views/PropertiesView.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;
using namespace qv::controller;

namespace {

/// Message boxes that print their text and answer OK: a start that fails shows its message in the console
/// instead of waiting offscreen for a click.
class PrintedBoxes : public qv::ui::MessageBoxes {
 public:
  qv::ui::MessageAnswer Show(const qv::ui::MessageRequest& request) override {
    std::fprintf(stderr, "message: %s\n", request.text.c_str());
    ++m_shown;
    return qv::ui::MessageAnswer::kOk;
  }
  int Shown() const { return m_shown; }

 private:
  int m_shown = 0;
};

bool Save(QWidget& widget, const fs::path& file) {
  const bool saved = widget.grab().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", file.c_str());
  return saved;
}

/// Runs a dialog and saves it once it shows.
bool SaveDialog(qv::ui::ModelDialog& dialog, const fs::path& file) {
  bool saved = false;
  QTimer::singleShot(0, &dialog, [&] {
    saved = Save(dialog, file);
    dialog.done(qv::ui::kEndCancel);
  });
  (void)dialog.Run();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: QvMpgCtrlScreenshots <folder>\n");
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  if (!std::getenv("QV_ROOT")) {
    std::fprintf(stderr, "QvMpgCtrlScreenshots: QV_ROOT names no root with the board's firmware\n");
    return 2;
  }
  {
    // A few entries in the histories.
    std::ofstream ini(ProgramFile(".ini"));
    ini << "[History-File]\nInput-Cnt=1\nInput00=/media/takes/interview.avi\n"
           "Video-Cnt=1\nOutputVideo00=/media/out/interview.vbs\nAudio-Cnt=1\nOutputAudio00=/media/out/interview.ac3\n";
  }

  QApplication qt(argc, argv);
  PrintedBoxes boxes;
  const qv::ui::UiServices screen = qv::ui::QtUiServices();
  const qv::ui::UiServices services{boxes, screen.files, screen.timers};
  CQvMpgCtrlApp app(boxes);
  if (!app.StartManager()) return 1;
  bool ok = true;
  {
    MainWindowView window(services, 0);
    ok = window.Create() && boxes.Shown() == 0;
    if (CSplashWindow* splash = CSplashWindow::Current()) ok = Save(*splash, out / "splash.png") && ok;
    CSplashWindow::HideSplashScreen();
    window.ShowMainWindow(5);
    qt.processEvents();
    ok = Save(window, out / "main-window.png") && ok;

    for (uint16_t typeCode : {uint16_t{7}, uint16_t{2}}) {
      CAboutDlg about(0, 42, typeCode);
      AboutView view(about, &window);
      ok = SaveDialog(view, out / (typeCode > 4 ? "about-760.png" : "about-540.png")) && ok;
    }
    CPropertiesDlg properties(qv::ui::QtUiServices());
    properties.boardType = 7;
    properties.videoExtension = "*.vbs";
    properties.isAc3TimeCode = 1;
    properties.batchFolder = "C:\\";
    PropertiesView view(properties, &window);
    ok = SaveDialog(view, out / "properties.png") && ok;
    window.hide();
    (void)app.ExitInstance(&window.Model());
  }
  return ok ? 0 : 1;
}
