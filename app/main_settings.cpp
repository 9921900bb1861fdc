#include <QLineEdit>
#include <QRadioButton>

#include "app/main.h"
#include "app/settings_store.h"
#include "ui_main.h"

// The settings kept between runs: the path, where the rating goes and the window's place.
// Each value is applied on its own. A value that cannot be read is reported and its part of
// the window keeps its default, so that one bad value never locks the user out: the next
// close writes all four again and so mends the store.

void TWin_Main::LoadSettings()
{
    TSettingsKey key;
    if (!key.IsOpen())
        return;

    if (const std::optional<QString> path = key.ReadString(QStringLiteral("gpxpath")))
        ui->gpxpath->setText(*path);
    if (const std::optional<bool> beginning = key.ReadBool(QStringLiteral("option_beginning"))) {
        ui->option_beginning->setChecked(*beginning);
        ui->option_end->setChecked(!ui->option_beginning->isChecked());
    }
    // Stored positions are taken as they are, even off the screen: they are where the user
    // left the window.
    if (const std::optional<qint32> left = key.ReadInteger(QStringLiteral("left")))
        move(*left, y());
    if (const std::optional<qint32> top = key.ReadInteger(QStringLiteral("top")))
        move(x(), *top);
}

void TWin_Main::SaveSettings()
{
    TSettingsKey key;
    if (!key.IsOpen())
        return;

    // After a refused write the store is in trouble: one report is enough, and the window
    // closes all the same.
    if (!key.WriteString(QStringLiteral("gpxpath"), ui->gpxpath->text()))
        return;
    if (!key.WriteBool(QStringLiteral("option_beginning"), ui->option_beginning->isChecked()))
        return;
    if (!key.WriteInteger(QStringLiteral("left"), x()))
        return;
    key.WriteInteger(QStringLiteral("top"), y());
}
