#include "ui/BattlePicker.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

RecordedBattleModel::RecordedBattleModel(std::vector<RecordedBattle> battles, QObject* parent)
    : QAbstractTableModel(parent), battles_(std::move(battles))
{
}

int RecordedBattleModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(battles_.size());
}

int RecordedBattleModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant RecordedBattleModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RecordedBattle& b = battle(index.row());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((index.column() == 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0: return QString::number(b.index);
    case 1: return QString::number(b.duration, 'f', 0);
    case 2: return QString::fromStdString(endReasonWords(b.endReason));
    default: return {};
    }
}

QVariant RecordedBattleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return QStringLiteral("Бой");
    case 1: return QStringLiteral("Длительность, с");
    case 2: return QStringLiteral("Окончание");
    default: return {};
    }
}

BattlePicker::BattlePicker(const std::vector<RecordedBattle>& battles, QWidget* parent)
    : QDialog(parent), m_model(battles)
{
    setWindowTitle(QStringLiteral("Бои результата"));
    auto* layout = new QVBoxLayout(this);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("battleTable"));
    m_table->setModel(&m_model);
    m_table->verticalHeader()->hide();
    // Rows of one height: a long document scrolls without measuring each.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 90);
    m_table->setColumnWidth(1, 130);
    if (!battles.empty())
        selectRow(0);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* play = buttons->addButton(QStringLiteral("Показать бой"), QDialogButtonBox::AcceptRole);
    play->setObjectName(QStringLiteral("playButton"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableView::doubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 360);
}

void BattlePicker::selectRow(int row) { m_table->selectRow(row); }

std::optional<std::uint64_t> BattlePicker::chosenIndex() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return m_model.battle(rows.front().row()).index;
}
