/*
 * Translates a MessageRequest into a modal QMessageBox and the button pressed back into a
 * MessageAnswer. Show blocks until the box closes; a result that is none of the four known buttons
 * is settled by DismissAnswer.
 */
#include "platform/ui/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace qv::ui {
namespace {

QString BoxText(const std::string& text) {
  QString out = QString::fromStdString(text);
  // The pair must be replaced first: "a\r\nb" becomes "a\nb", whereas replacing single carriage
  // returns first would leave an empty line between a and b.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::kOk:
      break;
  }
  return QMessageBox::Ok;
}

}  // namespace

MessageAnswer QtMessageBoxes::Show(const MessageRequest& request) {
  QMessageBox box(BoxIcon(request.icon), QString::fromStdString(request.caption), BoxText(request.text),
                  BoxButtons(request.buttons), QApplication::activeModalWidget());
  // By default Qt guesses the format, and a text that looks like HTML would be rendered as markup
  // instead of shown as written.
  box.setTextFormat(Qt::PlainText);
  switch (box.exec()) {
    case QMessageBox::Ok:
      return MessageAnswer::kOk;
    case QMessageBox::Yes:
      return MessageAnswer::kYes;
    case QMessageBox::No:
      return MessageAnswer::kNo;
    case QMessageBox::Cancel:
      return MessageAnswer::kCancel;
    default:
      return DismissAnswer(request.buttons);
  }
}

}  // namespace qv::ui
