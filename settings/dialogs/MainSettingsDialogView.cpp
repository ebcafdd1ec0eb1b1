/*
 * Builds the widgets of the main settings dialog and registers them with ModelDialog under the
 * model's control numbers; no setting is checked or stored here. The constructor fills three
 * groups, lays them over each other in one grid cell, then adds the tab bar above and the estimate
 * panel beside them. The controls handed to Bind get no items, ranges or values here, so these
 * have to come through the binding. SizePanel paints its own text, which it takes as lines with a
 * tab between label and value.
 */
#include "settings/dialogs/MainSettingsDialogView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>

namespace qv::settings {
namespace {

/// The estimated-size panel: the model's lines ("label<TAB>value"), in large bold type with a white shadow one
/// pixel down and right.
class SizePanel : public QLabel {
 public:
  // QLabel would size itself for its text in the widget's own font, while paintEvent uses a larger
  // bold one, so the room is fixed here.
  SizePanel() {
    setMinimumSize(330, 190);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Calls QFrame and not QLabel: the frame is drawn, but QLabel would also draw the raw text
    // beneath the rows painted below.
    QFrame::paintEvent(event);
    QPainter painter(this);
    QFont font(QStringLiteral("Arial"));
    // Pixels rather than points keep the type in proportion to the minimum size and margins, which
    // are in pixels too.
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    const QRect area = contentsRect().adjusted(8, 6, -8, -6);
    const int height = painter.fontMetrics().height() + 4;
    int y = area.top();
    // An empty text still splits into one empty line, which paints nothing visible. With a font
    // height of 19 the rows are 23 apart: 0, 23, 46 below the top.
    for (const QString& line : text().split('\n')) {
      const QStringList parts = line.split('\t');
      const QRect row(area.left(), y, area.width(), height);
      // White has to go first; in the other order the shadow would cover the letters.
      for (const auto& [offset, colour] : {std::pair{1, QColor(Qt::white)}, std::pair{0, QColor(Qt::black)}}) {
        painter.setPen(colour);
        const QRect at = row.translated(offset, offset);
        painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
        // Label and value share one rectangle, so the values line up at the right edge. A line
        // without a tab has one part and shows its label alone.
        if (parts.size() > 1) painter.drawText(at, Qt::AlignRight | Qt::AlignVCenter, parts.value(1));
      }
      y += height;
    }
  }
};

}  // namespace

// Widgets are created without a parent and reach the dialog through the layouts, so a new control
// needs a place in a layout as well as its registration.
MainSettingsDialogView::MainSettingsDialogView(MainSettingsDialogModel& model, QWidget* parent)
    : ModelDialog(model, parent) {
  using Model = MainSettingsDialogModel;
  // Returns the pointer with its own type, so that a control can be created, registered and placed
  // in one expression, or kept for calls such as setMaximumWidth.
  auto bound = [this](int id, auto* widget) {
    Bind(id, widget);
    return widget;
  };
  auto radio = [this](int id, const char* text) {
    auto* button = new QRadioButton(tr(text));
    // The model keeps the pair exclusive; Qt's own grouping would fight it.
    button->setAutoExclusive(false);
    Bind(id, button);
    return button;
  };

  // Video.
  auto* video = new QWidget;
  auto* videoForm = new QFormLayout(video);
  auto* preference = new QHBoxLayout;
  preference->addWidget(bound(Model::kIdPreference, new QComboBox), 1);
  preference->addWidget(bound(Model::kIdAdvanced, new QPushButton(tr("Advanced..."))));
  videoForm->addRow(tr("Preference"), preference);
  auto* form = new QHBoxLayout;
  form->addWidget(radio(Model::kIdCbr, "CBR"));
  form->addWidget(radio(Model::kIdVbr, "VBR"));
  form->addStretch();
  videoForm->addRow(tr("Encoding"), form);
  auto* rate = new QHBoxLayout;
  auto* rateEdit = bound(Model::kIdBitRate, new QLineEdit);
  rateEdit->setMaximumWidth(60);
  auto* slider = bound(Model::kIdBitRateSlider, new QSlider(Qt::Horizontal));
  slider->setMinimumWidth(120);
  rate->addWidget(rateEdit);
  // One label serves two neighbours: the unit of the edit on its left and the low end of the
  // slider on its right. The high end is a bound label, since the maximum is not fixed here.
  rate->addWidget(new QLabel(tr("Mbps   0.5Mbps")));
  rate->addWidget(slider, 1);
  rate->addWidget(bound(Model::kIdMaximumRate, new QLabel));
  videoForm->addRow(tr("Bit-Rate"), rate);
  auto* pictures = new QHBoxLayout;
  pictures->addWidget(bound(Model::kIdPicturesNtsc, new QLabel));
  pictures->addSpacing(16);
  pictures->addWidget(bound(Model::kIdPicturesPal, new QLabel));
  pictures->addStretch();
  videoForm->addRow(tr("NTSC / PAL"), pictures);
  auto* extension = new QHBoxLayout;
  auto* extensionLabel = new QLabel(tr("Video file extension"));
  // The label's wording is fixed here, so it is registered with BindState, as the groups are, and
  // not with Bind. Passing it to addRow as a title would leave no pointer to register.
  BindState(Model::kIdExtensionLabel, extensionLabel);
  extension->addWidget(extensionLabel);
  extension->addWidget(bound(Model::kIdExtension, new QLineEdit));
  extension->addStretch();
  videoForm->addRow(extension);
  videoForm->addRow(bound(Model::kIdVobOver1G, new QCheckBox(tr("Allow VOB file over 1GByte"))));

  // Audio.
  auto* audio = new QWidget;
  auto* audioLayout = new QVBoxLayout(audio);
  auto* audioButtons = new QHBoxLayout;
  audioButtons->addWidget(bound(Model::kIdMpegAudio, new QPushButton(tr("MPEG Audio..."))));
  audioButtons->addWidget(bound(Model::kIdDolbyDigital, new QPushButton(tr("Dolby Digital..."))));
  audioButtons->addStretch();
  audioLayout->addLayout(audioButtons);
  auto* fileLabel = new QLabel(tr("Audio file"));
  BindState(Model::kIdAudioFileLabel, fileLabel);
  audioLayout->addWidget(fileLabel);
  auto* file = new QHBoxLayout;
  file->addWidget(bound(Model::kIdAudioFile, new QLineEdit), 1);
  file->addWidget(bound(Model::kIdBrowse, new QPushButton(tr("Browse..."))));
  audioLayout->addLayout(file);
  audioLayout->addWidget(
      bound(Model::kIdEmbedTimeCode, new QCheckBox(tr("Embed Time-Code in the Dolby Digital file."))));
  // Takes the spare height, so the controls stay together at the top of the group.
  audioLayout->addStretch();

  // System.
  auto* system = new QWidget;
  // Built for every output kind; nothing in the view decides whether the group applies.
  auto* systemForm = new QFormLayout(system);
  systemForm->addRow(bound(Model::kIdAutoAdjust, new QCheckBox(tr("Automatically Adjust For Video Bit-Rate"))));
  auto* systemRate = new QHBoxLayout;
  auto* systemEdit = bound(Model::kIdSystemRate, new QLineEdit);
  systemEdit->setMaximumWidth(90);
  systemRate->addWidget(systemEdit);
  systemRate->addWidget(new QLabel(tr("Mbps")));
  auto* systemSlider = bound(Model::kIdSystemSlider, new QSlider(Qt::Horizontal));
  systemSlider->setMinimumWidth(120);
  systemRate->addWidget(systemSlider, 1);
  systemForm->addRow(tr("System Bit-Rate"), systemRate);
  auto* required = new QGroupBox(tr("Required System Bit-Rate"));
  auto* requiredForm = new QFormLayout(required);
  requiredForm->addRow(tr("MPEG-Audio"), bound(Model::kIdRequiredMpeg, new QLabel));
  requiredForm->addRow(tr("Dolby Digital"), bound(Model::kIdRequiredDolby, new QLabel));
  systemForm->addRow(required);
  auto* ids = new QGroupBox(tr("Stream ID"));
  auto* idsForm = new QFormLayout(ids);
  idsForm->addRow(tr("Video"), bound(Model::kIdVideoId, new QComboBox));
  idsForm->addRow(tr("Audio"), bound(Model::kIdAudioId, new QComboBox));
  systemForm->addRow(ids);

  // The groups lie over one area; the tab bar shows one at a time.
  auto* area = new QGridLayout;
  for (const auto& [id, group] :
       {std::pair{int{Model::kIdVideoGroup}, video}, std::pair{int{Model::kIdAudioGroup}, audio},
        std::pair{int{Model::kIdSystemGroup}, system}}) {
    BindState(id, group);
    // The same room whichever group shows.
    group->setMinimumWidth(440);
    // All three share cell (0, 0). A layout gives hidden widgets no room, so without the common
    // minimum width the dialog could change width with the tab.
    area->addWidget(group, 0, 0);
  }
  // A bare tab bar has no pages to switch, unlike QTabWidget; which group is visible depends on
  // the state bound to each group above.
  auto* tabs = new QTabBar;
  tabs->setDrawBase(true);
  Bind(Model::kIdTabs, tabs);
  auto* left = new QVBoxLayout;
  left->addWidget(tabs);
  left->addLayout(area, 1);

  auto* panelBox = new QGroupBox(tr("System Information"));
  auto* panelLayout = new QVBoxLayout(panelBox);
  panelLayout->addWidget(new QLabel(tr("Estimated file size for 10 minutes")));
  panelLayout->addWidget(bound(Model::kIdSizePanel, new SizePanel));
  panelLayout->addStretch();

  auto* version = bound(Model::kIdVersion, new QPushButton(tr("Version...")));
  QHBoxLayout* buttons = EndButtons(version);

  auto* top = new QHBoxLayout;
  top->addLayout(left, 3);
  top->addWidget(panelBox, 2);
  // Installing the outer layout on the dialog and adding the inner ones makes the dialog the
  // parent, and so the owner, of the widgets placed in them.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

}  // namespace qv::settings
