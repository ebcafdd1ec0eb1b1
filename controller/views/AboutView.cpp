#include "controller/views/AboutView.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "controller/views/CSplashWindow.h"
#include "controller/views/ControlId.h"

namespace qv::controller {

AboutView::AboutView(CAboutDlg& model, QWidget* parent) : QDialog(parent) {
  model.OnInitDialog();
  setWindowTitle(QStringLiteral("About KR-Ruzozududi"));
  setObjectName(QStringLiteral("100"));

  auto* picture = new QLabel(this);
  SetControlId(picture, 1099);
  picture->setPixmap(CSplashWindow::Picture().scaledToWidth(160, Qt::SmoothTransformation));
  auto* product = new QLabel(QString::fromStdString(model.ProductLine()), this);
  SetControlId(product, 1085);
  auto* version = new QLabel(QString::fromStdString(model.InstalledVersion()), this);
  SetControlId(version, 1106);
  auto* text1257 = new QLabel(QString::fromStdString(model.Text1257()), this);
  SetControlId(text1257, 1257);
  auto* separator = new QFrame(this);
  SetControlId(separator, 1151);
  separator->setFrameShape(QFrame::HLine);
  auto* notice = new QLabel(QString::fromStdString(model.Notice()), this);
  SetControlId(notice, 1160);
  notice->setWordWrap(true);
  // Two OK buttons: the 760 series' box shows the first beside its picture, the 540 series' box the second.
  auto* ok1 = new QPushButton(QStringLiteral("OK"), this);
  SetControlId(ok1, 1);
  auto* ok2 = new QPushButton(QStringLiteral("OK"), this);
  SetControlId(ok2, 2);
  connect(ok1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ok2, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->addWidget(product, 0, 0);
  grid->addWidget(version, 1, 0);
  grid->addWidget(text1257, 2, 0);
  grid->addWidget(ok2, 0, 1, Qt::AlignTop);
  grid->addWidget(separator, 3, 0, 1, 2);
  grid->addWidget(notice, 4, 0, 1, 2);
  grid->addWidget(picture, 5, 0, Qt::AlignLeft);
  grid->addWidget(ok1, 5, 1, Qt::AlignBottom);

  const bool large = model.LargeBox();
  ok1->setVisible(large);
  picture->setVisible(large);
  ok2->setVisible(!large);
  (large ? ok1 : ok2)->setDefault(true);
  // The small box ends below its separator (and the notice, which has no text of its own there).
  adjustSize();
}

}  // namespace qv::controller
