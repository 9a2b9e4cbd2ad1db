#include "ui/DigitsEdit.h"

#include "experiments/NumberParse.h"

#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>

CDigitsEdit::CDigitsEdit(QWidget* parent) : QLineEdit(parent)
{
    // A pasted text must keep the box a number; what is typed is filtered
    // below, character by character.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), this));
    connect(this, &QLineEdit::textChanged, this, [this] { showProblem({}); });
}

void CDigitsEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        for (QChar c : text) {
            if (c < u'0' || c > u'9') {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

std::optional<long long> CDigitsEdit::number(long long min, long long max)
{
    const auto value = parseWholeNumber(text().toStdString(), min, max);
    showProblem(value ? QString() : expectedNumberText(min, max));
    return value;
}

QString CDigitsEdit::problem() const { return m_problem && !m_problem->isHidden() ? m_problem->text() : QString(); }

void CDigitsEdit::showProblem(const QString& text)
{
    if (text.isEmpty()) {
        if (m_problem)
            m_problem->hide();
        return;
    }
    if (!m_problem) {
        // On the window rather than in the box's parent, so that it may
        // stand over the map beside the right-hand column.
        m_problem = new QLabel(window());
        m_problem->setObjectName(objectName() + QStringLiteral("Problem"));
        m_problem->setStyleSheet(
            QStringLiteral("QLabel { color: #b00000; background: #fff4f4; border: 1px solid #b00000; padding: 1px; }"));
    }
    m_problem->setText(text);
    m_problem->adjustSize();
    placeProblem();
    m_problem->show();
    m_problem->raise();
}

// Left of the box, on its line.
void CDigitsEdit::placeProblem()
{
    if (!m_problem)
        return;
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    m_problem->move(topLeft.x() - m_problem->width() - 4, topLeft.y() + (height() - m_problem->height()) / 2);
}

void CDigitsEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    placeProblem();
}

void CDigitsEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeProblem();
}

QString expectedNumberText(long long min, long long max)
{
    return QStringLiteral("Нужно целое число от %1 до %2").arg(min).arg(max);
}
