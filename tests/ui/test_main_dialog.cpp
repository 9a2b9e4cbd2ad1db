// The main dialog: its controls and initial values, the speed trackbar, the
// start command, runs on the battle thread, stopping and closing during a
// run, the seed and progress in the title, the picture a run leaves, the
// log's saving and copying, the context menu, the About box and the
// screenshot.
//
// Every wait for the battle thread also ends when the run does, and the
// check follows at once: a wrong result fails without sitting out a timeout.

#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "experiments/Scenario.h"
#include "model/World.h"
#include "support/FifoReader.h"
#include "support/RecordingHost.h"
#include "experiments/NumberParse.h"
#include "experiments/Scenario.h"
#include "ui/AboutDlg.h"
#include "ui/BattlePicker.h"
#include "ui/DialogUnits.h"
#include "ui/DigitsEdit.h"
#include "ui/MapGeometry.h"
#include "ui/ResultsWindow.h"
#include "ui/ZarnikApp.h"
#include "ui/ZarnikDlg.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QSet>

#include <array>
#include <climits>
#include <clocale>
#include <cmath>
#include <ctime>
#include <functional>
#include <future>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

BattleSettings seeded(std::uint32_t seed, long long maxSteps = 0)
{
    BattleSettings settings;
    settings.seed = seed;
    settings.maxSteps = maxSteps;
    return settings;
}

// Long enough for one battle at 1 ms a step on a busy machine.
constexpr int kRunTimeoutMs = 60000;

CDigitsEdit* edit(CZarnikDlg& dialog, const char* name)
{
    auto* e = dialog.findChild<CDigitsEdit*>(QString::fromLatin1(name));
    Q_ASSERT(e);
    return e;
}

QSlider* trackbar(CZarnikDlg& dialog) { return dialog.findChild<QSlider*>(QStringLiteral("speedTrackbar")); }
QPushButton* button(CZarnikDlg& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}
QListView* logList(CZarnikDlg& dialog) { return dialog.findChild<QListView*>(QStringLiteral("logList")); }

// The texts of the context menu's entries, separators left out, in order.
QStringList contextMenuTexts(CZarnikDlg& dialog)
{
    QStringList texts;
    QTimer::singleShot(0, &dialog, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            for (QAction* a : popup->actions())
                if (!a->isSeparator())
                    texts.append(a->text());
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 100), dialog.mapToGlobal(QPoint(300, 100)));
    QApplication::sendEvent(&dialog, &event);
    return texts;
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A scenario file with every unit moved and five different lives.
const QByteArray kMovedScenario = R"({"object": {"x": 12.5, "y": -33}, "zrk_m": {"x": -120.25, "y": 61},
 "zrk_s": {"x": -90, "y": -15.5}, "fighter_base": {"x": -430, "y": 75}, "bomber_base": {"x": -380, "y": -10},
 "airfield": {"x": 55, "y": -90}, "lives": {"object": 410, "radar": 230, "zrk_m": 570, "zrk_s": 480, "airfield": 190}})";

// A result document of zarnik-batch: its scenario, run seed and records.
const QByteArray kResultDocument = R"({
  "scenario": {"object":{"x":30.0,"y":20.0},"radar":{"x":0.0,"y":0.0},"zrk_m":{"x":-80.5,"y":33.25},"zrk_s":{"x":-150.0,"y":20.0},"fighter_base":{"x":-400.0,"y":40.0},"bomber_base":{"x":-400.0,"y":20.0},"airfield":{"x":30.0,"y":-60.0},"lives":{"object":321,"radar":200,"zrk_m":600,"zrk_s":500,"airfield":111}},
  "run_seed": 21,
  "first_battle": 4,
  "battles": 2,
  "records": [
    {"index":4,"seed":1,"duration_s":3116.0,"end_reason":"raid","bombs_on_object":0,"raid_planes_downed":40,"defence_planes_downed":4},
    {"index":5,"seed":2,"duration_s":1382.0,"end_reason":"object","bombs_on_object":3,"raid_planes_downed":12,"defence_planes_downed":2}
  ],
  "totals": {}
}
)";

// What kind of file `path` names, without following a link.
mode_t fileType(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

// A character device like the kernel's null (1, 3) or full (1, 7) device,
// made in a scratch folder; false when the process may not make one.
bool makeDevice(const QString& path, unsigned minor)
{
    return ::geteuid() == 0 && ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// Two battles of seed 5 that a step limit of 250 cut.
const QByteArray kCutDocument = R"({
  "scenario": {"object":{"x":30.0,"y":20.0},"radar":{"x":0.0,"y":0.0},"zrk_m":{"x":-100.0,"y":50.0},"zrk_s":{"x":-150.0,"y":20.0},"fighter_base":{"x":-400.0,"y":40.0},"bomber_base":{"x":-400.0,"y":20.0},"airfield":{"x":30.0,"y":-60.0},"lives":{"object":500,"radar":200,"zrk_m":600,"zrk_s":500,"airfield":200}},
  "run_seed": 5,
  "first_battle": 0,
  "battles": 2,
  "max_steps": 250,
  "records": [
    {"index":0,"seed":1,"duration_s":500.0,"end_reason":"cut","bombs_on_object":0,"raid_planes_downed":7,"defence_planes_downed":1},
    {"index":1,"seed":2,"duration_s":500.0,"end_reason":"cut","bombs_on_object":0,"raid_planes_downed":8,"defence_planes_downed":0}
  ],
  "totals": {}
}
)";

// Answers the modal dialogs that open next, in order: each step gets the
// newest modal widget that it has not seen, as a user would answer it. A
// dialog that an answer left open (a failed check) or that no step expects
// is rejected two seconds later, so that the test fails instead of hanging.
class ModalAnswers : public QObject {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalAnswers(std::vector<Step> steps) : steps_(std::move(steps))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (modal == last_ || next_ >= steps_.size()) {
                if (lingering_.isValid() && lingering_.elapsed() > 2000) {
                    if (auto* dialog = qobject_cast<QDialog*>(modal))
                        dialog->reject();
                    lingering_.invalidate();
                } else if (!lingering_.isValid()) {
                    lingering_.start();
                }
                return;
            }
            lingering_.invalidate();
            last_ = modal;
            steps_[next_++](modal);
        });
        timer_.start(20);
    }
    std::size_t answered() const { return next_; }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;  // null once that dialog is gone
    QElapsedTimer lingering_;
    QTimer timer_;
};

// Chooses `path` in a file dialog and accepts it.
ModalAnswers::Step chooseFile(const QString& path)
{
    return [path](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        QVERIFY(files);
        // Typed into the name box and confirmed with Enter, as a user does.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// As chooseFile, for a file that exists: Enter is pressed after the step
// returns, so that the file dialog's question whether to replace it comes
// as the next step.
ModalAnswers::Step chooseExistingFile(const QString& path)
{
    return [path](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        QVERIFY(files);
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
    };
}

// Takes the text of a message box into `message` and closes it.
ModalAnswers::Step readMessage(QString& message)
{
    return [&message](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        message = box->text();
        box->accept();
    };
}

// Saving over the existing file `path` from a file dialog: the name is
// chosen, the question whether to replace it answered yes, and the message
// box that follows read into `message`.
std::vector<ModalAnswers::Step> saveOverAndReadMessage(const QString& path, QString& message)
{
    return {chooseExistingFile(path),
            [](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                QVERIFY(box);
                box->button(QMessageBox::Yes)->click();
            },
            readMessage(message)};
}

QStringList toQStrings(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const std::string& l : lines)
        out.append(QString::fromStdString(l));
    return out;
}

}  // namespace

class TestMainDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As the program does after constructing its application.
        std::setlocale(LC_NUMERIC, "C");
    }

    void init()
    {
        resetMapMargins();
        dialog = std::make_unique<CZarnikDlg>();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
    }

    void cleanup()
    {
        dialog.reset();
        scratch.reset();
    }

    void opensWithItsInitialValues()
    {
        CZarnikDlg& d = *dialog;
        QCOMPARE(d.windowTitle(), QStringLiteral("Симулятор боя ПВО"));
        const DialogUnits du(d.font());
        // Opens at its layout's size, on a screen with room for it; it can
        // be made larger and smaller.
        QCOMPARE(d.size(), QSize(du.x(461), du.y(388)));
        QVERIFY(d.minimumWidth() < d.width() && d.minimumHeight() < d.height());
        QCOMPARE(d.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(!d.windowIcon().isNull());

        QCOMPARE(edit(d, "objectLifeEdit")->text(), QStringLiteral("500"));
        QCOMPARE(edit(d, "radarLifeEdit")->text(), QStringLiteral("200"));
        QCOMPARE(edit(d, "zrkMLifeEdit")->text(), QStringLiteral("600"));
        QCOMPARE(edit(d, "zrkSLifeEdit")->text(), QStringLiteral("500"));
        QCOMPARE(edit(d, "airfieldLifeEdit")->text(), QStringLiteral("200"));
        QCOMPARE(edit(d, "repeatEdit")->text(), QStringLiteral("10"));
        QCOMPARE(edit(d, "speedEdit")->text(), QStringLiteral("1000"));
        QVERIFY(edit(d, "speedEdit")->isReadOnly());
        QCOMPARE(trackbar(d)->minimum(), 1);
        QCOMPARE(trackbar(d)->maximum(), 200);
        QCOMPARE(trackbar(d)->value(), 1);
        QCOMPARE(trackbar(d)->orientation(), Qt::Horizontal);
        QCOMPARE(trackbar(d)->tickPosition(), QSlider::TicksBothSides);
        QCOMPARE(dialog->stepDelay(), 1);
        QCOMPARE(dialog->runBattles(), 10);

        QCOMPARE(button(d, "startButton")->text(), QStringLiteral("Начало боя"));
        QCOMPARE(button(d, "exitButton")->text(), QStringLiteral("Выход"));
        QStringList labels;
        for (QLabel* l : d.findChildren<QLabel*>())
            labels.append(l->text());
        for (const char* text : {"Объект:", "ЗРК-М:", "ЗРК-С:", "Аэродром:", "РЛС:", "Скорость:", "Повторять:"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);

        QListView* log = logList(d);
        QVERIFY(log->uniformItemSizes());
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(log->model()->rowCount(), 0);
        QVERIFY(!d.isRunInProgress());
        QVERIFY(d.shownFrame().isNull());
    }

    void controlsStandWhereTheirDialogUnitsSay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("units");
        QTest::newRow("Начало боя") << "startButton" << QRect(404, 7, 50, 14);
        QTest::newRow("Выход") << "exitButton" << QRect(404, 22, 50, 14);
        QTest::newRow("object life") << "objectLifeEdit" << QRect(404, 52, 50, 14);
        QTest::newRow("ZRK-M life") << "zrkMLifeEdit" << QRect(404, 79, 50, 14);
        QTest::newRow("ZRK-S life") << "zrkSLifeEdit" << QRect(404, 108, 50, 14);
        QTest::newRow("airfield life") << "airfieldLifeEdit" << QRect(404, 140, 50, 14);
        QTest::newRow("radar life") << "radarLifeEdit" << QRect(404, 172, 50, 14);
        QTest::newRow("trackbar") << "speedTrackbar" << QRect(404, 202, 50, 26);
        QTest::newRow("speed") << "speedEdit" << QRect(404, 230, 50, 13);
        QTest::newRow("repeat") << "repeatEdit" << QRect(404, 258, 50, 14);
        QTest::newRow("log") << "logList" << QRect(7, 277, 447, 104);
    }

    void controlsStandWhereTheirDialogUnitsSay()
    {
        QFETCH(QString, name);
        QFETCH(QRect, units);
        auto* control = dialog->findChild<QWidget*>(name);
        QVERIFY(control);
        const DialogUnits du(dialog->font());
        QCOMPARE(control->geometry(), du.rect(units.x(), units.y(), units.width(), units.height()));
    }

    // The buttons are placed once the margins are known, so each opens
    // centred on its map point, and while nobody moves them they read back
    // exactly that point: the default run is the headless program's.
    void buttonsOpenOnTheirMapPointsAndReadThemBackExactly()
    {
        struct Placed {
            CItemButton* button;
            double x;
            double y;
        };
        const Placed placed[] = {{&dialog->objectButton(), 30, 20},     {&dialog->zrkMButton(), -100, 50},
                                 {&dialog->zrkSButton(), -150, 20},     {&dialog->fighterBaseButton(), -400, 40},
                                 {&dialog->bomberBaseButton(), -400, 20}, {&dialog->airfieldButton(), 30, -60}};
        for (const Placed& p : placed) {
            QCOMPARE(p.button->parentWidget(), dialog.get());
            QVERIFY(p.button->isVisible());
            QCOMPARE(p.button->x(), static_cast<int>(mapToPixelX(p.x) - p.button->width() / 2));
            QCOMPARE(p.button->y(), static_cast<int>(mapToPixelY(p.y) - p.button->height() / 2));
            QCOMPARE(p.button->GetMapX(), p.x);
            QCOMPARE(p.button->GetMapY(), p.y);
        }
        dialog->collectScenario();
        QVERIFY(dialog->runScenario() == Scenario{});
    }

    // The context menu's entry puts every button back on its default point,
    // exactly, whatever the user did with them.
    void resetPlacementPutsEveryButtonBack()
    {
        CZarnikDlg& d = *dialog;
        QTest::mousePress(&d.zrkMButton(), Qt::LeftButton, {}, QPoint(25, 25));
        QTest::mouseMove(&d.zrkMButton(), QPoint(60, 45));
        QTest::mouseRelease(&d.zrkMButton(), Qt::LeftButton, {}, QPoint(60, 45));
        d.airfieldButton().move(3, 4);
        QVERIFY(d.zrkMButton().GetMapX() != -100);
        QVERIFY(d.airfieldButton().GetMapY() != -60);
        d.resetPlacementAction()->trigger();
        QCOMPARE(d.zrkMButton().GetMapX(), -100.0);
        QCOMPARE(d.zrkMButton().GetMapY(), 50.0);
        QCOMPARE(d.airfieldButton().GetMapX(), 30.0);
        QCOMPARE(d.airfieldButton().GetMapY(), -60.0);
        QCOMPARE(d.airfieldButton().x(), static_cast<int>(mapToPixelX(30) - 8));
        QCOMPARE(d.objectButton().GetMapX(), 30.0);
    }

    void marginsAreMeasuredFromTheStartButtonAndTheLog()
    {
        QCOMPARE(g_mapRightMargin, dialog->width() - button(*dialog, "startButton")->x());
        QCOMPARE(g_mapBottomMargin, dialog->height() - logList(*dialog)->y());
        QCOMPARE(g_dialogClientWidth, dialog->width());
        QCOMPARE(g_dialogClientHeight, dialog->height());
        // The map ends where the control column and the log begin.
        const QRect area = mapArea(dialogClientRect());
        QCOMPARE(area.right() + 1, button(*dialog, "startButton")->x());
        QCOMPARE(area.bottom() + 1, logList(*dialog)->y());
    }

    void trackbarSetsTheDelayAndShowsTheSpeed_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("speed");
        QTest::newRow("200") << 200 << "5";
        QTest::newRow("3") << 3 << "333";
        QTest::newRow("7") << 7 << "142";
        QTest::newRow("150") << 150 << "6";
        QTest::newRow("back to 1") << 1 << "1000";
    }

    void trackbarSetsTheDelayAndShowsTheSpeed()
    {
        QFETCH(int, position);
        QFETCH(QString, speed);
        trackbar(*dialog)->setValue(position == 1 ? 2 : 1);
        trackbar(*dialog)->setValue(position);
        QCOMPARE(dialog->stepDelay(), position);
        QCOMPARE(edit(*dialog, "speedEdit")->text(), speed);
    }

    void trackbarFollowsTheKeyboard()
    {
        trackbar(*dialog)->setFocus();
        QTest::keyClick(trackbar(*dialog), Qt::Key_End);
        QCOMPARE(dialog->stepDelay(), 200);
        QCOMPARE(edit(*dialog, "speedEdit")->text(), QStringLiteral("5"));
    }

    void editsTakeOnlyDigitsFromTheKeyboard()
    {
        CDigitsEdit* e = edit(*dialog, "repeatEdit");
        e->clear();
        e->setFocus();
        QTest::keyClicks(e, "1a2-3 4.5");
        QCOMPARE(e->text(), QStringLiteral("12345"));
        // A life the battle left below zero keeps its sign while edited.
        CDigitsEdit* life = edit(*dialog, "zrkSLifeEdit");
        life->setText(QStringLiteral("-37"));
        life->setFocus();
        life->end(false);
        QTest::keyClicks(life, "5x");
        QCOMPARE(life->text(), QStringLiteral("-375"));
    }

    // A box reads its number as zarnik-batch reads an option: an optional
    // sign and decimal digits within the range; anything else is no number,
    // never 0, and the box says beside itself what it expects.
    void editBoxesReadAsZarnikBatchReadsItsOptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLife");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("empty life") << "" << true << false << 0ll;
        QTest::newRow("digits") << "500" << true << true << 500ll;
        QTest::newRow("leading zeros") << "0500" << true << true << 500ll;
        QTest::newRow("minus 37") << "-37" << true << true << -37ll;
        QTest::newRow("lone minus") << "-" << true << false << 0ll;
        QTest::newRow("letters") << "12a" << true << false << 0ll;
        QTest::newRow("inner minus") << "1-2" << true << false << 0ll;
        QTest::newRow("largest int") << "2147483647" << true << true << 2147483647ll;
        QTest::newRow("smallest int") << "-2147483648" << true << true << -2147483648ll;
        QTest::newRow("beyond int") << "2147483648" << true << false << 0ll;
        QTest::newRow("twenty nines") << "99999999999999999999" << true << false << 0ll;
        QTest::newRow("empty count") << "" << false << false << 0ll;
        QTest::newRow("no battles") << "0" << false << true << 0ll;
        QTest::newRow("most battles") << "1000000000" << false << true << 1000000000ll;
        QTest::newRow("one battle too many") << "1000000001" << false << false << 0ll;
        QTest::newRow("two thousand million") << "2000000000" << false << false << 0ll;
        QTest::newRow("eleven nines") << "99999999999" << false << false << 0ll;
        QTest::newRow("negative count") << "-1" << false << false << 0ll;
    }

    void editBoxesReadAsZarnikBatchReadsItsOptions()
    {
        QFETCH(QString, text);
        QFETCH(bool, isLife);
        QFETCH(bool, accepted);
        QFETCH(qlonglong, value);
        CDigitsEdit* box = edit(*dialog, isLife ? "zrkSLifeEdit" : "repeatEdit");
        box->setText(text);
        const long long min = isLife ? INT_MIN : 0;
        const long long max = isLife ? INT_MAX : CZarnikDlg::kMaxRepeatCount;
        const std::optional<long long> read = box->number(min, max);
        QCOMPARE(read.has_value(), accepted);
        QCOMPARE(read.has_value(), parseWholeNumber(text.toStdString(), min, max).has_value());
        if (accepted)
            QCOMPARE(*read, value);
        QCOMPARE(box->problem(), accepted ? QString() : expectedNumberText(min, max));
    }

    // The start command's scenario: the buttons' centres (z = 0) and the five
    // lives in registry order, replacing whatever the list held.
    void startCopiesThePositionsAndTheTypedValues()
    {
        CZarnikDlg& d = *dialog;
        QTest::mousePress(&d.objectButton(), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseMove(&d.objectButton(), QPoint(13, 5));
        QTest::mouseRelease(&d.objectButton(), Qt::LeftButton, {}, QPoint(8, 8));
        d.airfieldButton().move(d.airfieldButton().pos() + QPoint(-40, 25));
        edit(d, "objectLifeEdit")->setText(QStringLiteral("1"));
        edit(d, "radarLifeEdit")->setText(QStringLiteral("2"));
        edit(d, "zrkMLifeEdit")->setText(QStringLiteral("-37"));
        edit(d, "zrkSLifeEdit")->setText(QStringLiteral("4"));
        edit(d, "airfieldLifeEdit")->setText(QStringLiteral("0"));
        edit(d, "repeatEdit")->setText(QStringLiteral("3"));
        QVERIFY(d.collectScenario());

        auto at = [](CItemButton& b) { return Point3(b.GetMapX(), b.GetMapY(), 0); };
        const Scenario& s = d.runScenario();
        QVERIFY(s.object == at(d.objectButton()));
        QVERIFY(s.zrkM == at(d.zrkMButton()));
        QVERIFY(s.zrkS == at(d.zrkSButton()));
        QVERIFY(s.fighterBase == at(d.fighterBaseButton()));
        QVERIFY(s.bomberBase == at(d.bomberBaseButton()));
        QVERIFY(s.airfield == at(d.airfieldButton()));
        QVERIFY(s.lives == (std::array<int, 5>{1, 2, -37, 4, 0}));
        QCOMPARE(dialog->runBattles(), 3);
    }

    // A box that holds no number zarnik-batch takes there stops the start:
    // no run, nothing of the scenario changed, every such box saying what
    // it expects beside itself until it is edited; then the run starts.
    void outOfRangeBoxesAreRefusedBesideTheBoxAndNothingRuns_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("a life of twenty nines") << "zrkSLifeEdit" << "99999999999999999999";
        QTest::newRow("a life beyond int") << "objectLifeEdit" << "2147483648";
        QTest::newRow("an empty life") << "radarLifeEdit" << "";
        QTest::newRow("eleven nines battles") << "repeatEdit" << "99999999999";
        QTest::newRow("2000000000 battles") << "repeatEdit" << "2000000000";
        QTest::newRow("no count") << "repeatEdit" << "";
    }

    void outOfRangeBoxesAreRefusedBesideTheBoxAndNothingRuns()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        CZarnikDlg& d = *dialog;
        d.show();
        edit(d, "repeatEdit")->setText(QStringLiteral("1"));
        CDigitsEdit* wrong = d.findChild<CDigitsEdit*>(box);
        QVERIFY(wrong);
        wrong->setText(text);
        const Scenario before = d.runScenario();
        const long long battlesBefore = d.runBattles();
        QTest::mouseClick(button(d, "startButton"), Qt::LeftButton);
        QVERIFY(!d.isRunInProgress());
        QCOMPARE(button(d, "startButton")->text(), QStringLiteral("Начало боя"));
        QVERIFY(d.runScenario() == before);
        QCOMPARE(d.runBattles(), battlesBefore);
        QCOMPARE(wrong->text(), text);
        const bool isLife = box != u"repeatEdit";
        const QString expected = expectedNumberText(isLife ? INT_MIN : 0, isLife ? INT_MAX : CZarnikDlg::kMaxRepeatCount);
        QCOMPARE(wrong->problem(), expected);
        // Beside the box, on its line, in the window.
        auto* label = d.findChild<QLabel*>(box + QStringLiteral("Problem"));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), expected);
        const QRect boxRect(wrong->mapTo(&d, QPoint(0, 0)), wrong->size());
        QVERIFY(label->geometry().right() < boxRect.left());
        QVERIFY(label->geometry().bottom() >= boxRect.top() && label->geometry().top() <= boxRect.bottom());
        QVERIFY(d.rect().contains(label->geometry()));
        // The other boxes say nothing.
        for (CDigitsEdit* other : d.findChildren<CDigitsEdit*>())
            if (other != wrong)
                QCOMPARE(other->problem(), QString());
        // A scenario with a wrong life is not saved either.
        QTemporaryDir dir;
        QString error;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        QCOMPARE(d.saveScenario(path, error), !isLife);
        QCOMPARE(QFileInfo::exists(path), !isLife);
        // Edited, the box says nothing more, and the run starts.
        wrong->setText(isLife ? QStringLiteral("500") : QStringLiteral("1"));
        QVERIFY(!label->isVisible());
        QCOMPARE(wrong->problem(), QString());
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        QTest::mouseClick(button(d, "startButton"), Qt::LeftButton);
        QVERIFY(d.isRunInProgress());
        d.OnStop();
        QVERIFY(finished.wait(kRunTimeoutMs));
    }

    // A battle of the default scenario, played on the battle thread: the log
    // holds, line for line, what the same battle writes when played here, then
    // the statistics; the life edits hold its last lives.
    void runOfOneBattleEndsWithTheStatisticsAndTheLives()
    {
        CZarnikDlg& d = *dialog;
        const std::uint32_t runSeed = 20240611;
        d.setRunSeed(runSeed);
        edit(d, "repeatEdit")->setText(QStringLiteral("1"));
        // Five different lives, so that a life shown in the wrong box shows.
        Scenario played;
        played.lives = {501, 203, 607, 509, 211};
        edit(d, "objectLifeEdit")->setText(QStringLiteral("501"));
        edit(d, "radarLifeEdit")->setText(QStringLiteral("203"));
        edit(d, "zrkMLifeEdit")->setText(QStringLiteral("607"));
        edit(d, "zrkSLifeEdit")->setText(QStringLiteral("509"));
        edit(d, "airfieldLifeEdit")->setText(QStringLiteral("211"));
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        QTest::mouseClick(button(d, "startButton"), Qt::LeftButton);
        QVERIFY(d.isRunInProgress());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(!d.isRunInProgress());

        // The same battle, played on this thread.
        RecordingHost host;
        const BattleRecord record = runBattle(played, seeded(battleSeed(runSeed, 0)), &host);
        QVERIFY(record.completed);
        QStringList expected = toQStrings(host.lines);
        expected += toQStrings(statisticsLines(record.counters, 1));

        const QStringList shown = d.logModel().allLines();
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
        QCOMPARE(shown.at(shown.size() - 7), QStringLiteral("Бой завершён."));
        QCOMPARE(shown.at(shown.size() - 6), QStringLiteral("STATISTICS:"));

        QVERIFY(!host.lives.empty());
        const Lives& last = host.lives.back();
        const QList<int> shownLives{last.object, last.radar, last.zrkM, last.zrkS, last.airfield};
        QCOMPARE(QSet<int>(shownLives.begin(), shownLives.end()).size(), 5);
        QCOMPARE(edit(d, "objectLifeEdit")->text(), QString::number(last.object));
        QCOMPARE(edit(d, "radarLifeEdit")->text(), QString::number(last.radar));
        QCOMPARE(edit(d, "zrkMLifeEdit")->text(), QString::number(last.zrkM));
        QCOMPARE(edit(d, "zrkSLifeEdit")->text(), QString::number(last.zrkS));
        QCOMPARE(edit(d, "airfieldLifeEdit")->text(), QString::number(last.airfield));

        // The newest line is the selected one.
        QListView* log = logList(d);
        QCOMPARE(log->currentIndex().row(), shown.size() - 1);
        QVERIFY(log->selectionModel()->isSelected(log->currentIndex()));
        // The map keeps the battle's last picture after the run.
        QVERIFY(!d.shownFrame().isNull());
        QCOMPARE(d.windowTitle(), QStringLiteral("Симулятор боя ПВО — сид 20240611, бой 1 из 1"));
    }

    // The window seeds its battles as the headless program does: battle
    // `first + k` of the run seed, whatever the first battle is.
    void runFromALaterBattleSeedsItAsTheHeadlessProgram()
    {
        CZarnikDlg& d = *dialog;
        const std::uint32_t runSeed = 99;
        d.setRunSeed(runSeed);
        d.setFirstBattle(4);
        d.setRepeatCount(1);
        QVERIFY(runToItsEnd());

        RecordingHost host;
        const BattleRecord record = runBattle(Scenario{}, seeded(battleSeed(runSeed, 4)), &host);
        QStringList expected = toQStrings(host.lines);
        expected += toQStrings(statisticsLines(record.counters, 1));
        QCOMPARE(d.logModel().allLines(), expected);
        QVERIFY(d.windowTitle().contains(QStringLiteral("первый № 4")));
        QVERIFY(d.lastRunBatchArguments().join(u' ').startsWith(QStringLiteral("--seed 99 --first-battle 4 --battles 1 ")));
    }

    // The title shows the seed and the battle under way, and keeps them
    // after the run; a seed set for later runs shows beside them.
    void titleShowsTheSeedAndTheBattle()
    {
        CZarnikDlg& d = *dialog;
        d.setRunSeed(7u);
        QCOMPARE(d.windowTitle(), QStringLiteral("Симулятор боя ПВО — сид 7"));
        edit(d, "repeatEdit")->setText(QStringLiteral("3"));
        edit(d, "radarLifeEdit")->setText(QStringLiteral("0"));
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        d.OnStart();
        QVERIFY(d.windowTitle().startsWith(QStringLiteral("Симулятор боя ПВО — сид 7, бой ")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QCOMPARE(d.windowTitle(), QStringLiteral("Симулятор боя ПВО — сид 7, бой 3 из 3"));
        QCOMPARE(d.lastRunSeed(), std::optional<std::uint32_t>(7u));
        d.setRunSeed(std::nullopt);
        QCOMPARE(d.windowTitle(), QStringLiteral("Симулятор боя ПВО — сид 7, бой 3 из 3, следующий сид: секунда"));
        // Without a seed of its own the run takes the calendar second.
        const auto before = static_cast<std::uint32_t>(std::time(nullptr));
        d.OnStart();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kRunTimeoutMs);
        const auto after = static_cast<std::uint32_t>(std::time(nullptr));
        QVERIFY(d.lastRunSeed() && *d.lastRunSeed() >= before && *d.lastRunSeed() <= after);
        QVERIFY(d.windowTitle().endsWith(QStringLiteral(", бой 3 из 3")));
    }

    void runSeedIsTypedAsDecimalDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("seed");  // -1: the calendar second
        QTest::newRow("empty") << "" << true << -1ll;
        QTest::newRow("blank") << "  " << true << -1ll;
        QTest::newRow("digits") << "12345" << true << 12345ll;
        QTest::newRow("leading zeros are decimal") << "010" << true << 10ll;
        QTest::newRow("spaces around") << " 42 " << true << 42ll;
        QTest::newRow("largest") << "4294967295" << true << 4294967295ll;
        QTest::newRow("too large") << "4294967296" << false << 0ll;
        QTest::newRow("negative") << "-1" << false << 0ll;
        // As zarnik-batch's --seed reads it.
        QTest::newRow("plus") << "+5" << true << 5ll;
        QTest::newRow("minus zero") << "-0" << true << 0ll;
        QTest::newRow("hex") << "0x10" << false << 0ll;
        QTest::newRow("letters") << "seed" << false << 0ll;
        QTest::newRow("inner space") << "1 2" << false << 0ll;
    }

    void runSeedIsTypedAsDecimalDigits()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qlonglong, seed);
        dialog->setRunSeed(777u);
        QString error;
        QCOMPARE(dialog->setRunSeedText(text, error), ok);
        if (!ok) {
            QVERIFY(error.contains(QStringLiteral("4294967295")));
            QCOMPARE(dialog->runSeed(), std::optional<std::uint32_t>(777u));
            return;
        }
        QCOMPARE(dialog->runSeed() ? static_cast<qlonglong>(*dialog->runSeed()) : -1ll, seed);
    }

    void radarWithoutLifeEndsTheBattleBeforeItsFirstStep()
    {
        CZarnikDlg& d = *dialog;
        QVERIFY(runOneShortBattle());
        RunCounters counters;
        counters.endsByRadarLoss = 1;
        QStringList expected{QStringLiteral("Бой завершён.")};
        expected += toQStrings(statisticsLines(counters, 1));
        QCOMPARE(d.logModel().allLines(), expected);
        QVERIFY(expected.last().endsWith(QStringLiteral("РЛС: 1, Объекта: 0, Защиты: 0, Нападения: 0")));
        // No step was played, so the edits keep what was typed.
        QCOMPARE(edit(d, "radarLifeEdit")->text(), QStringLiteral("0"));
        QCOMPARE(edit(d, "objectLifeEdit")->text(), QStringLiteral("500"));
    }

    void repeatCountZeroRunsNoBattleAndPrintsTheStatistics()
    {
        CZarnikDlg& d = *dialog;
        edit(d, "repeatEdit")->setText(QStringLiteral("0"));
        QVERIFY(runToItsEnd());
        QCOMPARE(d.logModel().allLines(), toQStrings(statisticsLines(RunCounters(), 0)));
        QCOMPARE(d.logModel().rowCount(), 6);
    }

    // The battle writes the remaining lives back: a ZRK-S started at -37 shows
    // -37 again after the first step, whatever the box held meanwhile.
    void lifeEditHoldingMinus37StartsTheRunWithMinus37()
    {
        CZarnikDlg& d = *dialog;
        edit(d, "zrkSLifeEdit")->setText(QStringLiteral("-37"));
        d.OnStart();
        QVERIFY(d.isRunInProgress());
        edit(d, "zrkSLifeEdit")->setText(QStringLiteral("999"));
        QTRY_VERIFY_WITH_TIMEOUT(edit(d, "zrkSLifeEdit")->text() != u"999" || !d.isRunInProgress(), kRunTimeoutMs);
        QCOMPARE(edit(d, "zrkSLifeEdit")->text(), QStringLiteral("-37"));
        d.reject();
        QVERIFY(!d.isRunInProgress());
    }

    void secondStartDuringARunIsRefused()
    {
        CZarnikDlg& d = *dialog;
        startSlowRun();
        edit(d, "repeatEdit")->setText(QStringLiteral("3"));
        edit(d, "objectLifeEdit")->setText(QStringLiteral("1"));
        d.objectButton().move(d.objectButton().pos() + QPoint(30, 0));
        const Point3 objectBefore = d.runScenario().object;
        d.OnStart();
        // Nothing was collected again, and the run goes on.
        QCOMPARE(dialog->runBattles(), 10);
        QVERIFY(d.runScenario().object == objectBefore);
        QVERIFY(d.isRunInProgress());
        const int lines = d.logModel().rowCount();
        QTRY_VERIFY_WITH_TIMEOUT(d.logModel().rowCount() > lines || edit(d, "objectLifeEdit")->text() != u"1",
                                 kRunTimeoutMs);
        QVERIFY(!d.logModel().allLines().contains(QStringLiteral("STATISTICS:")));
        d.reject();
    }

    // During a run the start button is the stop button: one click ends the
    // run at its next step. Placement, lives and log stay; the statistics
    // of the battles completed (none here) follow the log.
    void startButtonStopsTheRunInProgress()
    {
        CZarnikDlg& d = *dialog;
        d.setRunSeed(5u);
        QTest::mousePress(&d.zrkSButton(), Qt::LeftButton, {}, QPoint(25, 25));
        QTest::mouseMove(&d.zrkSButton(), QPoint(45, 35));
        QTest::mouseRelease(&d.zrkSButton(), Qt::LeftButton, {}, QPoint(45, 35));
        const double zrkSX = d.zrkSButton().GetMapX();
        startSlowRun();
        QCOMPARE(button(d, "startButton")->text(), QStringLiteral("Остановить"));
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        QTest::mouseClick(button(d, "startButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(!d.isRunInProgress());
        QCOMPARE(button(d, "startButton")->text(), QStringLiteral("Начало боя"));

        const QStringList log = d.logModel().allLines();
        const QStringList statistics = toQStrings(statisticsLines(RunCounters(), 0));
        QVERIFY(log.size() >= statistics.size());
        QCOMPARE(log.mid(log.size() - statistics.size()), statistics);
        QVERIFY(!log.contains(QStringLiteral("Бой завершён.")));
        QCOMPARE(d.zrkSButton().GetMapX(), zrkSX);
        QCOMPARE(d.objectButton().GetMapX(), 30.0);
        // The lives are the last step's: the battle had started.
        QVERIFY(!d.shownFrame().isNull());
        QVERIFY(d.windowTitle().endsWith(QStringLiteral("сид 5, бой 1 из 10, остановлен")));

        // The next click starts a new run, from the lives the stop left.
        const QString objectLife = edit(d, "objectLifeEdit")->text();
        QTest::mouseClick(button(d, "startButton"), Qt::LeftButton);
        QVERIFY(d.isRunInProgress());
        QCOMPARE(d.runScenario().lives[0], objectLife.toInt());
        d.OnStop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kRunTimeoutMs);
        // The log keeps growing: the first run's lines are all still there.
        QCOMPARE(d.logModel().allLines().mid(0, log.size()), log);
    }

    // The last battle's picture stays on the map after the run, until an
    // icon is moved or the next run starts; the icons show the picture
    // around their shapes.
    void lastPictureStaysUntilAnIconMoves()
    {
        CZarnikDlg& d = *dialog;
        d.setRunSeed(3u);
        d.setRepeatCount(1);
        d.setStepLimit(30);
        // The object's button over the x axis, just above its square.
        const int axisY = static_cast<int>(mapToPixelY(0));
        const int axisX = static_cast<int>(mapToPixelX(250));
        d.objectButton().move(axisX - 8, axisY - 14);
        QVERIFY(runToItsEnd());
        QVERIFY(!d.shownFrame().isNull());
        QImage shown = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb green = qRgb(0, 128, 0);
        // The axis runs under the button's window, beside its square.
        QCOMPARE(shown.pixel(axisX, axisY), green);
        QCOMPARE(shown.pixel(static_cast<int>(mapToPixelX(-250)), axisY), green);
        QCOMPARE(shown.pixel(axisX, axisY - 6), qRgb(0, 0, 255));

        // A drag takes the picture away: the map of no battle, without axes.
        QTest::mousePress(&d.objectButton(), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseMove(&d.objectButton(), QPoint(8, 2));
        QTest::mouseRelease(&d.objectButton(), Qt::LeftButton, {}, QPoint(8, 2));
        QVERIFY(d.shownFrame().isNull());
        shown = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.pixel(static_cast<int>(mapToPixelX(-250)), axisY), qRgb(255, 255, 255));
    }

    void logIsSavedAsUtf8Text()
    {
        CZarnikDlg& d = *dialog;
        QVERIFY(runOneShortBattle());
        const QString path = scratch->filePath(QStringLiteral("log.txt"));
        QString error;
        QVERIFY(d.saveLog(path, error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray expected;
        for (const QString& line : d.logModel().allLines())
            expected += line.toUtf8() + '\n';
        QCOMPARE(file.readAll(), expected);
        QVERIFY(expected.startsWith("\xd0\x91\xd0\xbe\xd0\xb9 "));  // "Бой " in UTF-8

        QVERIFY(!d.saveLog(scratch->filePath(QStringLiteral("missing/log.txt")), error));
        QVERIFY(!error.isEmpty());
    }

    // Every file the window writes goes into a FIFO or a device as it is,
    // never replacing it; a write that fails is reported.
    void savedFilesGoIntoFifosAndDevicesInPlace()
    {
        CZarnikDlg& d = *dialog;
        QVERIFY(runOneShortBattle());
        QByteArray expected;
        for (const QString& line : d.logModel().allLines())
            expected += line.toUtf8() + '\n';

        const QString fifo = scratch->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The window does not wait for a reader: this one is there first.
        auto reader = readFifoFromNow(QFile::encodeName(fifo).toStdString());
        QString error;
        QVERIFY2(d.saveLog(fifo, error), qPrintable(error));
        QVERIFY(reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        QCOMPARE(QByteArray::fromStdString(reader.get()), expected);
        QCOMPARE(fileType(fifo), mode_t(S_IFIFO));

        const QString null = scratch->filePath(QStringLiteral("null"));
        const QString full = scratch->filePath(QStringLiteral("full"));
        if (!makeDevice(null, 3) || !makeDevice(full, 7))
            QSKIP("making device nodes needs root");
        using Save = std::function<bool(const QString&, QString&)>;
        const std::pair<const char*, Save> savers[] = {
            {"log", [&](const QString& p, QString& e) { return d.saveLog(p, e); }},
            {"scenario", [&](const QString& p, QString& e) { return d.saveScenario(p, e); }},
            {"results picture", [&](const QString& p, QString& e) { return d.saveResultsPicture(p, e); }},
        };
        for (const auto& [what, save] : savers) {
            QVERIFY2(save(null, error), what);
            error.clear();
            QVERIFY2(!save(full, error), what);
            QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
            QCOMPARE(fileType(null), mode_t(S_IFCHR));
            QCOMPARE(fileType(full), mode_t(S_IFCHR));
        }

        // From the context menu the failure shows in a message box.
        QString message;
        {
            // The file dialog asks before it names an existing file.
            ModalAnswers answers(saveOverAndReadMessage(full, message));
            d.saveLogAction()->trigger();
            QCOMPARE(answers.answered(), std::size_t(3));
        }
        QVERIFY2(message.contains(QStringLiteral("No space left on device")), qPrintable(message));
        QCOMPARE(fileType(full), mode_t(S_IFCHR));
    }

    // The window never waits for a file: a FIFO that no one reads from is
    // refused at once, with a message box from the context menu, and nothing
    // of it reaches a reader that comes later.
    void aFifoWithoutAReaderIsRefusedAtOnce()
    {
        CZarnikDlg& d = *dialog;
        QVERIFY(runOneShortBattle());
        const QString fifo = scratch->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Should a save wait after all, this reader lets it go on after a
        // while, and the test fails instead of hanging.
        std::promise<void> done;
        auto late = std::async(std::launch::async, [&, testDone = done.get_future()] {
            if (testDone.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
                return QByteArray("(not needed)");
            QFile in(fifo);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(not opened)");
        });

        using Save = std::function<bool(const QString&, QString&, bool*)>;
        const std::pair<const char*, Save> savers[] = {
            {"log", [&](const QString& p, QString& e, bool* n) { return d.saveLog(p, e, n); }},
            {"scenario", [&](const QString& p, QString& e, bool* n) { return d.saveScenario(p, e, n); }},
            {"results picture", [&](const QString& p, QString& e, bool*) { return d.saveResultsPicture(p, e); }},
        };
        for (const auto& [what, save] : savers) {
            QString error;
            bool noReader = false;
            QVERIFY2(!save(fifo, error, &noReader), what);
            QCOMPARE(error, fifo + QStringLiteral(": cannot be written: no one reads from it"));
            QVERIFY2(noReader || std::string(what) == "results picture", what);
        }

        // From the context menu: a message box in the window's words.
        struct Menu {
            QAction* action;
            QString message;
        };
        const Menu menus[] = {
            {d.saveLogAction(), QStringLiteral("Журнал не записан в %1: из этого канала никто не читает").arg(fifo)},
            {d.saveScenarioAction(),
             QStringLiteral("Сценарий не записан в %1: из этого канала никто не читает").arg(fifo)},
        };
        for (const Menu& menu : menus) {
            QString message;
            {
                ModalAnswers answers(saveOverAndReadMessage(fifo, message));
                menu.action->trigger();
                QCOMPARE(answers.answered(), std::size_t(3));
            }
            QCOMPARE(message, menu.message);
        }
        done.set_value();
        QCOMPARE(late.get(), QByteArray("(not needed)"));
        QCOMPARE(fileType(fifo), mode_t(S_IFIFO));
    }

    // Ctrl+C in the log copies the selected lines in the log's order.
    void copyTakesTheSelectedLines()
    {
        CZarnikDlg& d = *dialog;
        QVERIFY(runOneShortBattle());
        QListView* log = logList(d);
        const QStringList lines = d.logModel().allLines();
        QVERIFY(lines.size() >= 6);
        log->setFocus();
        log->clearSelection();
        auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QRect r = log->visualRect(d.logModel().index(row));
            QVERIFY(r.isValid());
            QTest::mouseClick(log->viewport(), Qt::LeftButton, modifiers, r.center());
        };
        log->scrollToTop();
        click(3, Qt::NoModifier);
        click(0, Qt::ControlModifier);
        click(1, Qt::ControlModifier);
        QApplication::clipboard()->clear();
        QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), lines[0] + u'\n' + lines[1] + u'\n' + lines[3] + u'\n');
    }

    // A scenario file places every button exactly on its point and sets the
    // lives; saving writes back the same scenario.
    void scenarioFileOpensAndSavesExactly()
    {
        CZarnikDlg& d = *dialog;
        const QString path = scratch->filePath(QStringLiteral("moved.json"));
        writeFile(path, kMovedScenario);
        QString error;
        QVERIFY2(d.openScenario(path, error), qPrintable(error));
        QCOMPARE(d.objectButton().GetMapX(), 12.5);
        QCOMPARE(d.objectButton().GetMapY(), -33.0);
        QCOMPARE(d.zrkMButton().GetMapX(), -120.25);
        QCOMPARE(d.zrkSButton().GetMapY(), -15.5);
        QCOMPARE(d.fighterBaseButton().GetMapX(), -430.0);
        QCOMPARE(d.bomberBaseButton().GetMapY(), -10.0);
        QCOMPARE(d.airfieldButton().GetMapX(), 55.0);
        QCOMPARE(d.zrkMButton().x(), static_cast<int>(mapToPixelX(-120.25) - 25));
        QCOMPARE(edit(d, "objectLifeEdit")->text(), QStringLiteral("410"));
        QCOMPARE(edit(d, "radarLifeEdit")->text(), QStringLiteral("230"));
        QCOMPARE(edit(d, "zrkMLifeEdit")->text(), QStringLiteral("570"));
        QCOMPARE(edit(d, "zrkSLifeEdit")->text(), QStringLiteral("480"));
        QCOMPARE(edit(d, "airfieldLifeEdit")->text(), QStringLiteral("190"));
        QVERIFY(d.openedScenario().battles.empty());
        QVERIFY(!d.openedScenario().runSeed);
        const Scenario opened = d.currentScenario();
        QVERIFY(opened == parseScenario(kMovedScenario.toStdString(), "moved.json"));

        d.collectScenario();
        QVERIFY(d.runScenario().zrkM == Point3(-120.25, 61, 0));
        QVERIFY(d.runScenario().lives == (std::array<int, 5>{410, 230, 570, 480, 190}));

        const QString saved = scratch->filePath(QStringLiteral("saved.json"));
        QVERIFY2(d.saveScenario(saved, error), qPrintable(error));
        QVERIFY(readScenarioFile(saved.toStdString()) == opened);
        QVERIFY(!d.saveScenario(scratch->filePath(QStringLiteral("missing/saved.json")), error));
        QVERIFY(error.contains(QStringLiteral("missing/saved.json")));
    }

    // A file the window cannot use is refused with the reason, naming the
    // file, and changes nothing.
    void wrongScenarioFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("text");  // empty: no file at all
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << QByteArray() << "cannot be read";
        QTest::newRow("not JSON") << QByteArray("{\"object\": ") << "not JSON";
        QTest::newRow("a text for a number") << QByteArray(R"({"object": {"x": "a", "y": 1}})") << "object.x";
        QTest::newRow("unknown key") << QByteArray(R"({"objekt": {"x": 1, "y": 1}})") << "objekt";
        QTest::newRow("far away") << QByteArray(R"({"zrk_m": {"x": 1e9, "y": 1}})") << "zrk_m.x";
        QTest::newRow("record without index")
            << QByteArray(R"({"scenario": {}, "run_seed": 3, "records": [{"duration_s": 5, "end_reason": "raid"}]})")
            << "records[0].index";
        QTest::newRow("records without a seed")
            << QByteArray(R"({"scenario": {}, "records": [{"index": 0, "duration_s": 5, "end_reason": "raid"}]})")
            << "run_seed";
    }

    void wrongScenarioFilesChangeNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, said);
        CZarnikDlg& d = *dialog;
        const QString good = scratch->filePath(QStringLiteral("result.json"));
        writeFile(good, kResultDocument);
        QString error;
        QVERIFY(d.openScenario(good, error));
        edit(d, "zrkSLifeEdit")->setText(QStringLiteral("77"));
        const Scenario before = d.currentScenario();

        const QString path = scratch->filePath(QStringLiteral("wrong.json"));
        if (!text.isEmpty())
            writeFile(path, text);
        QVERIFY(!d.openScenario(path, error));
        QVERIFY2(error.contains(said), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("wrong.json")), qPrintable(error));
        QVERIFY(!error.contains(u'\n'));
        QVERIFY(d.currentScenario() == before);
        QCOMPARE(d.openedScenario().battles.size(), std::size_t(2));
        QCOMPARE(d.openedScenario().runSeed, std::optional<std::uint32_t>(21u));
    }

    // A result document is read once: from a FIFO, whose text can be read
    // only once, it opens with its scenario and its battles.
    void resultDocumentOpensFromAFifo()
    {
        CZarnikDlg& d = *dialog;
        const QString fifo = scratch->filePath(QStringLiteral("result.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const auto writeOnce = [&](const QByteArray& text) {
            QFile out(fifo);
            if (out.open(QIODevice::WriteOnly))
                out.write(text);
        };
        std::promise<void> opened;
        auto writer = std::async(std::launch::async, [&, openReturned = opened.get_future()] {
            writeOnce(kResultDocument);
            // A reader that opens the FIFO a second time gets another text.
            if (openReturned.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
                writeOnce(kMovedScenario);
        });
        QString error;
        const bool ok = d.openScenario(fifo, error);
        opened.set_value();
        writer.get();
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(d.zrkMButton().GetMapX(), -80.5);
        QCOMPARE(edit(d, "objectLifeEdit")->text(), QStringLiteral("321"));
        QCOMPARE(d.openedScenario().runSeed, std::optional<std::uint32_t>(21u));
        QCOMPARE(d.openedScenario().battles.size(), std::size_t(2));
    }

    // A document of format version 1 names a record's duration "duration";
    // the records a kept sweep holds are its cells' battles, not the base
    // scenario's, and are not offered.
    void olderAndSweepDocumentsOfferOnlyTheirOwnBattles()
    {
        CZarnikDlg& d = *dialog;
        const QString path = scratch->filePath(QStringLiteral("old.json"));
        QByteArray old = kResultDocument;
        old.replace("\"duration_s\"", "\"duration\"").replace("{\n", "{\n  \"format_version\": 1,\n");
        writeFile(path, old);
        QString error;
        QVERIFY2(d.openScenario(path, error), qPrintable(error));
        QCOMPARE(d.openedScenario().battles.size(), std::size_t(2));
        QCOMPARE(d.openedScenario().battles[1].duration, 1382.0);
        // A document of the present version with the older key is wrong.
        QByteArray mixed = kResultDocument;
        writeFile(path, mixed.replace("\"duration_s\"", "\"duration\""));
        QVERIFY(!d.openScenario(path, error));
        QVERIFY2(error.contains(QStringLiteral("records[0].duration_s")), qPrintable(error));

        QByteArray sweep = kResultDocument;
        writeFile(path, sweep.replace("{\n", "{\n  \"command\": \"sweep\",\n"));
        QVERIFY2(d.openScenario(path, error), qPrintable(error));
        QCOMPARE(d.zrkMButton().GetMapX(), -80.5);
        QVERIFY(d.openedScenario().battles.empty());
    }

    // A result document opens as its scenario and offers its battles; the
    // one chosen plays alone, seeded as in its run.
    void resultDocumentOffersItsBattlesAndPlaysTheChosenOne()
    {
        CZarnikDlg& d = *dialog;
        const QString path = scratch->filePath(QStringLiteral("result.json"));
        writeFile(path, kResultDocument);
        QString error;
        QVERIFY2(d.openScenario(path, error), qPrintable(error));
        QCOMPARE(d.zrkMButton().GetMapX(), -80.5);
        QCOMPARE(edit(d, "objectLifeEdit")->text(), QStringLiteral("321"));
        QCOMPARE(edit(d, "airfieldLifeEdit")->text(), QStringLiteral("111"));
        const OpenedScenario& opened = d.openedScenario();
        QCOMPARE(opened.runSeed, std::optional<std::uint32_t>(21u));
        QCOMPARE(opened.battles.size(), std::size_t(2));

        BattlePicker picker(opened.battles);
        const QAbstractItemModel* table = picker.table()->model();
        QCOMPARE(table->rowCount(), 2);
        auto row = [&](int r) {
            QStringList cells;
            for (int c = 0; c < 3; ++c)
                cells.append(table->index(r, c).data().toString());
            return cells;
        };
        QCOMPARE(row(0), (QStringList{"4", "3116", "Нападение"}));
        QCOMPARE(row(1), (QStringList{"5", "1382", "Объект"}));
        QVERIFY(!picker.chosenIndex());
        picker.selectRow(1);
        picker.accept();
        QCOMPARE(picker.chosenIndex(), std::optional<std::uint64_t>(5));

        // The lives a battle leaves are not the document's: it plays from its own.
        edit(d, "objectLifeEdit")->setText(QStringLiteral("-5"));
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        QVERIFY(d.playRecordedBattle(5));
        QVERIFY(d.isRunInProgress());
        QVERIFY(!d.openScenarioAction()->isEnabled());
        QVERIFY(!d.openScenario(path, error));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(d.openScenarioAction()->isEnabled());

        RecordingHost host;
        const BattleRecord record =
            runBattle(parseScenario(kResultDocument.toStdString(), "result.json"), seeded(battleSeed(21, 5)), &host);
        QStringList expected = toQStrings(host.lines);
        expected += toQStrings(statisticsLines(record.counters, 1));
        QCOMPARE(d.logModel().allLines(), expected);
        QCOMPARE(d.windowTitle(), QStringLiteral("Симулятор боя ПВО — сид 21, бой 1 из 1, первый № 5"));
    }

    // A battle that its run cut at a step limit plays cut again, at the same
    // step, and the run's replay line says so; a document without a limit
    // plays its battles to their end.
    void cutBattlePlaysCutAsItsRunCutIt()
    {
        CZarnikDlg& d = *dialog;
        const QString cut = scratch->filePath(QStringLiteral("cut.json"));
        writeFile(cut, kCutDocument);
        QString error;
        QVERIFY2(d.openScenario(cut, error), qPrintable(error));
        QCOMPARE(d.openedScenario().maxSteps, 250ll);
        BattlePicker picker(d.openedScenario().battles);
        QCOMPARE(picker.table()->model()->index(1, 2).data().toString(), QStringLiteral("Прерван"));

        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        QVERIFY(d.playRecordedBattle(1));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        const QStringList arguments = d.lastRunBatchArguments();
        const qsizetype at = arguments.indexOf(QStringLiteral("--max-steps"));
        QVERIFY2(at >= 0 && arguments.value(at + 1) == QStringLiteral("250"), qPrintable(arguments.join(u' ')));

        RecordingHost host;
        const BattleRecord record = runBattle(Scenario{}, seeded(battleSeed(5, 1), 250), &host);
        QVERIFY(record.cut);
        QStringList expected = toQStrings(host.lines);
        expected += toQStrings(statisticsLines(record.counters, 1));
        QCOMPARE(d.logModel().allLines(), expected);
        QVERIFY(!expected.contains(QStringLiteral("Бой завершён.")));

        // The limit belongs to the document: the next one, without it, lifts it.
        const QString whole = scratch->filePath(QStringLiteral("whole.json"));
        writeFile(whole, kResultDocument);
        QVERIFY2(d.openScenario(whole, error), qPrintable(error));
        QVERIFY(d.playRecordedBattle(4));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kRunTimeoutMs);
        QVERIFY(!d.lastRunBatchArguments().contains(QStringLiteral("--max-steps")));
        QVERIFY(d.logModel().allLines().contains(QStringLiteral("Бой завершён.")));

        // A limit that is not a whole number from 1 is a wrong file.
        for (const char* bad : {"0", "-3", "2.5", "\"250\""}) {
            QByteArray text = kCutDocument;
            text.replace("\"max_steps\": 250", QByteArray("\"max_steps\": ") + bad);
            writeFile(cut, text);
            QVERIFY2(!d.openScenario(cut, error), bad);
            QVERIFY2(error.contains(QStringLiteral("max_steps")), qPrintable(error));
        }
    }

    // A run that completed battles opens the results window on them; one
    // stopped before any ended does not, and the menu shows the last run.
    void resultsWindowOpensWhenARunEnds()
    {
        CZarnikDlg& d = *dialog;
        QVERIFY(!d.resultsAction()->isEnabled());
        d.setRunSeed(4u);
        edit(d, "repeatEdit")->setText(QStringLiteral("2"));
        edit(d, "radarLifeEdit")->setText(QStringLiteral("0"));
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        d.OnStart();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        auto* results = d.findChild<ResultsWindow*>();
        QVERIFY(results);
        QVERIFY(results->isVisible());
        QCOMPARE(results->runLabel()->text(), QStringLiteral("Сид 4, бои № 0–1 (2)"));
        QVERIFY(d.resultsAction()->isEnabled());
        results->close();

        // Stopped before its first battle ended: nothing to show.
        edit(d, "radarLifeEdit")->setText(QStringLiteral("200"));
        startSlowRun();
        d.OnStop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kRunTimeoutMs);
        QVERIFY(!results->isVisible());
        d.resultsAction()->trigger();
        QVERIFY(results->isVisible());
        QCOMPARE(results->runLabel()->text(), QStringLiteral("Сид 4, ни одного завершённого боя, серия остановлена"));
    }

    // The context menu's entries as a user answers their dialogs: the seed
    // typed (and a wrong one refused with a message), the log and the
    // scenario saved, a result document opened and a battle picked from it.
    void contextMenuEntriesDoWhatTheySay()
    {
        CZarnikDlg& d = *dialog;
        {
            ModalAnswers answers({[](QWidget* w) {
                auto* input = qobject_cast<QInputDialog*>(w);
                QVERIFY(input);
                input->setTextValue(QStringLiteral("123"));
                input->accept();
            }});
            d.runSeedAction()->trigger();
            QCOMPARE(answers.answered(), std::size_t(1));
        }
        QCOMPARE(d.runSeed(), std::optional<std::uint32_t>(123u));
        // A wrong seed: the message goes over the box, which stays open
        // with what was typed; put right, it is taken.
        QString message;
        QString keptText;
        bool keptOpen = false;
        {
            ModalAnswers answers({[](QWidget* w) {
                                      auto* input = qobject_cast<QInputDialog*>(w);
                                      QVERIFY(input);
                                      input->setTextValue(QStringLiteral("12x"));
                                      // OK is pressed once this answer has returned.
                                      QTimer::singleShot(0, input, [input] { input->accept(); });
                                  },
                                  readMessage(message),
                                  [&](QWidget* w) {
                                      auto* input = qobject_cast<QInputDialog*>(w);
                                      QVERIFY(input);
                                      keptOpen = input->isVisible();
                                      keptText = input->textValue();
                                      QCOMPARE(d.runSeed(), std::optional<std::uint32_t>(123u));
                                      input->setTextValue(QStringLiteral("77"));
                                      input->accept();
                                  }});
            d.runSeedAction()->trigger();
            QCOMPARE(answers.answered(), std::size_t(3));
        }
        QVERIFY(message.contains(QStringLiteral("12x")));
        QVERIFY(keptOpen);
        QCOMPARE(keptText, QStringLiteral("12x"));
        QCOMPARE(d.runSeed(), std::optional<std::uint32_t>(77u));

        const QString scenario = scratch->filePath(QStringLiteral("saved.json"));
        {
            ModalAnswers answers({chooseFile(scenario)});
            d.saveScenarioAction()->trigger();
        }
        QVERIFY(readScenarioFile(scenario.toStdString()) == Scenario());

        const QString result = scratch->filePath(QStringLiteral("result.json"));
        writeFile(result, kResultDocument);
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        {
            ModalAnswers answers({chooseFile(result), [](QWidget* w) {
                                      auto* picker = qobject_cast<BattlePicker*>(w);
                                      QVERIFY(picker);
                                      picker->selectRow(0);
                                      picker->accept();
                                  }});
            d.openScenarioAction()->trigger();
            QCOMPARE(answers.answered(), std::size_t(2));
        }
        QCOMPARE(d.zrkMButton().GetMapX(), -80.5);
        QVERIFY(d.isRunInProgress());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(d.windowTitle().endsWith(QStringLiteral("сид 21, бой 1 из 1, первый № 4")));

        const QString log = scratch->filePath(QStringLiteral("log.txt"));
        {
            ModalAnswers answers({chooseFile(log)});
            d.saveLogAction()->trigger();
        }
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), d.logModel().rowCount());

        // A file that cannot be used: a message that names it, nothing changed.
        const QString wrong = scratch->filePath(QStringLiteral("wrong.json"));
        writeFile(wrong, "[1, 2]");
        const Scenario before = d.currentScenario();
        message.clear();
        {
            ModalAnswers answers({chooseFile(wrong), readMessage(message)});
            d.openScenarioAction()->trigger();
            QCOMPARE(answers.answered(), std::size_t(2));
        }
        QVERIFY2(message.contains(QStringLiteral("wrong.json")), qPrintable(message));
        QVERIFY(d.currentScenario() == before);
    }

    void dialogStaysResponsiveDuringARun()
    {
        CZarnikDlg& d = *dialog;
        startSlowRun();
        CItemButton& b = d.zrkSButton();
        const QPoint start = b.pos();
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(25, 25));
        QTest::mouseMove(&b, QPoint(30, 22));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(30, 22));
        QCOMPARE(b.pos(), start + QPoint(5, -3));
        trackbar(d)->setValue(50);
        QCOMPARE(dialog->stepDelay(), 50);
        QCOMPARE(edit(d, "speedEdit")->text(), QStringLiteral("20"));
        QVERIFY(d.isRunInProgress());
        QVERIFY(!d.shownFrame().isNull());
        d.reject();
    }

    // Every way of closing the dialog during a run stops the run at its next
    // step and waits for the battle thread.
    void closingDuringARunStopsItAndWaits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Выход") << "exit";
        QTest::newRow("close box") << "close";
        QTest::newRow("destroyed") << "destroy";
    }

    void closingDuringARunStopsItAndWaits()
    {
        QFETCH(QString, how);
        CZarnikDlg& d = *dialog;
        startSlowRun();
        if (how == u"exit") {
            QTest::mouseClick(button(d, "exitButton"), Qt::LeftButton);
        } else if (how == u"close") {
            d.close();
        } else {
            dialog.reset();
            // Whatever the battle thread had posted is dropped with the dialog.
            QTest::qWait(50);
            return;
        }
        QVERIFY(!d.isVisible());
        QVERIFY(!d.isRunInProgress());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QTest::qWait(50);
    }

    // Enter confirms what was typed and nothing more: in an edit box or on
    // the log it neither ends the program nor stops the run going on.
    void enterInABoxNeverClosesNorStops_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::newRow("idle, repeat box, Return") << false << "repeatEdit" << int(Qt::Key_Return);
        QTest::newRow("idle, life box, keypad Enter") << false << "objectLifeEdit" << int(Qt::Key_Enter);
        QTest::newRow("running, repeat box, Return") << true << "repeatEdit" << int(Qt::Key_Return);
        QTest::newRow("running, life box, Return") << true << "zrkMLifeEdit" << int(Qt::Key_Return);
        QTest::newRow("running, log, Return") << true << "logList" << int(Qt::Key_Return);
    }

    void enterInABoxNeverClosesNorStops()
    {
        QFETCH(bool, running);
        QFETCH(QString, focus);
        QFETCH(int, key);
        CZarnikDlg& d = *dialog;
        if (running)
            startSlowRun();
        QWidget* target = d.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::qWait(50);
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), 0);
        QCOMPARE(d.isRunInProgress(), running);
    }

    void enterOnTheStartButtonStartsARun()
    {
        CZarnikDlg& d = *dialog;
        edit(d, "repeatEdit")->setText(QStringLiteral("1"));
        edit(d, "radarLifeEdit")->setText(QStringLiteral("0"));
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        button(d, "startButton")->setFocus();
        QTest::keyClick(button(d, "startButton"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(d.isVisible());
    }

    void mapShowsTheRadarWhenNoBattleRuns()
    {
        const QImage image = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb blue = qRgb(0, 0, 255);
        const QRgb white = qRgb(255, 255, 255);
        const int x0 = static_cast<int>(mapToPixelX(0));
        const int y0 = static_cast<int>(mapToPixelY(0));
        // The marker with its black outline, filled blue.
        QCOMPARE(image.pixel(x0 - 2, y0 - 2), blue);
        QCOMPARE(image.pixel(x0 - 3, y0 - 1), qRgb(0, 0, 0));
        // The range circle, and white map inside and outside it.
        const double a = 0.5;
        const int cx = static_cast<int>(mapToPixelX(0) + mapToPixelLengthX(300) * std::cos(a));
        const int cy = static_cast<int>(mapToPixelY(0) - mapToPixelLengthY(300) * std::sin(a));
        bool circle = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                circle = circle || image.pixel(cx + dx, cy + dy) == blue;
        QVERIFY(circle);
        QCOMPARE(image.pixel(static_cast<int>(mapToPixelX(150)), static_cast<int>(mapToPixelY(100))), white);
        QCOMPARE(image.pixel(static_cast<int>(mapToPixelX(420)), static_cast<int>(mapToPixelY(-380))), white);
        // No axes without a battle; the margin strip keeps the window colour.
        QCOMPARE(image.pixel(static_cast<int>(mapToPixelX(250)), y0), white);
        QVERIFY(image.pixel(5, 5) != white);
    }

    void aboutBoxOpensFromTheContextMenu()
    {
        const QStringList menuTexts = contextMenuTexts(*dialog);
        QCOMPARE(menuTexts, (QStringList{QStringLiteral("Открыть сценарий..."), QStringLiteral("Сохранить сценарий..."),
                                         QStringLiteral("Расставить по умолчанию"), QStringLiteral("Сид серии..."),
                                         QStringLiteral("Параметры модели..."), QStringLiteral("Вернуть жизни сценария"), QStringLiteral("Результаты серии..."),
                                         QStringLiteral("Копировать команду повтора"),
                                         QStringLiteral("Сохранить журнал..."), QStringLiteral("&About Zarnik...")}));
        QCOMPARE(dialog->aboutAction()->text(), QStringLiteral("&About Zarnik..."));

        QString title;
        QStringList texts;
        bool okIsDefault = false;
        QSize size;
        QTimer::singleShot(0, this, [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (!about)
                return;
            title = about->windowTitle();
            size = about->size();
            for (QLabel* l : about->findChildren<QLabel*>())
                texts.append(l->text());
            for (QPushButton* b : about->findChildren<QPushButton*>()) {
                texts.append(b->text());
                okIsDefault = b->isDefault();
            }
            about->accept();
        });
        dialog->aboutAction()->trigger();
        QCOMPARE(title, QStringLiteral("About Zarnik"));
        QCOMPARE(texts, (QStringList{QStringLiteral("Zarnik Version 1.0"), QStringLiteral("OK")}));
        QVERIFY(okIsDefault);
        const DialogUnits du(dialog->font());
        QCOMPARE(size, QSize(du.x(180), du.y(55)));
    }

    // Grabbed after a few steps of a run: the map shows the battle's picture;
    // the margin strip keeps the window's colour, as without a battle.
    void screenshotGrabsTheWindowInTheMiddleOfABattle()
    {
        dialog.reset();
        const QString file = scratch->filePath(QStringLiteral("shot.png"));
        QCOMPARE(CZarnikApp::RunScreenshot(file, 5, 7u), 0);
        QImage shot(file, "PNG");
        QVERIFY(!shot.isNull());
        CZarnikDlg reference;
        QCOMPARE(shot.size(), reference.size());
        QVERIFY(shot.convertToFormat(QImage::Format_RGB32).pixel(3, 3) != qRgb(255, 255, 255));
        QCOMPARE(shot.convertToFormat(QImage::Format_RGB32).pixel(g_mapLeftMargin, g_mapTopMargin), qRgb(255, 255, 255));
        // The axes are part of a battle's picture only.
        const int x = static_cast<int>(mapToPixelX(250));
        const int y = static_cast<int>(mapToPixelY(0));
        QCOMPARE(shot.convertToFormat(QImage::Format_RGB32).pixel(x, y), qRgb(0, 128, 0));

        QCOMPARE(CZarnikApp::RunScreenshot(scratch->filePath(QStringLiteral("missing/shot.png")), 2, 7u), 1);
    }

    // Escape never ends the program: during a run it stops the run as the
    // stop button does (the statistics of the battles completed follow),
    // wherever the focus is; without a run it does nothing.
    void escapeStopsARunAndNeverCloses_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("idle, dialog") << false << "" << Qt::KeyboardModifiers();
        QTest::newRow("idle, life box") << false << "zrkSLifeEdit" << Qt::KeyboardModifiers();
        QTest::newRow("idle, Shift") << false << "" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("running, dialog") << true << "" << Qt::KeyboardModifiers();
        QTest::newRow("running, repeat box") << true << "repeatEdit" << Qt::KeyboardModifiers();
        QTest::newRow("running, log") << true << "logList" << Qt::KeyboardModifiers();
        QTest::newRow("running, Ctrl") << true << "" << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void escapeStopsARunAndNeverCloses()
    {
        QFETCH(bool, running);
        QFETCH(QString, focus);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        CZarnikDlg& d = *dialog;
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        if (running)
            startSlowRun();
        QWidget* target = focus.isEmpty() ? static_cast<QWidget*>(&d) : d.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape, modifiers);
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), 0);
        if (running) {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
            QVERIFY(d.windowTitle().endsWith(QStringLiteral("остановлен")));
            QVERIFY(d.logModel().allLines().contains(QStringLiteral("STATISTICS:")));
            // A second Escape, with no run, changes nothing.
            QTest::keyClick(target, Qt::Key_Escape);
        }
        QTest::qWait(50);
        QVERIFY(d.isVisible());
        QCOMPARE(finished.count(), running ? 1 : 0);
    }

    // A replayed battle's first battle and step limit hold, shown plainly,
    // until a file is opened or the seed is set.
    void replayStateIsShownAndClearedByOpeningOrTheSeed_data()
    {
        QTest::addColumn<QString>("clearedBy");
        QTest::newRow("scenario file") << "scenario";
        QTest::newRow("result document") << "document";
        QTest::newRow("seed typed") << "seed";
        QTest::newRow("seed emptied") << "no seed";
    }

    void replayStateIsShownAndClearedByOpeningOrTheSeed()
    {
        QFETCH(QString, clearedBy);
        CZarnikDlg& d = *dialog;
        auto* label = d.findChild<QLabel*>(QStringLiteral("replayLabel"));
        QVERIFY(label);
        QVERIFY(!label->isVisible());
        const QString cut = scratch->filePath(QStringLiteral("cut.json"));
        writeFile(cut, kCutDocument);
        QString error;
        QVERIFY2(d.openScenario(cut, error), qPrintable(error));
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        QVERIFY(d.playRecordedBattle(1));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(d.replayStateHolds());
        QVERIFY(label->isVisible());
        QVERIFY2(label->text().contains(QStringLiteral("№ 1")) && label->text().contains(QStringLiteral("250")),
                 qPrintable(label->text()));
        // An icon under the notice is still the one a click takes.
        const QPoint under = label->geometry().center();
        d.objectButton().placeAt((under.x() - mapToPixelX(0)) / mapToPixelLengthX(1),
                                 (mapToPixelY(0) - under.y()) / mapToPixelLengthY(1));
        QCOMPARE(d.childAt(under), static_cast<QWidget*>(&d.objectButton()));

        if (clearedBy == u"scenario") {
            const QString moved = scratch->filePath(QStringLiteral("moved.json"));
            writeFile(moved, kMovedScenario);
            QVERIFY2(d.openScenario(moved, error), qPrintable(error));
        } else if (clearedBy == u"document") {
            const QString whole = scratch->filePath(QStringLiteral("whole.json"));
            writeFile(whole, kResultDocument);
            QVERIFY2(d.openScenario(whole, error), qPrintable(error));
        } else {
            QVERIFY(d.setRunSeedText(clearedBy == u"seed" ? QStringLiteral("31") : QString(), error));
        }
        QVERIFY(!d.replayStateHolds());
        QVERIFY(!label->isVisible());
        // The title still tells the run that played battle 1.
        QVERIFY(d.windowTitle().contains(QStringLiteral("бой 1 из 1, первый № 1")));
        edit(d, "repeatEdit")->setText(QStringLiteral("1"));
        edit(d, "radarLifeEdit")->setText(QStringLiteral("0"));
        d.OnStart();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kRunTimeoutMs);
        const QStringList arguments = d.lastRunBatchArguments();
        QVERIFY2(!arguments.contains(QStringLiteral("--first-battle")) && !arguments.contains(QStringLiteral("--max-steps")),
                 qPrintable(arguments.join(u' ')));
        QVERIFY(!d.windowTitle().contains(QStringLiteral("первый №")));
    }

    // The window grows and shrinks: the column keeps to the right edge, the
    // log to the bottom, the map takes the rest, every unit keeps its map
    // point (a dragged one too), and a run draws at the new size.
    void resizedWindowScalesTheMap_data()
    {
        QTest::addColumn<QSize>("grow");
        QTest::newRow("wider and higher") << QSize(400, 300);
        QTest::newRow("narrower and lower") << QSize(-150, -120);
        QTest::newRow("as low as it goes") << QSize(0, -1000);
    }

    void resizedWindowScalesTheMap()
    {
        QFETCH(QSize, grow);
        CZarnikDlg& d = *dialog;
        const QSize before = d.size();
        QPushButton* start = button(d, "startButton");
        QListView* log = logList(d);
        const int startFromRight = d.width() - start->x();
        const int logFromBottom = d.height() - log->y();
        QTest::mousePress(&d.zrkSButton(), Qt::LeftButton, {}, QPoint(25, 25));
        QTest::mouseMove(&d.zrkSButton(), QPoint(40, 33));
        QTest::mouseRelease(&d.zrkSButton(), Qt::LeftButton, {}, QPoint(40, 33));
        const double draggedX = d.zrkSButton().GetMapX();
        const double draggedY = d.zrkSButton().GetMapY();
        const Scenario placed = d.currentScenario();

        d.resize((before + grow).expandedTo(d.minimumSize()));
        QCoreApplication::processEvents();
        QCOMPARE(g_dialogClientWidth, d.width());
        QCOMPARE(g_dialogClientHeight, d.height());
        QCOMPARE(d.width() - start->x(), startFromRight);
        QCOMPARE(d.height() - log->y(), logFromBottom);
        QCOMPARE(g_mapRightMargin, startFromRight);
        QCOMPARE(g_mapBottomMargin, logFromBottom);
        // Every control of the column within the window, none over another.
        for (const char* name : {"startButton", "exitButton", "objectLifeEdit", "radarLifeEdit", "repeatEdit"})
            QVERIFY2(d.rect().contains(d.findChild<QWidget*>(QString::fromLatin1(name))->geometry()), name);
        // The column's labels go with their boxes.
        for (QLabel* l : d.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (!l->text().isEmpty() && l->objectName() != u"replayLabel")
                QVERIFY2(l->x() > start->x() - 10 && l->x() < start->x() + 10, qPrintable(l->text()));
        const QRect repeat = edit(d, "repeatEdit")->geometry();
        QVERIFY(!repeat.intersects(log->geometry()));
        QVERIFY(d.rect().contains(log->geometry()));
        QVERIFY(d.currentScenario() == placed);
        QCOMPARE(d.zrkSButton().GetMapX(), draggedX);
        QCOMPARE(d.zrkSButton().GetMapY(), draggedY);
        QCOMPARE(d.objectButton().x(), static_cast<int>(mapToPixelX(30) - 8));
        QCOMPARE(d.objectButton().y(), static_cast<int>(mapToPixelY(20) - 8));

        edit(d, "repeatEdit")->setText(QStringLiteral("1"));
        startSlowRun();
        const qreal ratio = d.devicePixelRatioF();
        QCOMPARE(d.shownFrame().size(),
                 (QSizeF(d.width() - g_mapRightMargin, d.height() - g_mapBottomMargin) * ratio).toSize());
        // Back to the default size during the run: the next steps follow it.
        d.resize(before);
        QTRY_COMPARE_WITH_TIMEOUT(
            d.shownFrame().size(),
            (QSizeF(before.width() - g_mapRightMargin, before.height() - g_mapBottomMargin) * ratio).toSize(),
            kRunTimeoutMs);
        d.OnStop();
        QTRY_VERIFY_WITH_TIMEOUT(!d.isRunInProgress(), kRunTimeoutMs);
        QVERIFY(d.currentScenario() == placed);
    }

    // On a screen with a device pixel ratio the battle is drawn in device
    // pixels, the map area of the window pixel for pixel.
    void battleIsDrawnAtTheDevicePixelRatio()
    {
        CZarnikDlg& d = *dialog;
        const qreal ratio = d.devicePixelRatioF();
        startSlowRun();
        const QImage frame = d.shownFrame();
        const QSize logical(d.width() - g_mapRightMargin, d.height() - g_mapBottomMargin);
        QCOMPARE(frame.size(), (QSizeF(logical) * ratio).toSize());
        const QImage shot = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), (QSizeF(d.size()) * ratio).toSize());
        // The frame's map area is the window's, device pixel for device
        // pixel (away from the icons over it).
        const int k = static_cast<int>(ratio);
        const QRect probe(k * 20, k * 400, k * 100, k * 60);
        for (int y = probe.top(); y <= probe.bottom(); ++y)
            for (int x = probe.left(); x <= probe.right(); ++x)
                QCOMPARE(shot.pixel(x, y), frame.pixel(x, y));
        d.OnStop();
        QTRY_VERIFY_WITH_TIMEOUT(!d.isRunInProgress(), kRunTimeoutMs);
    }

    // A unit beyond the map has its button at the map's edge, pointing at
    // it; it reads back its exact point and drags back onto the map.
    void offMapUnitsAreMarkedAtTheMapsEdge_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("far right") << 90000.0 << 0.0;
        QTest::newRow("far left and down") << -90000.0 << -90000.0;
        QTest::newRow("just above") << 100.0 << 430.0;
    }

    void offMapUnitsAreMarkedAtTheMapsEdge()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        CZarnikDlg& d = *dialog;
        Scenario s;
        s.zrkM = Point3(x, y, 0);
        s.airfield = Point3(x, y, 0);
        d.showScenario(s);
        const QRect area = mapArea(dialogClientRect());
        for (CItemButton* b : {static_cast<CItemButton*>(&d.zrkMButton()), static_cast<CItemButton*>(&d.airfieldButton())}) {
            QVERIFY(b->isVisible());
            QVERIFY(b->isOffMapMarker());
            QVERIFY(area.contains(b->geometry()));
            QCOMPARE(b->GetMapX(), x);
            QCOMPARE(b->GetMapY(), y);
            // The arrow points from the marker towards the unit's pixel.
            const QPointF towards = QPointF(mapToPixelX(x), mapToPixelY(y)) - QRectF(b->geometry()).center();
            QVERIFY(QPointF::dotProduct(b->offMapDirection(), towards) > 0.9 * std::hypot(towards.x(), towards.y()));
            const QImage icon = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
            bool black = false;
            for (int py = 0; py < icon.height(); ++py)
                for (int px = 0; px < icon.width(); ++px)
                    black = black || icon.pixel(px, py) == qRgb(0, 0, 0);
            QVERIFY(black);
        }
        QVERIFY(!d.objectButton().isOffMapMarker());
        QVERIFY(dialog->collectScenario());
        QVERIFY(dialog->runScenario().zrkM == Point3(x, y, 0));

        // Dragged towards the middle, the marker becomes the unit's icon.
        CItemButton& b = d.zrkMButton();
        const QPoint grab(25, 25);
        const QPoint inwards = QPoint(area.center() - b.geometry().center()) / 2;
        QTest::mousePress(&b, Qt::LeftButton, {}, grab);
        QTest::mouseMove(&b, grab + inwards);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, grab + inwards);
        QVERIFY(!b.isOffMapMarker());
        QVERIFY(std::fabs(b.GetMapX()) < 500 && std::fabs(b.GetMapY()) < 420);
    }

    // After a run the lives left over go back, in one click, to those of
    // the scenario opened last, or to the defaults before any.
    void livesGoBackToTheScenariosOrTheDefaults()
    {
        CZarnikDlg& d = *dialog;
        const char* boxes[] = {"objectLifeEdit", "radarLifeEdit", "zrkMLifeEdit", "zrkSLifeEdit", "airfieldLifeEdit"};
        auto lives = [&] {
            QStringList shown;
            for (const char* b : boxes)
                shown.append(edit(d, b)->text());
            return shown;
        };
        for (const char* b : boxes)
            edit(d, b)->setText(QStringLiteral("-37"));
        d.restoreLivesAction()->trigger();
        QCOMPARE(lives(), (QStringList{"500", "200", "600", "500", "200"}));

        const QString moved = scratch->filePath(QStringLiteral("moved.json"));
        writeFile(moved, kMovedScenario);
        QString error;
        QVERIFY2(d.openScenario(moved, error), qPrintable(error));
        edit(d, "repeatEdit")->setText(QStringLiteral("1"));
        QVERIFY(runToItsEnd());
        QVERIFY(lives() != (QStringList{"410", "230", "570", "480", "190"}));
        d.restoreLivesAction()->trigger();
        QCOMPARE(lives(), (QStringList{"410", "230", "570", "480", "190"}));
    }

    // An icon dragged during a run is marked as the next run's position
    // until that run starts or the battle's picture goes.
    void iconDraggedDuringARunIsMarkedAsTheNextRunsPosition()
    {
        CZarnikDlg& d = *dialog;
        startSlowRun();
        CItemButton& b = d.objectButton();
        QVERIFY(!b.nextRunMark());
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseMove(&b, QPoint(30, 20));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(30, 20));
        QVERIFY(b.nextRunMark());
        QVERIFY(!d.zrkMButton().nextRunMark());
        // The frame is drawn over the icon: grey dashes on its edge.
        const QImage icon = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dashes = 0;
        for (int x = 0; x < icon.width(); ++x)
            dashes += (icon.pixel(x, 0) == qRgb(60, 60, 60)) + (icon.pixel(x, icon.height() - 1) == qRgb(60, 60, 60));
        QVERIFY2(dashes > icon.width() / 2, qPrintable(QString::number(dashes)));
        d.OnStop();
        QTRY_VERIFY_WITH_TIMEOUT(!d.isRunInProgress(), kRunTimeoutMs);
        // Still over the stopped battle's picture, still marked.
        QVERIFY(b.nextRunMark());
        const double x = b.GetMapX();
        edit(d, "radarLifeEdit")->setText(QStringLiteral("0"));
        edit(d, "repeatEdit")->setText(QStringLiteral("1"));
        QVERIFY(runToItsEnd());
        QVERIFY(!b.nextRunMark());
        QCOMPARE(d.runScenario().object.x, x);
    }

    // The end of a run shows the results beside the main window, which
    // keeps the focus; the window can be told not to open by itself. The
    // replay command is in it and goes to the clipboard from the menu.
    void resultsOpenBesideWithoutTheFocusAndCarryTheReplayCommand()
    {
        CZarnikDlg& d = *dialog;
        QVERIFY(!d.copyReplayAction()->isEnabled());
        d.setRunSeed(4u);
        edit(d, "repeatEdit")->setText(QStringLiteral("2"));
        edit(d, "radarLifeEdit")->setText(QStringLiteral("0"));
        QVERIFY(runToItsEnd());
        auto* results = d.findChild<ResultsWindow*>();
        QVERIFY(results && results->isVisible());
        // Shown without taking the focus (which the X server test sees kept).
        QVERIFY(results->testAttribute(Qt::WA_ShowWithoutActivating));
        // The screen has room on the right of the main window.
        QVERIFY2(results->frameGeometry().left() > d.frameGeometry().right(),
                 qPrintable(QStringLiteral("%1 %2").arg(results->frameGeometry().left()).arg(d.frameGeometry().right())));
        QVERIFY(!results->frameGeometry().intersects(d.frameGeometry()));

        const QString command = QStringLiteral("zarnik-batch ") + d.lastRunBatchArguments().join(u' ');
        QCOMPARE(results->replayCommandEdit()->text(), command);
        QVERIFY(results->replayCommandEdit()->isReadOnly());
        QVERIFY(d.copyReplayAction()->isEnabled());
        QGuiApplication::clipboard()->clear();
        d.copyReplayAction()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), command);

        // Told not to open after a run, it stays closed until asked for.
        results->openAfterRunBox()->setChecked(false);
        results->close();
        QVERIFY(!d.resultsOpenAfterRun());
        d.setRunSeed(5u);
        QVERIFY(runToItsEnd());
        QTest::qWait(50);
        QVERIFY(!results->isVisible());
        d.resultsAction()->trigger();
        QVERIFY(results->isVisible());
        QVERIFY(results->replayCommandEdit()->text().startsWith(QStringLiteral("zarnik-batch --seed 5 ")));
    }

private:
    // Starts a run and waits for its end, which must come once; false when
    // it did not come in time.
    bool runToItsEnd()
    {
        QSignalSpy finished(dialog.get(), &CZarnikDlg::runFinished);
        dialog->OnStart();
        return QTest::qWaitFor([&] { return finished.count() == 1; }, kRunTimeoutMs);
    }

    // A run of one battle that a radar without life ends before its first
    // step, played to its end: a short log that ends in the statistics.
    bool runOneShortBattle()
    {
        edit(*dialog, "repeatEdit")->setText(QStringLiteral("1"));
        edit(*dialog, "radarLifeEdit")->setText(QStringLiteral("0"));
        return runToItsEnd();
    }

    // A run of ten battles at 200 ms a step, under way.
    void startSlowRun()
    {
        CZarnikDlg& d = *dialog;
        trackbar(d)->setValue(200);
        d.OnStart();
        QVERIFY(d.isRunInProgress());
        QTRY_VERIFY_WITH_TIMEOUT(!d.shownFrame().isNull() || !d.isRunInProgress(), kRunTimeoutMs);
        QVERIFY(!d.shownFrame().isNull());
        QVERIFY(d.isRunInProgress());
    }

    std::unique_ptr<CZarnikDlg> dialog;
    // A folder of the test's own for the files it writes and opens.
    std::unique_ptr<QTemporaryDir> scratch;
};

QTEST_MAIN(TestMainDialog)
#include "test_main_dialog.moc"
