// The event log's model: lines in call order, one insertion per batch.

#include "ui/LogModel.h"

#include <QSignalSpy>
#include <QTest>

// Feeds a log model through appendLines and checks it from two sides: a spy on rowsInserted sees
// how views are told, and the model's read calls show what was stored. Each test builds its own
// model.
class TestLogModel : public QObject {
    Q_OBJECT
private slots:
    void batchesKeepEveryLineInOrder()
    {
        LogModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        int next = 0;
        // Batches of varying size, 100 000 lines in all.
        for (int batch = 0; next < 100000; ++batch) {
            QStringList lines;
            // Sizes run from 1 to 250 (1, 38, 75, ...), never 0, so each pass must add exactly one
            // signal to the spy.
            const int size = 1 + (batch * 37) % 250;
            for (int i = 0; i < size && next < 100000; ++i)
                lines.append(QStringLiteral("line %1").arg(next++));
            const int first = model.rowCount();
            model.appendLines(lines);
            QCOMPARE(inserted.count(), batch + 1);
            QCOMPARE(inserted.last().at(1).toInt(), first);
            // The signal's last row is inclusive: batch 1 puts 38 lines at rows 1 to 38.
            QCOMPARE(inserted.last().at(2).toInt(), first + static_cast<int>(lines.size()) - 1);
        }
        QCOMPARE(model.rowCount(), 100000);
        for (int row : {0, 1, 4999, 73210, 99999})
            QCOMPARE(model.data(model.index(row)).toString(), QStringLiteral("line %1").arg(row));
        QCOMPARE(model.allLines().size(), 100000);
    }

    void anEmptyBatchInsertsNothing()
    {
        LogModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.appendLines({});
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0)).isValid());
    }
};

QTEST_MAIN(TestLogModel)
#include "test_log_model.moc"
