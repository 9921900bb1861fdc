// The main window on the offscreen platform: its form, its idle state, and whole runs
// against a rating service that the test itself starts on 127.0.0.1.

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/qt/about.h"
#include "app/qt/main.h"
#include "app/qt/program_windows.h"
#include "core/waypoints.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scripted_rating_service.h"

namespace {

using TMessages = std::vector<TRecordingMessenger::TMessage>;

// The whole file at `path`, as Qt Test compares and prints it.
QByteArray FileBytes(const QString& path)
{
    // encodeName turns the path into the bytes the file system uses, so that a temporary folder
    // with a name outside ASCII is still found.
    return QByteArray::fromStdString(ReadBytes(QFile::encodeName(path).toStdString()));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsFollowTheForm_data();
    void controlsFollowTheForm();
    void menusCarryTheirCommands_data();
    void menusCarryTheirCommands();
    void tabGoesThroughTheInputsInOrder();
    void windowHasFixedSizeTitleAndPlace();
    void startsIdleWithResetInformation();
    void noTextIsCutOffOrRunsIntoItsField();
    void typingInThePathResetsTheInformation();
    void browsingPutsTheChosenPathInPlaceAndLeavesTheCurrentFolder();
    void cancellingTheDialogChangesNothing();
    void bothAddRatingsCommandsRunWithThePathAsTyped_data();
    void bothAddRatingsCommandsRunWithThePathAsTyped();
    void runRewritesTheFileWithOnlyCancelOfferedWhileSending();
    void cancelEndsTheRunAndLeavesTheFileAlone();
    void cancelEndsTheWaitForAnotherRunsCopy();
    void silentServiceTimesOutWithOneWarning();
    void unreachableServiceWarnsOnceWithAddressAndCause();
    void closingWhileSendingActsAsCancel();
    void exitClosesTheWindow();
    void aboutShowsTheAboutWindowModally();

    void groupContentsSitEvenlyInsideTheirFrames();
    void windowIsCentredByItsFrameOnceItHasOne();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterTwiceKeepsTheRunItStarted_data();
    void enterTwiceKeepsTheRunItStarted();
    void aDisabledButtonLeavesTheFocusInThePath();
    void tabEntersTheOptionsAtTheCheckedOne();
    void arrowKeysMoveBetweenTheOptions_data();
    void arrowKeysMoveBetweenTheOptions();
    void escapeWhileSendingActsAsCancel();
    void standardKeysOpenAFileAndQuit();
    void firstClickAfterTypingInTheFileDialogRuns();
    void fileDialogColumnsAreNotCutShort();

private:
    // Writes a file with the given cache codes to the test's folder and returns its path. The name
    // is fixed, so a second call in the same test replaces the first file.
    QString WriteGpx(const std::vector<std::string>& codes);
    template <typename T> T* Find(const char* name) const
    {
        // Looks by type and object name together, so a control of the right name but another class
        // is not found either.
        T* found = window->findChild<T*>(QLatin1String(name));
        if (found == nullptr)
            qWarning("no %s named %s", T::staticMetaObject.className(), name);
        return found;
    }
    // The click starts a whole run, so a test sets up the service before it calls this and checks
    // the outcome after it.
    void ClickAdd() { QTest::mouseClick(Find<QPushButton>("add"), Qt::LeftButton); }
    // Shows the window and makes it the active one, so that keys go where the focus is.
    void ShowActive()
    {
        // Activation comes later through the event loop, hence the wait; keys sent before it would
        // have no focused control to go to.
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // A key as the window system delivers it: to the focused control, through the shortcuts.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Needs the native window, which exists once the window has been shown, so the tests that
        // press keys call ShowActive first.
        QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
    }
    // Runs `act` from the run's own wait for the reply, not nested in the service's reading
    // (a key from the window system turns the event loop, which may delete the socket).
    void WhileSending(std::function<void()> act) { QTimer::singleShot(0, window.get(), std::move(act)); }
    // Runs `act` once `dialog` is on the screen (a key with a modifier turns the event loop
    // already on the modifier's press, before the dialog opens).
    static void OnceShown(QDialog* dialog, std::function<void()> act)
    {
        // A child of the dialog, so it goes with the dialog if that is destroyed before it was
        // shown.
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, act = std::move(act)] {
            // Not on the screen yet: leave the timer running and look again at its next tick.
            if (!dialog->isVisible())
                return;
            // deleteLater and not delete, because this code runs inside the timer's own signal.
            poll->deleteLater();
            // Stopped before `act`, which may turn the event loop itself; another tick there would
            // run `act` a second time.
            poll->stop();
            act();
        });
        poll->start(5);
    }
    // Replaces the window from init by one that gives up after kShortTimeout. The new window knows
    // nothing of the recorder, so it must be handed over again. Call this before showing the
    // window or setting its controls, since the old window is destroyed here.
    void UseShortTimeout()
    {
        window = std::make_unique<TWin_Main>(*waypoints, JobSettings(), nullptr, kShortTimeout);
        window->SetMessenger(messages);
    }

    std::unique_ptr<QTemporaryDir> scratch;
    // The folder to go back to in cleanup, since the current folder belongs to the whole process.
    QString previousFolder;
    std::unique_ptr<TScriptedRatingService> service;
    // The window is built on this object, so cleanup lets go of the window first.
    std::unique_ptr<TWaypoints> waypoints;
    std::unique_ptr<TWin_Main> window;
    // A plain member that lives from one test to the next, which is why init empties it.
    TRecordingMessenger messages;
    // In milliseconds: long enough for a key or a click to end a run first, short enough to wait
    // out in a test.
    static constexpr int kShortTimeout = 300;

    // The local service and the test's own temporary folder, as a front end hands them in.
    TAddRatingsSettings JobSettings() const
    {
        // The folder tmp is made by init, so this must be called after it.
        return {service->Url(), QFile::encodeName(scratch->filePath(QStringLiteral("tmp"))).toStdString()};
    }
};

// The order matters: the scratch folder comes first because the settings, the current folder and
// the job's temporary folder lie in it, and the window comes last because it is built on the
// waypoints and the service's address.
void MainWindowTest::init()
{
    // The settings, the current folder and the temporary folder are the test's own, never the
    // user's.
    scratch = std::make_unique<QTemporaryDir>();
    // Without a folder the paths below would lead elsewhere, so the test ends here.
    QVERIFY(scratch->isValid());
    QVERIFY(QDir(scratch->path()).mkdir(QStringLiteral("tmp")));
    // setPath does not touch QSettings objects that exist already, so it comes before the window
    // is made. Both formats are moved, whichever of them the program opens.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch->filePath(QStringLiteral("settings")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch->filePath(QStringLiteral("settings")));
    // Read before the next line changes it; cleanup puts it back.
    previousFolder = QDir::currentPath();
    QDir::setCurrent(scratch->path());
    service = std::make_unique<TScriptedRatingService>();
    // Only the caches a test names in `ratings` are rated, so that the counts it expects are
    // its own.
    service->rating = {};
    waypoints = std::make_unique<TWaypoints>();
    // Built without a time-out argument, so this window has the default one, which
    // startsIdleWithResetInformation checks.
    window = std::make_unique<TWin_Main>(*waypoints, JobSettings());
    messages.messages.clear();
    // From here on the messages of a run land in the list that the tests compare.
    window->SetMessenger(messages);
}

// Takes things down in the reverse order of init: the window before the waypoints and the service
// it was built on.
void MainWindowTest::cleanup()
{
    window.reset();
    waypoints.reset();
    service.reset();
    // Leaves the scratch folder before it is removed, because a system may refuse to remove a
    // folder that is in use as the current one.
    QDir::setCurrent(previousFolder);
    scratch.reset();
}

QString MainWindowTest::WriteGpx(const std::vector<std::string>& codes)
{
    const QString path = scratch->filePath(QStringLiteral("caches.gpx"));
    // The path crosses to the plain file helper as the file system's bytes, as in FileBytes.
    WriteBytes(QFile::encodeName(path).toStdString(), PocketQueryWith(codes));
    return path;
}

// One row per control. The row's name is the object name by which the test finds the control, and
// its place is relative to the named parent.
void MainWindowTest::controlsFollowTheForm_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");

    // Labels that show values size themselves to them, so only their place is fixed: width -1.
    // The contents of the Input and Information boxes sit a pixel or two off the form's
    // numbers, so that each box has even room above and below its contents.
    const auto row = [](const char* name, const char* kind, const char* parent, QRect geometry, const char* text,
                         const char* hint = "") {
        // The values go in by the order of the columns above, and their types must match, or Qt
        // Test stops the run.
        QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << geometry
                            << QString::fromLatin1(text) << QString::fromLatin1(hint);
    };
    // The boxes stack without gaps: Input ends at 4 + 51 = 55, where Options begins, and Options
    // at 55 + 42 = 97, where Information begins.
    row("GroupBox1", "QGroupBox", "centralwidget", {4, 4, 445, 51}, " Input ");
    row("Label1", "QLabel", "GroupBox1", {7, 21, 83, 13}, "Select a GPX file:");
    row("gpxpath", "QLineEdit", "GroupBox1", {93, 18, 265, 21}, "", "Enter the path to a GPX file");
    row("browse", "QPushButton", "GroupBox1", {362, 16, 75, 25}, "Browse...", "Click to select a GPX file");
    row("GroupBox2", "QGroupBox", "centralwidget", {4, 97, 445, 64}, " Information ");
    row("Label2", "QLabel", "GroupBox2", {7, 14, 77, 13}, "Total waypoints:");
    row("waypoints", "QLabel", "GroupBox2", {86, 14, -1, 13}, "0");
    row("Label3", "QLabel", "GroupBox2", {7, 28, 69, 13}, "Ratings found:");
    row("ratings", "QLabel", "GroupBox2", {86, 28, -1, 13}, "0");
    row("Label4", "QLabel", "GroupBox2", {173, 14, 164, 13}, "Percentage of caches with ratings:");
    row("pcent", "QLabel", "GroupBox2", {339, 14, -1, 13}, "0");
    row("status", "QLabel", "GroupBox2", {42, 43, -1, 13}, "");
    row("Label5", "QLabel", "GroupBox2", {7, 43, 33, 13}, "Status:");
    // Begins right under the one-pixel line of Panel2 and ends at 169 + 41 = 210, the height of
    // the central widget.
    row("Panel1", "QFrame", "centralwidget", {0, 169, 454, 41}, "");
    // 315 + 131 = 446 leaves 8 pixels to the right edge at 454, the same as between Cancel, which
    // ends at 307, and this button.
    row("add", "QPushButton", "Panel1", {315, 8, 131, 25}, "Add Ratings",
        "Click to add ratings to the selected GPX file");
    row("cancel", "QPushButton", "Panel1", {232, 8, 75, 25}, "Cancel",
        "Click to Cancel fetching ratings from the internet");
    row("Panel2", "QFrame", "centralwidget", {0, 168, 454, 1}, "");
    row("GroupBox3", "QGroupBox", "centralwidget", {4, 55, 445, 42}, " Options ");
    row("option_beginning", "QRadioButton", "GroupBox3", {7, 16, 209, 17}, "Add rating to begiinning of cache name");
    row("option_end", "QRadioButton", "GroupBox3", {228, 16, 209, 17}, "Add rating to end of cache name");
}

void MainWindowTest::controlsFollowTheForm()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);

    // Looked up as a plain QWidget, so that a control of the wrong class is found and reported by
    // the next comparison.
    QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    // className names the object's own class, so a subclass with its own meta-object would not
    // match.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    // Checked before the position, since the numbers mean nothing under another parent.
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->pos(), geometry.topLeft());
    QCOMPARE(control->height(), geometry.height());
    // A width of -1 in the table marks a label that sizes itself to its text.
    if (geometry.width() >= 0)
        QCOMPARE(control->width(), geometry.width());
    QCOMPARE(control->toolTip(), hint);
    // The text has another accessor in each family of controls. A plain QFrame such as Panel1 fits
    // none of the casts, so its empty text in the table is not compared.
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        QCOMPARE(group->title(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        QCOMPARE(edit->text(), text);
}

// The three lists of a row run in parallel: the first item, text and shortcut belong to the first
// command. An empty shortcut means that the command has none.
void MainWindowTest::menusCarryTheirCommands_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("shortcuts");

    QTest::newRow("file") << "file"
                          << "&File" << QStringList{"open", "exit"} << QStringList{"&Open GPX File...", "E&xit"}
                          << QStringList{"Ctrl+O", "Ctrl+Q"};
    QTest::newRow("tools") << "tools"
                           << "&Tools" << QStringList{"addratings"} << QStringList{"&Add Ratings"} << QStringList{""};
    QTest::newRow("help") << "help"
                          << "&Help" << QStringList{"homepage", "about"}
                          << QStringList{"Brackenfell Home Page", "&About Tavorine"} << QStringList{"", ""};
}

void MainWindowTest::menusCarryTheirCommands()
{
    QFETCH(QString, menu);
    QFETCH(QString, menuTitle);
    QFETCH(QStringList, items);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, shortcuts);

    QMenuBar* bar = window->menuBar();
    QCOMPARE(bar->objectName(), QStringLiteral("mainmenu"));
    auto* shown = window->findChild<QMenu*>(menu);
    QVERIFY(shown != nullptr);
    // The menu must also hang in the bar; being a child of the window does not make it visible
    // there.
    QVERIFY(bar->actions().contains(shown->menuAction()));
    QCOMPARE(shown->title(), menuTitle);
    QStringList names, shownTexts, keys;
    // Walks the actions as the menu shows them, so a command that is missing, added or moved
    // changes the lists. A separator would count as an action without a name.
    for (QAction* action : shown->actions()) {
        names << action->objectName();
        shownTexts << action->text();
        // The portable form spells the keys the same on every platform and in every language.
        keys << action->shortcut().toString(QKeySequence::PortableText);
    }
    QCOMPARE(names, items);
    QCOMPARE(shownTexts, texts);
    QCOMPARE(keys, shortcuts);
}

// The order of the controls that take the focus. Of the two options only the checked one is a
// tab stop (tabEntersTheOptionsAtTheCheckedOne), so the chain is read without that filter.
void MainWindowTest::tabGoesThroughTheInputsInOrder()
{
    QStringList order;
    QWidget* widget = Find<QWidget>("gpxpath");
    // The focus chain is a ring, so the walk is bounded: it ends at six names, or after 200 steps
    // when there are fewer to find.
    for (int step = 0; step < 200 && order.size() < 6; ++step, widget = widget->nextInFocusChain()) {
        // Leaves out labels and frames, which take no focus, and widgets outside the form, such as
        // the menu bar.
        if (widget->focusPolicy() != Qt::NoFocus && window->centralWidget()->isAncestorOf(widget))
            order << widget->objectName();
    }
    QCOMPARE(order, (QStringList{"gpxpath", "browse", "add", "cancel", "option_beginning", "option_end"}));
}

void MainWindowTest::windowHasFixedSizeTitleAndPlace()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Tavorine"));
    QCOMPARE(window->centralWidget()->size(), QSize(454, 210));
    // Equal limits are what makes the size fixed.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Making the window must not show it; that is left to its owner.
    QVERIFY(!window->isVisible());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = window->frameGeometry().size();
    // Not shown yet, the window has no frame of its own, so this is the place worked out from its
    // bare size. windowIsCentredByItsFrameOnceItHasOne covers what follows.
    QCOMPARE(window->pos(),
        QPoint(screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2));
    QCOMPARE(window->font().pointSize(), 8);
}

void MainWindowTest::startsIdleWithResetInformation()
{
    QCOMPARE(Find<QLabel>("waypoints")->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>("ratings")->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>("pcent")->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>("status")->text(), QString());
    QVERIFY(Find<QPushButton>("add")->isEnabled());
    QVERIFY(Find<QAction>("addratings")->isEnabled());
    QVERIFY(!Find<QPushButton>("cancel")->isEnabled());
    QVERIFY(!Find<QRadioButton>("option_beginning")->isChecked());
    QVERIFY(Find<QRadioButton>("option_end")->isChecked());
    QVERIFY(!Find<QTimer>("timeouttimer")->isActive());
    QCOMPARE(Find<QTimer>("timeouttimer")->interval(), kRequestTimeoutMilliseconds);
    QCOMPARE(kRequestTimeoutMilliseconds, 30000);
    QVERIFY(Find<QObject>("http") != nullptr);

    auto* dialog = Find<QFileDialog>("Win_OpenGPX");
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select GPX File"));
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("gpx"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->nameFilters(),
        (QStringList{
            "GPX Files, Pocket Queries and GGZ Files (*.gpx *.zip *.ggz)", "GPX Files (*.gpx)", "All Files (*)"}));
}

// The window's layout was drawn for a narrow font: every text must still fit its control,
// and each caption must end before the field it names.
void MainWindowTest::noTextIsCutOffOrRunsIntoItsField()
{
    // The longest texts the value labels take in a run.
    window->findChild<QLabel*>("status")->setText("Sending data to site...");
    // These labels stand outside a layout, so new text does not resize them by itself; without
    // this the old width would be measured.
    window->findChild<QLabel*>("status")->adjustSize();
    window->findChild<QLabel*>("pcent")->setText("100.00%");
    window->findChild<QLabel*>("pcent")->adjustSize();

    for (QLabel* label : window->centralWidget()->findChildren<QLabel*>()) {
        // sizeHint is the room the text wants in the current font, and the label must have at
        // least that much.
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
        QVERIFY2(label->sizeHint().height() <= label->height(), qPrintable(label->objectName()));
        // right() is the last column inside the label, x + width - 1, so being less than the
        // parent's width means that nothing sticks out.
        QVERIFY2(label->geometry().right() < label->parentWidget()->width(), qPrintable(label->objectName()));
    }
    for (QRadioButton* option : window->centralWidget()->findChildren<QRadioButton*>())
        QVERIFY2(option->sizeHint().width() <= option->width(), qPrintable(option->objectName()));
    // A button needs room for its edges beside the text, so 12 pixels more than the bare text are
    // asked for.
    for (QPushButton* button : window->centralWidget()->findChildren<QPushButton*>())
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 12 <= button->width(),
            qPrintable(button->objectName()));

    const QList<std::pair<const char*, const char*>> captions = {{"Label1", "gpxpath"}, {"Label2", "waypoints"},
        {"Label3", "ratings"}, {"Label4", "pcent"}, {"Label5", "status"}};
    // Label1 ends at column 7 + 83 - 1 = 89, before the path box at 93.
    for (const auto& [caption, field] : captions)
        QVERIFY2(Find<QWidget>(caption)->geometry().right() < Find<QWidget>(field)->x(), caption);
}

void MainWindowTest::typingInThePathResetsTheInformation()
{
    const QString path = WriteGpx({"GCTAV01"});
    Find<QLineEdit>("gpxpath")->setText(path);
    // Calls the run directly with the path, with neither button nor menu between.
    window->AddRatings(path);
    // The information must hold something first, or the zeros below would prove nothing.
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Finished..."));
    QCOMPARE(Find<QLabel>("waypoints")->text(), QStringLiteral("1"));

    // A real key press in the path box, so the reset is set off the way a user does it.
    QTest::keyClick(Find<QLineEdit>("gpxpath"), Qt::Key_X);

    QCOMPARE(Find<QLabel>("waypoints")->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>("ratings")->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>("pcent")->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>("status")->text(), QString());
}

void MainWindowTest::browsingPutsTheChosenPathInPlaceAndLeavesTheCurrentFolder()
{
    // A folder other than the current one, so that a dialog which moved the current folder would
    // be noticed.
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("chosen.gpx"));
    // The dialog accepts existing files alone, so an empty one is made.
    QFile(chosen).open(QIODevice::WriteOnly);
    auto* dialog = Find<QFileDialog>("Win_OpenGPX");
    // Queues the answer before the dialog opens: opening it blocks the caller until it is closed,
    // so nothing after the click could answer it.
    const auto choose = [dialog, chosen] {
        QTimer::singleShot(0, dialog, [dialog, chosen] {
            dialog->selectFile(chosen);
            // QFileDialog keeps accept protected, so the slot is called by name.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    // Any text will do here; it lets the reset show itself when the path changes.
    Find<QLabel>("status")->setText(QStringLiteral("Finished..."));

    choose();
    QTest::mouseClick(Find<QPushButton>("browse"), Qt::LeftButton);

    // Compared as QFileInfo, so that two spellings of the same file count as equal.
    QCOMPARE(QFileInfo(Find<QLineEdit>("gpxpath")->text()), QFileInfo(chosen));
    // Nothing is kept in the current folder, so there is no reason to move it.
    QCOMPARE(QFileInfo(QDir::currentPath()), QFileInfo(scratch->path()));
    QCOMPARE(Find<QLabel>("status")->text(), QString());

    // The same file again is no change, so the information stays.
    Find<QLabel>("status")->setText(QStringLiteral("Finished..."));
    choose();
    // The menu command goes to the same dialog as the button, so this covers the second way in as
    // well.
    Find<QAction>("open")->trigger();
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Finished..."));
}

void MainWindowTest::cancellingTheDialogChangesNothing()
{
    Find<QLineEdit>("gpxpath")->setText(QStringLiteral("typed.gpx"));
    // Set after the path, because a change of the path can clear it.
    Find<QLabel>("status")->setText(QStringLiteral("Finished..."));
    auto* dialog = Find<QFileDialog>("Win_OpenGPX");
    // Queued beforehand for the same reason as in the browsing test: the click returns once the
    // dialog is closed.
    QTimer::singleShot(0, dialog, &QDialog::reject);

    QTest::mouseClick(Find<QPushButton>("browse"), Qt::LeftButton);

    QCOMPARE(Find<QLineEdit>("gpxpath")->text(), QStringLiteral("typed.gpx"));
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Finished..."));
    QCOMPARE(QFileInfo(QDir::currentPath()), QFileInfo(scratch->path()));
}

// The same test body runs for the button and for the menu command, which must act alike.
void MainWindowTest::bothAddRatingsCommandsRunWithThePathAsTyped_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("button") << false;
    QTest::newRow("Tools menu") << true;
}

void MainWindowTest::bothAddRatingsCommandsRunWithThePathAsTyped()
{
    QFETCH(bool, fromMenu);
    const auto command = [&] {
        if (fromMenu)
            Find<QAction>("addratings")->trigger();
        else
            ClickAdd();
    };

    // Nothing has been typed yet, so this run has an empty path and must end with the warning.
    command();
    QCOMPARE(messages.messages, (TMessages{{"Unable to open GPX file", TMessageIcon::Warning}}));

    // Emptied so that the next comparison sees the messages of the second run alone.
    messages.messages.clear();
    // One rated cache of two gives 50.00%.
    service->ratings = {{"GCTAV02", "4.5"}};
    Find<QLineEdit>("gpxpath")->setText(WriteGpx({"GCTAV01", "GCTAV02"}));
    command();
    QCOMPARE(messages.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    QCOMPARE(Find<QLabel>("pcent")->text(), QStringLiteral("50.00%"));
}

void MainWindowTest::runRewritesTheFileWithOnlyCancelOfferedWhileSending()
{
    const QString path = WriteGpx({"GCTAV01", "GCTAV02", "GCTAV03"});
    Find<QLineEdit>("gpxpath")->setText(path);
    // Chosen before the run, so the rating stands in front of the name: "(4.5) Cache GCTAV01".
    Find<QRadioButton>("option_beginning")->setChecked(true);
    service->ratings = {{"GCTAV01", "4.5"}, {"GCTAV03", "2"}};
    // Each starts as the opposite of what is expected, so a request that never came would fail the
    // checks too.
    bool addEnabled = true, menuEnabled = true, cancelEnabled = false, timing = false;
    QString status;
    // The state while sending is gone when the run returns, so it is noted here, as the request
    // arrives, and compared afterwards.
    service->onRequest = [&](const TRatingRequest&) {
        addEnabled = Find<QPushButton>("add")->isEnabled();
        menuEnabled = Find<QAction>("addratings")->isEnabled();
        cancelEnabled = Find<QPushButton>("cancel")->isEnabled();
        timing = Find<QTimer>("timeouttimer")->isActive();
        status = Find<QLabel>("status")->text();
    };

    ClickAdd();

    // The three names went out together in one request.
    QCOMPARE(service->RequestCount(), 1);
    QVERIFY(!addEnabled);
    QVERIFY(!menuEnabled);
    QVERIFY(cancelEnabled);
    QVERIFY(timing);
    QCOMPARE(status, QStringLiteral("Sending data to site..."));

    QCOMPARE(Find<QLabel>("waypoints")->text(), QStringLiteral("3"));
    QCOMPARE(Find<QLabel>("ratings")->text(), QStringLiteral("2"));
    // Two rated of three: 66.666... is rounded to two places.
    QCOMPARE(Find<QLabel>("pcent")->text(), QStringLiteral("66.67%"));
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Finished..."));
    QCOMPARE(messages.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    const QByteArray gpx = FileBytes(path);
    // The line end is part of the text looked for, so the rewriting must keep the file's CR LF.
    QVERIFY2(gpx.contains("<groundspeak:name>(4.5) Cache GCTAV01</groundspeak:name>\r\n"), gpx.constData());
    QVERIFY(gpx.contains("<groundspeak:name>(2) Cache GCTAV03</groundspeak:name>\r\n"));
    // No rating came for this cache, so its name stays without brackets.
    QVERIFY(gpx.contains("<groundspeak:name>Cache GCTAV02</groundspeak:name>\r\n"));
    // The reply was the run's own business: none is left, here or in the temporary folder.
    QVERIFY(!QFile::exists(scratch->filePath(QStringLiteral("api.php"))));
    // Hidden and system files are listed as well, so that a leftover under such a name would show.
    QDirIterator left(scratch->filePath(QStringLiteral("tmp")), QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    // next() may be called when hasNext() is true, hence the choice in the message.
    QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));

    // The end of the run must undo what was noted while sending, or a second run could not be
    // started.
    QVERIFY(Find<QPushButton>("add")->isEnabled());
    QVERIFY(Find<QAction>("addratings")->isEnabled());
    QVERIFY(!Find<QPushButton>("cancel")->isEnabled());
    QVERIFY(!Find<QTimer>("timeouttimer")->isActive());
}

// The bytes of the file are taken before the run and compared after it, so even a rewrite with the
// same meaning would be noticed.
void MainWindowTest::cancelEndsTheRunAndLeavesTheFileAlone()
{
    const QString path = WriteGpx({"GCTAV01", "GCTAV02"});
    const QByteArray before = FileBytes(path);
    Find<QLineEdit>("gpxpath")->setText(path);
    // No answer comes, so the run can end in this test by the Cancel below or by the long
    // time-out, whose warning is ruled out further down.
    service->answer = SayNothing;
    service->onRequest = [&](const TRatingRequest&) { QTest::mouseClick(Find<QPushButton>("cancel"), Qt::LeftButton); };

    ClickAdd();

    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    // Back at zero: a run that was cancelled has found nothing.
    QCOMPARE(Find<QLabel>("ratings")->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLabel>("pcent")->text(), QStringLiteral("0"));
    QVERIFY(messages.messages.empty());
    QCOMPARE(FileBytes(path), before);
    QVERIFY(Find<QPushButton>("add")->isEnabled());
    QVERIFY(!Find<QPushButton>("cancel")->isEnabled());
}

// Another run holds the temporary copy for longer than anyone wants to wait: the window runs its
// events meanwhile (its timers fire, it repaints), Cancel is offered as while sending, and a
// click on it ends the wait with the file as it was.
void MainWindowTest::cancelEndsTheWaitForAnotherRunsCopy()
{
    const QString path = WriteGpx({"GCTAV01"});
    const QByteArray before = FileBytes(path);
    service->ratings = {{"GCTAV01", "4.5"}};
    Find<QLineEdit>("gpxpath")->setText(path);
    const QString privateFolder
        = scratch->filePath(QStringLiteral("tmp/tavorine-%1").arg(static_cast<qulonglong>(::geteuid())));
    QVERIFY(QDir().mkpath(privateFolder));
    QVERIFY(QFile::setPermissions(privateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const std::string copy = QFile::encodeName(privateFolder + QStringLiteral("/tav1.TMP")).toStdString();
    WriteBytes(copy, "the other run's copy");
    const int held = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    int ticksWhileWaiting = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        if (Find<QLabel>("status")->text() != QStringLiteral("Creating GPX File..."))
            return;
        QVERIFY(Find<QPushButton>("cancel")->isEnabled());
        QVERIFY(!Find<QPushButton>("add")->isEnabled());
        window->repaint();
        if (++ticksWhileWaiting == 3)
            QTest::mouseClick(Find<QPushButton>("cancel"), Qt::LeftButton);
    });
    watcher.start(100);

    ClickAdd();
    watcher.stop();
    ::close(held);

    QCOMPARE(ticksWhileWaiting, 3);
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    QVERIFY(messages.messages.empty());
    QCOMPARE(FileBytes(path), before);
    QCOMPARE(QByteArray::fromStdString(ReadBytes(copy)), QByteArray("the other run's copy"));
    QVERIFY(Find<QPushButton>("add")->isEnabled());
    QVERIFY(!Find<QPushButton>("cancel")->isEnabled());
}

void MainWindowTest::silentServiceTimesOutWithOneWarning()
{
    window = std::make_unique<TWin_Main>(*waypoints, JobSettings(), nullptr, kShortTimeout);
    window->SetMessenger(messages);
    const QString path = WriteGpx({"GCTAV01"});
    const QByteArray before = FileBytes(path);
    Find<QLineEdit>("gpxpath")->setText(path);
    service->answer = SayNothing;

    ClickAdd();

    QCOMPARE(service->RequestCount(), 1);
    // The product's interval is named, whatever the test's shorter one.
    QCOMPARE(messages.messages,
        (TMessages{
            {"Failed to connect to site.\n" + service->Url() + ": No answer in 30 seconds", TMessageIcon::Warning}}));
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    QCOMPARE(FileBytes(path), before);
    QVERIFY(!Find<QTimer>("timeouttimer")->isActive());
}

// A service that is down fails each of the 40 batches of 10,000 caches: one box says so, with
// where and why, and the run goes on to its end.
void MainWindowTest::unreachableServiceWarnsOnceWithAddressAndCause()
{
    const std::string address = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api.php";
    TAddRatingsSettings settings = JobSettings();
    settings.serviceAddress = address;
    window = std::make_unique<TWin_Main>(*waypoints, settings, nullptr, kShortTimeout);
    window->SetMessenger(messages);
    std::vector<std::string> codes;
    for (int n = 0; n < 10000; ++n)
        codes.push_back("GCU" + std::to_string(n));
    const QString path = WriteGpx(codes);
    const QByteArray before = FileBytes(path);
    Find<QLineEdit>("gpxpath")->setText(path);

    ClickAdd();

    QCOMPARE(messages.messages,
        (TMessages{
            {"Failed to get ratings data from the web site. Please try again.\n" + address + ": Connection refused",
                TMessageIcon::Warning},
            {"No ratings found for the waypoints in the GPX file", TMessageIcon::Information}}));
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Finished..."));
    QCOMPARE(FileBytes(path), before);
}

// Closing the window while the names are out stops the run like Cancel: had the request
// not been aborted, the run would have waited for the time-out and its warning.
void MainWindowTest::closingWhileSendingActsAsCancel()
{
    const QString path = WriteGpx({"GCTAV01", "GCTAV02"});
    const QByteArray before = FileBytes(path);
    Find<QLineEdit>("gpxpath")->setText(path);
    window->show();
    // Closing must be seen to hide a window that was on the screen, so the test waits until it is.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    service->answer = SayNothing;
    service->onRequest = [&](const TRatingRequest&) { window->close(); };

    ClickAdd();

    QVERIFY(!window->isVisible());
    // The window object outlives its closing, so its labels can still be read.
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    QVERIFY(messages.messages.empty());
    QCOMPARE(FileBytes(path), before);
}

void MainWindowTest::exitClosesTheWindow()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    Find<QAction>("exit")->trigger();

    QVERIFY(!window->isVisible());
}

void MainWindowTest::aboutShowsTheAboutWindowModally()
{
    // Lives on the stack although it has a parent. It is destroyed at the end of this function,
    // before cleanup deletes the window, and so is not deleted twice.
    TWin_About about(window.get());
    // Set before the command is triggered, so that the command finds this window.
    Win_About = &about;
    bool shownModally = false;
    // Queued first, because a modal window keeps the trigger below from returning until it is
    // closed. The lambda notes the state and then closes it.
    QTimer::singleShot(0, &about, [&about, &shownModally] {
        shownModally = QApplication::activeModalWidget() == &about;
        about.close();
    });

    Find<QAction>("about")->trigger();

    // Cleared before `about` goes out of scope, or the global pointer would be left pointing to a
    // destroyed window.
    Win_About = nullptr;
    QVERIFY(shownModally);
    QVERIFY(!about.isVisible());
}

// Each box's contents lie inside its frame, below its title, with as much room above as
// below them.
void MainWindowTest::groupContentsSitEvenlyInsideTheirFrames()
{
    // Applies the style and font now. The window is not shown here, and contentsRect depends on
    // the size of the title.
    window->ensurePolished();
    for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3"}) {
        auto* group = Find<QGroupBox>(name);
        QRect contents;
        // Direct children alone, because the geometry of deeper ones counts from another corner.
        // The union of their rectangles is what has to sit evenly.
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            contents |= child->geometry();
        // The area without the frame and the title, so the title's height does not count as room
        // above.
        const QRect inside = group->contentsRect();
        const int above = contents.top() - inside.top();
        const int below = inside.bottom() - contents.bottom();
        QVERIFY2(inside.contains(contents), name);
        QVERIFY2(above >= 4 && below >= 4,
            qPrintable(QStringLiteral("%1: %2 above, %3 below").arg(name).arg(above).arg(below)));
        // One pixel of difference is allowed, since an odd amount of room cannot be halved evenly.
        QVERIFY2(qAbs(above - below) <= 1,
            qPrintable(QStringLiteral("%1: %2 above, %3 below").arg(name).arg(above).arg(below)));
    }
}

// Before it is shown the window has no frame to centre by; once the window system has put one
// around it, the frame is what stands in the middle of the screen.
void MainWindowTest::windowIsCentredByItsFrameOnceItHasOne()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The frame is reported some time after the window appears, so this is tried again until the
    // two rectangles differ.
    QTRY_VERIFY(window->frameGeometry() != window->geometry());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Also tried again, because the window can be moved no sooner than its frame is known.
    QTRY_COMPARE(window->frameGeometry().center(), screen.center());
}

void MainWindowTest::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Three buttons with two keys each give six rows; Qt tells Return and the keypad's Enter
    // apart, so both are pressed.
    for (const char* button : {"browse", "add", "cancel"}) {
        QTest::addRow("%s, Return", button) << QString::fromLatin1(button) << int(Qt::Key_Return);
        QTest::addRow("%s, keypad Enter", button) << QString::fromLatin1(button) << int(Qt::Key_Enter);
    }
}

void MainWindowTest::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    // Comes before `pressed` is looked up, since it replaces the window and its buttons.
    UseShortTimeout();
    ShowActive();
    auto* pressed = window->findChild<QPushButton*>(button);
    QVERIFY(pressed != nullptr);

    if (button == "browse") {
        bool dialogShown = false;
        auto* dialog = Find<QFileDialog>("Win_OpenGPX");
        // Runs inside the dialog's own event loop. The key carries no modifier, so nothing turns
        // the loop before the dialog is open and a single shot is enough.
        QTimer::singleShot(0, dialog, [&dialogShown, dialog] {
            dialogShown = dialog->isVisible();
            // Closes the dialog so that the key press below can return.
            dialog->reject();
        });
        pressed->setFocus();
        Press(key);
        QVERIFY(dialogShown);
    } else if (button == "add") {
        pressed->setFocus();
        Press(key); // with an empty path the run stops at once
        QCOMPARE(messages.messages, (TMessages{{"Unable to open GPX file", TMessageIcon::Warning}}));
    } else {
        // Cancel, while the service keeps silent: pressed, it ends the run before the
        // time-out could, so no warning comes.
        Find<QLineEdit>("gpxpath")->setText(WriteGpx({"GCTAV01"}));
        service->answer = SayNothing;
        // Two steps: the service reports the request, then the key is pressed from the run's own
        // wait.
        service->onRequest = [&](const TRatingRequest&) {
            WhileSending([&] {
                pressed->setFocus();
                Press(key);
            });
        };
        ClickAdd();
        // A time-out would leave this status as well, so the empty list of messages is what shows
        // that the key ended the run.
        QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
        QVERIFY(messages.messages.empty());
    }
}

// Enter on Add Ratings starts a run; the keys after it, a second Enter or the repeat of a held
// one, must neither cancel that run nor start another. While sending, the focus waits in the
// path box, where Enter does nothing; Cancel is there for a click, Esc and Tab.
void MainWindowTest::enterTwiceKeepsTheRunItStarted_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void MainWindowTest::enterTwiceKeepsTheRunItStarted()
{
    QFETCH(int, key);
    ShowActive();
    const QString path = WriteGpx({"GCTAV01", "GCTAV02"});
    Find<QLineEdit>("gpxpath")->setText(path);
    // Noted from within the run and compared after it, when the focus may have moved on.
    QWidget* focusWhileSending = nullptr;
    bool cancelOffered = false;
    // The reply waits until the keys are in, so that they land in the sending.
    std::atomic<bool> keysIn{false};
    service->onRequest = [&, key](const TRatingRequest&) {
        // Notes the focus before the keys, then presses both, and raises the flag last, so that
        // the reply cannot end the sending between them.
        WhileSending([&, key] {
            focusWhileSending = QApplication::focusWidget();
            cancelOffered = Find<QPushButton>("cancel")->isEnabled();
            Press(key);
            Press(key);
            keysIn = true;
        });
    };
    // Sends the reply once the keys are in; if the wait gives up instead, no reply goes out.
    service->answer = [&](const TRatingRequest&, TServiceConnection& connection) {
        if (connection.WaitUntil([&] { return keysIn.load(); }))
            SendAndClose(connection, HttpReply("200 OK", ":GCTAV01=3\r\n"));
    };

    Find<QPushButton>("add")->setFocus();
    Press(key);

    // Finished shows that the keys did not cancel the run, and the count of one request that they
    // did not start another.
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Finished..."));
    QCOMPARE(service->RequestCount(), 1);
    QCOMPARE(messages.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    QVERIFY(FileBytes(path).contains("(3)"));
    QCOMPARE(focusWhileSending, Find<QWidget>("gpxpath"));
    QVERIFY(cancelOffered);

    // Tab still reaches Cancel while sending, and Enter there stops the run.
    messages.messages.clear();
    // Silent from here on, so that the second run stays in the sending until it is stopped.
    service->answer = SayNothing;
    QWidget* tabbedTo = nullptr;
    service->onRequest = [&](const TRatingRequest&) {
        WhileSending([&] {
            // Tabs step by step until Cancel has the focus, at most eight times, so that a Cancel
            // out of reach fails the test and does not hang it.
            for (int step = 0; step < 8 && QApplication::focusWidget() != Find<QWidget>("cancel"); ++step)
                Press(Qt::Key_Tab);
            // Noted before Return, since Cancel is disabled when the run ends and then loses the
            // focus.
            tabbedTo = QApplication::focusWidget();
            Press(Qt::Key_Return);
        });
    };
    Find<QPushButton>("add")->setFocus();
    Press(Qt::Key_Return);
    QCOMPARE(tabbedTo, Find<QWidget>("cancel"));
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    QVERIFY(messages.messages.empty());
}

// A button disabled while it has the focus hands it to the path box, never to its partner,
// where the next Enter would undo what this one did, nor to an option, where Space would
// change the placement.
void MainWindowTest::aDisabledButtonLeavesTheFocusInThePath()
{
    ShowActive();
    Find<QLineEdit>("gpxpath")->setText(WriteGpx({"GCTAV01", "GCTAV02"}));
    service->ratings = {{"GCTAV01", "3"}};
    Find<QPushButton>("add")->setFocus();
    // Space presses the focused button; Add Ratings is disabled during the run it starts and so
    // gives up the focus.
    Press(Qt::Key_Space);
    QCOMPARE(service->RequestCount(), 1);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("gpxpath"));

    // Cancel pressed with the mouse takes the focus; disabled, it gives it to the path box,
    // and Enter there starts nothing.
    messages.messages.clear();
    service->answer = SayNothing;
    service->onRequest = [&](const TRatingRequest&) {
        // The click comes from the run's own wait, while Cancel is enabled.
        WhileSending([&] { QTest::mouseClick(Find<QPushButton>("cancel"), Qt::LeftButton); });
    };
    ClickAdd();
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("gpxpath"));
    Press(Qt::Key_Return);
    // One request from the Space above and one from ClickAdd; the Return in the path box added
    // none.
    QCOMPARE(service->RequestCount(), 2);
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    // The placement is as it was at the start, so no key strayed to the options.
    QVERIFY(Find<QRadioButton>("option_end")->isChecked());
}

void MainWindowTest::tabEntersTheOptionsAtTheCheckedOne()
{
    ShowActive();
    Find<QPushButton>("add")->setFocus();
    Press(Qt::Key_Tab); // Cancel is disabled while idle
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("option_end"));
    // The options are the last stop, so the next Tab goes round to the path box.
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("gpxpath"));

    // The stored choice checks the other option; Tab and Shift+Tab find it.
    Find<QRadioButton>("option_beginning")->setChecked(true);
    Find<QPushButton>("add")->setFocus();
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("option_beginning"));
    Press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("gpxpath"));
    // Back from the first stop goes round to the last, which must again be the checked option.
    Press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("option_beginning"));
    QVERIFY(Find<QRadioButton>("option_beginning")->isChecked());
}

void MainWindowTest::arrowKeysMoveBetweenTheOptions_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Left") << int(Qt::Key_Left);
    QTest::newRow("Right") << int(Qt::Key_Right);
    QTest::newRow("Up") << int(Qt::Key_Up);
    QTest::newRow("Down") << int(Qt::Key_Down);
}

// With two options every arrow key goes to the other one, from either end, and checks it.
void MainWindowTest::arrowKeysMoveBetweenTheOptions()
{
    QFETCH(int, key);
    ShowActive();
    auto* beginning = Find<QRadioButton>("option_beginning");
    auto* end = Find<QRadioButton>("option_end");
    // The end is the option checked at the start, so the focus begins where Tab would have put it.
    end->setFocus();

    Press(key);
    QVERIFY(beginning->isChecked());
    QCOMPARE(QApplication::focusWidget(), beginning);
    // The same key again, now from the other option: it has to go round to the first one,
    // whichever way it points.
    Press(key);
    QVERIFY(end->isChecked());
    QCOMPARE(QApplication::focusWidget(), end);
}

void MainWindowTest::escapeWhileSendingActsAsCancel()
{
    UseShortTimeout();
    ShowActive();
    const QString path = WriteGpx({"GCTAV01"});
    const QByteArray before = FileBytes(path);
    Find<QLineEdit>("gpxpath")->setText(path);
    service->answer = SayNothing;
    // The key goes to the window through the usual route, whatever control has the focus while
    // sending.
    service->onRequest = [&](const TRatingRequest&) { WhileSending([&] { Press(Qt::Key_Escape); }); };

    ClickAdd();

    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
    QVERIFY(messages.messages.empty()); // the time-out did not have to end it
    QCOMPARE(FileBytes(path), before);
    // Esc stops the run but must not close the window, as it would close a dialog.
    QVERIFY(window->isVisible());

    // Idle, Esc does nothing at all.
    Press(Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QCOMPARE(Find<QLabel>("status")->text(), QStringLiteral("Cancelled..."));
}

void MainWindowTest::standardKeysOpenAFileAndQuit()
{
    ShowActive();
    auto* dialog = Find<QFileDialog>("Win_OpenGPX");
    bool dialogShown = false;
    // Polls for the dialog, because the press of Ctrl turns the event loop already and a single
    // shot would run before the dialog is there.
    OnceShown(dialog, [&dialogShown, dialog] {
        dialogShown = true;
        dialog->reject();
    });
    // Returns when the dialog has been rejected, so the flag can be checked right after it.
    Press(Qt::Key_O, Qt::ControlModifier);
    QVERIFY(dialogShown);

    // The window system gives the focus back to the window once the dialog has gone.
    window->activateWindow();
    // Ctrl+Q goes through the focused window, so it must not be sent while the focus is still on
    // its way back.
    QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
    Press(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
}

// The file is chosen by typing its path in the dialog, with the completion list open, and
// Enter; the list must not outlive the dialog and swallow the next click.
void MainWindowTest::firstClickAfterTypingInTheFileDialogRuns()
{
    ShowActive();
    const QString path = WriteGpx({"GCTAV01"});
    service->ratings = {{"GCTAV01", "2.5"}};
    auto* dialog = Find<QFileDialog>("Win_OpenGPX");
    bool listWasOpen = false;
    OnceShown(dialog, [&] {
        // The test macros leave the function they stand in when they fail. Inside this inner
        // lambda they leave just the lambda, so the dialog is still closed below and the test
        // cannot hang.
        [&] {
            // Keys would be lost before the dialog is the active window, and again before the name
            // box has the focus, so both are waited for.
            QTRY_COMPARE(QApplication::activeWindow(), dialog);
            // The name that Qt gives the box in its own dialog, not one set by the program.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            name->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), name);
            // The name is left unfinished, so that the completion list has caches.gpx to offer.
            QTest::keyClicks(name, scratch->filePath(QStringLiteral("caches.g")));
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            listWasOpen = true;
            // The list is a window of its own and takes the keys while it is open: Down picks the
            // entry, Return accepts it.
            QWindow* list = QApplication::activePopupWidget()->windowHandle();
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        }();
        if (dialog->isVisible()) // leave no dialog open when a step failed
            dialog->reject();
    });
    QTest::mouseClick(Find<QPushButton>("browse"), Qt::LeftButton);
    QVERIFY(listWasOpen);
    QCOMPARE(QFileInfo(Find<QLineEdit>("gpxpath")->text()), QFileInfo(path));

    auto* add = Find<QPushButton>("add");
    // Sent to the window at the button's place and not to the button itself, so that a list still
    // open could swallow it as it would a real click.
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, Qt::NoModifier, add->mapTo(window.get(), add->rect().center()));
    // One message from one click shows that the click reached the button.
    QCOMPARE(messages.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    QDir::setCurrent(scratch->path());
}

void MainWindowTest::fileDialogColumnsAreNotCutShort()
{
    WriteGpx({"GCTAV01"});
    // A name far longer than the other one, which decides how wide the first column has to be.
    QFile(scratch->filePath(QStringLiteral("Pocket query of the Old Mill trail.gpx"))).open(QIODevice::WriteOnly);
    auto* dialog = Find<QFileDialog>("Win_OpenGPX");
    dialog->setDirectory(scratch->path());
    QStringList cut;
    OnceShown(dialog, [&] {
        [&] {
            auto* tree = dialog->findChild<QTreeView*>();
            QVERIFY(tree != nullptr);
            // The dialog fills its list in the background, so the widths mean nothing until the
            // entries are there.
            QTRY_VERIFY(tree->model()->rowCount(tree->rootIndex()) >= 2);
            // QTreeView makes sizeHintForColumn protected, but it is public in the base class, so
            // it is called through that.
            const QAbstractItemView* view = tree;
            const QHeaderView* header = tree->header();
            const auto cutColumns = [&] {
                // Emptied at the start because the check is repeated; what is left at the end
                // comes from the last try.
                cut.clear();
                for (int column = 0; column < header->count(); ++column) {
                    // A column must hold the wider of its contents and its heading.
                    const int wanted = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
                    if (!header->isSectionHidden(column) && header->sectionSize(column) < wanted)
                        cut << QStringLiteral("%1: %2 < %3").arg(column).arg(header->sectionSize(column)).arg(wanted);
                }
                return cut.isEmpty();
            };
            // Tried again for a while, as the columns may be widened after the entries arrive.
            QTRY_VERIFY(cutColumns());
        }();
        // Outside the inner lambda, so the dialog is closed even when a step above failed.
        dialog->reject();
    });
    // Returns once the dialog is closed, so `cut` is complete when it is checked and printed.
    window->BrowseGpx();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

// Supplies main with an application object and runs the class. The moc output is included below
// because a class with Q_OBJECT is defined in a source file here and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
