#pragma once

#include "battle/BattleHost.h"
#include "experiments/Scenario.h"
#include "ui/DialogBattleHost.h"
#include "ui/LogModel.h"
#include "ui/MapGeometry.h"
#include "ui/OpenedScenario.h"
#include "ui/PlacementButtons.h"

#include <QDialog>
#include <QIcon>
#include <QImage>

#include <array>
#include <cstdint>
#include <array>
#include <optional>
#include <vector>

class CDigitsEdit;
class LogView;
class ResultsWindow;
class QAction;
class QLabel;
class QPainter;
class QPushButton;
class QSlider;

// The program's one window, "Симулятор боя ПВО": the map with the six
// placement buttons on the left, the start and exit buttons, the five lives,
// the speed trackbar and the repeat count on the right, the event log along
// the bottom. Its layout is given in dialog units of the desktop's default
// font and is the window's size when it opens (never larger than the
// screen); the window can be resized: the control column keeps to the right
// edge, the log to the bottom, and the map takes the rest, each unit staying
// on its map point.
//
// Object names of the controls: "startButton" (Начало боя), "exitButton"
// (Выход), "objectLifeEdit", "zrkMLifeEdit", "zrkSLifeEdit",
// "airfieldLifeEdit", "radarLifeEdit", "speedTrackbar", "speedEdit",
// "repeatEdit", "logList", "replayLabel" (shown while a replay's first
// battle or step limit holds).
//
// Escape never ends the program: during a run it stops the run, as the stop
// button does, and otherwise does nothing.
//
// While a run goes on the start button reads "Остановить" and stops it. The
// title shows the run seed and which battle of the run is being played, and
// keeps them after the run, so that any battle seen can be played again.
// The context menu opens and saves scenarios (a result document also offers
// its battles to play again), puts the buttons back on their defaults, sets
// the run seed, shows the results window, saves the log and opens the About
// box.
class CZarnikDlg : public QDialog {
    Q_OBJECT
public:
    explicit CZarnikDlg(QWidget* parent = nullptr);
    // Stops a run in progress and waits for its thread before anything goes.
    ~CZarnikDlg() override;

    // The start command: copies the buttons' map positions and the typed
    // values into the scenario parameters and starts a run on the battle
    // thread. Refused, with a beep and no change to anything, while a run is
    // in progress.
    void OnStart();
    // The stop command: the run in progress ends at its next step and writes
    // the statistics of the battles it completed. Nothing while no run goes on.
    void OnStop();
    // The first part of the start command: the scenario of the run from the
    // buttons, the edit boxes and the model, and the number of battles.
    // False, with nothing changed, when a box does not hold a number
    // zarnik-batch takes there; each such box says what it expects.
    bool collectScenario();
    // The most battles "Повторять" takes, as zarnik-batch's --battles.
    static constexpr long long kMaxRepeatCount = 1000000000;
    // The scenario and the number of battles that the last run started (or
    // collectScenario()) took.
    const Scenario& runScenario() const { return m_runScenario; }
    long long runBattles() const { return m_runBattles; }
    // Milliseconds a run waits after each step: the speed trackbar's value.
    int stepDelay() const { return m_battle.stepDelay(); }
    // The model the next run plays; the title says when it is not the default.
    const ModelParameters& model() const { return m_model; }
    void setModel(const ModelParameters& model);

    // Stops a run in progress and waits for its thread, with nothing more
    // delivered to the dialog: for a program that ends without its window.
    void abandonRun();

    bool isRunInProgress() const { return m_battle.isRunning(); }
    // The window at its layout's size, whatever the screen's.
    void resizeToLayout() { resize(m_defaultSize); }
    // The seed of the next runs instead of the calendar second.
    void setRunSeed(std::optional<std::uint32_t> seed);
    std::optional<std::uint32_t> runSeed() const { return m_runSeed; }
    // The seed as the user types it: decimal digits from 0 to 4294967295, or
    // nothing for the calendar second. False, with the reason in `error` and
    // nothing changed, for any other text.
    bool setRunSeedText(const QString& text, QString& error);
    // The repeat count and the speed trackbar, as if typed and moved.
    void setRepeatCount(long long battles);
    void setStepDelay(int delayMs);
    // The index, within the run's seed, of the first battle of the next runs.
    void setFirstBattle(std::uint64_t index);
    std::uint64_t firstBattle() const { return m_firstBattle; }
    // The replay state: a first battle other than 0 or a step limit. Shown
    // in the window while it holds; cleared by opening a file or setting
    // the seed.
    bool replayStateHolds() const;
    void clearReplayState();
    // The lives of the scenario opened last, or the defaults before any,
    // back in the life boxes.
    void restoreLives();
    // "zarnik-batch" and lastRunBatchArguments(): the command that plays the
    // last run again headless. Empty before the first run.
    QString replayCommand() const;
    // Puts replayCommand() on the clipboard.
    void copyReplayCommand();
    // The seed of the run in progress or of the last one.
    std::optional<std::uint32_t> lastRunSeed() const { return m_lastRunSeed; }
    // The zarnik-batch arguments that play the run in progress or the last
    // one headless, battle for battle: seed, battles, positions (in full
    // precision) and lives. Empty before the first run.
    QStringList lastRunBatchArguments() const { return m_lastRunArguments; }
    // The scenario the next run would play: the buttons' map points and the
    // lives in the edit boxes.
    Scenario currentScenario() const;
    // The five lives the boxes hold, in registry order; nullopt when one is
    // not a whole number in the range of int (that box then says so).
    std::optional<std::array<int, 5>> typedLives() const;
    // Places the buttons exactly on the scenario's points and writes its lives.
    void showScenario(const Scenario& scenario);
    // Opens a scenario file or a result document and shows its scenario; a
    // result document's battles are then offered by openedScenario(). False,
    // with the reason in `error` and nothing changed, for a file that cannot
    // be used or while a run is in progress.
    bool openScenario(const QString& path, QString& error);
    // What the last file opened offered.
    const OpenedScenario& openedScenario() const { return m_opened; }
    // Plays battle `index` of the result document opened last, alone, as
    // its run played it. False while a run is in progress or without a
    // result document.
    bool playRecordedBattle(std::uint64_t index);
    // Writes currentScenario() as a scenario file; false, with the reason in
    // `error`, when it cannot be written. The window never waits for a file:
    // a FIFO that no one reads from is refused at once (`noReader` set) and
    // nothing is written.
    bool saveScenario(const QString& path, QString& error, bool* noReader = nullptr) const;
    // The results window of the last run that ended (created on first use).
    ResultsWindow& resultsWindow();
    // Shows the results window with the last run that ended, if any, and
    // gives it the focus.
    void showResults();
    // As showResults(), but beside the main window where the screen has
    // room and without taking the focus: what the end of a run does.
    void showResultsBeside();
    // Whether the results window opens by itself when a run ends.
    void setResultsOpenAfterRun(bool open) { m_resultsOpenAfterRun = open; }
    // Writes a PNG of the results window of the last run; false, with the
    // reason in `error`, when it cannot be written (a FIFO that no one reads
    // from among them).
    bool saveResultsPicture(const QString& path, QString& error);
    // Puts every placement button back on its default map point.
    void resetPlacement();
    // Writes the whole log as UTF-8 text, each line ending in '\n'; false, with
    // the reason in `error`, when the file cannot be written. A FIFO that no
    // one reads from is refused at once, as by saveScenario().
    bool saveLog(const QString& path, QString& error, bool* noReader = nullptr) const;
    // Stops every run once it has drawn that many steps (-1: no limit).
    void setStepLimit(int steps) { m_battle.setStepLimit(steps); }

    CObjectButton& objectButton() { return m_objectButton; }
    CMCZRKButton& zrkMButton() { return m_zrkMButton; }
    CSCZRKButton& zrkSButton() { return m_zrkSButton; }
    CFAIRButton& fighterBaseButton() { return m_fighterBaseButton; }
    CBAIRButton& bomberBaseButton() { return m_bomberBaseButton; }
    CAIRButton& airfieldButton() { return m_airfieldButton; }
    const LogModel& logModel() const { return m_logModel; }
    // The commands of the dialog's context menu.
    QAction* aboutAction() const { return m_aboutAction; }
    QAction* resetPlacementAction() const { return m_resetPlacementAction; }
    QAction* runSeedAction() const { return m_runSeedAction; }
    QAction* modelAction() const { return m_modelAction; }
    QAction* saveLogAction() const { return m_saveLogAction; }
    QAction* openScenarioAction() const { return m_openScenarioAction; }
    QAction* saveScenarioAction() const { return m_saveScenarioAction; }
    QAction* resultsAction() const { return m_resultsAction; }
    QAction* restoreLivesAction() const { return m_restoreLivesAction; }
    QAction* copyReplayAction() const { return m_copyReplayAction; }
    // Whether the results window opens by itself when a run ends (it does
    // until the user says otherwise in it).
    bool resultsOpenAfterRun() const { return m_resultsOpenAfterRun; }
    // The battle step the map shows; null when it shows the map of no battle.
    const QImage& shownFrame() const { return m_frame; }

    void done(int result) override;

signals:
    // A run has started; lastRunBatchArguments() describes it.
    void runStarted();
    // A run has ended and everything it wrote is in the dialog; the map still
    // shows its last step.
    void runFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void OnInitDialog();
    // The speed handler: the trackbar's position is the delay per step.
    void OnHScroll(int position);
    void showAboutBox();
    void askRunSeed();
    // Opens the model editor; OK makes its values the model of the next runs.
    void askModel();
    void askSaveLog();
    void askOpenScenario();
    void askSaveScenario();
    // The start button during a run stops it.
    void onStartButton();
    void updateTitle();
    void updateReplayLabel();
    // Lays the controls out for the client size: the column to the right
    // edge, the log to the bottom; the buttons stay on their map points.
    void layOutForSize();
    // The window no larger than the screen's free area.
    void fitToScreen();
    // Moves the results window beside this one, where the screen has room.
    void placeResultsBeside(ResultsWindow& w);
    // Tells the battle thread the map geometry it draws with: the window's,
    // at its device pixel ratio.
    void publishMapGeometry();
    // Back to the map of no battle: the battle's last picture is gone.
    void dropFrame();
    // Tells the buttons whether a battle's picture lies beneath them.
    void setButtonsOverPicture(bool over);
    // The map when no battle runs: white, the radar and its range circle.
    void paintStaticMap(QPainter& painter);

    void onLinesAdded(const QStringList& lines);
    void onLivesChanged(Lives lives);
    void onFrameReady(const QImage& frame, const QRegion& changed);
    void onRunFinished();
    void onBattleStarted(int k);

    QIcon m_hIcon;
    CObjectButton m_objectButton;
    CMCZRKButton m_zrkMButton;
    CSCZRKButton m_zrkSButton;
    CFAIRButton m_fighterBaseButton;
    CBAIRButton m_bomberBaseButton;
    CAIRButton m_airfieldButton;

    QPushButton* m_startButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    CDigitsEdit* m_objectLifeEdit = nullptr;   // 1008
    CDigitsEdit* m_zrkMLifeEdit = nullptr;     // 1009
    CDigitsEdit* m_zrkSLifeEdit = nullptr;     // 1010
    CDigitsEdit* m_airfieldLifeEdit = nullptr; // 1011
    CDigitsEdit* m_radarLifeEdit = nullptr;    // 1012
    QSlider* m_speedTrackbar = nullptr;        // 1005
    CDigitsEdit* m_speedEdit = nullptr;        // 1006
    CDigitsEdit* m_repeatEdit = nullptr;       // 1007
    LogView* m_logList = nullptr;              // 1002
    QAction* m_aboutAction = nullptr;
    QAction* m_resetPlacementAction = nullptr;
    QAction* m_runSeedAction = nullptr;
    QAction* m_modelAction = nullptr;
    QAction* m_saveLogAction = nullptr;
    QAction* m_openScenarioAction = nullptr;
    QAction* m_saveScenarioAction = nullptr;
    QAction* m_resultsAction = nullptr;
    QAction* m_restoreLivesAction = nullptr;
    QAction* m_copyReplayAction = nullptr;
    QLabel* m_replayLabel = nullptr;
    ResultsWindow* m_results = nullptr;
    bool m_resultsPlaced = false;  // the results window has been put beside once
    bool m_resultsOpenAfterRun = true;
    // Where each control of the right column and the log stood in the
    // layout, in pixels: the column keeps its distance to the right edge,
    // the log to the bottom edge.
    struct LaidOut {
        QWidget* widget;
        QRect atDefault;
    };
    std::vector<LaidOut> m_column;
    QRect m_logAtDefault;
    QSize m_defaultSize;
    QSize m_laidOutSize;  // the size the controls are laid out for
    qreal m_publishedRatio = 1;  // the device pixel ratio the battle thread was given

    LogModel m_logModel;
    QImage m_frame;
    MapGeometryValues m_frameGeometry;  // what m_frame was drawn with
    std::optional<std::uint32_t> m_runSeed;
    std::uint64_t m_firstBattle = 0;
    // What the title shows of the run in progress or the last one.
    std::optional<std::uint32_t> m_lastRunSeed;
    std::optional<std::uint32_t> m_lastRunSetSeed;  // the seed it was given, if any
    std::uint64_t m_lastRunFirstBattle = 0;
    int m_battleShown = 0;
    long long m_battlesInRun = 0;
    ModelParameters m_model;
    Scenario m_runScenario;
    long long m_runBattles = 10;
    bool m_runStopped = false;
    QStringList m_lastRunArguments;
    OpenedScenario m_opened;
    std::array<int, 5> m_livesToRestore = Scenario().lives;
    DialogBattleHost m_battle;
};

// The main dialog, set once before it runs.
extern CZarnikDlg* g_mainDialog;
