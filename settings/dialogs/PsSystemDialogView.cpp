/*
 * Builds the widgets of the program-stream System Parameters dialog and ties them to the model's
 * control numbers. The constructor does all the work, stacking the rate group, the stream id
 * boxes, the carried settings and the end buttons in one vertical layout. It sets no items,
 * ranges, checks or enabled states, so the two combo boxes start out empty.
 */
#include "settings/dialogs/PsSystemDialogView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/dialogs/SystemRateView.h"

namespace qv::settings {

PsSystemDialogView::PsSystemDialogView(PsSystemDialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  using Model = PsSystemDialogModel;
  auto* layout = new QVBoxLayout(this);
  // The end label is plain text: 14.0 Mbit/s stands for 140 slider steps of 100000 bit/s and has
  // to agree with the maximum the model gives its SystemRateEdit.
  layout->addWidget(
      SystemRateGroup(*this, {Model::kIdAutoAdjust, Model::kIdSystemRate, Model::kIdSystemSlider}, tr("14.0Mbps")));

  auto* ids = new QGroupBox(tr("Stream ID"));
  auto* idsForm = new QFormLayout(ids);
  auto* video = new QComboBox;
  auto* audio = new QComboBox;
  Bind(Model::kIdVideoId, video);
  Bind(Model::kIdAudioId, audio);
  idsForm->addRow(tr("Video"), video);
  idsForm->addRow(tr("Audio"), audio);
  layout->addWidget(ids);

  // The multiplex settings the page does not offer; the model keeps them hidden.
  auto* carried = new QWidget;
  auto* carriedLayout = new QHBoxLayout(carried);
  carriedLayout->setContentsMargins(0, 0, 0, 0);
  for (const auto& [id, text] : {std::pair{int{Model::kIdRateControl}, "Rate Control"},
                                 std::pair{int{Model::kIdCopyright}, "Copyright"},
                                 std::pair{int{Model::kIdPackSize}, "Pack Size ( 4096 )"}}) {
    auto* box = new QCheckBox(tr(text));
    Bind(id, box);
    carriedLayout->addWidget(box);
  }
  auto* streamType = new QGroupBox(tr("Stream Type"));
  BindState(Model::kIdStreamType, streamType);
  auto* streamTypeLayout = new QHBoxLayout(streamType);
  for (const auto& [id, text] : {std::pair{int{Model::kIdProgramStream}, "Program Stream"},
                                 std::pair{int{Model::kIdTransportStream}, "Transport Stream"}}) {
    auto* button = new QRadioButton(tr(text));
    // Qt by default does not let the one checked button among its siblings be cleared. With that
    // off, the model can also show neither button checked.
    button->setAutoExclusive(false);
    Bind(id, button);
    streamTypeLayout->addWidget(button);
  }
  carriedLayout->addWidget(streamType);
  layout->addWidget(carried);

  layout->addLayout(EndButtons());
  KeepOpenOnEnter();
}

}  // namespace qv::settings
