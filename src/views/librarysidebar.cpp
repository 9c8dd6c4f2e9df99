/*
 * Builds the library sidebar: a fixed-width column of upright icon tabs beside a content area that
 * can be hidden, holding a hide button and a stack of pages for the Bible, the dictionary and the
 * AI helper. A click on an icon either turns the stack to one of those pages or emits a request
 * that the owner answers elsewhere. The Bible page's book tree is built once with placeholder
 * rows, and each book's chapters are filled only when it is first opened, from the translation the
 * picker holds then. The pickers follow the managers' lists as books are added, keeping the
 * current choice when it survives. The icon tabs shrink and grow with the column's height through
 * an event filter.
 */
#include "views/librarysidebar.h"

#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "style/palette.h"
#include "views/aihelper.h"
#include "views/iconcache.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTransform>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// %1 is the height of one icon's tab, which follows the height the column has.
const char *const kIconBarStyle =
    "QTabBar::tab { background: " THEME_RAISED "; color: " THEME_MUTED_PANEL
    "; padding: 0; min-width: 100px; "
    "min-height: %1px; border-bottom: 1px solid " THEME_EDGE
    "; border-right: 2px solid transparent; "
    "}QTabBar::tab:hover { border: 1px solid " THEME_GOLD
    "; }QTabBar::tab:selected { background: " THEME_SELECTED "; color: " THEME_TEXT_BRIGHT
    "; border-right: 2px solid " THEME_ACCENT "; }";

const char *const kHideButtonStyle =
    "QPushButton { background: " THEME_CONTROL "; color: " THEME_TEXT_DIM
    "; border: none; font-size: 11px; } "
    "QPushButton:hover { background: " THEME_CONTROL_HOVER "; color: " THEME_TEXT_BRIGHT "; }";

// Shared by both pickers, the translation one and the dictionary one.
const char *const kPickerStyle =
    "QComboBox { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 5px; "
    "}QComboBox QAbstractItemView { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; "
    "selection-background-color: " THEME_CONTROL_HOVER "; }";

const char *const kBookTreeStyle =
    "QTreeWidget { background-color: " THEME_PANEL "; color: " THEME_TEXT_SOFT "; border: none; } "
    "QTreeWidget::item { padding: 5px; }";

const char *const kTermFilterStyle =
    "QLineEdit { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 5px; }";

const char *const kTermListStyle =
    "QListWidget { background-color: " THEME_PANEL "; color: " THEME_TEXT_SOFT "; border: none; }";

const char *const kTestamentColor = THEME_LINK;

const char *const kAddBooksLinkStyle =
    "QToolButton { background: transparent; color: " THEME_LINK "; border: none; padding: 4px 2px; "
    "} QToolButton:hover { color: " THEME_TEXT_BRIGHT "; text-decoration: underline; }";

// The column's fixed width, the same 100 px the icon bar's style gives each tab as its least
// width.
constexpr int kIconColumnWidth = 100;
constexpr int kIconSize = 90;
// A tab stands this much taller than its icon (the style's margins and the tab's border);
// below the smallest tab the column scrolls instead.
constexpr int kIconTabMargin = 17;
// 90 + 17 = 107 px, the tab in which the icon is drawn at its full 90 px.
constexpr int kLargestIconTab = kIconSize + kIconTabMargin;
// A tab of 40 px holds a 23 px icon; with eight tabs the column asks for at least 320 px.
constexpr int kSmallestIconTab = 40;
// The style's least height of a tab's contents, so the largest tab is 100 px inside.
constexpr int kIconTabBorder = 7;
constexpr int kHideButtonHeight = 30;
// Books 1 to 39 go under the first testament row and 40 to 66 under the second; showChapter relies
// on the same split to find a book's row.
constexpr int kLastOldTestamentBook = 39;
constexpr int kBookCount = 66;
// Testament rows carry negative numbers, so fillChapters, which skips numbers below zero, never
// treats them as books.
constexpr int kOldTestamentData = -1;
constexpr int kNewTestamentData = -2;

// The artwork at twice the shown size, which is plenty for sharp screens and spares
// start-up memory; a missing resource gives a null image.
QImage iconImage(const QString &resource)
{
    // 2 × 90 = 180 px on the longer edge.
    return IconCache::scaled(resource, 2 * kIconSize);
}

// West-facing tabs draw their contents turned a quarter left; turning the image a quarter
// right makes it stand upright. A null image simply gives an empty icon.
QIcon uprightIcon(const QImage &image)
{
    if (image.isNull())
        return QIcon();
    // A quarter turn moves whole pixels, so the fast transformation loses nothing.
    return QIcon(
        QPixmap::fromImage(image.transformed(QTransform().rotate(90), Qt::FastTransformation)));
}

QIcon uprightIcon(const QString &resource)
{
    return uprightIcon(iconImage(resource));
}

// Many sermons: the Sermon Builder's page three times, stacked, the ones behind fainter.
QImage sermonsImage()
{
    // Worked through for a 180 px page: each copy is 133.2 px, the step is 23.4 px, and the copies
    // start at 0, 23.4 and 46.8, so the front copy ends exactly at the image's corner. The
    // faintest copy is drawn first, at the top left, and the full-opacity one last, on top.
    const QImage page = iconImage(QStringLiteral(":/sermon.png"));
    if (page.isNull())
        return page;
    // A premultiplied ARGB image cleared to transparent, so the corners no copy covers stay
    // see-through and the faded copies blend over nothing.
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF small = QSizeF(page.size()) * 0.74;
    const qreal step = (page.width() - small.width()) / 2;
    const qreal opacities[] = {0.35, 0.6, 1.0};
    for (int i = 0; i < 3; ++i) {
        painter.setOpacity(opacities[i]);
        painter.drawImage(QRectF(QPointF(i * step, i * step), small), page);
    }
    return image;
}

QString dictionaryIconResource()
{
    const QString own = QStringLiteral(":/dictionary.png");
    // Looks in the built-in resources; without dictionary artwork the Library artwork stands in.
    return QFile::exists(own) ? own : QStringLiteral(":/library.png");
}

} // namespace

LibrarySidebar::LibrarySidebar(QWidget *parent) : QWidget(parent)
{
    // Setup the two columns
    auto *mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto *iconColumn = new QWidget(this);
    iconColumn->setFixedWidth(kIconColumnWidth);
    auto *iconLayout = new QVBoxLayout(iconColumn);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setSpacing(0);
    m_iconBar = new QTabBar(iconColumn);
    m_iconBar->setObjectName(QStringLiteral("iconBar"));
    // Aligned to the top with a stretch under it, the bar keeps its own height and the space left
    // over stays empty beneath it.
    iconLayout->addWidget(m_iconBar, 0, Qt::AlignTop);
    iconLayout->addStretch();
    // Must run before the minimum height below, which counts the tabs.
    setupIconBar();
    // The column asks only for its smallest icons, so a short screen (a laptop, a projector)
    // still fits the whole window; the icons grow back when there is room.
    m_iconColumn = iconColumn;
    iconColumn->setMinimumHeight(kSmallestIconTab * m_iconBar->count());
    // Each resize of the column refits the tabs through eventFilter.
    iconColumn->installEventFilter(this);
    mainLayout->addWidget(iconColumn);

    // Setup the content area
    m_contentArea = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto *hideButton = new QPushButton(tr("« Hide Panel"), m_contentArea);
    hideButton->setObjectName(QStringLiteral("hidePanelButton"));
    hideButton->setFixedHeight(kHideButtonHeight);
    hideButton->setStyleSheet(QLatin1String(kHideButtonStyle));
    // The button only asks; hiding happens when the owner answers with setCollapsed.
    connect(hideButton, &QPushButton::clicked, this, &LibrarySidebar::collapseRequested);
    contentLayout->addWidget(hideButton);
    m_pageStack = new QStackedWidget(m_contentArea);
    m_pageStack->setObjectName(QStringLiteral("pageStack"));
    contentLayout->addWidget(m_pageStack);
    mainLayout->addWidget(m_contentArea);

    // Setup the pages
    m_pageStack->addWidget(setupBiblePage());
    m_pageStack->addWidget(setupDictionaryPage());

    m_aiHelper = new AiHelper(this);
    m_pageStack->addWidget(m_aiHelper);
    connect(m_aiHelper, &AiHelper::requestAppendToSermon, this, &LibrarySidebar::aiTextToSermon);
    connect(m_aiHelper, &AiHelper::requestUpdateSermonPrep, this,
            &LibrarySidebar::requestUpdateSermonPrep);
    connect(m_aiHelper, &AiHelper::aiRequestingContext, this, &LibrarySidebar::aiRequestingContext);
    connect(m_aiHelper, &AiHelper::bibleReferenceClicked, this,
            &LibrarySidebar::bibleReferenceClicked);
    // The translation picker exists only because setupBiblePage ran above; these connections
    // depend on that order.
    connect(m_translationPicker, &QComboBox::currentTextChanged, m_aiHelper,
            &AiHelper::setCurrentTranslation);
    // The signal reports only later changes, so the helper is told the first translation here.
    m_aiHelper->setCurrentTranslation(m_translationPicker->currentText());

    // tabBarClicked fires on every click, including one on the icon already selected, so clicking
    // it again repeats its request; setting the current tab in code does not fire it.
    connect(m_iconBar, &QTabBar::tabBarClicked, this, &LibrarySidebar::onTabChanged);
    m_pageStack->setCurrentIndex(BiblePage);

    // Books added while the program runs join the pickers
    BibleManager *bibles = BibleManager::instance();
    // Both connections end with the sidebar, since it is their context object.
    connect(bibles, &BibleManager::translationsChanged, this,
            [this, bibles] { refreshBibles(bibles->getTranslationNames()); });
    DictionaryManager *dictionaries = DictionaryManager::instance();
    connect(dictionaries, &DictionaryManager::dictionariesChanged, this,
            [this, dictionaries] { refreshDictionaries(dictionaries->getDictionaryNames()); });
}

void LibrarySidebar::setupIconBar()
{
    m_iconBar->setShape(QTabBar::RoundedWest);
    m_iconBar->setUsesScrollButtons(true);
    // Sets the icon size and the style for the largest tabs before any tab exists; fitIconColumn
    // adjusts them once the column has a height.
    fitIconTabs(kLargestIconTab);

    struct IconSpec
    {
        QString resource;
        QString toolTip;
    };
    // The order here sets the tab indices that onTabChanged and showDictionaryEntry compare with
    // the icon constants. An empty resource marks the Sermons tab, whose artwork is built by
    // sermonsImage.
    const IconSpec icons[] = {
        {QStringLiteral(":/bible.png"), tr("Bible Reader")},
        {QStringLiteral(":/library.png"), tr("Library")},
        {QStringLiteral(":/search.png"), tr("Global Search")},
        {QStringLiteral(":/sermon.png"), tr("Sermon Builder")},
        {QString(), tr("Sermons")},
        {QStringLiteral(":/ai.png"), tr("AI Helper")},
        {QStringLiteral(":/setting.png"), tr("Settings")},
        {dictionaryIconResource(), tr("Dictionary")},
    };
    for (const IconSpec &icon : icons) {
        const QIcon shown =
            icon.resource.isEmpty() ? uprightIcon(sermonsImage()) : uprightIcon(icon.resource);
        // Tabs show no text; the tooltip names each one.
        const int index = m_iconBar->addTab(shown, QString());
        m_iconBar->setTabToolTip(index, icon.toolTip);
    }
}

// Shares the height evenly and clamps the result: 600 px over eight tabs gives 75; 1000 px gives
// 125, cut to 107; 200 px gives 25, raised to 40. A count of zero or less returns the largest tab
// and avoids dividing by zero.
int LibrarySidebar::iconTabExtent(int height, int count)
{
    if (count <= 0)
        return kLargestIconTab;
    return std::clamp(height / count, kSmallestIconTab, kLargestIconTab);
}

void LibrarySidebar::fitIconTabs(int extent)
{
    // An unchanged extent leaves the style sheet alone, so repeated resizes do not re-apply it.
    if (extent == m_iconTabExtent)
        return;
    m_iconTabExtent = extent;
    // Extent 107 gives a 90 px icon; extent 40 gives 23 px.
    const int icon = extent - kIconTabMargin;
    m_iconBar->setIconSize(QSize(icon, icon));
    // The style's least height is the extent less 7, so the largest tab asks for 100 px.
    m_iconBar->setStyleSheet(QString::fromLatin1(kIconBarStyle).arg(extent - kIconTabBorder));
}

int LibrarySidebar::iconTabHeight() const
{
    return m_iconTabExtent;
}

void LibrarySidebar::fitIconColumn()
{
    const int height = m_iconColumn->height();
    // m_fittedHeight makes a resize that keeps the height cost nothing.
    if (height == m_fittedHeight)
        return;
    m_fittedHeight = height;
    // Starts from the even share, then the loop below takes one pixel at a time until the bar's
    // own size hint fits or the smallest tab is reached. Below that the bar's scroll buttons take
    // over.
    int extent = iconTabExtent(height, m_iconBar->count());
    fitIconTabs(extent);
    // The style adds a few pixels of its own around each icon; take them off too.
    while (m_iconBar->sizeHint().height() > height && extent > kSmallestIconTab)
        fitIconTabs(--extent);
}

bool LibrarySidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_iconColumn && event->type() == QEvent::Resize)
        fitIconColumn();
    // The event goes on unchanged; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

QWidget *LibrarySidebar::setupBiblePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    m_translationPicker = new QComboBox(page);
    m_translationPicker->setObjectName(QStringLiteral("translationPicker"));
    m_translationPicker->setStyleSheet(QLatin1String(kPickerStyle));
    layout->addWidget(m_translationPicker);

    m_bookTree = new QTreeWidget(page);
    m_bookTree->setObjectName(QStringLiteral("bookTree"));
    m_bookTree->setHeaderHidden(true);
    m_bookTree->setStyleSheet(QLatin1String(kBookTreeStyle));
    layout->addWidget(m_bookTree);

    // Stays hidden until the owner hands over its action.
    m_addBooksLink = new QToolButton(page);
    m_addBooksLink->setObjectName(QStringLiteral("addBooksLink"));
    m_addBooksLink->setStyleSheet(QLatin1String(kAddBooksLinkStyle));
    m_addBooksLink->setCursor(Qt::PointingHandCursor);
    m_addBooksLink->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_addBooksLink->hide();
    layout->addWidget(m_addBooksLink, 0, Qt::AlignLeft);

    fillBookTree();
    connect(m_bookTree, &QTreeWidget::itemClicked, this, &LibrarySidebar::onTreeItemClicked);
    // Connected only after the tree is built, so opening "Old Testament" fills nothing.
    connect(m_bookTree, &QTreeWidget::itemExpanded, this, &LibrarySidebar::fillChapters);
    // A pick in the picker is forwarded as the sidebar's own bibleVersionChanged, and the book
    // names are redrawn in that translation.
    connect(m_translationPicker, &QComboBox::currentTextChanged, this,
            &LibrarySidebar::bibleVersionChanged);
    connect(m_translationPicker, &QComboBox::currentTextChanged, this,
            &LibrarySidebar::showBookNames);
    return page;
}

QWidget *LibrarySidebar::setupDictionaryPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    m_dictionaryPicker = new QComboBox(page);
    m_dictionaryPicker->setObjectName(QStringLiteral("dictionaryPicker"));
    m_dictionaryPicker->setStyleSheet(QLatin1String(kPickerStyle));
    layout->addWidget(m_dictionaryPicker);

    m_termFilter = new QLineEdit(page);
    m_termFilter->setObjectName(QStringLiteral("termFilter"));
    m_termFilter->setPlaceholderText(tr("Filter terms..."));
    m_termFilter->setStyleSheet(QLatin1String(kTermFilterStyle));
    layout->addWidget(m_termFilter);

    m_termList = new QListWidget(page);
    m_termList->setObjectName(QStringLiteral("termList"));
    m_termList->setStyleSheet(QLatin1String(kTermListStyle));
    // Every term is one line: the list is laid out without asking each of thousands of rows.
    m_termList->setUniformItemSizes(true);
    layout->addWidget(m_termList);

    connect(m_dictionaryPicker, &QComboBox::currentTextChanged, this,
            &LibrarySidebar::onDictComboChanged);
    connect(m_termList, &QListWidget::itemClicked, this, &LibrarySidebar::onDictItemClicked);
    connect(m_termFilter, &QLineEdit::textChanged, this, &LibrarySidebar::applyTermFilter);
    return page;
}

// The panel joins the dictionary page under the term list with stretch 1, so it takes the page's
// spare height. Each call adds one more panel.
void LibrarySidebar::setDictionaryPanel(QWidget *panel)
{
    QWidget *page = m_termList->parentWidget();
    auto *layout = qobject_cast<QVBoxLayout *>(page->layout());
    panel->setParent(page);
    layout->addWidget(panel, 1);
}

// A null action hides the link again.
void LibrarySidebar::setAddBooksAction(QAction *action)
{
    m_addBooksLink->setDefaultAction(action);
    m_addBooksLink->setVisible(action != nullptr);
}

// Refills the list with the picker's signals blocked, so the clearing and refilling never announce
// an empty or passing choice. If the old choice survives it is kept and nothing is announced; if
// it is gone the combo box's new current item is announced once. The AI helper is set by hand
// because its connection to the picker was blocked too.
void LibrarySidebar::refreshBibles(const QList<QString> &names)
{
    const QString current = m_translationPicker->currentText();
    {
        const QSignalBlocker blocker(m_translationPicker);
        m_translationPicker->clear();
        m_translationPicker->addItems(names);
        const int index = m_translationPicker->findText(current);
        if (index >= 0)
            m_translationPicker->setCurrentIndex(index);
    }
    const QString now = m_translationPicker->currentText();
    if (now == current)
        return;
    showBookNames();
    if (m_aiHelper)
        m_aiHelper->setCurrentTranslation(now);
    emit bibleVersionChanged(now);
}

// When the choice moved, the term list is rebuilt by calling the handler directly, since the
// blocked signal did not reach it.
void LibrarySidebar::refreshDictionaries(const QList<QString> &names)
{
    const QString current = m_dictionaryPicker->currentText();
    {
        const QSignalBlocker blocker(m_dictionaryPicker);
        m_dictionaryPicker->clear();
        m_dictionaryPicker->addItems(names);
        const int index = m_dictionaryPicker->findText(current);
        if (index >= 0)
            m_dictionaryPicker->setCurrentIndex(index);
    }
    if (m_dictionaryPicker->currentText() != current)
        onDictComboChanged(m_dictionaryPicker->currentText());
}

// Rows are added in book order: book 40, for one, becomes the first child of the second testament.
// A list of names shorter than 66 simply ends the tree early.
void LibrarySidebar::fillBookTree()
{
    const QBrush testamentBrush {QColor(QLatin1String(kTestamentColor))};
    auto *oldTestament = new QTreeWidgetItem(m_bookTree, {tr("Old Testament")});
    oldTestament->setData(0, Qt::UserRole, kOldTestamentData);
    oldTestament->setForeground(0, testamentBrush);
    auto *newTestament = new QTreeWidgetItem(m_bookTree, {tr("New Testament")});
    newTestament->setData(0, Qt::UserRole, kNewTestamentData);
    newTestament->setForeground(0, testamentBrush);

    const QStringList names = BibleManager::getAllBookNames();
    for (int number = 1; number <= kBookCount && number <= names.size(); ++number) {
        QTreeWidgetItem *testament = number <= kLastOldTestamentBook ? oldTestament : newTestament;
        auto *book = new QTreeWidgetItem(testament, {names.at(number - 1)});
        book->setData(0, Qt::UserRole, number);
        // The empty placeholder gives the book its expansion arrow until it is filled.
        new QTreeWidgetItem(book, {QString()});
    }
    // The first testament starts open; the tree's expand signal is not yet connected, so no book
    // is filled.
    oldTestament->setExpanded(true);
}

// Walks the two testaments and their books only; chapter rows keep their labels.
void LibrarySidebar::showBookNames()
{
    // The names the chosen translation gives its books, English for the rest.
    const BibleTranslation *translation =
        BibleManager::instance()->getTranslation(m_translationPicker->currentText());
    for (int t = 0; t < m_bookTree->topLevelItemCount(); ++t) {
        QTreeWidgetItem *testament = m_bookTree->topLevelItem(t);
        for (int b = 0; b < testament->childCount(); ++b) {
            QTreeWidgetItem *item = testament->child(b);
            const int number = item->data(0, Qt::UserRole).toInt();
            const Book *book = translation ? translation->findBook(number) : nullptr;
            item->setText(0, book ? book->displayName() : BibleManager::getBookName(number));
        }
    }
}

// Runs on every expansion of a row.
void LibrarySidebar::fillChapters(QTreeWidgetItem *bookItem)
{
    if (!bookItem)
        return;
    const int bookNumber = bookItem->data(0, Qt::UserRole).toInt();
    // A testament row, skipped.
    if (bookNumber < 0)
        return;
    // Only a book still holding its single empty placeholder is filled, so opening it again, or
    // opening a filled book, does nothing.
    if (bookItem->childCount() != 1 || !bookItem->child(0)->text(0).isEmpty())
        return;
    // Once the placeholder is gone the book counts as filled, whether or not the translation has
    // it, and later translation changes do not refill it.
    delete bookItem->takeChild(0);

    const BibleTranslation *translation =
        BibleManager::instance()->getTranslation(m_translationPicker->currentText());
    const Book *book = translation ? translation->findBook(bookNumber) : nullptr;
    if (!book)
        return;
    for (const Chapter &chapter : book->chapters) {
        auto *item = new QTreeWidgetItem(bookItem, {tr("Chapter %1").arg(chapter.number)});
        item->setData(0, Qt::UserRole, chapter.number);
    }
}

// Case-insensitive substring match; an empty filter is found in every term, so all rows show.
void LibrarySidebar::applyTermFilter(const QString &filter)
{
    for (int row = 0; row < m_termList->count(); ++row) {
        QListWidgetItem *item = m_termList->item(row);
        item->setHidden(!item->text().contains(filter, Qt::CaseInsensitive));
    }
}

// Choosing a page also reopens a hidden panel.
void LibrarySidebar::showPage(int page)
{
    m_pageStack->setCurrentIndex(page);
    if (m_collapsed)
        setCollapsed(false);
}

// Without blocking, the combo box announces its new current text to every listener while it is
// refilled.
void LibrarySidebar::populateBibles(const QList<QString> &names)
{
    m_translationPicker->clear();
    m_translationPicker->addItems(names);
}

// When current is among the names, the list is refilled silently and one change to current is
// announced, so the forwarded version change, the book names and the AI helper each hear it once.
// Otherwise the plain fill above decides.
void LibrarySidebar::populateBibles(const QList<QString> &names, const QString &current)
{
    if (!names.contains(current)) {
        populateBibles(names);
        return;
    }
    {
        const QSignalBlocker blocker(m_translationPicker);
        m_translationPicker->clear();
        m_translationPicker->addItems(names);
        m_translationPicker->setCurrentIndex(int(names.indexOf(current)));
    }
    // What a pick of it would have announced.
    emit m_translationPicker->currentTextChanged(current);
}

// The first dictionary is chosen outright, and its terms are listed through the picker's change
// signal.
void LibrarySidebar::populateDictionaries(const QList<QString> &names)
{
    m_dictionaryPicker->clear();
    m_dictionaryPicker->addItems(names);
    if (!names.isEmpty())
        m_dictionaryPicker->setCurrentIndex(0);
}

// The signals are blocked, so a version set from outside is not announced back as
// bibleVersionChanged. A name the picker lacks leaves the picker as it was.
void LibrarySidebar::setBibleVersion(const QString &name)
{
    {
        const QSignalBlocker blocker(m_translationPicker);
        const int index = m_translationPicker->findText(name);
        if (index >= 0)
            m_translationPicker->setCurrentIndex(index);
    }
    showBookNames();
    if (m_aiHelper)
        m_aiHelper->setCurrentTranslation(name);
}

QString LibrarySidebar::bibleVersion() const
{
    return m_translationPicker->currentText();
}

void LibrarySidebar::triggerSearch(const QString &query)
{
    emit searchTabRequested(query);
}

// Only the content area hides; the icon column stays so the panel can be reopened.
void LibrarySidebar::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_contentArea->setVisible(!collapsed);
}

bool LibrarySidebar::isCollapsed() const
{
    return m_collapsed;
}

AiHelper *LibrarySidebar::aiHelper() const
{
    return m_aiHelper;
}

void LibrarySidebar::setAiFontSize(int size)
{
    if (m_aiHelper)
        m_aiHelper->setFontSize(size);
}

void LibrarySidebar::setAiContext(const QString &text)
{
    if (m_aiHelper)
        m_aiHelper->setContextText(text);
}

// Three icons turn the stack; the others emit a request and leave the stack as it is.
void LibrarySidebar::onTabChanged(int index)
{
    switch (index) {
    case BibleIcon:
        showPage(BiblePage);
        break;
    case LibraryIcon:
        emit libraryRequested();
        break;
    case SearchIcon:
        emit searchTabRequested(QString());
        break;
    case SermonIcon:
        emit sermonBuilderRequested();
        break;
    case SermonsIcon:
        emit sermonsRequested();
        break;
    case AiIcon:
        showPage(AiPage);
        break;
    case SettingsIcon:
        emit settingsRequested();
        break;
    case DictionaryIcon:
        showPage(DictionaryPage);
        break;
    default:
        // A click beside the tabs reports -1.
        break;
    }
}

void LibrarySidebar::onTreeItemClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    if (!item)
        return;
    // A book or testament opens and closes on a click anywhere on its row, not only on the
    // small arrow.
    if (!item->parent() || !item->parent()->parent()) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    // Chapter rows are the only rows two levels down that carry a number.
    const QVariant chapter = item->data(0, Qt::UserRole);
    if (!chapter.isValid())
        return;
    // The chapter's parent is its book, whose number is the second value sent.
    emit chapterSelected(m_translationPicker->currentText(),
                         item->parent()->data(0, Qt::UserRole).toInt(), chapter.toInt());
}

// Book 5 is the fifth child of the first testament; book 43 is child 43 − 1 − 39 = 3 of the
// second. Numbers outside 1 to 66 do nothing, and the number check below stops at a tree built
// from fewer names.
void LibrarySidebar::showChapter(int book, int chapter)
{
    if (book < 1 || book > kBookCount)
        return;
    QTreeWidgetItem *testament = m_bookTree->topLevelItem(book <= kLastOldTestamentBook ? 0 : 1);
    QTreeWidgetItem *bookItem = testament
        ? testament->child(book <= kLastOldTestamentBook ? book - 1
                                                         : book - 1 - kLastOldTestamentBook)
        : nullptr;
    if (!bookItem || bookItem->data(0, Qt::UserRole).toInt() != book)
        return;
    testament->setExpanded(true);
    // Expanding the book fills its chapters first, so the loop below can find them.
    bookItem->setExpanded(true); // fills the chapters the first time
    QTreeWidgetItem *target = bookItem;
    for (int i = 0; i < bookItem->childCount(); ++i) {
        if (bookItem->child(i)->data(0, Qt::UserRole).toInt() == chapter) {
            target = bookItem->child(i);
            break;
        }
    }
    // A chapter the book lacks leaves the book row itself selected.
    m_bookTree->setCurrentItem(target);
    m_bookTree->scrollToItem(target);
}

void LibrarySidebar::onDictComboChanged(const QString &name)
{
    // Cleared first, so an unknown name leaves an empty list.
    m_termList->clear();
    const Dictionary *dictionary = DictionaryManager::instance()->getDictionary(name);
    if (!dictionary)
        return;
    // The entries map is ordered by its keys (plain string order), which is the list order.
    QStringList titles;
    titles.reserve(dictionary->entries.size());
    for (auto it = dictionary->entries.cbegin(); it != dictionary->entries.cend(); ++it)
        titles << it.value().title;
    m_termList->addItems(titles);
    // The new terms honour whatever filter is already typed.
    applyTermFilter(m_termFilter->text());
}

void LibrarySidebar::showDictionaryEntry(const QString &dictionary, const QString &term)
{
    // Choosing another dictionary fires the picker's change signal, which refills the term list
    // before the term is announced.
    const int index = m_dictionaryPicker->findText(dictionary);
    if (index >= 0)
        m_dictionaryPicker->setCurrentIndex(index);
    if (m_iconBar->currentIndex() == DictionaryIcon)
        showPage(DictionaryPage);
    else
        m_iconBar->setCurrentIndex(DictionaryIcon);
    emit dictionaryTermSelected(term);
}

void LibrarySidebar::onDictItemClicked(QListWidgetItem *item)
{
    // The term is the row's text, which is the entry's title as listed.
    if (item)
        emit dictionaryTermSelected(item->text());
}
