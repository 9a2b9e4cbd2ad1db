#pragma once

#include "model/ModelParameters.h"
#include "model/ParameterTable.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

// "Параметры модели": every parameter of the model's table, grouped by the
// unit it belongs to, each in an edit box beside its default and its range.
// A box takes only a number of its range (a whole one for a count); OK is
// refused, with the reason beside each wrong box, while one holds anything
// else. "По умолчанию" puts every box back on its default.
class CModelDlg : public QDialog {
    Q_OBJECT
public:
    explicit CModelDlg(const ModelParameters& model, QWidget* parent = nullptr);

    // The model the boxes give; nullopt while a box holds no value of its
    // range.
    std::optional<ModelParameters> model() const;
    // The box of the parameter named `name` (object name: the parameter's
    // name), for the tests.
    QLineEdit* edit(const char* name) const;
    // The message beside the box; empty while its value is allowed.
    QString message(const char* name) const;

    void resetToDefaults();
    void accept() override;

private:
    struct Row {
        const ModelParameter* parameter;
        QLineEdit* edit;
        QLabel* message;
    };
    std::vector<Row> rows_;

    const Row* row(const char* name) const;
    // Shows or clears the message beside the row's box; true when its value
    // is allowed.
    bool check(const Row& row);
};

// The text as a number of the parameter's range; nullopt for anything else
// (decimal digits with an optional sign, fraction and exponent only).
std::optional<double> parameterValue(const ModelParameter& parameter, const QString& text);
