#pragma once

#include <QDialog>

// The About box: "Zarnik Version 1.0" and an OK button, 180 x 55 dialog units.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
