#include "app/qt/message_box_messenger.h"

#include <QMessageBox>

#include "app/common/message_text.h"

void TMessageBoxMessenger::Report(const TMessage& message)
{
    ShowInWords(*this, message, language_);
}

void TMessageBoxMessenger::ShowMessage(const std::string& text, TMessageIcon icon)
{
    const QMessageBox::Icon shown = icon == TMessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information;
    QMessageBox box(shown, QStringLiteral("Tavorine"), QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok, owner_);
    // A message may name a file, whose name is the user's and never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
