#include "app/artwork.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE names a function in the global namespace, so it cannot sit inside one.
static void RegisterResources()
{
    Q_INIT_RESOURCE(resources);
}

void LoadArtwork()
{
    static const bool registered = (RegisterResources(), true);
    (void)registered;
}

QIcon ApplicationIcon()
{
    LoadArtwork();
    QIcon icon;
    for (const char* size : {"16", "48", "128", "256"})
        icon.addFile(QStringLiteral(":/images/tavorine-%1.png").arg(QLatin1String(size)));
    return icon;
}
