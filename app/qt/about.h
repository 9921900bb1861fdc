#pragma once

#include <QDialog>
#include <memory>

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

private:
    void CentreOverOwner();

    std::unique_ptr<Ui::TWin_About> ui;
    bool placed_ = false;
};
