#include "ui/ModelDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QValidator>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The group titles, in the order the table lists the groups.
QString groupTitle(std::string_view group)
{
    if (group == "raid")
        return QStringLiteral("Налёт");
    if (group == "escort")
        return QStringLiteral("Истребители сопровождения");
    if (group == "bomb")
        return QStringLiteral("Бомба");
    if (group == "radar")
        return QStringLiteral("РЛС");
    if (group == "zrk-m")
        return QStringLiteral("ЗРК-М");
    if (group == "zrk-s")
        return QStringLiteral("ЗРК-С");
    if (group == "airfield")
        return QStringLiteral("Аэродром обороны");
    return QString::fromLatin1(group.data(), static_cast<qsizetype>(group.size()));
}

bool numberCharacter(QChar c)
{
    return c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E';
}

// Typing may pass through texts that are no number yet ("-", "1e"); anything
// with another character is refused at once.
class ParameterValidator : public QValidator {
public:
    ParameterValidator(const ModelParameter& p, QObject* parent) : QValidator(parent), parameter_(p) {}

    State validate(QString& text, int&) const override
    {
        for (const QChar c : text)
            if (!numberCharacter(c))
                return Invalid;
        return parameterValue(parameter_, text) ? Acceptable : Intermediate;
    }

private:
    const ModelParameter& parameter_;
};

QString shown(const ModelParameter& p, double v) { return QString::fromStdString(p.format(v)); }

}  // namespace

std::optional<double> parameterValue(const ModelParameter& p, const QString& text)
{
    if (text.isEmpty() || text.size() > 40)
        return std::nullopt;
    for (const QChar c : text)
        if (!numberCharacter(c))
            return std::nullopt;
    const std::string s = text.toStdString();
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v) || !p.allows(v))
        return std::nullopt;
    return v;
}

CModelDlg::CModelDlg(const ModelParameters& model, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры модели"));
    auto* inner = new QWidget;
    auto* columns = new QVBoxLayout(inner);
    QGridLayout* grid = nullptr;
    std::string_view group;
    int line = 0;
    for (const ModelParameter& p : modelParameters()) {
        if (!grid || parameterGroup(p) != group) {
            group = parameterGroup(p);
            auto* box = new QGroupBox(groupTitle(group));
            grid = new QGridLayout(box);
            columns->addWidget(box);
            line = 0;
        }
        auto* name = new QLabel(QString::fromLatin1(p.name));
        name->setToolTip(QString::fromLatin1(p.meaning));
        auto* edit = new QLineEdit(shown(p, p.value(model)));
        edit->setObjectName(QString::fromLatin1(p.name));
        edit->setValidator(new ParameterValidator(p, edit));
        edit->setToolTip(QString::fromLatin1(p.meaning));
        edit->setFixedWidth(120);
        QString unit = QString::fromLatin1(p.unit);
        auto* help = new QLabel(QStringLiteral("по умолчанию %1%2; от %3 до %4")
                                    .arg(shown(p, p.defaultValue()), unit.isEmpty() ? QString() : u' ' + unit,
                                         shown(p, p.minimum), shown(p, p.maximum)));
        // The message goes on a line of its own under the box, shown only
        // while there is one, so that nothing beside it moves.
        auto* message = new QLabel;
        message->setStyleSheet(QStringLiteral("color: #c00000"));
        message->hide();
        grid->addWidget(name, line, 0);
        grid->addWidget(edit, line, 1);
        grid->addWidget(help, line, 2);
        grid->addWidget(message, line + 1, 1, 1, 2);
        line += 2;
        rows_.push_back({&p, edit, message});
        connect(edit, &QLineEdit::textEdited, this, [this, i = rows_.size() - 1] {
            // A message goes once the box holds an allowed value again.
            if (!rows_[i].message->text().isEmpty())
                check(rows_[i]);
        });
    }
    columns->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* defaults = buttons->addButton(QStringLiteral("По умолчанию"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("defaultsButton"));
    connect(defaults, &QPushButton::clicked, this, &CModelDlg::resetToDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &CModelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CModelDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
    resize(inner->sizeHint().width() + 40, 600);
}

const CModelDlg::Row* CModelDlg::row(const char* name) const
{
    for (const Row& r : rows_)
        if (std::string_view(r.parameter->name) == name)
            return &r;
    return nullptr;
}

QLineEdit* CModelDlg::edit(const char* name) const
{
    const Row* r = row(name);
    return r ? r->edit : nullptr;
}

QString CModelDlg::message(const char* name) const
{
    const Row* r = row(name);
    return r ? r->message->text() : QString();
}

bool CModelDlg::check(const Row& r)
{
    const bool allowed = parameterValue(*r.parameter, r.edit->text()).has_value();
    r.message->setVisible(!allowed);
    r.message->setText(allowed ? QString()
                               : QStringLiteral("нужно %1 от %2 до %3")
                                     .arg(r.parameter->integer ? QStringLiteral("целое число")
                                                               : QStringLiteral("число"),
                                          shown(*r.parameter, r.parameter->minimum),
                                          shown(*r.parameter, r.parameter->maximum)));
    return allowed;
}

std::optional<ModelParameters> CModelDlg::model() const
{
    ModelParameters m;
    for (const Row& r : rows_) {
        const auto v = parameterValue(*r.parameter, r.edit->text());
        if (!v)
            return std::nullopt;
        r.parameter->set(m, *v);
    }
    return m;
}

void CModelDlg::resetToDefaults()
{
    for (const Row& r : rows_) {
        r.edit->setText(shown(*r.parameter, r.parameter->defaultValue()));
        r.message->clear();
        r.message->hide();
    }
}

void CModelDlg::accept()
{
    bool allAllowed = true;
    const Row* first = nullptr;
    for (const Row& r : rows_) {
        if (!check(r)) {
            allAllowed = false;
            if (!first)
                first = &r;
        }
    }
    if (!allAllowed) {
        first->edit->setFocus();
        return;
    }
    QDialog::accept();
}
