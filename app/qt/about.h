#pragma once

#include <QDialog>
#include <QPoint>
#include <memory>
#include <optional>

namespace Ui {
class TWin_About;
}

// The window that names the product and its version, opened from the Help menu. One object
// lives for the whole run and is shown again each time; the first time it opens centred over
// its owner, the main window, and afterwards where the user last left it.
class TWin_About : public QDialog {
    Q_OBJECT

public:
    explicit TWin_About(QWidget* owner = nullptr);

    ~TWin_About() override;

public slots:
    void closeClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CentreOverOwner();
    void CentreByFrameOnceKnown();

    std::unique_ptr<Ui::TWin_About> ui;
    bool placed_ = false;
    // Where the window was centred before its frame was known: a window still there once the
    // frame is known is centred again, by the frame.
    std::optional<QPoint> centredAt_;
};
