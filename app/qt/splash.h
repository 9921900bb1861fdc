#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TWin_Splash;
}

class QTimer;

// The window that shows the banner for a moment at start-up. Building it shows it: the
// constructor returns only once the window has closed itself, so the main window, which the
// start-up shows next, never appears while the splash is on the screen.
class TWin_Splash : public QDialog {
    Q_OBJECT

public:
    // How long the splash stays on the screen. Tests pass a shorter time.
    static constexpr int kShowMilliseconds = 3000;

    explicit TWin_Splash(QWidget* parent = nullptr, int showMilliseconds = kShowMilliseconds);

    ~TWin_Splash() override;

public slots:
    void closetimerTimer();
    // The splash takes no input: Esc and the window system's close do nothing while it
    // counts; only its own timer closes it.
    void reject() override;

private:
    void CentreOnDesktop();

    QTimer* closetimer;
    std::unique_ptr<Ui::TWin_Splash> ui;
};
