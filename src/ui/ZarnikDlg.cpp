#include "ui/ZarnikDlg.h"

#include "model/World.h"
#include "ui/AboutDlg.h"
#include "ui/DialogUnits.h"
#include "ui/DigitsEdit.h"
#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"
#include "ui/ZarnikIcon.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <climits>
#include <ctime>

CZarnikDlg* g_mainDialog = nullptr;

namespace {

// The dialog's size in dialog units.
constexpr int kDialogWidthDu = 461;
constexpr int kDialogHeightDu = 388;

}  // namespace

CZarnikDlg::CZarnikDlg(QWidget* parent) : QDialog(parent), m_hIcon(zarnikIcon())
{
    setWindowTitle(QStringLiteral("Симулятор боя ПВО"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    setFixedSize(du.x(kDialogWidthDu), du.y(kDialogHeightDu));
    // The map transforms read the client size; it never changes.
    setDialogClientSize(width(), height());

    createControls();

    connect(&m_battle, &DialogBattleHost::linesAdded, this, &CZarnikDlg::onLinesAdded);
    connect(&m_battle, &DialogBattleHost::livesChanged, this, &CZarnikDlg::onLivesChanged);
    connect(&m_battle, &DialogBattleHost::frameReady, this, &CZarnikDlg::onFrameReady);
    connect(&m_battle, &DialogBattleHost::runFinished, this, &CZarnikDlg::onRunFinished);

    OnInitDialog();
}

CZarnikDlg::~CZarnikDlg()
{
    // Nothing the battle thread hands over reaches a dialog that is going.
    disconnect(&m_battle, nullptr, this, nullptr);
    m_battle.stop();
}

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
    m_startButton = new QPushButton(QStringLiteral("Начало боя"), this);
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
    m_speedEdit->setReadOnly(true);
    label("Повторять:", 403, 247, 39, 8);
    m_repeatEdit = edit("repeatEdit", 404, 258, 50, 14);

    m_logList = new QListView(this);
    m_logList->setObjectName(QStringLiteral("logList"));
    m_logList->setGeometry(du.rect(7, 277, 447, 104));
    m_logList->setModel(&m_logModel);
    m_logList->setUniformItemSizes(true);
    m_logList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_logList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(m_startButton, &QPushButton::clicked, this, &CZarnikDlg::OnStart);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);

    m_aboutAction = new QAction(QStringLiteral("&About Zarnik..."), this);
    connect(m_aboutAction, &QAction::triggered, this, &CZarnikDlg::showAboutBox);
}

void CZarnikDlg::OnInitDialog()
{
    setWindowIcon(m_hIcon);

    // The trackbar: range 1..200 with a tick at each end, delay 1 ms.
    m_speedTrackbar->setRange(1, 200);
    m_speedTrackbar->setTickInterval(199);
    m_speedTrackbar->setPageStep(39);
    g_stepDelayMs = 1;
    m_speedTrackbar->setValue(1);
    m_speedEdit->setText(QString::number(1000 / g_stepDelayMs.load()));
    connect(m_speedTrackbar, &QSlider::valueChanged, this, &CZarnikDlg::OnHScroll);

    g_repeatCount = 10;
    m_repeatEdit->setText(QString::number(10));

    // Placed with the margins as they stand; they are measured only below.
    m_objectButton.CreateAt(30, 20, this);
    m_zrkMButton.CreateAt(-100, 50, this);
    m_zrkSButton.CreateAt(-150, 20, this);
    m_fighterBaseButton.CreateAt(-400, 40, this);
    m_bomberBaseButton.CreateAt(-400, 20, this);
    m_airfieldButton.CreateAt(30, -60, this);

    m_objectLifeEdit->setText(QString::number(500));
    m_radarLifeEdit->setText(QString::number(200));
    m_zrkMLifeEdit->setText(QString::number(600));
    m_zrkSLifeEdit->setText(QString::number(500));
    m_airfieldLifeEdit->setText(QString::number(200));

    measureMapMargins(this);

    m_startButton->setFocus();
}

void CZarnikDlg::OnHScroll(int position)
{
    g_stepDelayMs = position;
    m_speedEdit->setText(QString::number(1000 / position));
}

void CZarnikDlg::collectScenario()
{
    g_zrkMPosition = Point3(m_zrkMButton.GetMapX(), m_zrkMButton.GetMapY(), 0);
    g_zrkSPosition = Point3(m_zrkSButton.GetMapX(), m_zrkSButton.GetMapY(), 0);
    g_fighterBasePosition = Point3(m_fighterBaseButton.GetMapX(), m_fighterBaseButton.GetMapY(), 0);
    g_bomberBasePosition = Point3(m_bomberBaseButton.GetMapX(), m_bomberBaseButton.GetMapY(), 0);
    g_airfieldPosition = Point3(m_airfieldButton.GetMapX(), m_airfieldButton.GetMapY(), 0);
    g_objectPosition = Point3(m_objectButton.GetMapX(), m_objectButton.GetMapY(), 0);

    // The five lives replace whatever is left from before: a run stopped
    // early never reaches the statistics that empty the list.
    g_initialLives.clear();
    for (CDigitsEdit* e : {m_objectLifeEdit, m_radarLifeEdit, m_zrkMLifeEdit, m_zrkSLifeEdit, m_airfieldLifeEdit})
        g_initialLives.push_back(static_cast<double>(readSignedInt(e->text())));

    // A count beyond the range of int means as many battles as int can count.
    const unsigned repeat = readUnsignedInt(m_repeatEdit->text());
    g_repeatCount = repeat > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(repeat);
}

void CZarnikDlg::OnStart()
{
    // One run at a time: a press during a run changes nothing.
    if (m_battle.isRunning()) {
        QApplication::beep();
        return;
    }
    collectScenario();
    const std::uint32_t seed = m_runSeed ? *m_runSeed : static_cast<std::uint32_t>(std::time(nullptr));
    m_battle.start(seed);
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

void CZarnikDlg::onLivesChanged(Lives lives)
{
    m_objectLifeEdit->setText(QString::number(lives.object));
    m_radarLifeEdit->setText(QString::number(lives.radar));
    m_zrkSLifeEdit->setText(QString::number(lives.zrkS));
    m_zrkMLifeEdit->setText(QString::number(lives.zrkM));
    m_airfieldLifeEdit->setText(QString::number(lives.airfield));
}

void CZarnikDlg::onFrameReady(const QImage& frame, const QRegion& changed)
{
    m_frame = frame;
    update(changed);
}

void CZarnikDlg::onRunFinished()
{
    emit runFinished();
    // With no battle running the map is the map of no battle again.
    m_frame = QImage();
    update();
}

void CZarnikDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_frame.isNull()) {
        painter.drawImage(0, 0, m_frame);
        return;
    }
    paintStaticMap(painter);
}

void CZarnikDlg::paintStaticMap(QPainter& painter)
{
    GdiPainter dc(painter);
    fillMapArea(dc, rect());
    {
        // The radar marker at the origin.
        SelectedPen pen(dc, QColor(0, 0, 0));
        SelectedBrush brush(dc, QColor(0, 0, 255));
        dc.ellipse(static_cast<int>(mapToPixelX(0) - 3), static_cast<int>(mapToPixelY(0) - 3),
                   static_cast<int>(mapToPixelX(0) + 3), static_cast<int>(mapToPixelY(0) + 3));
    }
    // The radar's range circle of 300 map units.
    SelectedPen pen(dc, QColor(0, 0, 255));
    const int cx = static_cast<int>(mapToPixelX(0));
    const int cy = static_cast<int>(mapToPixelY(0));
    dc.arc(static_cast<int>(mapToPixelX(-300)), static_cast<int>(mapToPixelY(-300)),
           static_cast<int>(mapToPixelX(300)), static_cast<int>(mapToPixelY(300)), cx, cy, cx, cy);
}

void CZarnikDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(m_aboutAction);
    menu.exec(event->globalPos());
}

void CZarnikDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A focused push button takes Enter; anywhere else it ends the
            // dialog, as there is no default button.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                button->click();
            else
                accept();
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
