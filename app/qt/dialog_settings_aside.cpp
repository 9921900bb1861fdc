#include "app/qt/dialog_settings_aside.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// The folder where the user's settings in the native format live now: Qt tells no more than
// the file that a store there would have.
QString UserSettingsFolder()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavorine"));
    return QFileInfo(probe.fileName()).absolutePath();
}

} // namespace

TDialogSettingsAside::TDialogSettingsAside() : userFolder_(UserSettingsFolder())
{
    // Without a folder aside the dialog works as Qt made it: its state is not worth failing for.
    if (aside_.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, aside_.path());
}

TDialogSettingsAside::~TDialogSettingsAside()
{
    if (aside_.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder_);
}
