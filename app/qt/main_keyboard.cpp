#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "app/qt/main.h"
#include "ui_main.h"

// The keyboard as people who come from Windows know it: Enter presses the focused button, Esc
// stops the sending, Tab reaches the placement through its chosen option and the arrow keys
// move between the options, and the focus never falls on a control that Space would
// change unasked. (Ctrl+O and Ctrl+Q are the menu commands' own, in the form.)

void TWin_Main::SetUpKeyboard()
{
    for (QPushButton* button : {ui->browse, ui->add, ui->cancel})
        button->setAutoDefault(true);

    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, ui->cancel, &QPushButton::click);

    for (QRadioButton* option : OptionButtons()) {
        option->installEventFilter(this);
        connect(option, &QRadioButton::toggled, this, &TWin_Main::KeepTabStopOnCheckedOption);
    }
    // Qt hands the tab stop to whichever option takes the focus, checked or not.
    connect(qApp, &QApplication::focusChanged, this, &TWin_Main::KeepTabStopOnCheckedOption);
    KeepTabStopOnCheckedOption();
}

// Only the chosen option is a tab stop, as in a group of option buttons on Windows, so that
// Tab never leaves the focus on the option that Space would then choose.
void TWin_Main::KeepTabStopOnCheckedOption()
{
    for (QRadioButton* option : OptionButtons())
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// The arrow keys choose the next option (Right, Down) or the one before (Left, Up) and take the
// focus there, round from either end, as they do in a group of option buttons on Windows.
bool TWin_Main::eventFilter(QObject* watched, QEvent* event)
{
    const QList<QRadioButton*> options = OptionButtons();
    const qsizetype at = options.indexOf(watched);
    if (event->type() == QEvent::KeyPress && at >= 0) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool forward = key->key() == Qt::Key_Right || key->key() == Qt::Key_Down;
        const bool back = key->key() == Qt::Key_Left || key->key() == Qt::Key_Up;
        if ((forward || back) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            QRadioButton* other = options[(at + (forward ? 1 : options.size() - 1)) % options.size()];
            other->setFocus(Qt::TabFocusReason);
            other->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// A button about to be disabled while it has the focus hands it to the path box, where Enter
// does nothing. Left to Qt, the focus would go to the next control in the tab order, an option
// button, where the next Space would change the placement; handed to the partner button, the
// next Enter (or a held Enter's repeat) would undo this one: Cancel the run that Add Ratings had
// just started, or start another when Cancel had just stopped one.
void TWin_Main::KeepFocusOffDisabled(QPushButton* leaving)
{
    if (focusWidget() == leaving)
        ui->gpxpath->setFocus();
}
