#include "ui/AboutDlg.h"

#include "ui/DialogUnits.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Zarnik"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    setFixedSize(du.x(180), du.y(55));

    auto* text = new QLabel(QStringLiteral("Zarnik Version 1.0"), this);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->move(du.x(7), du.y(7));
    text->resize(text->sizeHint());

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.rect(123, 7, 50, 41));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
