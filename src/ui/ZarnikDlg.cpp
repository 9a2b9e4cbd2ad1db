/*
 * Lets the user lay out an air defence battle on a map, run it repeatedly and watch it, keeping
 * whatever is needed to repeat a run. A start reads the edit boxes and unit buttons into a
 * scenario, fixes the seed and hands both to m_battle, whose signals bring back log lines, lives,
 * pictures and the end of the run. The window shows either the last battle's picture or, while
 * m_frame is null, a static map. Map points and pixels are converted through shared margins and a
 * client size, so these must be up to date before a unit is placed or the geometry is published to
 * m_battle. The seed, first battle and step limit together form the replay state, shown in the
 * title and in a notice over the map.
 */
#include "ui/ZarnikDlg.h"

#include "model/ParameterTable.h"
#include "ui/AboutDlg.h"
#include "ui/BattlePicker.h"
#include "ui/DialogUnits.h"
#include "ui/DigitsEdit.h"
#include "ui/GdiPainter.h"
#include "ui/LogView.h"
#include "ui/MapGeometry.h"
#include "ui/ModelDlg.h"
#include "ui/ResultsWindow.h"
#include "ui/ZarnikIcon.h"

#include "experiments/NumberParse.h"
#include "experiments/WholeFile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QStyle>

#include <climits>
#include <ctime>
#include <sstream>

CZarnikDlg* g_mainDialog = nullptr;

namespace {

// The dialog's size in dialog units.
constexpr int kDialogWidthDu = 461;
constexpr int kDialogHeightDu = 388;

// The fixed part of the title; updateTitle() appends the seed, the battle counter and other states
// to it.
const QString kTitle = QStringLiteral("Симулятор боя ПВО");
const QString kStartText = QStringLiteral("Начало боя");
const QString kStopText = QStringLiteral("Остановить");

// The units' default map points, as the headless program has them.
constexpr double kObjectDefault[2] = {30, 20};
constexpr double kZrkMDefault[2] = {-100, 50};
constexpr double kZrkSDefault[2] = {-150, 20};
// Both bases start outside the radar circle of 300 units that paintStaticMap() draws about the
// origin: this one is about 402 units away, the next about 400.5.
constexpr double kFighterBaseDefault[2] = {-400, 40};
constexpr double kBomberBaseDefault[2] = {-400, 20};
constexpr double kAirfieldDefault[2] = {30, -60};

// The scenario as zarnik-batch takes it; 17 significant digits give every
// coordinate back exactly, and the model's changed parameters come as --set.
QStringList batchArguments(const Scenario& s, long long battles, std::uint32_t seed, std::uint64_t firstBattle,
                           long long maxSteps)
{
    // A point becomes a single argument without spaces: {30, -60} gives "30,-60". The z coordinate
    // is left out, since currentScenario() sets it to 0.
    auto point = [](const Point3& p) {
        return QStringLiteral("%1,%2").arg(QString::number(p.x, 'g', 17), QString::number(p.y, 'g', 17));
    };
    QStringList a{QStringLiteral("--seed"), QString::number(seed)};
    // Zero is the ordinary start of a run, so the option is written for a replay from a later
    // battle only. The step limit below is treated the same way, with zero meaning that none is
    // set.
    if (firstBattle != 0)
        a << QStringLiteral("--first-battle") << QString::number(firstBattle);
    a << QStringLiteral("--battles") << QString::number(battles);
    if (maxSteps > 0)
        a << QStringLiteral("--max-steps") << QString::number(maxSteps);
    a << QStringLiteral("--object") << point(s.object);
    a << QStringLiteral("--zrk-m") << point(s.zrkM);
    a << QStringLiteral("--zrk-s") << point(s.zrkS);
    a << QStringLiteral("--fighter-base") << point(s.fighterBase);
    a << QStringLiteral("--bomber-base") << point(s.bomberBase);
    a << QStringLiteral("--airfield") << point(s.airfield);
    // The names must stay in the order of Scenario::lives (object, radar, ZRK-M, ZRK-S, airfield),
    // which is also the order typedLives() fills. The loop pairs the two by index, so swapping two
    // names would swap two units' lives in the command.
    const char* lives[] = {"--life-object", "--life-radar", "--life-zrk-m", "--life-zrk-s", "--life-airfield"};
    for (std::size_t i = 0; i < 5; ++i)
        a << QString::fromLatin1(lives[i]) << QString::number(s.lives[i]);
    // Parameters that still have their default value are not listed, so an unchanged model adds
    // nothing to the command.
    for (const ModelParameter* p : changedParameters(s.model))
        a << QStringLiteral("--set")
          << QStringLiteral("%1=%2").arg(QString::fromLatin1(p->name), QString::fromStdString(p->format(p->value(s.model))));
    return a;
}

// Writes a file for the window, which must never wait for one: a FIFO that
// no one reads from is refused at once, with `noReader` set.
bool writeWithoutWaiting(const QString& path, const std::string& bytes, QString& error, bool* noReader)
{
    // Cleared before the attempt, so that after a success or another kind of failure the caller
    // does not see an old value.
    if (noReader)
        *noReader = false;
    try {
        writeWholeFile(path.toStdString(), bytes, InPlaceOpen::AtOnce);
    } catch (const WholeFileNoReader& e) {
        // This case is handled ahead of the general error, so that the flag is set even if one
        // exception class derives from the other.
        if (noReader)
            *noReader = true;
        error = QString::fromStdString(e.what());
        return false;
    } catch (const WholeFileError& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

// The message box's reason for a FIFO that no one reads from.
const QString kNoReaderText = QStringLiteral("из этого канала никто не читает");

// The seed's input box: a seed it cannot take is refused with a message
// over the box, which stays open with what was typed, to be put right.
class SeedInputDialog : public QInputDialog {
public:
    SeedInputDialog(CZarnikDlg* dialog) : QInputDialog(dialog), dialog_(dialog)
    {
        setWindowTitle(QStringLiteral("Сид серии"));
        setLabelText(QStringLiteral("Сид следующих серий (пусто: текущая секунда):"));
        setInputMode(QInputDialog::TextInput);
    }

    void done(int result) override
    {
        if (result == QDialog::Accepted) {
            QString error;
            // Checking and storing are one call: when the box closes with OK, the seed is already
            // set and any replay state cleared. That is why askRunSeed() does not look at the
            // result of exec().
            if (!dialog_->setRunSeedText(textValue(), error)) {
                QMessageBox::warning(this, QStringLiteral("Сид серии"), error);
                // Returning without the base class's done() leaves the event loop of exec()
                // running, and the box open.
                return;
            }
        }
        QInputDialog::done(result);
    }

private:
    // Not owned; the dialog is also this box's parent and has to outlive it.
    CZarnikDlg* dialog_;
};

// Gives the six buttons, which are of different classes, as base pointers in one fixed order.
// layOutForSize() relies on that order to match each button with its saved map point. The pointers
// lead to the dialog's members, so nothing here is to be deleted.
std::array<CItemButton*, 6> buttonsOf(CObjectButton& o, CMCZRKButton& m, CSCZRKButton& s, CFAIRButton& f,
                                      CBAIRButton& b, CAIRButton& a)
{
    return {&o, &m, &s, &f, &b, &a};
}

}  // namespace

CZarnikDlg::CZarnikDlg(QWidget* parent) : QDialog(parent), m_hIcon(zarnikIcon())
{
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // Dialog units follow the font, so a larger font gives a larger window and larger controls in
    // the same proportions.
    const DialogUnits du(font());
    m_defaultSize = QSize(du.x(kDialogWidthDu), du.y(kDialogHeightDu));
    // Laid out at its default size first, where the margins are measured and
    // the buttons placed; then fitted to the screen.
    resize(m_defaultSize);
    setDialogClientSize(width(), height());

    createControls();
    // The column's labels begin up to a dialog unit left of its boxes.
    const int columnLeft = m_startButton->x() - du.x(2);
    // The lowest pixel row that the column uses. QRect::bottom() is inclusive, hence the + 1 where
    // the minimum height is set.
    int columnBottom = 0;
    // Collects the control column by position. This has to run after createControls() and before
    // OnInitDialog(), which creates the unit buttons: so none of them can be taken for a part of
    // the column. The log and the replay notice are placed by other rules and are left out.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w == m_logList || w == m_replayLabel || w->x() < columnLeft)
            continue;
        // The geometry at the default size is kept, and layOutForSize() works from it rather than
        // from the current place, so repeated resizing does not add up to a drift.
        m_column.push_back({w, w->geometry()});
        columnBottom = std::max(columnBottom, w->geometry().bottom());
    }
    m_logAtDefault = m_logList->geometry();
    // The smallest window keeps the whole control column and some map.
    setMinimumSize(m_defaultSize.width() - m_startButton->x() + du.x(100), columnBottom + 1 + du.y(1));

    connect(&m_battle, &DialogBattleHost::linesAdded, this, &CZarnikDlg::onLinesAdded);
    connect(&m_battle, &DialogBattleHost::livesChanged, this, &CZarnikDlg::onLivesChanged);
    connect(&m_battle, &DialogBattleHost::frameReady, this, &CZarnikDlg::onFrameReady);
    connect(&m_battle, &DialogBattleHost::runFinished, this, &CZarnikDlg::onRunFinished);
    connect(&m_battle, &DialogBattleHost::battleStarted, this, &CZarnikDlg::onBattleStarted);

    OnInitDialog();
    // Records the size the children now fit. Without it the first resize event would lay
    // everything out again for an unchanged size.
    m_laidOutSize = size();
    // The unit buttons exist by now, which layOutForSize() needs if the window has to shrink.
    fitToScreen();
    // Needed even after fitToScreen(), which publishes through layOutForSize() only when it
    // changes the size.
    publishMapGeometry();
}

// Shrinks the window to the free part of the screen. With 1024 by 600 pixels available and a title
// bar of 26, the room is 1016 by 570: 8 pixels off the width, 26 + 4 off the height.
void CZarnikDlg::fitToScreen()
{
    const QScreen* s = screen();
    if (!s)
        return;
    // The window manager's frame is not known before the window is shown:
    // a title bar's height and a border are kept free for it.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    const QSize room = s->availableGeometry().size() - QSize(8, titleBar);
    // The minimum size is cut to the room first. Otherwise expandedTo() below could push the
    // window past the screen again.
    setMinimumSize(minimumSize().boundedTo(room));
    const QSize fitted = m_defaultSize.boundedTo(room).expandedTo(minimumSize());
    if (fitted != size()) {
        resize(fitted);
        // Called directly because Qt puts off the resize event of a window that is not shown yet.
        // When the event does come, m_laidOutSize already matches and resizeEvent() leaves the
        // layout alone.
        layOutForSize();
    }
}

void CZarnikDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (size() != m_laidOutSize)
        layOutForSize();
}

// Moves the controls for a new window size while each unit keeps its map point. The order matters:
// the points are read under the old geometry, then the client size changes, then the buttons are
// placed under the new one. Reading the points after setDialogClientSize() would convert old
// pixels with the new scale and move the units on the map.
void CZarnikDlg::layOutForSize()
{
    const auto buttons = buttonsOf(m_objectButton, m_zrkMButton, m_zrkSButton, m_fighterBaseButton,
                                   m_bomberBaseButton, m_airfieldButton);
    // Each unit's map point, read with the geometry the buttons stand in.
    std::array<QPointF, 6> points;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        points[i] = QPointF(buttons[i]->GetMapX(), buttons[i]->GetMapY());

    // How far the window differs from its default width. A window 100 pixels wider moves the
    // column 100 pixels to the right of its default place; a narrower one gives a negative shift.
    const int dx = width() - m_defaultSize.width();
    for (const LaidOut& c : m_column)
        c.widget->move(c.atDefault.topLeft() + QPoint(dx, 0));
    // The default geometry serves here, since the column moves sideways and keeps its height.
    int columnBottom = 0;
    for (const LaidOut& c : m_column)
        columnBottom = std::max(columnBottom, c.atDefault.bottom());
    // Keeps the log's distance from the bottom edge. With a default height of 700 and the log's
    // top at 500, a window 800 high puts the top at 600.
    const int logTop = height() - (m_defaultSize.height() - m_logAtDefault.top());
    int logRight = width() - (m_defaultSize.width() - m_logAtDefault.right());
    // A low window: the log keeps under the map, beside the column.
    if (logTop <= columnBottom)
        logRight = m_startButton->x() - (m_logAtDefault.left() + 1);
    // A QRect made of two points includes both of them, so the bottom row is the top plus the
    // height minus 1.
    m_logList->setGeometry(QRect(QPoint(m_logAtDefault.left(), logTop), QPoint(logRight, logTop + m_logAtDefault.height() - 1)));

    // The margins are the column's width and the log's height, which stay.
    setDialogClientSize(width(), height());
    m_laidOutSize = size();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->placeAt(points[i].x(), points[i].y());
    // The margins may be the same, but the client size is not, so the battle's drawing side needs
    // the new geometry as well.
    publishMapGeometry();
    update();
}

// Hands the map's geometry, converted to the screen's device pixels, to the battle host. The ratio
// is remembered so that OnStart() and paintEvent() can tell when the window has come to a screen
// with another one.
void CZarnikDlg::publishMapGeometry()
{
    m_publishedRatio = devicePixelRatioF();
    m_battle.setMapGeometry(atDevicePixelRatio(currentMapGeometry(), m_publishedRatio));
}

// The run is ended while the widgets that its slots write to still exist.
CZarnikDlg::~CZarnikDlg() { abandonRun(); }

// Disconnects first and stops second, so that signals sent while the run comes to its end find no
// slot here.
void CZarnikDlg::abandonRun()
{
    // Nothing the battle thread hands over reaches a dialog that is going.
    disconnect(&m_battle, nullptr, this, nullptr);
    m_battle.stop();
}

// Creates the fixed controls, the menu actions and the replay notice. Positions passed to the two
// helpers are in dialog units, and the widgets are children of the dialog, which deletes them.
void CZarnikDlg::createControls()
{
    const DialogUnits du(font());
    auto label = [&](const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(du.rect(x, y, w, h));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    auto edit = [&](const char* name, int x, int y, int w, int h) {
        auto* e = new CDigitsEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(du.rect(x, y, w, h));
        return e;
    };

    // In the order of the dialog template, which is also the tab order.
    m_startButton = new QPushButton(kStartText, this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setGeometry(du.rect(404, 7, 50, 14));
    m_exitButton = new QPushButton(QStringLiteral("Выход"), this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->setGeometry(du.rect(404, 22, 50, 14));
    // Neither is a default button: Enter in an edit box ends the dialog.
    m_startButton->setAutoDefault(false);
    m_exitButton->setAutoDefault(false);

    label("Объект:", 404, 41, 28, 8);
    m_objectLifeEdit = edit("objectLifeEdit", 404, 52, 50, 14);
    label("ЗРК-М:", 403, 68, 25, 8);
    m_zrkMLifeEdit = edit("zrkMLifeEdit", 404, 79, 50, 14);
    label("ЗРК-С:", 403, 97, 24, 8);
    m_zrkSLifeEdit = edit("zrkSLifeEdit", 404, 108, 50, 14);
    label("Аэродром:", 404, 127, 37, 8);
    m_airfieldLifeEdit = edit("airfieldLifeEdit", 404, 140, 50, 14);
    // An empty static over the airfield's edit; it must not take its clicks.
    label("", 409, 145, 8, 8)->setAttribute(Qt::WA_TransparentForMouseEvents);
    label("РЛС:", 403, 159, 35, 9);
    m_radarLifeEdit = edit("radarLifeEdit", 404, 172, 50, 14);
    label("Скорость:", 404, 190, 40, 9);

    m_speedTrackbar = new QSlider(Qt::Horizontal, this);
    m_speedTrackbar->setObjectName(QStringLiteral("speedTrackbar"));
    m_speedTrackbar->setGeometry(du.rect(404, 202, 50, 26));
    m_speedTrackbar->setTickPosition(QSlider::TicksBothSides);

    m_speedEdit = edit("speedEdit", 404, 230, 50, 13);
    // For display only: OnHScroll() fills it from the trackbar's delay.
    m_speedEdit->setReadOnly(true);
    label("Повторять:", 403, 247, 39, 8);
    m_repeatEdit = edit("repeatEdit", 404, 258, 50, 14);

    m_logList = new LogView(this);
    m_logList->setObjectName(QStringLiteral("logList"));
    m_logList->setGeometry(du.rect(7, 277, 447, 104));
    // The lines live in the model, a member of the dialog; saveLog() reads them there and does not
    // depend on the view.
    m_logList->setModel(&m_logModel);
    // The rows are promised to be equally high, which spares the view from measuring each one as a
    // long log grows.
    m_logList->setUniformItemSizes(true);
    m_logList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(m_startButton, &QPushButton::clicked, this, &CZarnikDlg::onStartButton);
    // QDialog::reject() goes through the overridden done(), so leaving by this button also stops
    // the run first.
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);

    // The actions are created once and kept, while contextMenuEvent() builds a new menu around
    // them each time. Their enabled state therefore lasts between two openings of the menu.
    m_resetPlacementAction = new QAction(QStringLiteral("Расставить по умолчанию"), this);
    connect(m_resetPlacementAction, &QAction::triggered, this, &CZarnikDlg::resetPlacement);
    m_runSeedAction = new QAction(QStringLiteral("Сид серии..."), this);
    connect(m_runSeedAction, &QAction::triggered, this, &CZarnikDlg::askRunSeed);
    m_modelAction = new QAction(QStringLiteral("Параметры модели..."), this);
    connect(m_modelAction, &QAction::triggered, this, &CZarnikDlg::askModel);
    m_openScenarioAction = new QAction(QStringLiteral("Открыть сценарий..."), this);
    connect(m_openScenarioAction, &QAction::triggered, this, &CZarnikDlg::askOpenScenario);
    m_saveScenarioAction = new QAction(QStringLiteral("Сохранить сценарий..."), this);
    connect(m_saveScenarioAction, &QAction::triggered, this, &CZarnikDlg::askSaveScenario);
    m_resultsAction = new QAction(QStringLiteral("Результаты серии..."), this);
    // There is nothing to show until a run has ended; onRunFinished() enables it.
    m_resultsAction->setEnabled(false);
    connect(m_resultsAction, &QAction::triggered, this, &CZarnikDlg::showResults);
    m_saveLogAction = new QAction(QStringLiteral("Сохранить журнал..."), this);
    connect(m_saveLogAction, &QAction::triggered, this, &CZarnikDlg::askSaveLog);
    m_restoreLivesAction = new QAction(QStringLiteral("Вернуть жизни сценария"), this);
    connect(m_restoreLivesAction, &QAction::triggered, this, &CZarnikDlg::restoreLives);
    m_copyReplayAction = new QAction(QStringLiteral("Копировать команду повтора"), this);
    // Enabled by OnStart(), once m_lastRunArguments has been filled.
    m_copyReplayAction->setEnabled(false);
    connect(m_copyReplayAction, &QAction::triggered, this, &CZarnikDlg::copyReplayCommand);

    // Over the map's top left corner, in the colours of a tooltip.
    m_replayLabel = new QLabel(this);
    m_replayLabel->setObjectName(QStringLiteral("replayLabel"));
    m_replayLabel->setAutoFillBackground(true);
    m_replayLabel->setBackgroundRole(QPalette::ToolTipBase);
    m_replayLabel->setForegroundRole(QPalette::ToolTipText);
    m_replayLabel->setFrameShape(QFrame::Box);
    m_replayLabel->setMargin(2);
    m_replayLabel->move(du.x(8), du.y(8));
    // An icon under the notice can still be dragged.
    m_replayLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden explicitly, or it would appear together with the window, as child widgets do.
    // updateReplayLabel() shows it when there is something to say.
    m_replayLabel->hide();

    m_aboutAction = new QAction(QStringLiteral("&About Zarnik..."), this);
    connect(m_aboutAction, &QAction::triggered, this, &CZarnikDlg::showAboutBox);
}

// Gives the controls their starting values and creates the unit buttons. It is called once, from
// the constructor, after createControls() and while the window still has its default size.
void CZarnikDlg::OnInitDialog()
{
    setWindowIcon(m_hIcon);

    // The trackbar: range 1..200 with a tick at each end, delay 1 ms.
    m_speedTrackbar->setRange(1, 200);
    m_speedTrackbar->setTickInterval(199);
    m_speedTrackbar->setPageStep(39);
    // The host, the trackbar and the speed box are set one by one, because OnHScroll() is
    // connected only afterwards and does not run for this first value.
    m_battle.setStepDelay(1);
    m_speedTrackbar->setValue(1);
    // The delay in milliseconds as nominal steps per second: 1 ms gives 1000.
    m_speedEdit->setText(QString::number(1000 / m_battle.stepDelay()));
    connect(m_speedTrackbar, &QSlider::valueChanged, this, &CZarnikDlg::OnHScroll);

    m_repeatEdit->setText(QString::number(10));

    // The margins first, so that each button opens on its map point.
    measureMapMargins(this);
    m_objectButton.CreateAt(kObjectDefault[0], kObjectDefault[1], this);
    m_zrkMButton.CreateAt(kZrkMDefault[0], kZrkMDefault[1], this);
    m_zrkSButton.CreateAt(kZrkSDefault[0], kZrkSDefault[1], this);
    m_fighterBaseButton.CreateAt(kFighterBaseDefault[0], kFighterBaseDefault[1], this);
    m_bomberBaseButton.CreateAt(kBomberBaseDefault[0], kBomberBaseDefault[1], this);
    m_airfieldButton.CreateAt(kAirfieldDefault[0], kAirfieldDefault[1], this);
    // The pointer is captured by value; a reference to the loop variable would dangle after the
    // loop. With no run in progress, a drag drops the last battle's picture, as its units no
    // longer stand where the buttons do.
    for (CItemButton* b : {static_cast<CItemButton*>(&m_objectButton), static_cast<CItemButton*>(&m_zrkMButton),
                           static_cast<CItemButton*>(&m_zrkSButton), static_cast<CItemButton*>(&m_fighterBaseButton),
                           static_cast<CItemButton*>(&m_bomberBaseButton), static_cast<CItemButton*>(&m_airfieldButton)})
        connect(b, &CItemButton::dragged, this, [this, b] {
            // During a run the battle plays on where the unit stood: the
            // icon shows plainly that it marks where the next run puts it.
            if (m_battle.isRunning())
                b->setNextRunMark(true);
            else
                dropFrame();
        });

    m_objectLifeEdit->setText(QString::number(500));
    m_radarLifeEdit->setText(QString::number(200));
    m_zrkMLifeEdit->setText(QString::number(600));
    m_zrkSLifeEdit->setText(QString::number(500));
    m_airfieldLifeEdit->setText(QString::number(200));

    // With the focus here, Enter starts a run straight away by way of keyPressEvent().
    m_startButton->setFocus();
}

void CZarnikDlg::resetPlacement()
{
    m_objectButton.placeAt(kObjectDefault[0], kObjectDefault[1]);
    m_zrkMButton.placeAt(kZrkMDefault[0], kZrkMDefault[1]);
    m_zrkSButton.placeAt(kZrkSDefault[0], kZrkSDefault[1]);
    m_fighterBaseButton.placeAt(kFighterBaseDefault[0], kFighterBaseDefault[1]);
    m_bomberBaseButton.placeAt(kBomberBaseDefault[0], kBomberBaseDefault[1]);
    m_airfieldButton.placeAt(kAirfieldDefault[0], kAirfieldDefault[1]);
    // During a run the picture belongs to the battle being played and stays. Otherwise it shows a
    // finished battle with units in their former places, so the static map comes back.
    if (!m_battle.isRunning())
        dropFrame();
}

// Reads the scenario off the window. If a life box holds no valid number, all five lives silently
// fall back to a new Scenario's defaults. Callers that must not accept this, such as
// saveScenario() and collectScenario(), check typedLives() themselves.
Scenario CZarnikDlg::currentScenario() const
{
    auto at = [](const CItemButton& b) { return Point3(b.GetMapX(), b.GetMapY(), 0); };
    Scenario s;
    s.model = m_model;
    s.object = at(m_objectButton);
    s.zrkM = at(m_zrkMButton);
    s.zrkS = at(m_zrkSButton);
    s.fighterBase = at(m_fighterBaseButton);
    s.bomberBase = at(m_bomberBaseButton);
    s.airfield = at(m_airfieldButton);
    s.lives = typedLives().value_or(s.lives);
    return s;
}

// Reads the five life boxes in the order of Scenario::lives and gives a result only when all of
// them hold an int. Zero and negative numbers are accepted; 3000000000 is not, as it is above
// INT_MAX.
std::optional<std::array<int, 5>> CZarnikDlg::typedLives() const
{
    std::array<int, 5> lives{};
    bool all = true;
    std::size_t i = 0;
    for (CDigitsEdit* e : {m_objectLifeEdit, m_radarLifeEdit, m_zrkMLifeEdit, m_zrkSLifeEdit, m_airfieldLifeEdit}) {
        const auto v = e->number(INT_MIN, INT_MAX);
        // The box was read on its own line above. Inside this condition, short-circuiting would
        // skip the boxes after the first wrong one, and they would not report their errors.
        all = all && v.has_value();
        lives[i++] = v ? static_cast<int>(*v) : 0;
    }
    if (!all)
        return std::nullopt;
    return lives;
}

// Puts a scenario into the window: places, lives and model. The seed, the first battle and the
// step limit are left alone, so callers set those separately.
void CZarnikDlg::showScenario(const Scenario& s)
{
    m_objectButton.placeAt(s.object.x, s.object.y);
    m_zrkMButton.placeAt(s.zrkM.x, s.zrkM.y);
    m_zrkSButton.placeAt(s.zrkS.x, s.zrkS.y);
    m_fighterBaseButton.placeAt(s.fighterBase.x, s.fighterBase.y);
    m_bomberBaseButton.placeAt(s.bomberBase.x, s.bomberBase.y);
    m_airfieldButton.placeAt(s.airfield.x, s.airfield.y);
    m_objectLifeEdit->setText(QString::number(s.lives[0]));
    m_radarLifeEdit->setText(QString::number(s.lives[1]));
    m_zrkMLifeEdit->setText(QString::number(s.lives[2]));
    m_zrkSLifeEdit->setText(QString::number(s.lives[3]));
    m_airfieldLifeEdit->setText(QString::number(s.lives[4]));
    setModel(s.model);
    if (!m_battle.isRunning())
        dropFrame();
}

// Takes effect at the next start, since a run works from m_runScenario, which was filled when it
// began.
void CZarnikDlg::setModel(const ModelParameters& model)
{
    m_model = model;
    updateTitle();
}

void CZarnikDlg::askModel()
{
    CModelDlg editor(m_model, this);
    // The model is optional even after OK, so both conditions have to hold before the old one is
    // replaced.
    if (editor.exec() == QDialog::Accepted)
        if (const auto model = editor.model())
            setModel(*model);
}

// Loads a scenario file or a result document into the window. It is refused during a run, because
// it changes the host's step limit and the boxes that the run writes its lives to.
bool CZarnikDlg::openScenario(const QString& path, QString& error)
{
    if (m_battle.isRunning()) {
        error = QStringLiteral("Идёт бой: остановите его, прежде чем открыть сценарий.");
        return false;
    }
    try {
        // Reading comes before any change, so a file that cannot be read leaves the window as it
        // was.
        OpenedScenario opened = readOpenedScenario(path.toStdString());
        showScenario(opened.scenario);
        // What a replay of another file left does not hold for this one.
        m_firstBattle = 0;
        // A result document can carry a step limit, and a replay has to break off its battles at
        // the same step to end in the same way.
        m_battle.setMaxSteps(opened.maxSteps);
        // Kept apart from the boxes, which onLivesChanged() overwrites during a run;
        // restoreLives() brings these values back.
        m_livesToRestore = opened.scenario.lives;
        // Moved last: `opened` must not be read after this. m_opened later serves
        // playRecordedBattle() and the battle picker.
        m_opened = std::move(opened);
        // The title was already updated inside showScenario(), but at that time the old first
        // battle still counted.
        updateTitle();
        updateReplayLabel();
    } catch (const ScenarioFileError& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

// Replays one battle of the opened document as a run of length one that begins at the battle's
// index. It needs the document's run seed and gives up without it.
bool CZarnikDlg::playRecordedBattle(std::uint64_t index)
{
    if (m_battle.isRunning() || !m_opened.runSeed)
        return false;
    // The lives the battle left behind are not the document's.
    showScenario(m_opened.scenario);
    // setRunSeed() is used and not setRunSeedText(), which would clear the step limit that
    // openScenario() took from the document.
    setRunSeed(m_opened.runSeed);
    setFirstBattle(index);
    setRepeatCount(1);
    OnStart();
    return true;
}

bool CZarnikDlg::saveScenario(const QString& path, QString& error, bool* noReader) const
{
    // Checked beforehand because currentScenario() would otherwise write default lives in place of
    // the wrong ones without a word.
    if (!typedLives()) {
        error = QStringLiteral("Сценарий не записан: в поле жизни не целое число от %1 до %2.").arg(INT_MIN).arg(INT_MAX);
        return false;
    }
    // The text is composed in memory first, so the file is touched only once the whole scenario is
    // ready.
    std::ostringstream text;
    writeScenario(text, currentScenario());
    return writeWithoutWaiting(path, text.str(), error, noReader);
}

void CZarnikDlg::askOpenScenario()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть сценарий"), QString(),
                                                      QStringLiteral("Сценарии и результаты (*.json);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!openScenario(path, error)) {
        QMessageBox::warning(this, QStringLiteral("Открыть сценарий"), error);
        return;
    }
    // A plain scenario has no recorded battles, and opening it ends here. A result document goes
    // on to let the user pick a battle to replay.
    if (m_opened.battles.empty())
        return;
    BattlePicker picker(m_opened.battles, this);
    picker.exec();
    // Without a choice there is no index: the document's scenario stays in the window and nothing
    // starts.
    if (const std::optional<std::uint64_t> index = picker.chosenIndex())
        playRecordedBattle(*index);
}

void CZarnikDlg::askSaveScenario()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить сценарий"), QString(),
                                                      QStringLiteral("Сценарии (*.json);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    QString error;
    bool noReader = false;
    if (!saveScenario(path, error, &noReader))
        QMessageBox::warning(this, QStringLiteral("Сохранить сценарий"),
                             noReader ? QStringLiteral("Сценарий не записан в %1: %2").arg(path, kNoReaderText) : error);
}

// Creates the results window on first use and brings it up to date with the last run on each call,
// which is why onRunFinished() can call it just to refresh the contents. The dialog is its parent
// and deletes it.
ResultsWindow& CZarnikDlg::resultsWindow()
{
    if (!m_results) {
        m_results = new ResultsWindow(this);
        // The setting is kept in the dialog because it is needed before the window exists. It is
        // handed over before the signal is connected, so passing it does not come back as a change
        // by the user.
        m_results->setOpenAfterRun(m_resultsOpenAfterRun);
        connect(m_results, &ResultsWindow::openAfterRunChanged, this, [this](bool open) { m_resultsOpenAfterRun = open; });
    }
    m_results->showResults(summariseRun(m_battle.lastRun()));
    m_results->setReplayCommand(replayCommand());
    return *m_results;
}

void CZarnikDlg::showResults()
{
    ResultsWindow& w = resultsWindow();
    if (!m_resultsPlaced)
        placeResultsBeside(w);
    // showResultsBeside() may have left this attribute set on the same window. Here the user asked
    // for the window, so it should take the focus.
    w.setAttribute(Qt::WA_ShowWithoutActivating, false);
    w.show();
    w.raise();
    w.activateWindow();
}

void CZarnikDlg::showResultsBeside()
{
    ResultsWindow& w = resultsWindow();
    // A visible window stays where the user has it; resultsWindow() has just refreshed its
    // contents.
    if (w.isVisible())
        return;
    if (!m_resultsPlaced)
        placeResultsBeside(w);
    // The keyboard stays with the main window, and the map in view.
    w.setAttribute(Qt::WA_ShowWithoutActivating, true);
    w.show();
}

// Finds a place for the results window: to the right of this one, to its left, side by side after
// moving this one, or over it at the screen's edge. Take a screen 1600 pixels wide, this window
// 900 wide at x = 400 and the other 600 wide. Neither side (300 and 400) is enough, but 1600 >=
// 1500, so this one moves to 50 and the other goes to 950.
void CZarnikDlg::placeResultsBeside(ResultsWindow& w)
{
    // Set at once, even if no screen is found, so that later openings leave the window where the
    // user has moved it.
    m_resultsPlaced = true;
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    const QRect main = frameGeometry();
    // The window manager adds about as much frame to it as to this one.
    const QSize frame = main.size() - size();
    const QSize outer = w.size() + frame;
    // std::clamp needs its upper bound to be no lower than the lower one. For a window taller than
    // the screen the inner std::max ensures this, and the window then begins at the top edge with
    // its title bar in view.
    const int top = std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height()));
    const int rightRoom = room.right() - main.right();
    const int leftRoom = main.left() - room.left();
    int left;
    if (rightRoom >= outer.width()) {
        left = main.right() + 1;
    } else if (leftRoom >= outer.width()) {
        left = main.left() - outer.width();
    } else if (room.width() >= main.width() + outer.width()) {
        // Room for both side by side only when this one moves over.
        const int mainLeft = room.left() + (room.width() - main.width() - outer.width()) / 2;
        move(mainLeft, main.top());
        left = mainLeft + main.width();
    } else if (rightRoom >= leftRoom)
        left = room.right() + 1 - outer.width();  // over as little of the map as the screen allows
    else
        left = room.left();
    // If the window is wider than the screen, `left` may be negative or off the edge; its left
    // side is kept in view.
    w.move(std::max(room.left(), left), top);
}

// Draws the results window into a PNG, which works without showing it. The picture is encoded in
// memory first, so a failure there does not touch the file, and the bytes go out through the write
// that does not wait.
bool CZarnikDlg::saveResultsPicture(const QString& path, QString& error)
{
    ResultsWindow& window = resultsWindow();
    // The charts lay out their legends and labels in posted events.
    QCoreApplication::sendPostedEvents();
    const QPixmap picture = window.grab();
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        error = QStringLiteral("cannot make the picture");
        return false;
    }
    return writeWithoutWaiting(path, png.toStdString(), error, nullptr);
}

// Changes the seed alone. A seed typed by the user goes through setRunSeedText(), which also
// cancels a replay.
void CZarnikDlg::setRunSeed(std::optional<std::uint32_t> seed)
{
    m_runSeed = seed;
    updateTitle();
}

// Takes the seed as typed, with surrounding spaces ignored. Empty text means that the clock is
// used at each start. A seed that is accepted clears the replay state, because the first battle
// and step limit belonged to another run; a refused text changes nothing.
bool CZarnikDlg::setRunSeedText(const QString& text, QString& error)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        setRunSeed(std::nullopt);
        clearReplayState();
        return true;
    }
    // Parsed as long long, which holds the whole range up to 4294967295, so the cast below loses
    // nothing.
    const std::optional<long long> seed = parseWholeNumber(t.toStdString(), 0, UINT32_MAX);
    if (!seed) {
        error = QStringLiteral("Сид — целое число от 0 до 4294967295, а не «%1».").arg(text);
        return false;
    }
    setRunSeed(static_cast<std::uint32_t>(*seed));
    clearReplayState();
    return true;
}

// Goes through the box, so the number is checked by collectScenario() at the start like a typed
// one.
void CZarnikDlg::setRepeatCount(long long battles) { m_repeatEdit->setText(QString::number(battles)); }

// Goes through the trackbar, which limits the value to 1..200 and passes a change on to
// OnHScroll(). A delay of 0 thus becomes 1, and the division there is never by zero.
void CZarnikDlg::setStepDelay(int delayMs) { m_speedTrackbar->setValue(delayMs); }

void CZarnikDlg::setFirstBattle(std::uint64_t index)
{
    m_firstBattle = index;
    updateTitle();
    updateReplayLabel();
}

bool CZarnikDlg::replayStateHolds() const { return m_firstBattle != 0 || m_battle.maxSteps() > 0; }

// The step limit is reset before the notice is updated, since updateReplayLabel() reads it back
// from the host.
void CZarnikDlg::clearReplayState()
{
    m_firstBattle = 0;
    m_battle.setMaxSteps(0);
    updateTitle();
    updateReplayLabel();
}

void CZarnikDlg::updateReplayLabel()
{
    QStringList parts;
    if (m_firstBattle != 0)
        parts.append(QStringLiteral("серия начинается с боя № %1").arg(m_firstBattle));
    if (m_battle.maxSteps() > 0)
        parts.append(QStringLiteral("бой прерывается после %1 шагов").arg(m_battle.maxSteps()));
    if (parts.isEmpty()) {
        m_replayLabel->hide();
        return;
    }
    m_replayLabel->setText(QStringLiteral("Повтор: %1.\nНовый сид или другой файл это отменят.").arg(parts.join(QStringLiteral(", "))));
    // The label is in no layout, so it has to be fitted to its new text by hand.
    m_replayLabel->adjustSize();
    m_replayLabel->show();
    // The unit buttons were created after the label and would otherwise lie above it.
    m_replayLabel->raise();
}

// During a run the host's next report of lives overwrites these values again.
void CZarnikDlg::restoreLives()
{
    const std::array<int, 5>& l = m_livesToRestore;
    m_objectLifeEdit->setText(QString::number(l[0]));
    m_radarLifeEdit->setText(QString::number(l[1]));
    m_zrkMLifeEdit->setText(QString::number(l[2]));
    m_zrkSLifeEdit->setText(QString::number(l[3]));
    m_airfieldLifeEdit->setText(QString::number(l[4]));
}

// The command that repeats the last started run, empty before the first one. It comes from the
// arguments saved at the start, so later changes in the window do not alter it.
QString CZarnikDlg::replayCommand() const
{
    if (m_lastRunArguments.isEmpty())
        return QString();
    return QStringLiteral("zarnik-batch ") + m_lastRunArguments.join(u' ');
}

void CZarnikDlg::copyReplayCommand()
{
    const QString command = replayCommand();
    if (!command.isEmpty())
        QGuiApplication::clipboard()->setText(command);
}

void CZarnikDlg::askRunSeed()
{
    SeedInputDialog box(this);
    box.setTextValue(m_runSeed ? QString::number(*m_runSeed) : QString());
    box.exec();
}

bool CZarnikDlg::saveLog(const QString& path, QString& error, bool* noReader) const
{
    QByteArray text;
    // The whole model is written, not just the rows in view. Each line gets a line feed, the last
    // one too, and an empty log gives an empty file.
    for (int row = 0; row < m_logModel.rowCount(); ++row) {
        text += m_logModel.line(row).toUtf8();
        text += '\n';
    }
    return writeWithoutWaiting(path, text.toStdString(), error, noReader);
}

void CZarnikDlg::askSaveLog()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить журнал"), QString(),
                                                      QStringLiteral("Текст (*.txt *.log);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    QString error;
    bool noReader = false;
    if (!saveLog(path, error, &noReader))
        QMessageBox::warning(this, QStringLiteral("Сохранить журнал"),
                             QStringLiteral("Журнал не записан в %1: %2").arg(path, noReader ? kNoReaderText : error));
}

// The position is the delay in milliseconds. The box shows a whole number of steps per second,
// rounded down: 40 gives 25, 3 gives 333, and 200 gives 5.
void CZarnikDlg::OnHScroll(int position)
{
    m_battle.setStepDelay(position);
    m_speedEdit->setText(QString::number(1000 / position));
}

// Moves the window's values into m_runScenario and m_runBattles, but only when the lives and the
// repeat count are valid. After a refusal both still hold the previous run's values.
bool CZarnikDlg::collectScenario()
{
    // Every box is read, so that each one that is wrong says so.
    const auto lives = typedLives();
    const auto repeat = m_repeatEdit->number(0, kMaxRepeatCount);
    if (!lives || !repeat)
        return false;
    m_runScenario = currentScenario();
    m_runScenario.lives = *lives;
    m_runBattles = static_cast<long long>(*repeat);
    return true;
}

// Starts a run from the window's current values. All that describes the run, from the title's data
// to the replay arguments, is recorded before m_battle.start().
void CZarnikDlg::OnStart()
{
    // One run at a time: a press during a run changes nothing.
    if (m_battle.isRunning()) {
        QApplication::beep();
        return;
    }
    // Nothing runs on a value the boxes do not hold; the wrong boxes say so.
    if (!collectScenario()) {
        QApplication::beep();
        return;
    }
    // The clock is read once and the result kept, so the title, the replay command and the battles
    // share one seed, and a run without a set seed can be repeated too.
    const std::uint32_t seed = m_runSeed ? *m_runSeed : static_cast<std::uint32_t>(std::time(nullptr));
    dropFrame();
    m_lastRunSeed = seed;
    // Keeps what the user had set, possibly nothing, beside the seed in use. updateTitle()
    // compares the two settings to see whether the next run will differ.
    m_lastRunSetSeed = m_runSeed;
    m_lastRunFirstBattle = m_firstBattle;
    m_battleShown = 0;
    m_battlesInRun = m_runBattles;
    m_runStopped = false;
    m_lastRunArguments = batchArguments(m_runScenario, m_runBattles, seed, m_firstBattle, m_battle.maxSteps());
    // The new run takes the units from where the buttons stand, so the marks no longer apply.
    // dropFrame() clears them too, but only if there was a picture.
    for (CItemButton* b : buttonsOf(m_objectButton, m_zrkMButton, m_zrkSButton, m_fighterBaseButton,
                                    m_bomberBaseButton, m_airfieldButton))
        b->setNextRunMark(false);
    // The screen may have changed since: the picture is drawn for this one.
    if (devicePixelRatioF() != m_publishedRatio)
        publishMapGeometry();
    m_battle.start(m_runScenario, m_runBattles, seed, m_firstBattle);
    m_copyReplayAction->setEnabled(true);
    if (m_results)
        m_results->setReplayCommand(replayCommand());
    m_startButton->setText(kStopText);
    m_openScenarioAction->setEnabled(false);
    updateTitle();
    emit runStarted();
}

// Only asks for the end and returns at once. The start button keeps its stop text until
// onRunFinished() reports that the run is over; done(), by contrast, waits for it.
void CZarnikDlg::OnStop()
{
    if (!m_battle.isRunning())
        return;
    m_battle.requestStop();
    m_runStopped = true;
    updateTitle();
}

void CZarnikDlg::onStartButton()
{
    if (m_battle.isRunning())
        OnStop();
    else
        OnStart();
}

// The battle's number within the run, for the counter in the title.
void CZarnikDlg::onBattleStarted(int k)
{
    m_battleShown = k;
    updateTitle();
}

// Builds the title from the state. After a first start it describes the last run, for example "сид
// 7, бой 3 из 10"; before that it shows the seed and first battle set for the coming one.
void CZarnikDlg::updateTitle()
{
    QString title = kTitle;
    QStringList parts;
    if (m_lastRunSeed) {
        parts.append(QStringLiteral("сид %1").arg(*m_lastRunSeed));
        if (m_battlesInRun > 0)
            parts.append(QStringLiteral("бой %1 из %2").arg(m_battleShown).arg(m_battlesInRun));
        if (m_lastRunFirstBattle != 0)
            parts.append(QStringLiteral("первый № %1").arg(m_lastRunFirstBattle));
        if (m_runStopped)
            parts.append(QStringLiteral("остановлен"));
        // Both sides are optional, and none means the clock. If a run used the clock and the user
        // then sets 7, the title announces 7 as the next seed; setting it back to none removes the
        // note.
        if (m_runSeed != m_lastRunSetSeed)
            parts.append(m_runSeed ? QStringLiteral("следующий сид %1").arg(*m_runSeed)
                                   : QStringLiteral("следующий сид: секунда"));
    } else if (m_runSeed) {
        parts.append(QStringLiteral("сид %1").arg(*m_runSeed));
        if (m_firstBattle != 0)
            parts.append(QStringLiteral("первый № %1").arg(m_firstBattle));
    }
    if (!(m_model == ModelParameters{}))
        parts.append(QStringLiteral("модель изменена"));
    if (!parts.isEmpty())
        title += QStringLiteral(" — ") + parts.join(QStringLiteral(", "));
    setWindowTitle(title);
}

// Returns from the battle's picture to the static map. A null m_frame is what tells paintEvent()
// to draw that map, and without a picture there is nothing to undo.
void CZarnikDlg::dropFrame()
{
    if (m_frame.isNull())
        return;
    m_frame = QImage();
    setButtonsOverPicture(false);
    for (CItemButton* b : buttonsOf(m_objectButton, m_zrkMButton, m_zrkSButton, m_fighterBaseButton,
                                    m_bomberBaseButton, m_airfieldButton))
        b->setNextRunMark(false);
    update();
}

void CZarnikDlg::setButtonsOverPicture(bool over)
{
    for (CItemButton* b : {static_cast<CItemButton*>(&m_objectButton), static_cast<CItemButton*>(&m_zrkMButton),
                           static_cast<CItemButton*>(&m_zrkSButton), static_cast<CItemButton*>(&m_fighterBaseButton),
                           static_cast<CItemButton*>(&m_bomberBaseButton), static_cast<CItemButton*>(&m_airfieldButton)})
        b->setOverBattlePicture(over);
}

void CZarnikDlg::done(int result)
{
    // Closing ends the run at its next step and waits for the battle thread.
    m_battle.stop();
    QDialog::done(result);
}

void CZarnikDlg::onLinesAdded(const QStringList& lines)
{
    m_logModel.appendLines(lines);
    // The newest line is the selected one, and in view.
    const QModelIndex last = m_logModel.index(m_logModel.rowCount() - 1);
    m_logList->setCurrentIndex(last);
    m_logList->scrollTo(last);
}

// The boxes serve as output during a run. Afterwards they hold what the last battle left, and the
// next start reads exactly that unless the lives are restored or retyped.
void CZarnikDlg::onLivesChanged(Lives lives)
{
    m_objectLifeEdit->setText(QString::number(lives.object));
    m_radarLifeEdit->setText(QString::number(lives.radar));
    m_zrkSLifeEdit->setText(QString::number(lives.zrkS));
    m_zrkMLifeEdit->setText(QString::number(lives.zrkM));
    m_airfieldLifeEdit->setText(QString::number(lives.airfield));
}

// Takes over a new picture and repaints as little as possible. The changed region is in the
// frame's pixels, so it can be used only if the previous picture and the window have the same
// geometry as this frame; otherwise the whole map area is repainted.
void CZarnikDlg::onFrameReady(const QImage& frame, const QRegion& changed)
{
    if (m_frame.isNull())
        setButtonsOverPicture(true);
    const MapGeometryValues geometry = m_battle.frameGeometry();
    // Compared before m_frame and m_frameGeometry are replaced below, since it concerns the
    // previous picture.
    const bool sameGeometry = !m_frame.isNull() && geometry == m_frameGeometry;
    m_frame = frame;
    m_frameGeometry = geometry;
    const qreal ratio = devicePixelRatioF();
    if (!sameGeometry || !(geometry == atDevicePixelRatio(currentMapGeometry(), ratio))) {
        update(mapArea(dialogClientRect()));
    } else if (ratio == 1) {
        update(changed);
    } else {
        QRegion logical;
        // Converted to the window's logical pixels and rounded outwards, so no changed edge is
        // missed. At a ratio of 1.5, columns 10 to 20 become 6.67 to 13.33, which widens to 6 to
        // 14.
        for (const QRect& r : changed)
            logical += QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio).toAlignedRect();
        update(logical);
    }
}

// Returns the controls to their idle state. A run that does not open the results window, for
// instance because no battle was completed, still refreshes it if it is already on screen.
void CZarnikDlg::onRunFinished()
{
    m_startButton->setText(kStartText);
    m_openScenarioAction->setEnabled(true);
    m_resultsAction->setEnabled(true);
    updateTitle();
    // A run that completed battles shows them in pictures, beside the map.
    if (m_battle.lastRun().completed > 0 && isVisible() && m_resultsOpenAfterRun)
        showResultsBeside();
    else if (m_results && m_results->isVisible())
        resultsWindow();
    // The map keeps the last battle's final picture until the next run
    // starts or a button is moved.
    emit runFinished();
}

void CZarnikDlg::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another pixel ratio: the next steps are drawn for it.
    if (devicePixelRatioF() != m_publishedRatio)
        publishMapGeometry();
    QPainter painter(this);
    if (!m_frame.isNull()) {
        // The frame's map area onto the window's: pixel for pixel when the
        // frame was drawn for this size and screen, else scaled to it.
        const MapGeometryValues& g = m_frameGeometry;
        // The map area is what the margins leave of the client area: a width of 1000 with margins
        // of 10 and 150 leaves 840.
        const QRect source(g.left, g.top, g.clientWidth - g.right - g.left, g.clientHeight - g.bottom - g.top);
        const QRect target = mapArea(dialogClientRect());
        // At a pixel ratio of 2 the source is twice as large as the target and takes the second
        // branch. The painter's own scale of 2 then makes up for it, so a frame drawn for this
        // screen still lands pixel on pixel.
        if (source == target)
            painter.drawImage(target.topLeft(), m_frame, source);
        else
            painter.drawImage(QRectF(target), m_frame, QRectF(source));
        return;
    }
    paintStaticMap(painter);
}

// Draws the map as it looks without a battle: the background, the radar marker and its range
// circle. The unit icons are separate widgets above it.
void CZarnikDlg::paintStaticMap(QPainter& painter)
{
    GdiPainter dc(painter);
    fillMapArea(dc, rect());
    {
        // The radar marker at the origin.
        SelectedPen pen(dc, QColor(0, 0, 0));
        // The inner block ends the life of the marker's pen and brush before the circle selects
        // its own pen.
        SelectedBrush brush(dc, QColor(0, 0, 255));
        dc.ellipse(static_cast<int>(mapToPixelX(0) - 3), static_cast<int>(mapToPixelY(0) - 3),
                   static_cast<int>(mapToPixelX(0) + 3), static_cast<int>(mapToPixelY(0) + 3));
    }
    // The radar's range circle of 300 map units.
    SelectedPen pen(dc, QColor(0, 0, 255));
    // The centre is passed as both the start and the end point of the arc. As with GDI's Arc,
    // equal directions give the complete ellipse and not an empty one.
    const int cx = static_cast<int>(mapToPixelX(0));
    const int cy = static_cast<int>(mapToPixelY(0));
    dc.arc(static_cast<int>(mapToPixelX(-300)), static_cast<int>(mapToPixelY(-300)),
           static_cast<int>(mapToPixelX(300)), static_cast<int>(mapToPixelY(300)), cx, cy, cx, cy);
}

void CZarnikDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu lives only for this call. The actions belong to the dialog, so they survive it.
    QMenu menu(this);
    menu.addAction(m_openScenarioAction);
    menu.addAction(m_saveScenarioAction);
    menu.addAction(m_resetPlacementAction);
    menu.addAction(m_runSeedAction);
    menu.addAction(m_modelAction);
    menu.addSeparator();
    menu.addAction(m_restoreLivesAction);
    menu.addSeparator();
    menu.addAction(m_resultsAction);
    menu.addAction(m_copyReplayAction);
    menu.addAction(m_saveLogAction);
    menu.addSeparator();
    menu.addAction(m_aboutAction);
    menu.exec(event->globalPos());
}

void CZarnikDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape never ends the program, and never throws a run away: it
        // stops the run as the stop button does.
        OnStop();
        return;
    }
    // Enter on the number pad arrives with KeypadModifier and is treated like the main one.
    // Combinations such as Ctrl+Enter go on to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A focused push button takes Enter. Anywhere else Enter does
            // nothing: the dialog has no default button, and a number
            // confirmed with Enter must not end the program or its run.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                button->click();
            // Enter is swallowed even when no button has the focus, so it does not reach QDialog's
            // own handling.
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CZarnikDlg::showAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}
