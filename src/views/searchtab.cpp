#include "views/searchtab.h"

#include "data/biblemanager.h"
#include "data/searchindex.h"
#include "data/searchrun.h"
#include "policy/resourcepolicy.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const kTitleText = "Global Bible Search";
const char *const kTitleStyle = "font-size: 28px; font-weight: bold; color: " THEME_LINK ";";
const char *const kPickerStyle =
    "QComboBox { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 10px; }";
const char *const kQueryPlaceholder =
    "Enter keywords or phrases (e.g., 'faith', 'love one another')...";
const char *const kQueryStyle =
    "QLineEdit { background-color: " THEME_PANEL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: "
    "10px; font-size: 18px; }";
// The window's dark style would draw the box dark on dark: the frame and the checked fill
// are drawn here.
const char *const kOptionStyle =
    "QCheckBox { color: " THEME_TEXT "; spacing: 6px; padding: 0px 4px; }"
    "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid " THEME_INDICATOR ";"
    " border-radius: 3px; background-color: " THEME_PANEL "; }"
    "QCheckBox::indicator:hover { border-color: " THEME_LINK "; }"
    "QCheckBox::indicator:checked { background-color: " THEME_ACCENT
    "; border-color: " THEME_LINK_LIGHT "; }"
    "QCheckBox:focus { color: " THEME_TEXT_BRIGHT "; }";
const char *const kWholeWordsText = "Whole words";
const char *const kMatchCaseText = "Match case";
const char *const kAllWordsText = "All words";
const char *const kAllTranslationsText = "All translations";
const char *const kAllTranslationsName = "all translations";
const char *const kEverythingText = "Search everything";
const char *const kEverythingStatus = "Found about %1 results for '%2' on the whole shelf.";
const char *const kIndexingText = "Building the search index: %1 of %2 read (%3)...";
const char *const kIndexReadyText = "The search index is ready.";
const char *const kNoIndexText = "The search index is not built yet.";
// A heading above each kind's hits: "Commentaries (about 12)".
const char *const kGroupHeading = "%1 (about %2)";
const char *const kStatusStyle = "color: " THEME_MUTED "; font-style: italic;";
// In the rows: the reference as the preview's title, the hits as on the chapter page.
const char *const kReferenceColour = THEME_LINK;
const char *const kHitBackground = THEME_HIGHLIGHT;
const char *const kHitColour = THEME_ON_HIGHLIGHT;
const char *const kResultsStyle = Theme::kResultListStyle;
const char *const kTooltipStyle = "QLabel { background: " THEME_PANEL "; color: " THEME_TEXT
                                  "; border: 1px solid " THEME_PREVIEW_EDGE "; padding: 0px; }";

const char *const kReadyText = "Ready to search.";
const char *const kSearchingText = "Searching...";
const char *const kTranslationMissingText = "Error: Translation not found.";

constexpr int kMargin = 40;
constexpr int kSpacing = 20;
// The picker grows to its longest name, but never below this.
constexpr int kPickerMinWidth = 120;
constexpr int kQueryMinWidth = 200;
constexpr int kTooltipMaxWidth = 520;
constexpr int kTooltipOffset = 15;
// Hits of each kind listed by "Search everything".
constexpr int kEverythingPerKind = 25;

} // namespace

// Draws a row's text wrapped to the list's width, the reference in blue and the hits marked
// as on the chapter page, inside the frame the list's style sheet gives the row.
class SearchRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Row heights are kept per row text for the width they were laid out at.
    void forgetHeights() { m_heights.clear(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QVariant row = index.data(SearchTab::RowRole);
        if (!row.canConvert<SearchRow>()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        const QWidget *widget = panel.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Background, selection and border as the style sheet says, without the plain text.
        panel.text.clear();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &panel, widget);
        style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

        QTextLayout layout;
        layOut(layout, row.value<SearchRow>(), panel.font, textRect.width());
        painter->save();
        painter->setClipRect(textRect);
        painter->setPen(panel.palette.color(QPalette::Text));
        layout.draw(painter, textRect.topLeft());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant row = index.data(SearchTab::RowRole);
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        if (!row.canConvert<SearchRow>() || !view)
            return QStyledItemDelegate::sizeHint(option, index);

        // A row is as wide as the list shows: the text wraps instead of scrolling sideways. It
        // wraps as if the scroll bar were there, so that the bar coming or going does not lay
        // every row out again.
        const int width = view->viewport()->width();
        const int wrapWidth = view->maximumViewportSize().width()
            - view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                         view->verticalScrollBar());
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        panel.rect = QRect(0, 0, qMax(1, wrapWidth), 1000);
        // The frame alone: with the text in, the style would lay it out once more.
        panel.text.clear();
        const QRect textRect =
            view->style()->subElementRect(QStyle::SE_ItemViewItemText, &panel, view);
        const int frame = panel.rect.height() - textRect.height();

        if (wrapWidth != m_heightsWidth) {
            m_heights.clear();
            m_heightsWidth = wrapWidth;
        }
        const SearchRow shown = row.value<SearchRow>();
        auto known = m_heights.constFind(shown.text);
        if (known == m_heights.cend()) {
            QTextLayout layout;
            known =
                m_heights.insert(shown.text, layOut(layout, shown, panel.font, textRect.width()));
        }
        return QSize(width, *known + frame);
    }

private:
    // Lays the row out in lines of the width; returns the height they take.
    static int layOut(QTextLayout &layout, const SearchRow &row, const QFont &font, int width)
    {
        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat reference;
        reference.setForeground(QColor(QString::fromLatin1(kReferenceColour)));
        formats.append({0, int(row.referenceLength), reference});
        QTextCharFormat hit;
        hit.setBackground(QColor(QString::fromLatin1(kHitBackground)));
        hit.setForeground(QColor(QString::fromLatin1(kHitColour)));
        hit.setFontWeight(QFont::Bold);
        for (const TextSpan &span : row.hits)
            formats.append({int(span.start), int(span.length), hit});

        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setText(row.text);
        layout.setFont(font);
        layout.setTextOption(wrapping);
        layout.setFormats(formats);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(qMax(1, width));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return int(std::ceil(height));
    }

    mutable QHash<QString, int> m_heights;
    mutable int m_heightsWidth = -1;
};

SearchTab::SearchTab(QWidget *parent) : QWidget(parent), m_run(new SearchRun(this))
{
    // Setup layout
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);

    auto *title = new QLabel(QString::fromLatin1(kTitleText), this);
    title->setObjectName(QStringLiteral("searchTitle"));
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    layout->addWidget(title);

    // Setup the picker and query row
    auto *row = new QHBoxLayout;
    m_translationCombo = new QComboBox(this);
    m_translationCombo->setObjectName(QStringLiteral("searchTranslation"));
    m_translationCombo->addItems(BibleManager::instance()->getTranslationNames());
    // Full names: the picker takes the width of the longest.
    m_translationCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_translationCombo->setMinimumWidth(kPickerMinWidth);
    m_translationCombo->setStyleSheet(QString::fromLatin1(kPickerStyle));
    row->addWidget(m_translationCombo);

    m_queryInput = new QLineEdit(this);
    m_queryInput->setObjectName(QStringLiteral("searchQuery"));
    m_queryInput->setPlaceholderText(QString::fromLatin1(kQueryPlaceholder));
    m_queryInput->setStyleSheet(QString::fromLatin1(kQueryStyle));
    // The full translation names share the row with the query, which keeps room.
    m_queryInput->setMinimumWidth(kQueryMinWidth);
    row->addWidget(m_queryInput);

    m_wholeWordsBox = new QCheckBox(QString::fromLatin1(kWholeWordsText), this);
    m_wholeWordsBox->setObjectName(QStringLiteral("searchWholeWords"));
    m_matchCaseBox = new QCheckBox(QString::fromLatin1(kMatchCaseText), this);
    m_matchCaseBox->setObjectName(QStringLiteral("searchMatchCase"));
    m_allWordsBox = new QCheckBox(QString::fromLatin1(kAllWordsText), this);
    m_allWordsBox->setObjectName(QStringLiteral("searchAllWords"));
    m_allTranslationsBox = new QCheckBox(QString::fromLatin1(kAllTranslationsText), this);
    m_allTranslationsBox->setObjectName(QStringLiteral("searchAllTranslations"));
    m_everythingBox = new QCheckBox(QString::fromLatin1(kEverythingText), this);
    m_everythingBox->setObjectName(QStringLiteral("searchEverything"));
    // The options on a line of their own, so the tab fits a 1280-pixel screen beside the panel.
    auto *options = new QHBoxLayout;
    for (QCheckBox *option :
         {m_wholeWordsBox, m_matchCaseBox, m_allWordsBox, m_allTranslationsBox, m_everythingBox}) {
        option->setStyleSheet(QString::fromLatin1(kOptionStyle));
        options->addWidget(option);
    }
    options->addStretch();
    layout->addLayout(row);
    layout->addLayout(options);

    // Setup status and results
    m_statusLabel = new QLabel(QString::fromLatin1(kReadyText), this);
    m_statusLabel->setObjectName(QStringLiteral("searchStatus"));
    // The status repeats the typed query.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setStyleSheet(QString::fromLatin1(kStatusStyle));
    layout->addWidget(m_statusLabel);

    m_resultsList = new QListWidget(this);
    m_resultsList->setObjectName(QStringLiteral("searchResults"));
    m_resultsList->setStyleSheet(QString::fromLatin1(kResultsStyle));
    m_resultsList->setMouseTracking(true);
    // Whole verses, wrapped to the list's width; rows of different heights scroll by pixel,
    // and 500 of them are laid out a batch per event-loop pass so the window keeps answering.
    m_rowDelegate = new SearchRowDelegate(m_resultsList);
    m_resultsList->setItemDelegate(m_rowDelegate);
    m_resultsList->setWordWrap(true);
    m_resultsList->setTextElideMode(Qt::ElideNone);
    m_resultsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resultsList->setResizeMode(QListView::Adjust);
    m_resultsList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_resultsList->setLayoutMode(QListView::Batched);
    m_resultsList->setBatchSize(50);
    layout->addWidget(m_resultsList);

    // Setup connections
    connect(m_queryInput, &QLineEdit::returnPressed, this, &SearchTab::onSearchTriggered);
    connect(m_resultsList, &QListWidget::itemDoubleClicked, this, &SearchTab::onResultClicked);
    connect(m_wholeWordsBox, &QCheckBox::toggled, this, &SearchTab::onOptionToggled);
    connect(m_matchCaseBox, &QCheckBox::toggled, this, &SearchTab::onOptionToggled);
    connect(m_allWordsBox, &QCheckBox::toggled, this, &SearchTab::onOptionToggled);
    connect(m_allTranslationsBox, &QCheckBox::toggled, m_translationCombo, &QWidget::setDisabled);
    connect(m_allTranslationsBox, &QCheckBox::toggled, this, &SearchTab::onOptionToggled);
    connect(m_everythingBox, &QCheckBox::toggled, this, &SearchTab::onEverythingToggled);
    m_resultsList->viewport()->installEventFilter(this);
    connect(m_run, &SearchRun::found, this,
            [this](const QString &translation, const VerseSearchResult &result) {
                addRows(result, translation, true, m_run->query(), m_run->options());
            });
    connect(m_run, &SearchRun::finished, this, [this](int total, int) {
        m_statusLabel->setText(searchStatusText(total, m_resultsList->count(), m_run->query(),
                                                QString::fromLatin1(kAllTranslationsName)));
    });
    connect(BibleManager::instance(), &BibleManager::translationsChanged, this,
            &SearchTab::refreshTranslations);
}

SearchTab::~SearchTab()
{
    // The preview is a parentless window of its own.
    delete m_tooltipLabel;
}

void SearchTab::setQuery(const QString &query)
{
    m_queryInput->setText(query);
    onSearchTriggered();
}

void SearchTab::setTranslation(const QString &translation)
{
    const int index =
        m_translationCombo->findText(translation, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_translationCombo->setCurrentIndex(index);
}

void SearchTab::refreshTranslations()
{
    // Books added while the tab is open join the picker; the chosen one stays chosen.
    const QString current = m_translationCombo->currentText();
    const QSignalBlocker blocker(m_translationCombo);
    m_translationCombo->clear();
    m_translationCombo->addItems(BibleManager::instance()->getTranslationNames());
    m_translationCombo->setCurrentIndex(qMax(0, m_translationCombo->findText(current)));
}

QString SearchTab::query() const
{
    return m_queryInput->text();
}

QString SearchTab::translation() const
{
    return m_translationCombo->currentText();
}

bool SearchTab::searchesAllTranslations() const
{
    return m_allTranslationsBox->isChecked();
}

void SearchTab::setSearchOptions(SearchOptions options, bool allTranslations)
{
    m_wholeWordsBox->setChecked(options.wholeWords);
    m_matchCaseBox->setChecked(options.matchCase);
    m_allWordsBox->setChecked(options.allWords);
    m_allTranslationsBox->setChecked(allTranslations);
}

void SearchTab::onSearchTriggered()
{
    const QString query = m_queryInput->text().trimmed();
    if (query.isEmpty())
        return;

    // The rows go away with the list; a remembered row must not outlive them.
    m_hoveredItem = nullptr;
    hidePersistentTooltip();
    m_resultsList->clear();
    m_rowDelegate->forgetHeights();
    // Whatever search was still running is given up.
    m_run->cancel();
    m_statusLabel->setText(QString::fromLatin1(kSearchingText));
    // The walk runs to its end on the GUI thread; show the status before it starts.
    m_statusLabel->repaint();

    if (m_everythingBox->isChecked()) {
        m_searched = true;
        searchEverything(query);
        return;
    }

    const SearchOptions options = searchOptions();

    if (m_allTranslationsBox->isChecked()) {
        m_searched = true;
        m_run->start(query, options, BibleManager::instance()->getTranslationNames(), kMaxResults);
        return;
    }

    const QString translationName = m_translationCombo->currentText();
    const BibleTranslation *translation = BibleManager::instance()->getTranslation(translationName);
    if (!translation) {
        m_statusLabel->setText(QString::fromLatin1(kTranslationMissingText));
        return;
    }

    m_searched = true;
    const VerseSearchResult result =
        SearchRun::searchTranslation(*translation, query, kMaxResults, options);
    addRows(result, translationName, false, query, options);
    m_statusLabel->setText(
        searchStatusText(result.total, int(result.hits.size()), query, translationName));
}

void SearchTab::setPassBudget(int milliseconds)
{
    m_run->setPassBudget(milliseconds);
}

SearchOptions SearchTab::searchOptions() const
{
    SearchOptions options;
    options.wholeWords = m_wholeWordsBox->isChecked();
    options.matchCase = m_matchCaseBox->isChecked();
    options.allWords = m_allWordsBox->isChecked();
    return options;
}

void SearchTab::addRows(const VerseSearchResult &result, const QString &translationName,
                        bool nameTranslation, const QString &query, SearchOptions options)
{
    // Turning updates back on repaints the whole list: not for a translation without rows.
    if (result.hits.isEmpty())
        return;
    // Items are filled before they join the list, and the list neither paints nor announces
    // selection changes until all rows are in.
    m_resultsList->setUpdatesEnabled(false);
    const VerseRule rule(query, options);
    for (const VerseHit &hit : result.hits) {
        const SearchRow row =
            searchRow(hit.book->name, hit.chapter->number, hit.verse->number, hit.verse->text,
                      nameTranslation ? translationName : QString(), rule.hits(hit.verse->text));
        auto *item = new QListWidgetItem(row.text);
        item->setData(RowRole, QVariant::fromValue(row));
        item->setData(TranslationRole, translationName);
        item->setData(BookRole, hit.book->number);
        item->setData(ChapterRole, hit.chapter->number);
        item->setData(VerseRole, hit.verse->number);
        item->setData(TextRole, hit.verse->text);
        item->setData(BookNameRole, hit.book->name);
        m_resultsList->addItem(item);
    }
    m_resultsList->setUpdatesEnabled(true);
}

void SearchTab::setShelfIndex(ShelfIndex *index)
{
    if (m_shelfIndex)
        m_shelfIndex->disconnect(this);
    m_shelfIndex = index;
    if (!index)
        return;
    connect(index, &ShelfIndex::progress, this, &SearchTab::onIndexProgress);
    connect(index, &ShelfIndex::ready, this, [this] {
        if (!m_everythingBox->isChecked())
            return;
        // What was listed while the index was being built is listed again from all of it.
        if (m_searched)
            onSearchTriggered();
        else
            m_statusLabel->setText(QString::fromLatin1(kIndexReadyText));
    });
}

bool SearchTab::searchesEverything() const
{
    return m_everythingBox->isChecked();
}

void SearchTab::setSearchesEverything(bool everything)
{
    m_everythingBox->setChecked(everything);
}

void SearchTab::onEverythingToggled(bool everything)
{
    // The verse options and the picker belong to the search of translations.
    for (QWidget *option :
         {static_cast<QWidget *>(m_wholeWordsBox), static_cast<QWidget *>(m_matchCaseBox),
          static_cast<QWidget *>(m_allWordsBox), static_cast<QWidget *>(m_allTranslationsBox)})
        option->setDisabled(everything);
    m_translationCombo->setDisabled(everything || m_allTranslationsBox->isChecked());
    if (m_searched)
        onSearchTriggered();
    else if (everything && m_shelfIndex && m_shelfIndex->isBuilding() && !m_indexProgress.isEmpty())
        m_statusLabel->setText(m_indexProgress);
}

void SearchTab::onIndexProgress(int done, int total, const QString &what)
{
    m_indexProgress = done < total
        ? QString::fromLatin1(kIndexingText).arg(done + 1).arg(total).arg(what)
        : QString();
    if (m_everythingBox->isChecked() && !m_indexProgress.isEmpty())
        m_statusLabel->setText(m_indexProgress);
}

void SearchTab::searchEverything(const QString &query)
{
    if (!m_shelfIndex) {
        m_statusLabel->setText(QString::fromLatin1(kNoIndexText));
        return;
    }
    const ShelfIndex::Result result = m_shelfIndex->search(query, kEverythingPerKind);
    int total = 0;
    m_resultsList->setUpdatesEnabled(false);
    for (const ShelfIndex::Group &group : result.groups) {
        total += group.estimated;
        auto *heading = new QListWidgetItem(QString::fromLatin1(kGroupHeading)
                                                .arg(ShelfIndex::kindName(group.kind))
                                                .arg(QLocale().toString(group.estimated)));
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = m_resultsList->font();
        bold.setBold(true);
        heading->setFont(bold);
        m_resultsList->addItem(heading);
        for (const ShelfIndex::Hit &hit : group.hits) {
            // The title takes the place of the reference, the snippet that of the verse.
            SearchRow row;
            row.text = hit.title + QStringLiteral("  ") + hit.snippet;
            row.referenceLength = hit.title.size();
            for (const TextSpan &mark : hit.marks)
                row.hits.append({mark.start + hit.title.size() + 2, mark.length});
            auto *item = new QListWidgetItem(row.text);
            item->setData(RowRole, QVariant::fromValue(row));
            item->setData(PlaceRole, QVariant::fromValue(hit.place));
            item->setData(TextRole, hit.snippet);
            m_resultsList->addItem(item);
        }
    }
    m_resultsList->setUpdatesEnabled(true);
    if (!result.message.isEmpty())
        m_statusLabel->setText(result.message);
    else
        m_statusLabel->setText(
            QString::fromLatin1(kEverythingStatus).arg(QLocale().toString(total), query));
}

void SearchTab::onOptionToggled()
{
    // The list on screen should answer the options as they are now.
    if (m_searched)
        onSearchTriggered();
}

void SearchTab::onResultClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    const QVariant place = item->data(PlaceRole);
    if (place.canConvert<ShelfIndex::Place>()) {
        emit placeSelected(place.value<ShelfIndex::Place>(), m_queryInput->text());
        return;
    }
    // A kind's heading opens nothing.
    if (!item->data(RowRole).isValid())
        return;
    const int verse = item->data(VerseRole).toInt();
    const int chapter = item->data(ChapterRole).toInt();
    const int book = item->data(BookRole).toInt();
    const QString translation = item->data(TranslationRole).toString();
    // The field as it reads now: untrimmed, and possibly edited since the search.
    emit verseSelected(translation, book, chapter, verse, m_queryInput->text());
}

bool SearchTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_resultsList->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            QListWidgetItem *item = m_resultsList->itemAt(mouse->position().toPoint());
            // Only a verse row has a preview; a hit of the whole shelf shows its snippet.
            if (item && !item->data(VerseRole).isValid())
                item = nullptr;
            if (!item) {
                m_hoveredItem = nullptr;
                hidePersistentTooltip();
            } else if (item != m_hoveredItem) {
                m_hoveredItem = item;
                showPersistentTooltip(mouse->globalPosition().toPoint(),
                                      searchPreviewHtml(item->data(BookNameRole).toString(),
                                                        item->data(ChapterRole).toInt(),
                                                        item->data(VerseRole).toInt(),
                                                        item->data(TranslationRole).toString(),
                                                        item->data(TextRole).toString()));
            }
            // Same row: the preview stays where it first appeared.
        } else if (event->type() == QEvent::Leave) {
            m_hoveredItem = nullptr;
            hidePersistentTooltip();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchTab::showPersistentTooltip(const QPoint &globalPos, const QString &html)
{
    if (!m_tooltipLabel) {
        // A window of its own and not a QToolTip, so nothing hides it on a timer.
        m_tooltipLabel =
            new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_tooltipLabel->setObjectName(QStringLiteral("searchPreview"));
        m_tooltipLabel->setTextFormat(Qt::RichText);
        m_tooltipLabel->setWordWrap(true);
        m_tooltipLabel->setMaximumWidth(kTooltipMaxWidth);
        m_tooltipLabel->setStyleSheet(QString::fromLatin1(kTooltipStyle));
    }
    // The verse text comes from the translation file.
    m_tooltipLabel->setText(ResourcePolicy::safeHtml(html));
    m_tooltipLabel->adjustSize();
    m_tooltipLabel->move(globalPos + QPoint(kTooltipOffset, kTooltipOffset));
    m_tooltipLabel->show();
}

void SearchTab::hidePersistentTooltip()
{
    if (m_tooltipLabel)
        m_tooltipLabel->hide();
}
