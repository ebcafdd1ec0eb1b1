// Renders every dialog of the settings library that is built, in its typical states, to PNG files, offscreen, so
// that a reviewer can look at them. scripts/screenshots builds and runs it.
//
//   qv_render_dialogs <folder>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "platform/ui/OffscreenQuiet.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/SettingsProfile.h"
#include "settings/dialogs/AboutDialogView.h"
#include "settings/dialogs/AdvancedInputDialogView.h"
#include "settings/dialogs/AdvancedVideoDialogView.h"
#include "settings/dialogs/DolbyDigitalDialogView.h"
#include "settings/dialogs/EntryPointDialogView.h"
#include "settings/dialogs/MainSettingsDialogView.h"
#include "settings/dialogs/MpegAudioDialogView.h"
#include "settings/dialogs/PsSystemDialogView.h"
#include "settings/dialogs/TimeCodeDialogView.h"
#include "settings/dialogs/TsSystemDialogView.h"
#include "settings/timecode/CTimeCodeEdit.h"

namespace {

using namespace qv::settings;

// Shows the dialog and lets Qt work off its pending events, so that layout is done before the
// picture is taken. The dialog stays open for the caller, which may switch tabs and save it again
// under another name. An existing picture of the same name is overwritten.
bool Save(QWidget& dialog, const QString& folder, const char* name) {
  dialog.show();
  QApplication::processEvents();
  // QPixmap::save picks the image format from this suffix.
  const QString path = QDir(folder).filePath(QString::fromLatin1(name) + ".png");
  if (!dialog.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  // Standard output lists just the pictures that were written; failures go to standard error.
  std::printf("%s\n", path.toLocal8Bit().constData());
  return true;
}

// Braces refuse to narrow an int to uint8_t implicitly, hence the casts. Nothing checks the range,
// so the callers must pass numbers that fit a byte.
SqvTimeCode Tc(int h, int m, int s, int f) {
  return SqvTimeCode{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                     static_cast<uint8_t>(f)};
}

/// One dialog in one state: set up the dialog object and the model after it opened, then save the picture.
struct TimeCodeShot {
  // Becomes the file name, so it must differ from every other shot's name in all the tables, or
  // the later picture replaces the earlier one.
  const char* name;
  // Runs before the model is constructed from the dialog object. The loop calls it without a test,
  // so it must not be empty.
  std::function<void(TimeCodeDialog&)> setUp;
  // Runs after OnInitDialog, for states that only a user's action brings about. May be empty.
  std::function<void(TimeCodeDialogModel&)> opened;
};

/// A settings dialog of one output kind in one state.
struct SettingsShot {
  const char* name;
  // Picks the model and view classes in the loops of main.
  DialogId id;
  uint16_t outputKind;
  // May be empty in the table of the main and audio dialogs, whose loop tests it, but not in the
  // table of the system pages, whose loop calls it directly.
  std::function<void(SettingsDialog&)> setUp;
  // Takes the base class because one table holds several kinds of dialog; the control ids used
  // inside must belong to the model that the shot's id selects.
  std::function<void(qv::ui::DialogModel&)> opened;
};

/// Settings as a plug-in keeps them: 6 Mbit/s with the first preset, Dolby Digital 2/0 at 192 kbit/s, MPEG audio
/// 2/0 at 224 kbit/s, a program stream at 10.08 Mbit/s.
SettingsDialog PlugInSettings(DialogId id, uint16_t outputKind) {
  // Returned by value, so each shot changes a copy of its own and no state carries over from one
  // picture to the next.
  SettingsDialog dialog;
  dialog.id = id;
  dialog.context.outputKind = outputKind;
  dialog.context.modelIndex = 5;
  dialog.request.dwStereoSource = 1;
  SqvUiAvParam& av = dialog.avParam;
  av.udwVideoBitRate = 6000000;
  av.fuwAudioCodingMode = 1;
  // A code, not a rate: 10 goes with the 192 kbit/s named above, as the 8 for MPEG audio below
  // goes with 224 kbit/s.
  av.fuwAc3BitRate = 10;
  av.fuwDRangeCompMode = 1;
  av.isDRangeCompRF = av.isCHBWLowpassFilter = av.isDCHighpassFilter = 1;
  av.isCopyrightProtected = av.isOriginal = 1;
  av.fuwCh1MixLevel = 25;
  av.fuwCh1RoomType = 2;
  av.fuwCh1DialogNormalization = 26;
  av.fuwMaConfigration = 2;
  av.fuwMaBitRate = 8;
  av.isMaCRC = av.isMaCopyrightBit = av.isMaOriginalBitStream = 1;
  SqvUiIoParam& io = dialog.ioParam;
  // Bounded by the size of the field, so a longer text would be cut and still end in a zero byte.
  std::snprintf(io.szOutputEsVideoExtension, sizeof(io.szOutputEsVideoExtension), "m2v");
  std::snprintf(io.szOutputAudioFileName, sizeof(io.szOutputAudioFileName), "c:\\export\\take1.ac3");
  io.psParam.udwSystemBitRate = 10080000;
  // The first video and the first audio stream id of an MPEG program stream; video ids run from
  // 0xE0 to 0xEF, MPEG audio ids from 0xC0 to 0xDF.
  io.psParam.udwVideoID = 0xE0;
  io.psParam.udwAudioID = 0xC0;
  return dialog;
}

struct EntryPointShot {
  const char* name;
  // Called without a test, which is why the shot of the empty list passes a function that does
  // nothing.
  std::function<void(EntryPointDialog&)> setUp;
  std::function<void(EntryPointDialogModel&)> opened;
};

}  // namespace

// Works through the dialogs table by table: time code, entry points, main and audio settings,
// advanced pages, system pages, About. Returns 2 for a wrong call and 1 when the folder or any
// picture could not be written. The environment must be set before the first profile call and
// before QApplication exists.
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
  // The constructor reads QT_QPA_PLATFORM and loads the platform plug-in, so setting the variable
  // after this line would have no effect.
  QApplication app(argc, argv);
  // A fixed family and size keep the text widths from following the desktop's default font; Qt
  // substitutes another font where this one is not installed.
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // Creates missing parent folders as well, and succeeds when the folder is already there.
  if (!QDir().mkpath(folder)) return 1;

  // Shared by all the models below except the About box's, and declared ahead of them so that it
  // outlives them.
  qv::ui::ScriptedUi ui;
  bool ok = true;

  (void)WriteTimeCodeHistory(0, {"00:59:30:00", "01:00:00:00", "10:00:00:00", "00:00:10:00"});
  (void)WriteTimeCodeHistory(3, {"01:00:00:00"});
  // The histories are written before any model is built. Nothing was written under 1, the purpose
  // of the last shot, so its list has no lines to show.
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
         // Position 9 lies in the frames field, so the step raises the frames by one and leaves
         // both of their digits selected in the picture.
         m.Value().Click(9);
         m.Value().Step(1);
       }},
      {"set-time-code-empty-history", [](TimeCodeDialog& d) { d.purpose = 1; }, {}},
  };
  for (const TimeCodeShot& shot : timeCodeShots) {
    TimeCodeDialog dialog;
    shot.setUp(dialog);
    TimeCodeDialogModel model(dialog, ui.Services());
    // The view is built on a reference to the model and declared after it, so it is destroyed
    // first.
    TimeCodeDialogView view(model);
    model.OnInitDialog();
    if (shot.opened) shot.opened(model);
    // Save stands on the left so that it runs even after an earlier failure; the other way round,
    // one failed picture would skip all the later ones.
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
         // At 25 frames a second these lie 20, 80, 24 and 11 frames apart, so three of the four
         // gaps are shorter than a second.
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

  // The presets of the installation's profile.
  const char* const presets[] = {"Standard", "Fast Motion", "Film", "Editing (Short GOP)", "Adaptive"};
  (void)PutIniPara("Video", "Prefer-Item", "5");
  // Writes Prefer-P0 to Prefer-P4. The bound, the "5" stored above and the length of the array
  // must change together.
  for (int i = 0; i < 5; ++i) (void)PutIniPara("Video", ("Prefer-P" + std::to_string(i)).c_str(), presets[i]);
  DialogHost& nested = CurrentDialogHost();  // no nested dialog opens here
  // Makes an action that turns to the given tab. The number is captured by value, as the action
  // runs long after this call has returned. Fits only shots of the main dialog, whose model owns
  // kIdTabs.
  const auto tab = [](int tab) {
    return [tab](qv::ui::DialogModel& m) { m.UserSetSelection(MainSettingsDialogModel::kIdTabs, {tab}); };
  };
  const SettingsShot settingsShots[] = {
      {"main-vob", DialogId::kMain, kQvUiOutputVob, {}, {}},
      {"main-vob-audio", DialogId::kMain, kQvUiOutputVob, {}, tab(1)},
      {"main-program-stream", DialogId::kMain, kQvUiOutputPs, {}, {}},
      {"main-program-stream-system", DialogId::kMain, kQvUiOutputPs,
       [](SettingsDialog& d) { d.ioParam.psParam.isAutoSystemBitRate = 1; }, tab(2)},
      {"main-es-audio-file", DialogId::kMain, kQvUiOutputEsWithAudioFile, {}, tab(1)},
      {"main-es", DialogId::kMain, 2, {}, {}},
      {"main-es-board-without-dolby", DialogId::kMain, 2, [](SettingsDialog& d) { d.context.modelIndex = 2; },
       tab(1)},
      {"dolby-digital-vob", DialogId::kDolbyDigital, kQvUiOutputVob, {}, {}},
      {"dolby-digital-program-stream", DialogId::kDolbyDigital, kQvUiOutputPs, {}, {}},
      {"dolby-digital-es", DialogId::kDolbyDigital, 2, {}, {}},
      {"dolby-digital-transport-stream-one-channel", DialogId::kDolbyDigital, kQvUiOutputTs,
       [](SettingsDialog& d) { d.request.dwStereoSource = 0; }, {}},
      {"mpeg-audio-vob", DialogId::kMpegAudio, kQvUiOutputVob, {}, {}},
      {"mpeg-audio-program-stream", DialogId::kMpegAudio, kQvUiOutputPs, {}, {}},
      {"mpeg-audio-es-dual", DialogId::kMpegAudio, 2, [](SettingsDialog& d) { d.avParam.fuwMaConfigration = 1; },
       {}},
      {"mpeg-audio-transport-stream", DialogId::kMpegAudio, kQvUiOutputTs, {}, {}},
  };
  for (const SettingsShot& shot : settingsShots) {
    SettingsDialog dialog = PlugInSettings(shot.id, shot.outputKind);
    if (shot.setUp) shot.setUp(dialog);
    std::unique_ptr<qv::ui::DialogModel> model;
    std::unique_ptr<qv::ui::ModelDialog> view;
    // The last branch takes every id that is not named, so a new kind of dialog in the table needs
    // a branch of its own or it is drawn as MPEG audio.
    if (shot.id == DialogId::kMain) {
      // With the caller's About box, as the plug-ins wire it: Version... is enabled.
      const auto about = [](const std::string&) {};
      auto main = std::make_unique<MainSettingsDialogModel>(dialog, ui.Services(), nested, about);
      view = std::make_unique<MainSettingsDialogView>(*main);
      // Moving the pointer leaves the model at its address, so the reference the view took one
      // line earlier stays valid. The view has to be made first, while the pointer still has the
      // model's own type.
      model = std::move(main);
    } else if (shot.id == DialogId::kDolbyDigital) {
      auto dolby = std::make_unique<DolbyDigitalDialogModel>(dialog, ui.Services());
      view = std::make_unique<DolbyDigitalDialogView>(*dolby);
      model = std::move(dolby);
    } else {
      auto mpeg = std::make_unique<MpegAudioDialogModel>(dialog, ui.Services());
      view = std::make_unique<MpegAudioDialogView>(*mpeg);
      model = std::move(mpeg);
    }
    model->OnInitDialog();
    if (shot.opened) shot.opened(*model);
    ok = Save(*view, folder, shot.name) && ok;
    // The audio dialogs' other tabs, each a picture of its own.
    if (auto* tabs = shot.id == DialogId::kMain ? nullptr : view->findChild<QTabWidget*>()) {
      // Starts at 1 because the picture just saved stands for the first tab. The main dialog is
      // left out, as its shots choose their tabs themselves.
      for (int i = 1; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Counted from one for the reader: index 1 of "dolby-digital-vob" gives
        // "dolby-digital-vob-tab2".
        const std::string name = std::string(shot.name) + "-tab" + std::to_string(i + 1);
        ok = Save(*view, folder, name.c_str()) && ok;
      }
    }
    // Ends the view while its model is still alive.
    view.reset();
  }

  // Advanced Input by board, generation and standard; Advanced Video by time-code mode and output kind.
  struct PageShot {
    const char* name;
    DialogId id;
    std::function<void(SettingsDialog&)> setUp;
    std::function<void(qv::ui::DialogModel&)> opened;
  };
  const auto board = [](uint32_t model, uint32_t generation, uint16_t tcMode) {
    // Copies the three numbers, since the parameters are gone by the time the loop calls the
    // result.
    return [=](SettingsDialog& d) {
      d.context.modelIndex = model;
      d.context.hardwareGeneration = generation;
      d.context.tcMode = tcMode;
    };
  };
  const auto video = [](uint16_t tcMode, uint16_t outputKind) {
    return [=](SettingsDialog& d) {
      d.context.tcMode = tcMode;
      d.context.outputKind = outputKind;
      d.context.live = true;
      d.request.isSplicingAllowed = 1;
      d.avParam.isOutTcGenerate = 1;
      d.avParam.tcOutInit = Tc(1, 0, 0, 0);
      // Only PAL carries over; any other mode gives drop frame, so a shot with kQvUiTcNonDrop
      // still has a drop-frame output time code.
      d.avParam.fuwOutTcMode = tcMode == kQvUiTcPal ? kQvUiTcPal : kQvUiTcDrop;
      d.avParam.fuwNTSCStartLine = 1;
      d.avParam.isClosedGOP = 1;
      d.avParam.udwVBVInit = d.avParam.udwVBVLast = AdvancedVideoDialogModel::kNoSplicingVbv;
    };
  };
  using Video = AdvancedVideoDialogModel;
  const PageShot pageShots[] = {
      {"advanced-input-570ca", DialogId::kAdvancedInput, board(2, 3, kQvUiTcNonDrop), {}},
      {"advanced-input-570ca-s-video", DialogId::kAdvancedInput, board(2, 1, kQvUiTcNonDrop),
       [](qv::ui::DialogModel& m) { m.UserSetCheck(AdvancedInputDialogModel::kIdSVideo, true); }},
      {"advanced-input-790ca-pal", DialogId::kAdvancedInput, board(7, 3, kQvUiTcPal), {}},
      {"advanced-input-790cd", DialogId::kAdvancedInput, board(8, 1, kQvUiTcNonDrop), {}},
      {"advanced-input-570nn-generation-0", DialogId::kAdvancedInput, board(0, 0, kQvUiTcNonDrop), {}},
      {"advanced-video-ntsc-splicing", DialogId::kAdvancedVideo, video(kQvUiTcDrop, 2),
       [](qv::ui::DialogModel& m) {
         m.UserSetCheck(Video::kIdSplicing, true);
         m.UserSetCheck(Video::kIdMiddle, true);
         m.UserSetCheck(Video::kIdEntryPoints, true);
       }},
      {"advanced-video-pal", DialogId::kAdvancedVideo, video(kQvUiTcPal, 2), {}},
      {"advanced-video-vob", DialogId::kAdvancedVideo, video(kQvUiTcNonDrop, kQvUiOutputVob),
       [](qv::ui::DialogModel& m) { m.UserSetCheck(Video::kIdSceneChange, true); }},
      {"advanced-video-plug-in",
       DialogId::kAdvancedVideo,
       [video](SettingsDialog& d) {
         video(kQvUiTcNotFixed, 2)(d);
         // Must follow the call above, which sets live to true.
         d.context.live = false;
         d.avParam.isCtrlGtcCheck = 1;
       },
       {}},
      {"advanced-video-adaptive-preference",
       DialogId::kAdvancedVideo,
       [video](SettingsDialog& d) {
         video(kQvUiTcNonDrop, 2)(d);
         d.avParam.fuwPreference = 4;
       },
       [](qv::ui::DialogModel& m) { m.OnCommand(Video::kIdDefault); }},
  };
  for (const PageShot& shot : pageShots) {
    // Starts from a default SettingsDialog and not from PlugInSettings, so a field that the shot's
    // setUp leaves alone keeps its default.
    SettingsDialog dialog;
    dialog.id = shot.id;
    shot.setUp(dialog);
    std::unique_ptr<qv::ui::DialogModel> model;
    std::unique_ptr<qv::ui::ModelDialog> view;
    if (shot.id == DialogId::kAdvancedInput) {
      auto input = std::make_unique<AdvancedInputDialogModel>(dialog, ui.Services());
      view = std::make_unique<AdvancedInputDialogView>(*input);
      model = std::move(input);
    } else {
      auto advanced = std::make_unique<AdvancedVideoDialogModel>(dialog, ui.Services(), nested);
      view = std::make_unique<AdvancedVideoDialogView>(*advanced);
      model = std::move(advanced);
    }
    model->OnInitDialog();
    if (shot.opened) shot.opened(*model);
    ok = Save(*view, folder, shot.name) && ok;
    // The audio dialogs' other tabs, each a picture of its own.
    if (auto* tabs = shot.id == DialogId::kMain ? nullptr : view->findChild<QTabWidget*>()) {
      // Reached only when the page holds a tab widget; findChild returns null otherwise.
      for (int i = 1; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        const std::string name = std::string(shot.name) + "-tab" + std::to_string(i + 1);
        ok = Save(*view, folder, name.c_str()) && ok;
      }
    }
    view.reset();
  }

  // The controller's System Parameters pages: a transport stream of one or two audios, with VBR video, and a
  // program stream with MPEG audio or Dolby Digital.
  const auto transportStream = [](SettingsDialog& d, bool twoAudios) {
    SqvUiTsParam& ts = d.ioParam.tsParam;
    // The manual and the automatic rate differ, 10.08 against 8.8 Mbit/s, so a picture tells which
    // of them it shows.
    ts.udwSystemBitRate = 10080000;
    ts.udwAutoSystemBitRate = 8800000;
    ts.isAudio1 = 1;
    ts.isAudio2 = twoAudios ? 1 : 0;
    // In hex the four PIDs are 0x100, 0x1011, 0x1100 and 0x1101. They must differ from one another
    // and fit the 13 bits a transport stream gives a PID. The second audio's PID is filled in even
    // for one audio; only isAudio2 tells the two cases apart.
    ts.udwPMTPID = 256;
    ts.udwVideoPID = 4113;
    ts.udwAudio1PID = 4352;
    ts.udwAudio2PID = 4353;
    ts.udwPATCycle = 45000;
  };
  const SettingsShot systemShots[] = {
      {"system-transport-stream-one-audio", DialogId::kSystemTs, kQvUiOutputTs,
       [&](SettingsDialog& d) { transportStream(d, false); }, {}},
      {"system-transport-stream-two-audios", DialogId::kSystemTs, kQvUiOutputTs,
       [&](SettingsDialog& d) {
         transportStream(d, true);
         d.ioParam.tsParam.udwAudioSelect = 1;
       },
       {}},
      {"system-transport-stream-vbr", DialogId::kSystemTs, kQvUiOutputTs,
       [&](SettingsDialog& d) {
         transportStream(d, true);
         d.request.isVideoVBR = 1;
       },
       {}},
      {"system-transport-stream-automatic", DialogId::kSystemTs, kQvUiOutputTs,
       [&](SettingsDialog& d) {
         transportStream(d, false);
         d.ioParam.tsParam.isAutoSystemBitRate = 1;
       },
       {}},
      {"system-program-stream", DialogId::kSystemPs, kQvUiOutputPs,
       [](SettingsDialog& d) { d.ioParam.psParam.udwAudioID = 0xC2; }, {}},
      {"system-program-stream-dolby-digital", DialogId::kSystemPs, kQvUiOutputPs,
       [](SettingsDialog& d) {
         d.context.audioFormat = 2;
         d.ioParam.psParam.isAutoSystemBitRate = 1;
         // PlugInSettings fills in just the manual rate, so the automatic one is given here, again
         // with a different value: 9.1 against 10.08 Mbit/s.
         d.ioParam.psParam.udwAutoSystemBitRate = 9100000;
       },
       {}},
  };
  for (const SettingsShot& shot : systemShots) {
    SettingsDialog dialog = PlugInSettings(shot.id, shot.outputKind);
    // Comes after PlugInSettings, so the shot's values win, such as audio id 0xC2 over 0xC0.
    shot.setUp(dialog);
    std::unique_ptr<qv::ui::DialogModel> model;
    std::unique_ptr<qv::ui::ModelDialog> view;
    if (shot.id == DialogId::kSystemTs) {
      auto ts = std::make_unique<TsSystemDialogModel>(dialog, ui.Services());
      view = std::make_unique<TsSystemDialogView>(*ts);
      model = std::move(ts);
    } else {
      auto ps = std::make_unique<PsSystemDialogModel>(dialog, ui.Services());
      view = std::make_unique<PsSystemDialogView>(*ps);
      model = std::move(ps);
    }
    model->OnInitDialog();
    if (shot.opened) shot.opened(*model);
    ok = Save(*view, folder, shot.name) && ok;
    // The audio dialogs' other tabs, each a picture of its own.
    if (auto* tabs = shot.id == DialogId::kMain ? nullptr : view->findChild<QTabWidget*>()) {
      for (int i = 1; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        const std::string name = std::string(shot.name) + "-tab" + std::to_string(i + 1);
        ok = Save(*view, folder, name.c_str()) && ok;
      }
    }
    view.reset();
  }

  // The About box of the 570 series (small) and of the 790 series (with its picture).
  for (const auto& [name, index, text] : {std::tuple{"about-570", 2u, "KR-570CA (S/N : 00042)"},
                                          std::tuple{"about-790", 5u, "KR-790NN (S/N : 01234)"}}) {
    // Needs no settings and no services. The tuples in the list must all have the same type, so
    // both indexes carry the u suffix.
    AboutDialogModel model(index, text, "4.00.12");
    AboutDialogView view(model);
    model.OnInitDialog();
    ok = Save(view, folder, name) && ok;
  }
  // A single failed picture makes the whole run fail, though the others have been written by then.
  return ok ? 0 : 1;
}
