#include "controller/views/AboutView.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "controller/views/CSplashWindow.h"

namespace qv::controller {

AboutView::AboutView(CAboutDlg& model, QWidget* parent) : ModelDialog(model, parent) {
  auto* picture = new QLabel(this);
  picture->setPixmap(CSplashWindow::Picture().scaledToWidth(160, Qt::SmoothTransformation));
  auto* product = new QLabel(this);
  auto* version = new QLabel(this);
  auto* text1257 = new QLabel(this);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  auto* notice = new QLabel(this);
  notice->setWordWrap(true);
  // Two OK buttons: the 760 series' box shows the first beside its picture, the 540 series' box the second.
  auto* ok1 = new QPushButton(QStringLiteral("OK"), this);
  auto* ok2 = new QPushButton(QStringLiteral("OK"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(product, 0, 0);
  grid->addWidget(version, 1, 0);
  grid->addWidget(text1257, 2, 0);
  grid->addWidget(ok2, 0, 1, Qt::AlignTop);
  grid->addWidget(separator, 3, 0, 1, 2);
  grid->addWidget(notice, 4, 0, 1, 2);
  grid->addWidget(picture, 5, 0, Qt::AlignLeft);
  grid->addWidget(ok1, 5, 1, Qt::AlignBottom);
  // The small box ends at its separator: what lies below it is hidden and takes no room.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  Bind(kIdcProductLine, product);
  Bind(kIdcInstalledVersion, version);
  Bind(kIdc1257, text1257);
  Bind(kIdcNotice, notice);
  BindState(kIdcSeparator, separator);
  BindState(kIdcPicture, picture);
  // OK 2 ends the box as OK does.
  Bind(kIdcAboutOk, ok1);
  Bind(kIdcAboutOkSmall, ok2);
}

}  // namespace qv::controller
