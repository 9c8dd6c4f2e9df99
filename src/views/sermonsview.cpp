/*
 * Shows the sermons a SermonShelf holds in a sortable five-column list, with a passage filter, a
 * words filter and a status line underneath. The constructor builds the widgets and connects both
 * filter edits and the shelf's changed signal to fill. Each fill throws every row away and
 * rebuilds the list from the shelf. Each row keeps the sermon's path in its Title cell, which
 * activation hands out through openSermonRequested, and its dates as QDateTime values that
 * SermonItem sorts by. currentText reads back whatever rows the last fill left.
 */
#include "views/sermonsview.h"

#include "sermon/sermonshelf.h"
#include "style/palette.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char kHeadingStyle[] = "font-size: 28px; font-weight: bold; color: " THEME_LINK ";";
const char kFilterStyle[] =
    "QLineEdit { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 8px; font-size: 14px; }";
const char kListStyle[] =
    "QTreeWidget { background-color: " THEME_BASE "; border: 1px solid " THEME_DIVIDER
    "; color: " THEME_TEXT "; font-size: 14px; outline: none; }"
    "QTreeWidget::item { padding: 8px 4px; border-bottom: 1px solid " THEME_ROW_DIVIDER "; }"
    "QTreeWidget::item:hover { background-color: " THEME_ROW_HOVER "; }"
    "QTreeWidget::item:selected { background-color: " THEME_SELECTED "; color: " THEME_TEXT_BRIGHT
    "; }"
    "QHeaderView::section { background-color: " THEME_RAISED "; color: " THEME_MUTED_PANEL
    "; border: none; border-bottom: 1px solid " THEME_EDGE "; padding: 6px; }";
const char kStatusStyle[] = "color: " THEME_MUTED_PANEL "; font-size: 13px;";

// Column numbers as the tree uses them. The order must match the header labels set in the
// constructor, and the Title cell also carries the sermon's path as user data.
enum Column { Title, Passage, Date, Subject, Changed };

// Dates sort as dates, not as the text they are shown as.
class SermonItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // QTreeWidget calls this while sorting. For Date and Changed it compares the QDateTime stored
    // under Qt::UserRole, so a short-format "1/2/24" is not placed after "12/1/23" as plain text
    // comparison would place it. Every other column compares the shown text by the locale's
    // collation.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // An item that is not yet in a tree has no sort column, so column 0 (Title) is used.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == Date || column == Changed)
            return data(column, Qt::UserRole).toDateTime()
                < other.data(column, Qt::UserRole).toDateTime();
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }
};

} // namespace

// Every widget is created before the connects and the closing fill, because fill reads both filter
// edits, the list and the status label.
SermonsView::SermonsView(SermonShelf *shelf, QWidget *parent) : QWidget(parent), m_shelf(shelf)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    auto *heading = new QLabel(tr("Sermons"), this);
    heading->setStyleSheet(QLatin1String(kHeadingStyle));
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
    m_passage->setStyleSheet(QLatin1String(kFilterStyle));
    m_words->setStyleSheet(QLatin1String(kFilterStyle));
    filters->addWidget(m_passage, 1);
    filters->addWidget(m_words, 2);
    layout->addLayout(filters);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("sermonsList"));
    m_list->setRootIsDecorated(false);
    m_list->setStyleSheet(QLatin1String(kListStyle));
    m_list->setHeaderLabels(
        {tr("Title"), tr("Passage"), tr("Date"), tr("Subject"), tr("Last change")});
    // Every column first sizes to its contents; the next line then lets Title take the remaining
    // width.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(Title, QHeaderView::Stretch);
    // Sorting is enabled before any rows exist, so each row fill inserts takes its sorted place at
    // once. Newest dates come first until the user clicks another header.
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(Date, Qt::DescendingOrder);
    layout->addWidget(m_list, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("sermonsStatus"));
    m_status->setStyleSheet(QLatin1String(kStatusStyle));
    layout->addWidget(m_status);

    // Each keystroke in either filter rebuilds the whole list. There is no delay or batching, so
    // every sermon is matched again on each change.
    connect(m_passage, &QLineEdit::textChanged, this, &SermonsView::fill);
    connect(m_words, &QLineEdit::textChanged, this, &SermonsView::fill);
    // A change on the shelf, including the moment it finishes reading, also rebuilds the list,
    // which replaces the "Reading…" message.
    connect(m_shelf, &SermonShelf::changed, this, &SermonsView::fill);
    // The path kept in the Title cell's user data is sent, not the shown title, so two sermons
    // with the same title still open separately.
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        emit openSermonRequested(item->data(Title, Qt::UserRole).toString());
    });
    // Filled once here so the list, or the reading message, shows before any signal arrives.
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
    // The list is cleared first, so while the shelf is still reading the view shows no rows, only
    // the status line naming the folder.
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
        // SermonShelf::matches applies both filters to each sermon. For example, with passage
        // "John 3" and empty words, only the sermons it reports as touching John 3 get a row.
        if (!SermonShelf::matches(sermon, m_passage->text(), m_words->text()))
            continue;
        auto *item = new SermonItem(m_list);
        item->setText(Title, sermon.title);
        item->setData(Title, Qt::UserRole, sermon.path);
        item->setToolTip(Title, QDir::toNativeSeparators(sermon.path));
        item->setText(Passage, sermon.passage);
        // An invalid date shows as an empty cell rather than as text formatted from an invalid
        // QDate.
        item->setText(Date,
                      sermon.date.isValid() ? locale.toString(sermon.date, QLocale::ShortFormat)
                                            : QString());
        // The sort key is the start of that day in local time, so sermons from the same day
        // compare as equal by date.
        item->setData(Date, Qt::UserRole, sermon.date.startOfDay());
        item->setText(Subject, sermon.subject);
        item->setText(Changed, locale.toString(sermon.lastChanged, QLocale::ShortFormat));
        item->setData(Changed, Qt::UserRole, sermon.lastChanged);
        ++shown;
    }
    // Three cases for the status line. An empty shelf names its folder. If every sermon passed the
    // filters, only the total shows, e.g. "12 sermons". Otherwise both counts show, e.g. "3 of 12
    // sermons", where %n takes the total for the plural form and %1 the shown count.
    if (sermons.isEmpty())
        m_status->setText(
            tr("No sermons yet in %1.").arg(QDir::toNativeSeparators(m_shelf->folder())));
    else if (shown == sermons.size())
        m_status->setText(tr("%n sermon(s)", nullptr, shown));
    else
        m_status->setText(tr("%1 of %n sermon(s)", nullptr, int(sermons.size())).arg(shown));
}

// Gives one line per row in the list's present sorted and filtered order, as "Title (Passage)
// Date" built from the shown texts. An undated sermon's line therefore ends in a blank, and an
// empty list gives an empty string.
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
