#include "app/qt/about.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/qt/artwork.h"
#include "ui_about.h"
#include "app/common/version.h"

TWin_About::TWin_About(QWidget* owner)
    : QDialog(owner,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TWin_About>())
{
    LoadArtwork();
    ui->setupUi(this);
    ui->Image1->setPixmap(BannerPicture(devicePixelRatioF()));
    // The two lines of thanks keep their descenders whatever the font's line height turns
    // out to be on this screen and at this scale.
    ui->Label1->setFixedHeight(std::max(ui->Label1->height(), ui->Label1->heightForWidth(ui->Label1->width())));
    setFixedSize(size());
    setWindowTitle(QStringLiteral("About Tavorine"));
    ui->version->setText(QStringLiteral("Version " TAVORINE_VERSION));
    ui->version->adjustSize();
    connect(ui->close, &QPushButton::clicked, this, &TWin_About::closeClick);
}

TWin_About::~TWin_About() = default;

void TWin_About::closeClick()
{
    close();
}

// Runs before the window reaches the screen, so it never appears at another place first.
void TWin_About::showEvent(QShowEvent* event)
{
    if (!placed_) {
        CentreOverOwner();
        placed_ = true;
    }
    QDialog::showEvent(event);
}

void TWin_About::CentreOverOwner()
{
    const QWidget* owner = parentWidget();
    if (!owner)
        return;
    const QRect main = owner->window()->frameGeometry();
    const QRect self = frameGeometry();
    move(std::max(0, main.left() + (main.width() - self.width()) / 2),
        std::max(0, main.top() + (main.height() - self.height()) / 2));
}
