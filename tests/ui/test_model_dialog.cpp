// The model's editor and the window's model: the boxes, their ranges, the
// defaults, and the model as part of the scenario the window plays, saves,
// opens and replays.

#include "experiments/Scenario.h"
#include "model/ParameterTable.h"
#include "ui/MapGeometry.h"
#include "ui/ModelDlg.h"
#include "ui/ZarnikDlg.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

// Drives the model editor and the main window through their widgets and compares the results with
// the parameter table. In the editor, text goes into a box, accept() checks it, and the outcome
// shows in the dialog result, the message for that box and an optional model that is empty while a
// value is refused. In the window, a changed model is followed through the title, a saved file,
// reopening, a run and the replay arguments. The parameter table supplies names, formats and
// limits, so most expectations follow it rather than repeat it.
class TestModelDialog : public QObject {
    Q_OBJECT
private slots:
    // QApplication on Unix may adopt the locale of the environment, where the decimal separator
    // can be a comma. This runs once after it is created and before the tests, so C library number
    // conversions use a point.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void everyParameterHasABoxInItsUnitsGroup()
    {
        ModelParameters model;
        model.raid.bombers = 30;
        CModelDlg editor(model);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Параметры модели"));
        for (const ModelParameter& p : modelParameters()) {
            QLineEdit* box = editor.edit(p.name);
            QVERIFY2(box, p.name);
            // The expected text comes from the parameter's own format(), so the box must show the
            // value exactly as the table writes it.
            QCOMPARE(box->text(), QString::fromStdString(p.format(p.value(model))));
        }
        QStringList groups;
        for (const QGroupBox* g : editor.findChildren<QGroupBox*>())
            groups << g->title();
        // The comparison is ordered: findChildren() has to return the group boxes in this
        // sequence, so moving or adding a group changes the list.
        QCOMPARE(groups, (QStringList{"Налёт", "Истребители сопровождения", "Бомба", "РЛС", "ЗРК-М", "ЗРК-С",
                                      "Аэродром обороны"}));
        // The model can be read without accept() having been called, and it carries the value
        // passed in, not the default of 15.
        QCOMPARE(editor.model()->raid.bombers, 30);
    }

    void boxesTakeOnlyNumbersOfTheirRange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");   // what the box holds after the typing
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a count in range") << "raid.bombers" << "30" << "30" << true;
        // A number out of range can still be typed; it stays in the box and is refused only on
        // accept().
        QTest::newRow("a count too big") << "raid.bombers" << "1001" << "1001" << false;
        QTest::newRow("a count with a fraction") << "raid.bombers" << "2.5" << "2.5" << false;
        // The letter is dropped while typing, so "3x0" leaves "30", which is a valid count.
        QTest::newRow("letters are not typed") << "raid.bombers" << "3x0" << "30" << true;
        QTest::newRow("a speed in range") << "raid.bomber-speed" << "1.5" << "1.5" << true;
        QTest::newRow("a speed of 0") << "raid.bomber-speed" << "0" << "0" << false;
        QTest::newRow("a negative range") << "radar.range" << "-5" << "-5" << false;
        QTest::newRow("nothing") << "radar.range" << "" << "" << false;
        // Exponent notation passes both the typing and the range check, and the model then holds
        // 1000.
        QTest::newRow("an exponent") << "radar.range" << "1e3" << "1e3" << true;
    }

    void boxesTakeOnlyNumbersOfTheirRange()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, accepted);
        CModelDlg editor{ModelParameters{}};
        editor.show();
        QLineEdit* box = editor.edit(name.toLatin1().constData());
        // The box opens with the default value in it, so without clearing it the typed keys would
        // be mixed with that text.
        box->clear();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), shown);
        editor.accept();
        QCOMPARE(editor.result() == QDialog::Accepted, accepted);
        // A message is present exactly when the dialog was not accepted.
        QCOMPARE(editor.message(name.toLatin1().constData()).isEmpty(), accepted);
        if (!accepted) {
            const ModelParameter& p = *findModelParameter(name.toStdString());
            // The refusal has to name the upper limit, even where the value was too low or the box
            // was empty.
            QVERIFY(editor.message(p.name).contains(QString::fromStdString(p.format(p.maximum))));
            QVERIFY(!editor.model());
        } else {
            QCOMPARE(findModelParameter(name.toStdString())->value(*editor.model()), shown.toDouble());
        }
    }

    void defaultsPutEveryBoxBack()
    {
        ModelParameters model;
        model.raid.bombers = 30;
        model.zrkM.channels = 2;
        CModelDlg editor(model);
        // Leaves a refused value and its message behind, so that the button has to clear an error
        // as well as restore changed numbers.
        editor.edit("radar.range")->setText(QStringLiteral("-1"));
        editor.accept();
        QVERIFY(!editor.message("radar.range").isEmpty());
        QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("defaultsButton")), Qt::LeftButton);
        QVERIFY(editor.message("radar.range").isEmpty());
        QCOMPARE(editor.model(), std::optional<ModelParameters>(ModelParameters{}));
        QCOMPARE(editor.edit("raid.bombers")->text(), QStringLiteral("15"));
    }

    // The window's model is part of its scenario: the title says when it is
    // not the default, the replay line sets what differs, and the scenario
    // files it saves and opens hold it.
    void theWindowPlaysSavesAndOpensItsModel()
    {
        // The map margins live in globals outside the window, so they are reset before it is
        // built.
        resetMapMargins();
        CZarnikDlg d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(!d.windowTitle().contains(QStringLiteral("модель")));
        QCOMPARE(d.modelAction()->text(), QStringLiteral("Параметры модели..."));

        ModelParameters model;
        model.raid.bombers = 30;
        // A stock of zero is a real value that differs from the default, so it has to reach the
        // replay line too.
        model.zrkS.missileStock = 0;
        d.setModel(model);
        QVERIFY(d.windowTitle().contains(QStringLiteral("модель изменена")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        QString error;
        QVERIFY2(d.saveScenario(path, error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Scenario saved = parseScenario(file.readAll().toStdString(), "s.json");
        QVERIFY(saved.model == model);

        // Going back to the default first means the comparisons after opening can only succeed if
        // the model came from the file.
        d.setModel(ModelParameters{});
        QVERIFY(!d.windowTitle().contains(QStringLiteral("модель")));
        QVERIFY2(d.openScenario(path, error), qPrintable(error));
        QVERIFY(d.model() == model);
        QVERIFY(d.currentScenario().model == model);

        d.setRunSeed(3);
        d.setRepeatCount(1);
        d.setStepDelay(1);
        // The spy must be connected before the start, or an early signal would be missed. Its
        // wait() counts only signals that arrive while it is waiting, so the run has to finish
        // after OnStart() has returned.
        QSignalSpy finished(&d, &CZarnikDlg::runFinished);
        d.OnStart();
        QVERIFY(finished.wait(30000));
        QVERIFY(d.runScenario().model == model);
        const QString replay = d.lastRunBatchArguments().join(u' ');
        // Only the two changed parameters are listed, at the very end of the line, with the raid
        // one first; another argument placed after them would break this check.
        QVERIFY2(replay.endsWith(QStringLiteral("--set raid.bombers=30 --set zrk-s.stock=0")), qPrintable(replay));
    }
};

QTEST_MAIN(TestModelDialog)
#include "test_model_dialog.moc"
