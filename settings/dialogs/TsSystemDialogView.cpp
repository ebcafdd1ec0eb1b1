/*
 * Lays out the System Parameters controls once, in the constructor, and ties those the model
 * drives to it by the model's ids. The groups run top to bottom: system rate, PIDs, audio
 * selection beside the PAT / PMT interval, then the end buttons. PID limits and collision checks
 * stay in the model, so none are set on the edits here.
 */
#include "settings/dialogs/TsSystemDialogView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/dialogs/SystemRateView.h"

namespace qv::settings {

TsSystemDialogView::TsSystemDialogView(TsSystemDialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  using Model = TsSystemDialogModel;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      SystemRateGroup(*this, {Model::kIdAutoAdjust, Model::kIdSystemRate, Model::kIdSystemSlider}, tr("12.0Mbps")));

  // One column a PID: its name, the decimal edit and the hexadecimal label under it.
  auto* pids = new QGroupBox(tr("PID"));
  // Installed on the group box, the grid makes it the parent of the widgets added below, which are
  // created without one.
  auto* grid = new QGridLayout(pids);
  // Binding goes by id, so row order decides only the column on screen.
  const struct {
    const char* name;
    int edit;
    int hex;
  } columns[] = {{"PMT", Model::kIdPmtPid, Model::kIdPmtHex},
                 {"Video", Model::kIdVideoPid, Model::kIdVideoHex},
                 {"Audio1", Model::kIdAudio1Pid, Model::kIdAudio1Hex},
                 {"Audio2", Model::kIdAudio2Pid, Model::kIdAudio2Hex}};
  int column = 0;
  for (const auto& c : columns) {
    grid->addWidget(new QLabel(tr(c.name)), 0, column, Qt::AlignHCenter);
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(80);
    edit->setAlignment(Qt::AlignRight);
    Bind(c.edit, edit);
    grid->addWidget(edit, 1, column);
    auto* hex = new QLabel;
    Bind(c.hex, hex);
    grid->addWidget(hex, 2, column, Qt::AlignHCenter);
    ++column;
  }
  auto* note = new QLabel;
  Bind(Model::kIdSingleAudioNote, note);
  // After the loop column is 4, so the note spans all four PID columns; another table row would
  // widen it.
  grid->addWidget(note, 3, 0, 1, column);
  layout->addWidget(pids);

  auto* bottom = new QHBoxLayout;
  auto* selection = new QGroupBox(tr("Audio1 / Audio2"));
  BindState(Model::kIdSelectionGroup, selection);
  auto* selectionLayout = new QHBoxLayout(selection);
  // Both texts decay to const char*, giving the two pairs the one type the braced list needs.
  for (const auto& [id, text] :
       {std::pair{int{Model::kIdSelectMpeg}, "MPEG"}, std::pair{int{Model::kIdSelectDolby}, "Dolby Digital"}}) {
    auto* button = new QRadioButton(tr(text));
    // The model keeps the pair exclusive; Qt's own grouping would fight it.
    button->setAutoExclusive(false);
    Bind(id, button);
    selectionLayout->addWidget(button);
  }
  bottom->addWidget(selection);
  auto* interval = new QGroupBox(tr("PAT / PMT Interval"));
  auto* intervalLayout = new QHBoxLayout(interval);
  auto* pat = new QComboBox;
  Bind(Model::kIdPatInterval, pat);
  intervalLayout->addWidget(pat);
  intervalLayout->addWidget(new QLabel(tr("times / sec")));
  bottom->addWidget(interval);
  layout->addLayout(bottom);

  layout->addLayout(EndButtons());
  KeepOpenOnEnter();
}

}  // namespace qv::settings
