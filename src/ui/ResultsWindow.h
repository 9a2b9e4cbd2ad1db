#pragma once

#include "ui/RunResults.h"

#include <QDialog>

class QChart;
class QChartView;
class QLabel;
class QTableWidget;

// The results of a run in pictures: the end reasons as bars, a histogram of
// the battle durations, the aircraft downed per battle on each side, and the
// run's quantities with their 95% intervals and the methods that gave them.
// Not modal: it stays open beside the main dialog and shows the newest run.
//
// Object names: "runLabel", "reasonsChart", "durationChart", "downedChart"
// (chart views), "summaryTable".
class ResultsWindow : public QDialog {
    Q_OBJECT
public:
    explicit ResultsWindow(QWidget* parent = nullptr);

    void showResults(const RunResults& results);

    QChart* reasonsChart() const;
    QChart* durationChart() const;
    QChart* downedChart() const;
    QTableWidget* summaryTable() const { return m_summary; }
    QLabel* runLabel() const { return m_runLabel; }

private:
    QLabel* m_runLabel = nullptr;
    QChartView* m_reasons = nullptr;
    QChartView* m_durations = nullptr;
    QChartView* m_downed = nullptr;
    QTableWidget* m_summary = nullptr;
};

// The name of a quantity in the results window.
QString quantityCaption(Quantity q);
