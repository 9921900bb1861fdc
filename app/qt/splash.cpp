#include "app/qt/splash.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/qt/artwork.h"
#include "ui_splash.h"
#include "app/common/version.h"

TWin_Splash::TWin_Splash(QWidget* parent, int showMilliseconds)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      closetimer(new QTimer(this)),
      ui(std::make_unique<Ui::TWin_Splash>())
{
    LoadArtwork();
    // The time on screen counts from the moment the window is built, not from when it shows.
    closetimer->setObjectName(QStringLiteral("closetimer"));
    closetimer->setSingleShot(true);
    closetimer->setInterval(showMilliseconds);
    connect(closetimer, &QTimer::timeout, this, &TWin_Splash::closetimerTimer);
    closetimer->start();

    ui->setupUi(this);
    ui->Image1->setPixmap(BannerPicture(devicePixelRatioF()));
    setFixedSize(size());
    ui->version->setText(tr("Version %1").arg(QStringLiteral(TAVORINE_VERSION)));
    ui->version->adjustSize();

    CentreOnDesktop();
    exec();
}

TWin_Splash::~TWin_Splash() = default;

void TWin_Splash::closetimerTimer()
{
    closetimer->stop();
    close();
}

void TWin_Splash::reject()
{
    if (closetimer->isActive())
        return;
    QDialog::reject();
}

// The middle of the area that spans all screens, never above or left of its corner.
void TWin_Splash::CentreOnDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize desktop = screen->virtualSize();
    move(std::max(0, (desktop.width() - width()) / 2), std::max(0, (desktop.height() - height()) / 2));
}
