#include "views/sermonsview.h"

#include "sermon/sermonshelf.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { Title, Passage, Date, Subject, Changed };

// Dates sort as dates, not as the text they are shown as.
class SermonItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == Date || column == Changed)
            return data(column, Qt::UserRole).toDateTime()
                < other.data(column, Qt::UserRole).toDateTime();
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }
};

} // namespace

SermonsView::SermonsView(SermonShelf *shelf, QWidget *parent) : QWidget(parent), m_shelf(shelf)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto *heading = new QLabel(tr("Sermons"), this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    layout->addWidget(heading);

    auto *filters = new QHBoxLayout;
    m_passage = new QLineEdit(this);
    m_passage->setObjectName(QStringLiteral("sermonsPassageFilter"));
    m_passage->setPlaceholderText(tr("Passage, e.g. John 3"));
    m_passage->setClearButtonEnabled(true);
    m_words = new QLineEdit(this);
    m_words->setObjectName(QStringLiteral("sermonsWordsFilter"));
    m_words->setPlaceholderText(tr("Words in the sermon"));
    m_words->setClearButtonEnabled(true);
    filters->addWidget(m_passage, 1);
    filters->addWidget(m_words, 2);
    layout->addLayout(filters);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("sermonsList"));
    m_list->setRootIsDecorated(false);
    m_list->setAlternatingRowColors(true);
    m_list->setHeaderLabels(
        {tr("Title"), tr("Passage"), tr("Date"), tr("Subject"), tr("Last change")});
    m_list->header()->setSectionResizeMode(Title, QHeaderView::Stretch);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(Date, Qt::DescendingOrder);
    layout->addWidget(m_list, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("sermonsStatus"));
    layout->addWidget(m_status);

    connect(m_passage, &QLineEdit::textChanged, this, &SermonsView::fill);
    connect(m_words, &QLineEdit::textChanged, this, &SermonsView::fill);
    connect(m_shelf, &SermonShelf::changed, this, &SermonsView::fill);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        emit openSermonRequested(item->data(Title, Qt::UserRole).toString());
    });
    fill();
}

QString SermonsView::passageFilter() const
{
    return m_passage->text();
}

QString SermonsView::wordsFilter() const
{
    return m_words->text();
}

void SermonsView::setFilters(const QString &passage, const QString &words)
{
    m_passage->setText(passage);
    m_words->setText(words);
}

void SermonsView::fill()
{
    m_list->clear();
    if (!m_shelf->isReady()) {
        m_status->setText(
            tr("Reading the sermons in %1...").arg(QDir::toNativeSeparators(m_shelf->folder())));
        return;
    }
    const QLocale locale;
    int shown = 0;
    const QList<SermonSummary> sermons = m_shelf->sermons();
    for (const SermonSummary &sermon : sermons) {
        if (!SermonShelf::matches(sermon, m_passage->text(), m_words->text()))
            continue;
        auto *item = new SermonItem(m_list);
        item->setText(Title, sermon.title);
        item->setData(Title, Qt::UserRole, sermon.path);
        item->setToolTip(Title, QDir::toNativeSeparators(sermon.path));
        item->setText(Passage, sermon.passage);
        item->setText(Date,
                      sermon.date.isValid() ? locale.toString(sermon.date, QLocale::ShortFormat)
                                            : QString());
        item->setData(Date, Qt::UserRole, sermon.date.startOfDay());
        item->setText(Subject, sermon.subject);
        item->setText(Changed, locale.toString(sermon.lastChanged, QLocale::ShortFormat));
        item->setData(Changed, Qt::UserRole, sermon.lastChanged);
        ++shown;
    }
    if (sermons.isEmpty())
        m_status->setText(
            tr("No sermons yet in %1.").arg(QDir::toNativeSeparators(m_shelf->folder())));
    else if (shown == sermons.size())
        m_status->setText(tr("%n sermon(s)", nullptr, shown));
    else
        m_status->setText(tr("%1 of %n sermon(s)", nullptr, int(sermons.size())).arg(shown));
}

QString SermonsView::currentText() const
{
    QStringList lines;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        lines << QStringLiteral("%1 (%2) %3")
                     .arg(item->text(Title), item->text(Passage), item->text(Date));
    }
    return lines.join(QLatin1Char('\n'));
}
