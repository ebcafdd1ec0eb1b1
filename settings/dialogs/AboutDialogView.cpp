/*
 * Builds the About box and gives it one of two shapes. The constructor creates the widgets for
 * both shapes and ties them to the model's control ids, so the model decides through those ids
 * which ones are visible. The layout is fixed to its contents, so hidden widgets let the box
 * shrink. When the box is shown, showEvent asks the model whether it is the small one and trims
 * the margins to suit.
 */
#include "settings/dialogs/AboutDialogView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::settings {
namespace {

/// The product picture of the 790 series.
QPixmap ProductPicture() {
  // The picture is painted at run time. A new QPixmap starts with undefined pixels, so the
  // gradient fill has to cover the whole 300 by 72 area before the text is drawn.
  QPixmap picture(300, 72);
  QPainter painter(&picture);
  QLinearGradient shade(0, 0, picture.width(), 0);
  shade.setColorAt(0, QColor(16, 40, 96));
  shade.setColorAt(1, QColor(70, 130, 200));
  painter.fillRect(picture.rect(), shade);
  painter.setPen(Qt::white);
  QFont title(QStringLiteral("Sans"), 18, QFont::Black);
  painter.setFont(title);
  painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("KR-790"));
  return picture;
}

}  // namespace

AboutDialogView::AboutDialogView(AboutDialogModel& model, QWidget* parent)
    : ModelDialog(model, parent), m_model(&model), m_layout(new QVBoxLayout(this)) {
  using Model = AboutDialogModel;
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  BindState(Model::kIdFrame, frame);
  auto* texts = new QVBoxLayout(frame);
  auto* modelText = new QLabel(QStringLiteral("PN"));
  Bind(Model::kIdModelText, modelText);
  auto* version = new QLabel;
  Bind(Model::kIdVersion, version);
  texts->addWidget(modelText);
  texts->addWidget(version);
  frame->setMinimumWidth(260);

  auto* compactOk = new QPushButton(tr("OK"));
  Bind(Model::kIdCompactOk, compactOk);
  auto* top = new QHBoxLayout;
  // Stretch 1 gives spare width to the frame, while the button keeps its own size at the top.
  top->addWidget(frame, 1);
  top->addWidget(compactOk, 0, Qt::AlignTop);

  auto* picture = new QLabel;
  picture->setPixmap(ProductPicture());
  BindState(Model::kIdBitmap, picture);
  // This is the second of two OK buttons. The model shows either this one with the picture or the
  // compact one, whose click reaches OnOk through the model's OnCommand.
  auto* ok = new QPushButton(tr("OK"));
  Bind(ui::kEndOk, ok);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(picture);
  bottom->addStretch();
  bottom->addWidget(ok, 0, Qt::AlignBottom);

  // The dialog follows the layout's size hint and cannot be resized by hand, which is what makes
  // it shrink when the model hides the picture row.
  m_layout->setSizeConstraint(QLayout::SetFixedSize);
  m_layout->addLayout(top);
  m_layout->addLayout(bottom);
}

// Can run again each time the box is shown. It sets absolute values, a bottom margin of 30 and a
// spacing of 0, so repeated calls add nothing up.
void AboutDialogView::showEvent(QShowEvent* event) {
  if (m_model->Compact()) {
    // The small box ends the margin below its frame.
    QMargins margins = m_layout->contentsMargins();
    margins.setBottom(AboutDialogModel::kCompactMargin);
    m_layout->setContentsMargins(margins);
    m_layout->setSpacing(0);
  }
  ModelDialog::showEvent(event);
}

}  // namespace qv::settings
