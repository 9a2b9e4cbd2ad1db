#include "ui/BattlePicker.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

BattlePicker::BattlePicker(const std::vector<RecordedBattle>& battles, QWidget* parent)
    : QDialog(parent), m_battles(battles)
{
    setWindowTitle(QStringLiteral("Бои результата"));
    auto* layout = new QVBoxLayout(this);

    m_table = new QTableWidget(static_cast<int>(battles.size()), 3, this);
    m_table->setObjectName(QStringLiteral("battleTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Бой"), QStringLiteral("Длительность, с"), QStringLiteral("Окончание")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (std::size_t i = 0; i < battles.size(); ++i) {
        const int row = static_cast<int>(i);
        const RecordedBattle& b = battles[i];
        m_table->setItem(row, 0, cell(QString::number(b.index), Qt::AlignRight));
        m_table->setItem(row, 1, cell(QString::number(b.duration, 'f', 0), Qt::AlignRight));
        m_table->setItem(row, 2, cell(QString::fromStdString(endReasonWords(b.endReason)), Qt::AlignLeft));
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    if (!battles.empty())
        m_table->selectRow(0);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* play = buttons->addButton(QStringLiteral("Показать бой"), QDialogButtonBox::AcceptRole);
    play->setObjectName(QStringLiteral("playButton"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 360);
}

std::optional<std::uint64_t> BattlePicker::chosenIndex() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return m_battles[static_cast<std::size_t>(selected.front()->row())].index;
}
