#pragma once

#include <QDBusConnection>
#include <QString>

#include "core/sending_progress.h"

// The progress of a run's sending on the program's launcher, on the desktops that show one
// (KDE Plasma's task manager, Dash to Dock, Plank and others read it): the launcher-entry
// "Update" signal on the session bus, with how many of the batches are back. Without a session
// bus it says nothing, and a desktop that reads no such signal shows nothing.
class TLauncherProgress {
public:
    // The entry the launcher knows the program by, as it is installed.
    static constexpr const char* kDesktopEntry = "tavorine.desktop";

    explicit TLauncherProgress(QDBusConnection bus = QDBusConnection::sessionBus());

    void Show(const TSendingProgress& progress);

private:
    QDBusConnection bus_;
};
