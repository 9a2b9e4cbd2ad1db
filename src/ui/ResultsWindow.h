#pragma once

#include "ui/RunResults.h"

#include <QDialog>

class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// The results of a run in pictures: the end reasons as bars, a histogram of
// the battle durations, the aircraft downed per battle on each side, and the
// run's quantities with their 95% intervals and the methods that gave them.
// Not modal: it stays open beside the main dialog and shows the newest run.
//
// Below them the zarnik-batch command that plays the run again, to select
// and copy, and whether the window opens by itself after each run.
//
// Object names: "runLabel", "reasonsChart", "durationChart", "downedChart"
// (chart views), "summaryTable", "replayCommandEdit", "openAfterRunBox".
class ResultsWindow : public QDialog {
    Q_OBJECT
public:
    explicit ResultsWindow(QWidget* parent = nullptr);

    void showResults(const RunResults& results);
    // The command that plays the run shown again; empty hides the line.
    void setReplayCommand(const QString& command);
    void setOpenAfterRun(bool open);

    QChart* reasonsChart() const;
    QChart* durationChart() const;
    QChart* downedChart() const;
    QTableWidget* summaryTable() const { return m_summary; }
    QLabel* runLabel() const { return m_runLabel; }
    QLineEdit* replayCommandEdit() const { return m_command; }
    QCheckBox* openAfterRunBox() const { return m_openAfterRun; }

signals:
    // The user has ticked or cleared "open after each run".
    void openAfterRunChanged(bool open);

private:
    QLabel* m_runLabel = nullptr;
    QChartView* m_reasons = nullptr;
    QChartView* m_durations = nullptr;
    QChartView* m_downed = nullptr;
    QTableWidget* m_summary = nullptr;
    QLabel* m_commandLabel = nullptr;
    QLineEdit* m_command = nullptr;
    QCheckBox* m_openAfterRun = nullptr;
};

// The name of a quantity in the results window.
QString quantityCaption(Quantity q);
