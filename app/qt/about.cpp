#include "app/qt/about.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/qt/artwork.h"
#include "app/qt/frame_margins.h"
#include "app/qt/window_placement.h"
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
    setWindowTitle(tr("About Tavorine"));
    ui->version->setText(tr("Version %1").arg(QStringLiteral(TAVORINE_VERSION)));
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
        centredAt_ = pos();
        placed_ = true;
    }
    QDialog::showEvent(event);
}

// Centred by the outer size, title bar and borders included, as far as the window system has
// told them by now.
void TWin_About::CentreOverOwner()
{
    const QWidget* owner = parentWidget();
    if (!owner)
        return;
    move(CentredOverOwner(owner->window()->frameGeometry(), size(), FrameMargins(*this)));
}

// Many window systems tell the frame only once the window is on the screen, so the first
// centring counted the window alone and left the frame half a title bar high. As soon as the
// frame is known, a window still where it was centred is centred again by its frame; one the
// user has moved since stays.
void TWin_About::CentreByFrameOnceKnown()
{
    if (!centredAt_ || !isVisible() || FrameMargins(*this).isNull())
        return;
    const bool stillCentred = pos() == *centredAt_;
    centredAt_.reset();
    if (stillCentred)
        CentreOverOwner();
}

bool TWin_About::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (MayTellTheFrame(*event))
        CentreByFrameOnceKnown();
    return handled;
}
