#pragma once

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/common/start_position.h"
#include "app/qt/launcher_progress.h"
#include "app/qt/message_box_messenger.h"
#include "core/add_ratings.h"
#include "service/ratings_job.h"

class QCloseEvent;
class QFileDialog;
class QLabel;
class QPushButton;
class QRadioButton;
class QShortcut;
class QTimer;
class TQtHttpCli;
class TWaypoints;

namespace Ui {
class TWin_Main;
}

// The program's one working window: the GPX file path, where the rating goes, the counters
// and status line, Add Ratings and Cancel. Add Ratings runs the ratings job, which reaches the
// window only through the operations of TAddRatingsWindow.
class TWin_Main : public QMainWindow, private TAddRatingsWindow {
    Q_OBJECT

public:
    // `settings` is the configuration the ratings job is handed: the service's address and the
    // temporary folder.
    TWin_Main(TWaypoints& waypoints, TAddRatingsSettings settings, QWidget* parent = nullptr,
        int timeoutMilliseconds = kRequestTimeoutMilliseconds);
    ~TWin_Main() override;

    void ResetInfo() override;
    void BrowseGpx();
    // Puts a file given from outside (the command line, a drop) into the path box.
    void OpenGpx(const QString& path);
    void AddRatings(const QString& path);

    // The four settings kept between runs.
    void LoadSettings();
    void SaveSettings();

    // Where the program's messages go: modal boxes unless a test puts a recorder here.
    void SetMessenger(TMessenger& messenger) { messenger_ = &messenger; }
    // The language of the messages, the windows' own.
    void SetDisplayLanguage(TDisplayLanguage language) { messageBoxes_.SetLanguage(language); }
    // Where the sending's progress goes: the session bus's launcher signal, unless a test puts
    // another bus here.
    void SetLauncherBus(const QDBusConnection& bus) { launcher_ = TLauncherProgress(bus); }

public slots:
    void browseClick();
    void openClick();
    void exitClick();
    void addClick();
    void addratingsClick();
    void cancelClick();
    void timeouttimerTimer();
    void gpxpathChange();
    void homepageClick();
    void aboutClick();

public:
    // The document events of `http`: each reply body goes to the reply file.
    bool httpDocBegin();
    void httpDocEnd();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClose();
    void CreateComponents(TWaypoints& waypoints, TAddRatingsSettings settings, int timeoutMilliseconds);
    void ConnectHandlers();
    void UseNarrowFont();
    void FrameGroupsAsDrawn();
    void FixSizeAndCentre();
    void CentreByFrameOnceKnown();
    void SetUpKeyboard();
    void SetUpFileDrop();
    void KeepTabStopOnCheckedOption();
    void KeepFocusOffDisabled(QPushButton* leaving);

    // TAddRatingsWindow
    void SetWaypointsText(const std::string& text) override;
    void SetRatingsText(const std::string& text) override;
    void SetPcentText(const std::string& text) override;
    void SetStatusText(TStatusId status) override;
    void EnableAddRatings(bool enabled) override;
    void EnableCancel(bool enabled) override;
    void StartTimeoutTimer() override;
    void StopTimeoutTimer() override;
    std::optional<TPlacement> ChosenPlacement() const override;
    void WaitAWhile(std::chrono::milliseconds pause) override;

    // The option buttons in the order of kPlacements, each named after its placement.
    QList<QRadioButton*> OptionButtons() const;
    void ChoosePlacement(TPlacement placement);
    void ShowMessage(const std::string& text, TMessageIcon icon) override;
    void Report(const TMessage& message) override;
    void ShowSendingProgress(const TSendingProgress& progress) override;

    std::unique_ptr<Ui::TWin_Main> ui;
    QFileDialog* Win_OpenGPX = nullptr;
    TQtHttpCli* http = nullptr;
    QTimer* timeouttimer = nullptr;
    // Esc while the names are out: the same as Cancel.
    QShortcut* escape_ = nullptr;
    // Where the window was put before its frame was known, and which of its halves are the
    // centre's rather than stored: a window still there once the frame is known has those
    // halves centred again, by the frame.
    std::optional<QPoint> centredAt_;
    TCentredHalves centredHalves_;
    TMessageBoxMessenger messageBoxes_;
    TMessenger* messenger_ = &messageBoxes_;
    TLauncherProgress launcher_;
    // The file last chosen in the dialog, where the dialog opens next time.
    QString lastChosenGpx_;
    // The run, its cancel flag and its replies.
    std::unique_ptr<TRatingsJob> job_;
};
