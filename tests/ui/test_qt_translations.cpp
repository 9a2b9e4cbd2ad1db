// Qt's own texts in the program's application: the standard buttons of the
// message boxes and button boxes, the file dialog and the input dialog read
// Russian, whatever the locale the test runs under, and a folder without the
// catalogue leaves the program running.

#include "ui/ZarnikApp.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList buttonTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* b : buttons)
        texts.append(b->text());
    texts.sort();
    return texts;
}

QStringList childTexts(const QWidget& widget)
{
    QStringList texts;
    for (QLabel* l : widget.findChildren<QLabel*>())
        texts.append(l->text());
    for (QPushButton* b : widget.findChildren<QPushButton*>())
        texts.append(b->text());
    return texts;
}

}  // namespace

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void messageBoxButtonsAreRussian()
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Сохранить журнал"), QStringLiteral("текст"),
                        QMessageBox::Save | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(buttonTexts(box.buttons()),
                 (QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет"), QStringLiteral("Отмена"),
                              QStringLiteral("Сохранить")}));
    }

    void buttonBoxesAreRussian()
    {
        QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Close | QDialogButtonBox::Cancel);
        QCOMPARE(buttonTexts(buttons.buttons()),
                 (QStringList{QStringLiteral("Закрыть"), QStringLiteral("Открыть"), QStringLiteral("Отмена")}));
    }

    // The dialogs the context menu opens, as Qt draws them itself.
    void fileAndInputDialogsAreRussian()
    {
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        const QStringList fileTexts = childTexts(files);
        for (const char* text : {"&Имя файла:", "Типы файлов:", "Отмена"})
            QVERIFY2(fileTexts.contains(QString::fromUtf8(text)), qPrintable(fileTexts.join(u'|')));

        QInputDialog input;
        input.show();
        QVERIFY(QTest::qWaitForWindowExposed(&input));
        QVERIFY2(childTexts(input).contains(QStringLiteral("Отмена")), qPrintable(childTexts(input).join(u'|')));
    }

    void aFolderWithoutTheCatalogueIsNoFailure()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QVERIFY(!installQtTranslations(*qApp, empty.path()));
        QVERIFY(!installQtTranslations(*qApp, empty.filePath(QStringLiteral("missing"))));
        // What was installed before stays.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    }
};

int main(int argc, char** argv)
{
    // An English locale, and the program's own application, which must
    // make Qt's texts Russian all the same.
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    CZarnikApp app(argc, argv);
    TestQtTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qt_translations.moc"
