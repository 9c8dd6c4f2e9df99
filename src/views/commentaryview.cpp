/*
 * Shows the notes one commentary has on one chapter, usually the chapter a followed BibleReader
 * shows, and marks the entry that covers its selected verse. A change of place, commentary or
 * quotation translation, or a finished background load, goes through scheduleRender, which gathers
 * the requests of one event-loop pass into a single render. A hidden panel only updates its header
 * line and stays stale until showEvent renders it. render either shows a message (none installed,
 * no book, loading, unreadable, no notes) or builds the entries' page, reusing the linked entry
 * texts and the laid-out page while their keys match. Hovering a reference previews it, and
 * clicking one emits chapterRequested, both in the translation previewTranslation gives.
 */
#include "views/commentaryview.h"

#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/preferences.h"
#include "ui/safetextbrowser.h"
#include "ui/theme.h"
#include "views/biblereader.h"
#include "views/referencelinks.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The THEME_ macros are joined to these pieces as adjacent string literals, so each must expand to
// a string literal.
const char kPanelStyle[] = "background-color: " THEME_BASE ";";
const char kHeaderStyle[] =
    "background-color: " THEME_RAISED "; border-bottom: 1px solid " THEME_EDGE ";";
const char kPickerStyle[] =
    "QComboBox { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 3px 6px; }";
const char kPlaceStyle[] =
    "color: " THEME_TEXT "; font-weight: bold; font-size: 14px; padding: 6px 10px;";
const char *const kCloseStyle = Theme::kCloseButtonStyle;
// The text's size in pixels at a zoom of 100 %.
constexpr int kTextSize = 14;
// %1 is the font size in pixels: kTextSize at construction, and the zoomed size after setZoom.
const char kTextStyle[] =
    "QTextBrowser { background-color: " THEME_BASE "; color: " THEME_TEXT "; border: "
    "none; font-size: %1px; padding: 10px; }";

const char16_t kNoneInstalled[] =
    u"No commentary is installed. Commentaries are read from the \"commentaries\" folder.";
// Filled by noNotesText: %1 the commentary, %2 the book name, %3 the chapter number.
const char16_t kNoNotes[] = u"%1 has no notes on %2 %3.";
const char16_t kLoading[] = u"Loading %1...";
const char16_t kUnreadable[] = u"%1 could not be read: %2";
// showMessage escapes its text before it goes into %1, so a message is never read as markup.
const char16_t kMessage[] = u"<p style='color: " THEME_MUTED ";'><i>%1</i></p>";
// One entry: anchor, label, heading (when the text does not start with it), text.
const char16_t kEntry[] =
    u"<a name='%1'></a><p style='margin-top: 14px; margin-bottom: 4px;'>"
    u"<span style='color: " THEME_LINK "; font-weight: bold;'>%2</span>%3</p>%4";
// The entry for the selected verse: its label on a blue band. (A table around the whole
// note would take seconds to lay out for a note as long as a psalm of 176 verses.)
const char16_t kMarkedEntry[] =
    u"<a name='%1'></a><p style='margin-top: 14px; margin-bottom: 4px; "
    u"background-color: " THEME_CURRENT u";'><span style='color: " THEME_TEXT_BRIGHT
    "; font-weight: bold;'>\u25B8 %2</span>%3</p>%4";
// Appended after an entry's label only when the entry's text does not already contain its heading;
// %1 is the escaped heading.
const char16_t kHeading[] = u" <span style='color: " THEME_TEXT_DIM ";'>\u2014 %1</span>";

// Anchors are named by the entry's position on the page, so index 3 gives "entry3"; render stores
// the marked one for scrollToMarked.
QString anchorOf(int index)
{
    return QStringLiteral("entry%1").arg(index);
}

} // namespace

// A null store falls back to the shared CommentaryManager instance, so every signal connection
// below has a store to use.
CommentaryView::CommentaryView(QWidget *parent, CommentaryManager *store)
    : QWidget(parent), m_store(store ? store : CommentaryManager::instance())
{
    // Setup header
    auto *header = new QWidget;
    header->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 4, 4, 4);
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("commentaryPicker"));
    m_picker->setStyleSheet(QString::fromLatin1(kPickerStyle));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(12);
    // Hidden until the owner calls setClosable(true).
    m_closeButton = new QPushButton(QString(QChar(0x00D7)));
    m_closeButton->setObjectName(QStringLiteral("commentaryCloseButton"));
    m_closeButton->setFixedSize(24, 24);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QString::fromLatin1(kCloseStyle));
    m_closeButton->hide();
    headerLayout->addWidget(m_picker, 1);
    headerLayout->addWidget(m_closeButton);

    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("commentaryHeader"));
    // Plain text, so a book name is never read as markup.
    m_header->setTextFormat(Qt::PlainText);
    m_header->setStyleSheet(QString::fromLatin1(kPlaceStyle));

    // Setup text
    m_text = new SafeTextBrowser;
    m_text->setObjectName(QStringLiteral("commentaryText"));
    m_text->setStyleSheet(QString::fromLatin1(kTextStyle).arg(kTextSize));
    // Links only preview and ask for chapters; the notes stay on show.
    m_text->setOpenExternalLinks(false);
    m_text->setOpenLinks(false);
    m_text->viewport()->setMouseTracking(true);

    setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_header);
    layout->addWidget(m_text, 1);

    // Setup connections
    connect(m_picker, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CommentaryView::onPicked);
    connect(m_closeButton, &QPushButton::clicked, this, &CommentaryView::closeRequested);
    connect(m_text, qOverload<const QUrl &>(&QTextBrowser::highlighted), this,
            &CommentaryView::onHovered);
    connect(m_text, &QTextBrowser::anchorClicked, this, &CommentaryView::onAnchorClicked);
    // A changed list of commentaries rebuilds the picker, and a finished load renders again if it
    // is the commentary shown.
    connect(m_store, &CommentaryManager::commentariesChanged, this,
            &CommentaryView::refreshCommentaries);
    connect(m_store, &CommentaryManager::commentaryLoaded, this,
            &CommentaryView::onCommentaryLoaded);

    // m_name is set before the picker is filled so that refreshCommentaries can select it.
    m_name = m_store->commentaryToOpen();
    refreshCommentaries();
}

// Keeps m_name when it is still installed, else takes the commentary the store says to open. The
// blocker stops clear and addItems from reaching onPicked, which would change m_name and remember
// a choice the user never made; a name missing from the list gives index -1 and leaves the picker
// with no selection.
void CommentaryView::refreshCommentaries()
{
    const QStringList names = m_store->getCommentaryNames();
    if (!names.contains(m_name))
        m_name = m_store->commentaryToOpen();
    {
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        m_picker->addItems(names);
        m_picker->setCurrentIndex(int(names.indexOf(m_name)));
    }
    m_picker->setEnabled(!names.isEmpty());
    scheduleRender();
}

// An unknown name is ignored, and picking the index already current emits nothing, so nothing
// changes.
void CommentaryView::setCommentary(const QString &name)
{
    const int index = m_picker->findText(name, Qt::MatchExactly);
    if (index >= 0)
        m_picker->setCurrentIndex(index); // onPicked renders
}

// Index -1 comes from a cleared picker; it and a repeat of the current name change nothing.
void CommentaryView::onPicked(int index)
{
    const QString name = m_picker->itemText(index);
    if (index < 0 || name == m_name)
        return;
    m_name = name;
    // The next view opens with the commentary chosen last.
    m_store->setRememberedCommentary(name);
    scheduleRender();
}

// The same place is skipped only when nothing is stale. A negative verse becomes 0, which marks no
// entry.
void CommentaryView::showChapter(int book, int chapter, int verse)
{
    if (book == m_book && chapter == m_chapter && verse == m_verse && !m_stale)
        return;
    m_book = book;
    m_chapter = chapter;
    m_verse = qMax(0, verse);
    scheduleRender();
}

// Drops every connection from the previous reader to this view; a null reader only stops
// following. The panel shows the new reader's place at once.
void CommentaryView::followReader(BibleReader *reader)
{
    if (m_reader)
        disconnect(m_reader, nullptr, this, nullptr);
    m_reader = reader;
    if (!reader)
        return;
    connect(reader, &BibleReader::locationChanged, this, &CommentaryView::followReaderNow);
    connect(reader, &BibleReader::selectedVerseChanged, this, &CommentaryView::followReaderNow);
    followReaderNow();
}

BibleReader *CommentaryView::followedReader() const
{
    return m_reader;
}

void CommentaryView::followReaderNow()
{
    // A reader that has not shown a chapter yet has nothing to follow.
    if (m_reader && !m_reader->translation().isEmpty())
        showChapter(m_reader->book(), m_reader->chapter(), m_reader->selectedVerse());
}

// An unchanged translation changes nothing.
void CommentaryView::setQuotationTranslation(const QString &chosen)
{
    if (chosen == m_quotationTranslation)
        return;
    m_quotationTranslation = chosen;
    // The links on show were checked against the old translation.
    m_linkedKey.clear();
    m_stale = true;
    scheduleRender();
}

// The same translation serves the links in the notes, their previews and the chapters clicked.
QString CommentaryView::previewTranslation() const
{
    return ReferenceLinks::translationFor(m_quotationTranslation);
}

// Only the notes text is restyled; Preferences::zoomedSize scales the 14 px base by the percent.
void CommentaryView::setZoom(int percent)
{
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    m_text->setStyleSheet(
        QString::fromLatin1(kTextStyle).arg(Preferences::zoomedSize(kTextSize, m_zoom)));
}

void CommentaryView::setClosable(bool closable)
{
    m_closeButton->setVisible(closable);
}

// The header line comes first; it is empty when no book is set.
QString CommentaryView::currentText() const
{
    return m_header->text() + QLatin1Char('\n') + m_text->toPlainText();
}

// Chapter 0 is the book's introduction and verse 0 the whole chapter; a range is written only when
// lastVerse is above verse, so chapter 3, verse 16, lastVerse 18 gives "<book> 3:16-18", while
// lastVerse 16 or 0 gives "<book> 3:16".
QString CommentaryView::entryLabel(const QString &bookName, const CommentaryEntry &entry)
{
    if (entry.chapter == 0)
        return QStringLiteral("Introduction to %1").arg(bookName);
    if (entry.verse == 0)
        return QStringLiteral("%1 %2").arg(bookName).arg(entry.chapter);
    if (entry.lastVerse > entry.verse)
        return QStringLiteral("%1 %2:%3-%4")
            .arg(bookName)
            .arg(entry.chapter)
            .arg(entry.verse)
            .arg(entry.lastVerse);
    return QStringLiteral("%1 %2:%3").arg(bookName).arg(entry.chapter).arg(entry.verse);
}

QString CommentaryView::noNotesText(const QString &commentary, const QString &bookName, int chapter)
{
    return QString::fromUtf16(kNoNotes).arg(commentary, bookName, QString::number(chapter));
}

QString CommentaryView::loadingText(const QString &commentary)
{
    return QString::fromUtf16(kLoading).arg(commentary);
}

// A render skipped while the view was hidden left m_stale set and is done now.
void CommentaryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        scheduleRender();
}

void CommentaryView::onCommentaryLoaded(const QString &name)
{
    if (name == m_name) {
        m_stale = true;
        scheduleRender();
    }
}

// m_stale is set first so that showChapter's same-place check cannot skip the pending work and
// showEvent will render. Several calls in one pass, such as a new place and a new commentary,
// share one render that uses the latest state.
void CommentaryView::scheduleRender()
{
    m_stale = true;
    if (m_renderPending)
        return;
    m_renderPending = true;
    QTimer::singleShot(0, this, [this] {
        m_renderPending = false;
        render();
    });
}

// Clearing m_pageKey makes the next page with entries be built in full rather than only scrolled.
void CommentaryView::showMessage(const QString &text)
{
    m_pageKey.clear();
    m_markedLabel.clear();
    m_markedAnchor.clear();
    m_text->setHtml(QString::fromUtf16(kMessage).arg(text.toHtmlEscaped()));
}

// The header is set before the visibility check, so it follows the place even while the notes
// wait.
void CommentaryView::render()
{
    CommentaryManager *store = m_store;
    const QString bookName = m_book > 0 ? BibleManager::getBookName(m_book) : QString();
    m_header->setText(m_book > 0 ? QStringLiteral("%1 %2").arg(bookName).arg(m_chapter)
                                 : QString());
    // A hidden view (a panel closed, a tab behind another) reads nothing until it is shown.
    if (!isVisible())
        return;
    m_stale = false;

    const Commentary *commentary = store->findCommentary(m_name);
    if (!commentary) {
        showMessage(QString::fromUtf16(kNoneInstalled));
        return;
    }
    if (m_book <= 0) {
        showMessage(QString());
        return;
    }
    // An error is shown only when no load is running; otherwise a background load is started, and
    // onCommentaryLoaded renders again when it ends.
    if (!commentary->loaded) {
        if (!commentary->error.isEmpty() && !store->isLoading(m_name)) {
            showMessage(QString::fromUtf16(kUnreadable).arg(m_name, commentary->error));
            return;
        }
        store->loadInBackground(m_name);
        showMessage(loadingText(m_name));
        return;
    }

    // The book's introduction comes before its first chapter.
    QList<const CommentaryEntry *> entries;
    // For chapter 1 the introduction entries (chapter 0) come first, so the indexes below count
    // them too.
    if (m_chapter == 1)
        entries = commentary->chapterEntries(m_book, 0);
    entries += commentary->chapterEntries(m_book, m_chapter);
    if (entries.isEmpty()) {
        showMessage(noNotesText(m_name, bookName, m_chapter));
        return;
    }

    const QString translationName = previewTranslation();
    // m_linked holds each entry's text with its references linked, in the order of entries, and is
    // rebuilt only when the commentary, book, chapter or preview translation changes.
    const QString key =
        QStringLiteral("%1\n%2 %3\n%4").arg(m_name).arg(m_book).arg(m_chapter).arg(translationName);
    if (key != m_linkedKey) {
        const BibleTranslation *translation =
            BibleManager::instance()->getTranslation(translationName);
        m_linked.clear();
        for (const CommentaryEntry *entry : std::as_const(entries))
            m_linked << ReferenceLinks::link(entry->html, translation);
        m_linkedKey = key;
    }

    // The page key adds the marked entry's index (-1 for none), so moving to another verse of the
    // same entry, or to an entry already laid out, only scrolls.
    const CommentaryEntry *marked =
        m_verse > 0 ? commentary->entryFor(m_book, m_chapter, m_verse) : nullptr;
    // A long chapter (a whole psalm in one note) is not laid out again for each verse.
    const QString pageKey = key + QLatin1Char('\n') + QString::number(entries.indexOf(marked));
    if (pageKey == m_pageKey) {
        scrollToMarked();
        return;
    }
    m_pageKey = pageKey;
    m_markedLabel.clear();
    m_markedAnchor.clear();
    QString html;
    for (int i = 0; i < entries.size(); ++i) {
        const CommentaryEntry *entry = entries.at(i);
        const QString label = entryLabel(bookName, *entry);
        // Most files repeat the heading as the text's first title.
        const QString heading = entry->heading.isEmpty()
                || entry->html.contains(entry->heading.toHtmlEscaped())
                || entry->html.contains(entry->heading)
            ? QString()
            : QString::fromUtf16(kHeading).arg(entry->heading.toHtmlEscaped());
        if (entry == marked) {
            m_markedLabel = label;
            m_markedAnchor = anchorOf(i);
        }
        html += QString::fromUtf16(entry == marked ? kMarkedEntry : kEntry)
                    .arg(anchorOf(i), label.toHtmlEscaped(), heading, m_linked.value(i));
    }
    m_text->setHtml(html);
    scrollToMarked();
    // A view shown just now gets its final size only when the event loop lays it out.
    QTimer::singleShot(0, this, &CommentaryView::scrollToMarked);
}

// With no marked entry the notes return to the top.
void CommentaryView::scrollToMarked()
{
    if (m_markedAnchor.isEmpty())
        m_text->verticalScrollBar()->setValue(0);
    else
        m_text->scrollToAnchor(m_markedAnchor);
}

// ReferenceLinks decides what the hovered URL shows.
void CommentaryView::onHovered(const QUrl &url)
{
    ReferenceLinks::showPreview(url, previewTranslation());
}

// A URL that gives no target emits nothing; a target is sent with the translation it was resolved
// in.
void CommentaryView::onAnchorClicked(const QUrl &url)
{
    const QString translation = previewTranslation();
    const auto target = ReferenceLinks::target(ReferenceLinks::referenceOf(url), translation);
    if (target)
        emit chapterRequested(translation, target->bookNumber, target->chapter, target->verse);
}
