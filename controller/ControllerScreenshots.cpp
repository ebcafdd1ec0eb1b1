// Renders the controller's windows offscreen to PNG files: the main window, the About box of each series,
// Properties and the splash window. The main window starts in its test mode on a board that the INI file
// describes, in a root of its own, so no board and no manager are needed.
//
//   QvMpgCtrlScreenshots <folder>

#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "controller/ProgramFiles.h"
#include "controller/views/AboutView.h"
#include "controller/views/CSplashWindow.h"
#include "controller/views/MainWindowView.h"
#include "controller/views/PropertiesView.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;
using namespace qv::controller;

namespace {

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
  char root[] = "/tmp/qvctrl-shots-XXXXXX";
  if (!::mkdtemp(root)) return 1;
  ::setenv("QV_ROOT", (std::string(root) + "/root").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (std::string(root) + "/run").c_str(), 1);
  fs::create_directories(std::string(root) + "/run");
  fs::permissions(std::string(root) + "/run", fs::perms::owner_all);
  {
    // A CA board of the 760 series, and a few entries in the histories.
    std::ofstream ini(ProgramFile(".ini"));
    ini << "[TEST]\nINI=o\nBORDID=42\nAUDIOD=0\nVIDEOD=0\nVIDEOM=1\nFUNCID=1\n"
           "[History-File]\nInput-Cnt=1\nInput00=/media/takes/interview.avi\n"
           "Video-Cnt=1\nOutputVideo00=/media/out/interview.vbs\nAudio-Cnt=1\nOutputAudio00=/media/out/interview.ac3\n";
  }

  QApplication qt(argc, argv);
  bool ok = true;
  {
    MainWindowView window(qv::ui::QtUiServices(), 0);
    (void)window.Create();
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
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
