#include "app/qt/artwork.h"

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
    for (const char* size : {"16", "32", "48", "96", "128", "256"})
        icon.addFile(QStringLiteral(":/images/tavorine-%1.png").arg(QLatin1String(size)));
    return icon;
}

QPixmap BannerPicture(qreal devicePixelRatio)
{
    LoadArtwork();
    if (devicePixelRatio <= 1.0)
        return QPixmap(QStringLiteral(":/images/banner.jpg"));
    QPixmap fine(QStringLiteral(":/images/banner@2x.jpg"));
    // Between the two drawings the fine one is made smaller here, smoothly, rather than by
    // the painter, which would drop pixels.
    const QSize wanted = QSize(378, 128) * devicePixelRatio;
    if (wanted != fine.size())
        fine = fine.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fine.setDevicePixelRatio(devicePixelRatio);
    return fine;
}
