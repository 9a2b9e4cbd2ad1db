/*
 * Builds a window of charts, a table and a command line once, then refills it for each run it is
 * given. The constructor creates the widgets with empty charts and blank table cells, and
 * showResults writes the label, the three charts and the table from one RunResults. The bar charts
 * go through showBars, while the line chart is put together in showResults; both get their
 * vertical axis from countAxis. The replay command and the check box are set by calls of their
 * own, so a caller that shows a new run must also pass its command.
 */
#include "ui/ResultsWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>

namespace {

// The view takes ownership of the new chart, and the parent owns the view, so neither needs
// deleting by hand. The name becomes the object name by which the view can be looked up.
QChartView* chartView(const char* name, bool legend, QWidget* parent)
{
    auto* view = new QChartView(new QChart(), parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(380, 320);
    view->chart()->legend()->setVisible(legend);
    view->chart()->legend()->setAlignment(Qt::AlignBottom);
    return view;
}

// A value axis from 0 that shows whole numbers only.
QValueAxis* countAxis(double highest, const QString& title)
{
    auto* axis = new QValueAxis();
    // At least 1, so that a chart with nothing to count still has an axis of some height and the
    // division below never divides by zero.
    const double top = std::max(1.0, highest);
    // One tick per unit up to 5, then always six ticks. A highest value of 3 gives four ticks with
    // step 1, so 0 to 3; a highest value of 12 gives six ticks with step 3, so 0 to 15.
    const int ticks = static_cast<int>(std::min(top, 5.0)) + 1;
    // Round the top up so that every tick falls on a whole number.
    const double step = std::ceil(top / (ticks - 1));
    axis->setRange(0, step * (ticks - 1));
    axis->setTickCount(ticks);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTitleText(title);
    return axis;
}

// Replaces everything a chart shows by one bar series over the categories.
void showBars(QChart* chart, const QString& title, const QStringList& categories, const QList<qreal>& values,
              const QString& xTitle, const QString& yTitle)
{
    // The chart object is kept from run to run and only its contents change; removeAllSeries also
    // deletes the old series with their bar sets.
    chart->removeAllSeries();
    // addAxis adds to the axes already present, so the old pair must leave or each new run would
    // show one more.
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    chart->setTitle(title);
    auto* set = new QBarSet(QStringLiteral("Бои"));
    set->append(values);
    auto* series = new QBarSeries();
    series->append(set);
    series->setLabelsVisible(true);
    // The series has to be in the chart before attachAxis can work, and so does each axis; hence
    // the order of add, then attach. From here the chart owns the series.
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis();
    x->append(categories);
    x->setTitleText(xTitle);
    x->setTruncateLabels(false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    // On an empty list max_element returns the end iterator, which must not be dereferenced.
    const double highest = values.isEmpty() ? 0.0 : *std::max_element(values.begin(), values.end());
    QValueAxis* y = countAxis(highest, yTitle);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

// Durations in seconds get one decimal, shares and the other means three: 754.26 becomes 754.3 and
// a share of 0.25 becomes 0.250.
QString formatValue(Quantity q, double v) { return QString::number(v, 'f', q == Quantity::MeanDuration ? 1 : 3); }

}  // namespace

// There is no default case, so a compiler that checks switches over enums can report a Quantity
// left out here. At run time such a value gets an empty caption.
QString quantityCaption(Quantity q)
{
    switch (q) {
    case Quantity::ShareRadar: return QStringLiteral("Доля боёв: уничтожена РЛС");
    case Quantity::ShareObject: return QStringLiteral("Доля боёв: уничтожен объект");
    case Quantity::ShareDefence: return QStringLiteral("Доля боёв: уничтожена защита");
    case Quantity::ShareRaid: return QStringLiteral("Доля боёв: уничтожено нападение");
    case Quantity::MeanDuration: return QStringLiteral("Средняя длительность боя, с");
    case Quantity::MeanBombsOnObject: return QStringLiteral("Среднее число сбросов бомб на объект");
    case Quantity::MeanRaidPlanesDowned: return QStringLiteral("Среднее число сбитых самолётов нападения");
    case Quantity::MeanDefencePlanesDowned: return QStringLiteral("Среднее число сбитых самолётов обороны");
    }
    return {};
}

ResultsWindow::ResultsWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Результаты серии"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QGridLayout(this);
    m_runLabel = new QLabel(this);
    m_runLabel->setObjectName(QStringLiteral("runLabel"));
    layout->addWidget(m_runLabel, 0, 0, 1, 3);
    m_reasons = chartView("reasonsChart", false, this);
    m_durations = chartView("durationChart", false, this);
    m_downed = chartView("downedChart", true, this);
    layout->addWidget(m_reasons, 1, 0);
    layout->addWidget(m_durations, 1, 1);
    layout->addWidget(m_downed, 1, 2);

    // One row per entry of kQuantities, in that order; showResults relies on it when it writes
    // entry i into row i.
    m_summary = new QTableWidget(static_cast<int>(kQuantities.size()), 4, this);
    m_summary->setObjectName(QStringLiteral("summaryTable"));
    m_summary->setHorizontalHeaderLabels(
        {QStringLiteral("Величина"), QStringLiteral("Значение"), QStringLiteral("95% интервал"), QStringLiteral("Метод")});
    m_summary->verticalHeader()->hide();
    m_summary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_summary->setWordWrap(false);
    m_summary->horizontalHeader()->setStretchLastSection(true);
    m_summary->setMinimumHeight(300);
    layout->addWidget(m_summary, 2, 0, 1, 3);

    auto* commandRow = new QHBoxLayout();
    m_commandLabel = new QLabel(QStringLiteral("Повторить без окна:"), this);
    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("replayCommandEdit"));
    m_command->setReadOnly(true);
    m_commandLabel->setBuddy(m_command);
    commandRow->addWidget(m_commandLabel);
    commandRow->addWidget(m_command, 1);
    layout->addLayout(commandRow, 3, 0, 1, 3);
    // No run has been shown yet, so the label and the field start hidden.
    setReplayCommand(QString());

    m_openAfterRun = new QCheckBox(QStringLiteral("Открывать после каждой серии"), this);
    m_openAfterRun->setObjectName(QStringLiteral("openAfterRunBox"));
    m_openAfterRun->setChecked(true);
    // Connected after the default is set, so that building the window does not emit
    // openAfterRunChanged.
    connect(m_openAfterRun, &QCheckBox::toggled, this, &ResultsWindow::openAfterRunChanged);
    layout->addWidget(m_openAfterRun, 4, 0, 1, 3);
    resize(1240, 720);
}

void ResultsWindow::setReplayCommand(const QString& command)
{
    m_command->setText(command);
    // setText leaves the cursor at the end, which would scroll a long command to its tail; this
    // shows its beginning.
    m_command->setCursorPosition(0);
    m_command->setVisible(!command.isEmpty());
    m_commandLabel->setVisible(!command.isEmpty());
}

void ResultsWindow::setOpenAfterRun(bool open)
{
    // openAfterRunChanged stands for a choice of the user. Without the blocker, setting the box
    // from code would emit it too.
    const QSignalBlocker quiet(m_openAfterRun);
    m_openAfterRun->setChecked(open);
}

// showResults refills these charts and never replaces them, so the pointers stay valid over later
// runs; the series inside do not.
QChart* ResultsWindow::reasonsChart() const { return m_reasons->chart(); }
QChart* ResultsWindow::durationChart() const { return m_durations->chart(); }
QChart* ResultsWindow::downedChart() const { return m_downed->chart(); }

// Expects indices, raidPlanesDowned and defencePlanesDowned to be equally long, as summariseRun
// makes them. It only updates the contents and does not open the window.
void ResultsWindow::showResults(const RunResults& r)
{
    QString run = QStringLiteral("Сид %1, ").arg(r.runSeed);
    // Zero battles need their own text, since the last index is first + count - 1, which would
    // fall below the first. With first 5 and count 3 the label reads 5–7 (3).
    if (r.battles == 0)
        run += QStringLiteral("ни одного завершённого боя");
    else if (r.battles == 1)
        run += QStringLiteral("бой № %1").arg(r.firstBattle);
    else
        run += QStringLiteral("бои № %1–%2 (%3)")
                   .arg(r.firstBattle)
                   .arg(r.firstBattle + static_cast<std::uint64_t>(r.battles) - 1)
                   .arg(r.battles);
    if (r.stopped)
        run += QStringLiteral(", серия остановлена");
    m_runLabel->setText(run);

    // The captions follow the slot order of endReasons that summariseRun fills; change both
    // together.
    showBars(reasonsChart(), QStringLiteral("Окончание по причине уничтожения"),
             {QStringLiteral("РЛС"), QStringLiteral("Объект"), QStringLiteral("Защита"), QStringLiteral("Нападение")},
             {static_cast<qreal>(r.endReasons[0]), static_cast<qreal>(r.endReasons[1]),
              static_cast<qreal>(r.endReasons[2]), static_cast<qreal>(r.endReasons[3])},
             QString(), QStringLiteral("боёв"));

    QStringList bins;
    QList<qreal> counts;
    for (const DurationBin& b : r.durations) {
        // Bounds come in seconds and are shown in minutes: a bar from 600 to 1500 becomes 10–25.
        bins.append(QStringLiteral("%1–%2").arg(b.low / 60, 0, 'f', 0).arg(b.high / 60, 0, 'f', 0));
        counts.append(static_cast<qreal>(b.count));
    }
    showBars(durationChart(), QStringLiteral("Длительность боёв"), bins, counts, QStringLiteral("минуты"),
             QStringLiteral("боёв"));
    // Many bars leave no room for level labels.
    if (bins.size() > 4)
        for (QAbstractAxis* axis : durationChart()->axes(Qt::Horizontal))
            axis->setLabelsAngle(-60);

    QChart* downed = downedChart();
    downed->removeAllSeries();
    for (QAbstractAxis* axis : downed->axes())
        downed->removeAxis(axis);
    downed->setTitle(QStringLiteral("Сбито самолётов за бой"));
    auto* raid = new QLineSeries();
    raid->setName(QStringLiteral("нападения"));
    raid->setColor(QColor(200, 0, 0));
    auto* defence = new QLineSeries();
    defence->setName(QStringLiteral("обороны"));
    defence->setColor(QColor(0, 0, 255));
    // The highest count over both sides, because the two lines share one vertical axis.
    long long most = 0;
    for (std::size_t k = 0; k < r.indices.size(); ++k) {
        raid->append(static_cast<qreal>(r.indices[k]), static_cast<qreal>(r.raidPlanesDowned[k]));
        defence->append(static_cast<qreal>(r.indices[k]), static_cast<qreal>(r.defencePlanesDowned[k]));
        most = std::max({most, r.raidPlanesDowned[k], r.defencePlanesDowned[k]});
    }
    for (QLineSeries* s : {raid, defence}) {
        // A run of one battle gives a line of a single point, which can be seen only if points are
        // drawn.
        s->setPointsVisible(true);
        downed->addSeries(s);
    }
    auto* x = new QValueAxis();
    const double first = static_cast<double>(r.firstBattle);
    const double last = r.indices.empty() ? first : static_cast<double>(r.indices.back());
    // With one battle or none the range would have no width. Battle 7 gets the ticks 6, 7 and 8
    // and so stands in the middle.
    if (last - first < 1) {
        x->setRange(first - 1, first + 1);
        x->setTickCount(3);
    } else if (last - first <= 10) {
        // A tick on every battle.
        x->setRange(first, last);
        // Battles 4 to 9 get six ticks, one unit apart.
        x->setTickCount(static_cast<int>(last - first) + 1);
    } else {
        x->setRange(first, last);
        // Longer runs let Qt choose a rounder range and tick count, so the axis may reach beyond
        // the battles shown.
        x->applyNiceNumbers();
    }
    x->setLabelFormat(QStringLiteral("%d"));
    x->setTitleText(QStringLiteral("бой №"));
    downed->addAxis(x, Qt::AlignBottom);
    QValueAxis* y = countAxis(static_cast<double>(most), QStringLiteral("самолётов"));
    downed->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* s : {raid, defence}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }

    for (std::size_t i = 0; i < kQuantities.size(); ++i) {
        const Quantity q = kQuantities[i];
        const int row = static_cast<int>(i);
        // There may be no estimate, or an estimate without an interval; whatever is absent keeps
        // its dash.
        const std::optional<Estimate> e = r.tally.estimate(q);
        QString value = QStringLiteral("—");
        QString interval = QStringLiteral("—");
        if (e) {
            value = formatValue(q, e->value);
            if (e->ci)
                interval = QStringLiteral("%1 … %2").arg(formatValue(q, e->ci->low), formatValue(q, e->ci->high));
        }
        const QStringList cells{quantityCaption(q), value, interval, QString::fromLatin1(quantityMethod(q))};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 1 || c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns its items and deletes the one it replaces, so refilling a row needs
            // no clean-up.
            m_summary->setItem(row, c, item);
        }
    }
    // Texts change in length from run to run, so the columns are measured again after filling.
    m_summary->resizeColumnsToContents();
    m_summary->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}
