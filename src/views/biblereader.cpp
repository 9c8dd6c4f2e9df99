/*
 * Shows one chapter of a Bible translation as HTML in a read-only text browser, beside a
 * chapter-notes editor and a commentary panel in one splitter, with a find bar underneath. Every
 * rendering goes through displayChapter, which builds the page with ChapterPage, loads the chapter
 * note, and keeps capped back and forward history stacks. showAgain re-renders the same chapter
 * while keeping the scroll position; setters, sermon changes and NoteManager signals all rely on
 * it. Verse anchors of the form "v<number>" are how selection, scrolling, context menus and
 * history find verses, by walking the document's text fragments. Two flags, m_movingInHistory and
 * m_writingChapterNote, suppress history pushes and re-renders while a history move or a note save
 * runs.
 */
#include "views/biblereader.h"

#include "data/biblemanager.h"
#include "data/chapterpage.h"
#include "data/commentarymanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/preferences.h"
#include "data/references.h"
#include "data/wordstudy.h"
#include "data/wordtags.h"
#include "policy/resourcepolicy.h"
#include "ui/dialogs.h"
#include "ui/findbar.h"
#include "ui/safetextbrowser.h"
#include "ui/theme.h"
#include "views/commentaryview.h"

#include <QAction>
#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Style sheets are assembled at compile time by adjacent string literal concatenation with the
// THEME colour macros.
const char kPageStyle[] =
    "QTextBrowser { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT "; border: "
    "none; font-size: 16px; padding: 20px; }";
const char kPanelStyle[] =
    "background-color: " THEME_BASE "; border-left: 1px solid " THEME_DIVIDER ";";
const char kHeaderStyle[] =
    "background-color: " THEME_RAISED "; border-bottom: 1px solid " THEME_EDGE ";";
const char kTitleStyle[] = "color: " THEME_TEXT_DIM "; font-weight: bold; font-size: 10px;";
const char *const kCloseStyle = Theme::kCloseButtonStyle;
const char kEditorStyle[] =
    "QTextEdit { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT "; border: "
    "none; font-size: 16px; padding: 10px; }";
// Chapters remembered for the way back, per reader.
constexpr qsizetype kHistoryLimit = 200;

// A plain function rather than a lambda, so it can be handed to WordStudy::hoverCardHtml as the
// lexicon lookup callback.
QString lexiconEntry(quint32 number)
{
    return DictionaryManager::instance()->lookup(WordStudy::entryTitle(number));
}

// Only the first character is checked, so "v16" and any other href starting with 'v' both pass;
// callers that need an exact verse anchor check the full "v<number>" form themselves.
bool isVerseAnchor(const QString &href)
{
    return href.startsWith(QLatin1Char('v'));
}

// The navigation table's frame marks count as white space: a selection that reached into the
// table would take the whole table with it.
bool isTrailingSpace(QChar c)
{
    // QTextDocument marks the start and end of a frame, such as a table, with these two
    // noncharacters.
    constexpr char16_t beginningOfFrame = 0xFDD0;
    constexpr char16_t endOfFrame = 0xFDD1;
    return c.isSpace() || c == QChar(beginningOfFrame) || c == QChar(endOfFrame);
}

} // namespace

// The order of addWidget calls fixes the splitter indices: 0 is the page, 1 the notes panel, 2 the
// commentary panel, which toggleCommentary's size list depends on.
BibleReader::BibleReader(QWidget *parent) : QWidget(parent)
{
    // Setup page
    m_page = new SafeTextBrowser;
    m_page->setObjectName(QStringLiteral("chapterPage"));
    // With link opening off, clicks never navigate the browser or replace its content; every link
    // reaches onAnchorClicked instead.
    m_page->setOpenExternalLinks(false);
    m_page->setOpenLinks(false);
    m_page->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tracking on the viewport makes highlighted fire on plain hovering, which drives the tooltips
    // in onHovered.
    m_page->viewport()->setMouseTracking(true);
    m_page->setStyleSheet(QString::fromLatin1(kPageStyle));

    // Setup chapter-notes panel
    m_notesPanel = new QWidget;
    m_notesPanel->setObjectName(QStringLiteral("notesPanel"));
    m_notesPanel->setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto *panelLayout = new QVBoxLayout(m_notesPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *header = new QWidget;
    header->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 5, 5, 5);
    m_notesTitle = new QLabel(QStringLiteral("CHAPTER NOTES"));
    m_notesTitle->setObjectName(QStringLiteral("notesTitle"));
    m_notesTitle->setStyleSheet(QString::fromLatin1(kTitleStyle));
    auto *closeButton = new QPushButton(QString(QChar(0x00D7)));
    closeButton->setObjectName(QStringLiteral("notesCloseButton"));
    closeButton->setFixedSize(24, 24);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setStyleSheet(QString::fromLatin1(kCloseStyle));
    headerLayout->addWidget(m_notesTitle);
    headerLayout->addWidget(closeButton);
    panelLayout->addWidget(header);

    m_notesEditor = new QTextEdit;
    m_notesEditor->setObjectName(QStringLiteral("notesEditor"));
    // Notes are stored as plain text, read back with toPlainText in saveChapterNote.
    m_notesEditor->setAcceptRichText(false);
    m_notesEditor->setStyleSheet(QString::fromLatin1(kEditorStyle));
    m_notesEditor->setPlaceholderText(QStringLiteral("Write your chapter notes here..."));
    // Notes are read in a narrow panel: long lines wrap at its edge, long words too.
    m_notesEditor->setLineWrapMode(QTextEdit::WidgetWidth);
    m_notesEditor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_notesEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelLayout->addWidget(m_notesEditor);

    // Setup commentary panel; it reads nothing while it is closed
    m_commentaryPanel = new CommentaryView;
    m_commentaryPanel->setObjectName(QStringLiteral("commentaryPanel"));
    m_commentaryPanel->setClosable(true);

    // Setup splitter
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->addWidget(m_page);
    m_splitter->addWidget(m_notesPanel);
    m_splitter->addWidget(m_commentaryPanel);
    // The page gets three parts of the spare width for each part given to either side panel.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 1);
    m_notesPanel->hide();
    m_commentaryPanel->hide();

    // Setup find bar, under the page
    m_findBar = new FindBar(m_page, this);
    // The find bar's shortcuts work anywhere in the reader, not only while the bar has focus.
    m_findBar->addShortcutsTo(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitter);
    layout->addWidget(m_findBar);

    // Setup connections
    connect(m_page, &QTextBrowser::anchorClicked, this, &BibleReader::onAnchorClicked);
    connect(m_page, qOverload<const QUrl &>(&QTextBrowser::highlighted), this,
            &BibleReader::onHovered);
    connect(m_page, &QWidget::customContextMenuRequested, this, &BibleReader::showContextMenu);
    // Each keystroke saves the chapter note; displayChapter blocks this signal when it loads a
    // note, so showing a note never writes it.
    connect(m_notesEditor, &QTextEdit::textChanged, this, &BibleReader::saveChapterNote);
    connect(closeButton, &QPushButton::clicked, this, [this] { toggleAnnotations(false); });
    connect(m_commentaryPanel, &CommentaryView::closeRequested, this,
            [this] { toggleCommentary(false); });
    connect(m_commentaryPanel, &CommentaryView::chapterRequested, this,
            &BibleReader::chapterRequested);
    m_commentaryPanel->followReader(this);

    // Notes changed anywhere (another page, a reload of the file) show here at once.
    const NoteManager *notes = NoteManager::instance();
    // The verse argument is ignored: a change to any note or highlight in the shown chapter
    // re-renders the whole page.
    connect(notes, &NoteManager::notesChanged, this, [this](const QString &book, int chapter, int) {
        // The chapter note being typed here is on show already.
        if (!m_writingChapterNote && book == m_bookName && chapter == m_chapter)
            showAgain();
    });
    // Before the first chapter is shown there is nothing to re-render.
    connect(notes, &NoteManager::notesReloaded, this, [this] {
        if (!m_bookName.isEmpty())
            showAgain();
    });
}

// Changes nothing when the translation is missing. Otherwise the previous place is captured before
// the members change, the page is rebuilt and history updated. An empty query means no search
// marking.
void BibleReader::displayChapter(const QString &translation, int book, int chapter,
                                 const QString &query, SearchOptions searchOptions)
{
    BibleManager *bibles = BibleManager::instance();
    const BibleTranslation *record = bibles->getTranslation(translation);
    if (!record) {
        // A restored tab of a removed translation should say why it stays empty.
        if (!m_pageShown) {
            // The notice is told whether any translation is installed at all; an empty notice
            // leaves the page as it was.
            const QString notice =
                ChapterPage::unavailableHtml(translation, bibles->getTranslationNames().isEmpty(),
                                             Preferences::zoomedSize(m_fontSize, m_zoom));
            if (!notice.isEmpty())
                m_page->setHtml(notice);
        }
        return;
    }

    // Where the page was, for the way back; only a chapter page counts.
    const Place previous {m_translation, m_book, m_chapter,
                          m_bookName.isEmpty() ? 0 : verseAtTop()};
    // False on the very first display, so that display emits locationChanged but pushes nothing
    // onto the back stack.
    const bool hadChapter = !m_bookName.isEmpty();

    // The record's own name is stored rather than the requested string, and history and later
    // lookups use it.
    m_translation = record->name;
    m_book = book;
    m_chapter = chapter;

    const Book *shownBook = record->findBook(book);
    if (!shownBook)
        return;
    m_bookName = shownBook->name;

    const Chapter *shownChapter = shownBook->findChapter(chapter);
    if (!shownChapter)
        return;

    // Kept so that sermon links, which carry only an index into this list, can be mapped back to
    // paths, and so refreshSermons can tell whether the page needs rebuilding.
    m_sermons =
        m_sermonLookup ? m_sermonLookup(book, chapter) : QList<ChapterPage::ChapterSermon>();
    const NoteManager *notes = NoteManager::instance();
    const QString bookName = m_bookName;
    // Verse 0 holds the chapter note.
    const QString chapterNote = notes->getNote(bookName, chapter, 0);
    // Headings in the translation's own language; notes stay under the English name.
    const QString shownName = shownBook->displayName();
    // The font size passed in already includes the zoom percentage. Highlights and margin notes
    // are fetched per verse through the two callbacks, under the English book name.
    const QString html = ChapterPage::buildChapterHtml(
        shownName, chapter, shownChapter->verses, int(shownBook->chapters.size()),
        Preferences::zoomedSize(m_fontSize, m_zoom), query, chapterNote,
        [notes, &bookName, chapter](int verse) {
            return notes->getHighlight(bookName, chapter, verse);
        },
        [notes, &bookName, chapter](int verse) { return notes->getNote(bookName, chapter, verse); },
        m_fontFamily, searchOptions, m_sermons,
        ChapterPage::ChapterWords {record->words.get(), book, chapter, m_showStrongsNumbers});
    // The title shows the translation's display name, while notes remain keyed by m_bookName.
    m_notesTitle->setText(QStringLiteral("CHAPTER NOTES: %1 %2").arg(shownName).arg(chapter));

    // The editor is refilled only while the notes panel is shown; toggleAnnotations calls
    // showAgain so opening the panel loads the current note.
    if (m_annotationsVisible) {
        // Loading the note is not an edit; it must not write the notes file.
        const QSignalBlocker blocker(m_notesEditor);
        m_notesEditor->setPlainText(chapterNote);
        m_notesEditor->show();
    } else {
        m_notesEditor->hide();
    }

    // setHtml returns the page to the top; showAgain restores the earlier scroll position
    // afterwards.
    m_page->setHtml(html);
    m_pageShown = true;

    // A translation change alone counts as a move and emits locationChanged, but adds no history
    // entry: going from John 3 in one translation to John 3 in another leaves both stacks as they
    // were.
    const bool moved = previous.translation != m_translation || previous.book != m_book
        || previous.chapter != m_chapter || !hadChapter;
    // The remembered selected verse survives a translation change, but not a change of chapter.
    if (previous.book != m_book || previous.chapter != m_chapter)
        m_selectedVerse = 0;
    // History moves must not push or clear, or going back would erase the way forward. A new
    // branch clears the forward stack, and the back stack drops its oldest entry beyond 200.
    if (hadChapter && !m_movingInHistory
        && (previous.book != m_book || previous.chapter != m_chapter)) {
        m_back.append(previous);
        if (m_back.size() > kHistoryLimit)
            m_back.removeFirst();
        m_forward.clear();
    }
    if (moved)
        emit locationChanged();
}

// Installing a lookup re-checks the shown chapter at once.
void BibleReader::setSermonLookup(SermonLookup lookup)
{
    m_sermonLookup = std::move(lookup);
    refreshSermons();
}

// Re-renders only when the list differs from the one the page was built with, which also keeps
// sermon link indices consistent with m_sermons.
void BibleReader::refreshSermons()
{
    if (m_bookName.isEmpty())
        return;
    const QList<ChapterPage::ChapterSermon> now =
        m_sermonLookup ? m_sermonLookup(m_book, m_chapter) : QList<ChapterPage::ChapterSermon>();
    // The shelf changes whenever any sermon is saved; most changes leave this page as it is.
    if (now != m_sermons)
        showAgain();
}

// Comparison happens after resolving, so switching between two uninstalled families that both fall
// back to the system font causes no re-render.
void BibleReader::setFontFamily(const QString &family)
{
    // Stored preferences keep the name (a Windows profile keeps "Segoe UI"); where it is not
    // installed the page uses the desktop's own interface font.
    const QString resolved = resolvedFontFamily(family);
    if (resolved == m_fontFamily)
        return;
    m_fontFamily = resolved;
    if (!m_translation.isEmpty())
        showAgain();
}

QString BibleReader::resolvedFontFamily(const QString &family)
{
    return QFontDatabase::hasFamily(family)
        ? family
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Emits locationChanged although the chapter stays, since the stacks changed.
void BibleReader::clearHistory()
{
    m_back.clear();
    m_forward.clear();
    emit locationChanged();
}

void BibleReader::goBack()
{
    moveInHistory(m_back, m_forward);
}

void BibleReader::goForward()
{
    moveInHistory(m_forward, m_back);
}

// The current place, including its top verse, goes onto the opposite stack. For example, with back
// holding [A, B] while C is shown, goBack displays B, leaves back as [A] and puts C on forward.
// The flag stops displayChapter pushing or clearing during the move.
void BibleReader::moveInHistory(QList<Place> &from, QList<Place> &to)
{
    if (from.isEmpty())
        return;
    const Place target = from.takeLast();
    to.append(Place {m_translation, m_book, m_chapter, verseAtTop()});
    m_movingInHistory = true;
    displayChapter(target.translation, target.book, target.chapter, QString());
    m_movingInHistory = false;
    // Places saved before any chapter was shown carry verse 0 and are not scrolled.
    if (target.verse > 0)
        scrollToVerse(target.verse);
    // Emitted even when displayChapter emitted already, because the stacks changed in either case.
    emit locationChanged();
}

// The flag is stored even for translations without word data; the page is rebuilt only where it
// makes a difference.
void BibleReader::setShowStrongsNumbers(bool show)
{
    if (show == m_showStrongsNumbers)
        return;
    m_showStrongsNumbers = show;
    if (hasStrongsNumbers())
        showAgain();
}

// Strong's numbers exist only for translations whose record carries word data.
bool BibleReader::hasStrongsNumbers() const
{
    const BibleTranslation *record = BibleManager::instance()->getTranslation(m_translation);
    return record && record->words;
}

void BibleReader::setFontSize(int size)
{
    m_fontSize = size;
    if (!m_translation.isEmpty())
        showAgain();
}

// The commentary panel gets the zoom before the equality check, so it receives every call, even
// when the page itself does not change.
void BibleReader::setZoom(int percent)
{
    m_commentaryPanel->setZoom(percent);
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    if (!m_translation.isEmpty())
        showAgain();
}

// Always re-renders, so opening the panel loads the note through displayChapter and closing it
// hides the editor.
void BibleReader::toggleAnnotations(bool visible)
{
    m_annotationsVisible = visible;
    if (visible) {
        m_splitter->setSizes({600, 250});
        m_notesPanel->show();
    } else {
        m_notesPanel->hide();
    }
    showAgain();
}

// Nothing happens when the panel is already in the asked state. On opening with sizes 600, 250 and
// 0 and notes visible, the total is 850, the commentary gets 850 / 3 = 283 and the page gets 850 −
// 250 − 283 = 317.
void BibleReader::toggleCommentary(bool visible)
{
    if (visible == !m_commentaryPanel->isHidden())
        return;
    if (visible) {
        QList<int> sizes = m_splitter->sizes();
        const int total = qMax(850, sizes.value(0) + sizes.value(1) + sizes.value(2));
        const int notes = m_notesPanel->isVisible() ? 250 : 0;
        const int commentary = total / 3;
        m_splitter->setSizes({total - notes - commentary, notes, commentary});
        // It opens with the commentary chosen last in any view.
        m_commentaryPanel->setCommentary(CommentaryManager::instance()->commentaryToOpen());
    }
    m_commentaryPanel->setVisible(visible);
}

// Verse 0, as from a right-click outside any verse, opens the commentary without changing the
// selection.
void BibleReader::showCommentary(int verse)
{
    if (verse > 0)
        selectVerses(verse, verse);
    toggleCommentary(true);
}

void BibleReader::setQuotationTranslation(const QString &chosen)
{
    m_commentaryPanel->setQuotationTranslation(chosen);
}

// The patterns are static, so they are compiled once. The switch pattern removes only the switch
// line and keeps at most one line before it through \1: "Show Strong's numbers\nJohn 3\n…" becomes
// "John 3\n…".
QString BibleReader::currentText() const
{
    // The note icons are images; as text they would only be object-replacement marks.
    static const QRegularExpression icon(QStringLiteral(" ?\uFFFC"));
    // The numbers' switch above the heading is a control of the page, not its text.
    static const QRegularExpression numbersSwitch(
        QStringLiteral("^(.*\n)?(Show|Hide) Strong's numbers\n"));
    QString text = m_page->toPlainText().remove(icon);
    if (hasStrongsNumbers())
        text.replace(numbersSwitch, QStringLiteral("\\1"));
    return m_showStrongsNumbers ? WordStudy::withoutNumbers(text) : text;
}

// The scroll value is read before displayChapter resets it. Asking for the cursor rectangle of the
// document end forces a full layout, so the scroll bar's range is final before the old value is
// set again.
void BibleReader::showAgain()
{
    // A highlight or a note must not send the reader back to the top of the chapter.
    const int scrolled = m_page->verticalScrollBar()->value();
    displayChapter(m_translation, m_book, m_chapter, QString());
    QTextCursor end(m_page->document());
    end.movePosition(QTextCursor::End);
    m_page->cursorRect(end); // lays the whole page out, so the scroll range is known
    m_page->verticalScrollBar()->setValue(scrolled);
}

// Fixed link names are tested first, then the verse, note and sermon prefixes, then word-study
// links; a link that matches none does nothing.
void BibleReader::onAnchorClicked(const QUrl &url)
{
    const QString target = url.toString();
    if (target == QLatin1String("prev"))
        emit navigateRequested(-1);
    else if (target == QLatin1String("next"))
        emit navigateRequested(1);
    else if (target == QLatin1String("notes"))
        toggleAnnotations(true);
    else if (target == QLatin1String(ChapterPage::kNumbersLink))
        toggleStrongsNumbers();
    else if (isVerseAnchor(target))
        selectVerse(target);
    else if (target.startsWith(QLatin1String(ChapterPage::kNoteLinkPrefix)))
        editMarginNote(target.mid(int(qstrlen(ChapterPage::kNoteLinkPrefix))).toInt());
    else if (target.startsWith(QLatin1String(ChapterPage::kSermonLinkPrefix)))
        openSermonLink(target.mid(int(qstrlen(ChapterPage::kSermonLinkPrefix))));
    else if (const QList<quint32> numbers = WordStudy::numbersOfLink(target); !numbers.isEmpty())
        emit strongsEntryRequested(WordStudy::entryTitle(numbers.first()));
}

// Converting the number back and comparing it with the text rejects forms such as "01", "+1" or "
// 1"; together with the range check, only an index into m_sermons reaches sermonOpenRequested. For
// example, "2" with three sermons opens the third one's path.
void BibleReader::openSermonLink(const QString &index)
{
    // Only a place in the list this page was built with leads to a file.
    bool ok = false;
    const int at = index.toInt(&ok);
    if (ok && index == QString::number(at) && at >= 0 && at < m_sermons.size())
        emit sermonOpenRequested(m_sermons.at(at).path);
}

// The same round trip rejects "v07" or "vx"; only "v7" selects verse 7.
void BibleReader::selectVerse(const QString &anchor)
{
    const int verse = anchor.mid(1).toInt();
    if (anchor == QStringLiteral("v%1").arg(verse))
        selectVerses(verse, verse);
}

// Starts at the first verse's anchor and ends at the first verse anchor after the last verse, or
// at a prev or next link; with neither, at the document end. For selectVerses(3, 5), the walk
// starts at "v3", passes "v4", enters the last verse at "v5" and ends where "v6" begins. A last
// below first counts as first. When the first anchor is missing nothing is selected.
void BibleReader::selectVerses(int first, int last)
{
    const QString firstAnchor = QStringLiteral("v%1").arg(first);
    const QString lastAnchor = QStringLiteral("v%1").arg(qMax(first, last));
    const QTextDocument *document = m_page->document();
    int start = -1;
    int end = -1;
    bool inLast = false;
    for (QTextBlock block = document->begin(); block.isValid() && end < 0; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (start < 0) {
                if (href == firstAnchor) {
                    start = fragment.position();
                    inLast = href == lastAnchor;
                }
            } else if (!inLast) {
                inLast = href == lastAnchor;
            } else if ((isVerseAnchor(href) && href != lastAnchor) || href == QLatin1String("next")
                       || href == QLatin1String("prev")) {
                end = fragment.position();
                break;
            }
        }
    }
    if (start < 0)
        return;

    QTextCursor cursor(m_page->document());
    if (end < 0) {
        cursor.movePosition(QTextCursor::End);
        end = cursor.position();
    }
    // Trailing spaces and frame marks are dropped so that the selection stops at the verse's last
    // character and never takes in the navigation table.
    while (end > start && isTrailingSpace(document->characterAt(end - 1)))
        --end;

    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_page->setTextCursor(cursor);
    // The signal fires only when the first verse changes; selecting the same verse again is
    // silent.
    if (m_selectedVerse != first) {
        m_selectedVerse = first;
        emit selectedVerseChanged(first);
    }
}

// Verse 0 or below is ignored; a last of 0 or below selects just the first verse.
void BibleReader::showVerse(int first, int last)
{
    if (first <= 0)
        return;
    selectVerses(first, last > 0 ? last : first);
    // Selecting scrolled just far enough to show the selection's end; put the verse on top.
    scrollToVerse(first);
    // A tab opened just now gets its final width only when the event loop lays it out.
    const Place shown {m_translation, m_book, m_chapter, first};
    // The deferred scroll is skipped when another chapter has been shown before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [this, shown] {
        if (shown.translation == m_translation && shown.book == m_book
            && shown.chapter == m_chapter)
            scrollToVerse(shown.verse);
    });
}

// An empty target hides any tooltip shown before. Sermon links show nothing, word links show a
// lexicon card, note links show the margin note, and everything else is treated as a Bible
// reference to preview in the shown translation.
void BibleReader::onHovered(const QUrl &url)
{
    QString target = url.toString();
    // "John 3:16" is no valid URL, so Qt hands it over unreadable; take the link under the
    // pointer instead.
    if (target.isEmpty() && !url.isEmpty())
        target = m_page->anchorAt(m_page->viewport()->mapFromGlobal(QCursor::pos()));
    if (target.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    if (target.startsWith(QLatin1String(ChapterPage::kSermonLinkPrefix)))
        return; // no verse behind it to preview
    if (target.startsWith(QLatin1String(WordStudy::kLinkPrefix))) {
        const QList<quint32> numbers = WordStudy::numbersOfLink(target);
        if (!numbers.isEmpty()) {
            // The lexicon's words are plain text in the card.
            QToolTip::showText(
                QCursor::pos(),
                ResourcePolicy::safeHtml(WordStudy::hoverCardHtml(numbers, &lexiconEntry)));
        }
        return;
    }
    if (target.startsWith(QLatin1String(ChapterPage::kNoteLinkPrefix))) {
        const int verse = target.mid(int(qstrlen(ChapterPage::kNoteLinkPrefix))).toInt();
        const QString note = NoteManager::instance()->getNote(m_bookName, m_chapter, verse);
        if (!note.isEmpty()) {
            const QString reference =
                QStringLiteral("%1 %2:%3").arg(m_bookName).arg(m_chapter).arg(verse);
            QToolTip::showText(QCursor::pos(), ChapterPage::noteTooltipHtml(reference, note));
        }
        return;
    }
    const References::Preview preview =
        References::versePreview(*BibleManager::instance(), m_translation, target);
    if (preview.failed())
        return;
    // Verse text and link come from the translation file.
    const QString card = References::tooltipHtml(target, QString(), preview.html);
    QToolTip::showText(QCursor::pos(), ResourcePolicy::safeHtml(card));
}

// A hit directly on a verse number returns that verse. Otherwise the fragments are walked up to
// the character under the point, remembering the last verse anchor passed. Reaching a prev or next
// link before the point returns 0.
int BibleReader::verseAt(const QPoint &pos) const
{
    const QString href = m_page->anchorAt(pos);
    if (isVerseAnchor(href))
        return href.mid(1).toInt();

    // Otherwise the verse whose number comes last before the point; below the last verse
    // (the chapter links) there is none.
    const int position = m_page->cursorForPosition(pos).position();
    int verse = 0;
    const QTextDocument *document = m_page->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() > position)
                return verse;
            const QString fragmentHref = fragment.charFormat().anchorHref();
            if (isVerseAnchor(fragmentHref))
                verse = fragmentHref.mid(1).toInt();
            else if (fragmentHref == QLatin1String("prev") || fragmentHref == QLatin1String("next"))
                return 0;
        }
    }
    return verse;
}

// Returns the document position of the verse's anchor, or −1 when the page has no such verse.
int BibleReader::versePosition(int verse) const
{
    const QString anchor = QStringLiteral("v%1").arg(verse);
    for (QTextBlock block = m_page->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == anchor)
                return it.fragment().position();
        }
    }
    return -1;
}

// The cursor rectangle is in viewport coordinates, so adding its top to the current value brings
// the verse to the top edge: with the bar at 400 and the verse 120 pixels down, the bar moves to
// 520.
void BibleReader::scrollToVerse(int verse)
{
    const int position = versePosition(verse);
    if (position < 0)
        return;
    QTextCursor cursor(m_page->document());
    cursor.setPosition(position);
    QScrollBar *bar = m_page->verticalScrollBar();
    bar->setValue(bar->value() + m_page->cursorRect(cursor).top());
}

// A negative top means the verse number is above the visible area. Returns 0 when the page has no
// verse anchors.
int BibleReader::verseAtTop() const
{
    // Verses run on within a paragraph, so the top line may end one verse and begin the next:
    // the first verse whose number is not above the top edge is the one being read.
    for (QTextBlock block = m_page->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!isVerseAnchor(href))
                continue;
            QTextCursor cursor(m_page->document());
            cursor.setPosition(it.fragment().position());
            if (m_page->cursorRect(cursor).top() >= 0)
                return href.mid(1).toInt();
        }
    }
    return 0;
}

// The selection is cleaned of note markers and, while numbers are shown, of the Strong's numbers
// before choosing the actions. The verse-specific actions appear only over a verse, and the
// chapter-level ones only once a chapter is shown.
void BibleReader::showContextMenu(const QPoint &pos)
{
    // A right-click in a verse acts on that verse, unless it lands inside a selection the
    // reader made on purpose.
    const int verse = verseAt(pos);
    QTextCursor cursor = m_page->textCursor();
    const int clicked = m_page->cursorForPosition(pos).position();
    const bool insideSelection = cursor.hasSelection() && clicked >= cursor.selectionStart()
        && clicked <= cursor.selectionEnd();
    if (verse > 0 && !insideSelection)
        selectVerses(verse, verse);

    // The note marker is an image in the text; it is no part of a quotation.
    QString selection = m_page->textCursor().selectedText();
    selection.remove(QChar::ObjectReplacementCharacter);
    if (m_showStrongsNumbers)
        selection = WordStudy::withoutNumbers(selection);
    selection = selection.trimmed();
    QMenu menu(this);

    if (!selection.isEmpty()) {
        connect(menu.addAction(QStringLiteral("Copy")), &QAction::triggered, m_page,
                &QTextBrowser::copy);
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Copy to Sermon Builder")), &QAction::triggered, this,
                [this, selection] {
                    // The quotation is built when the action fires, from the text cursor as it is
                    // then, together with the selection captured when the menu opened.
                    emit verseSelected(ChapterPage::quotation(selection, m_page->textCursor(),
                                                              m_bookName, m_chapter, m_translation,
                                                              m_nameTranslationInQuotations));
                });
        connect(menu.addAction(QStringLiteral("Find in Bible")), &QAction::triggered, this,
                [this, selection] { emit searchRequested(selection); });
    }
    if (verse > 0)
        addVerseActions(&menu, verse);
    if (verse > 0)
        addWordStudyActions(&menu, verse);
    if (!m_bookName.isEmpty()) {
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Chapter Notes")), &QAction::triggered, this,
                [this] { toggleAnnotations(true); });
        QAction *commentary = menu.addAction(QStringLiteral("Commentary"));
        commentary->setObjectName(QStringLiteral("commentaryAction"));
        connect(commentary, &QAction::triggered, this, [this, verse] { showCommentary(verse); });
        if (hasStrongsNumbers()) {
            QAction *numbers = menu.addAction(QStringLiteral("Show Strong's Numbers"));
            numbers->setObjectName(QStringLiteral("strongsNumbersAction"));
            numbers->setCheckable(true);
            numbers->setChecked(m_showStrongsNumbers);
            connect(numbers, &QAction::triggered, this, &BibleReader::toggleStrongsNumbers);
        }
    }

    Dialogs::execMenu(&menu, m_page->viewport()->mapToGlobal(pos));
}

// Each colour gets a 12-by-12 swatch icon; Remove Highlight passes an empty colour. The note
// action's label depends on whether the verse already has a note.
void BibleReader::addVerseActions(QMenu *menu, int verse)
{
    QMenu *colours = menu->addMenu(QStringLiteral("Highlight"));
    for (const auto &choice : Palette::kHighlightColours) {
        const QString colour = QString::fromLatin1(choice.colour);
        QAction *action = colours->addAction(QString::fromLatin1(choice.name));
        QPixmap swatch(12, 12);
        swatch.fill(QColor(colour));
        action->setIcon(QIcon(swatch));
        connect(action, &QAction::triggered, this,
                [this, verse, colour] { highlight(verse, colour); });
    }
    connect(menu->addAction(QStringLiteral("Remove Highlight")), &QAction::triggered, this,
            [this, verse] { highlight(verse, QString()); });
    const bool hasNote = !NoteManager::instance()->getNote(m_bookName, m_chapter, verse).isEmpty();
    connect(menu->addAction(hasNote ? QStringLiteral("Edit Margin Note")
                                    : QStringLiteral("Add Margin Note")),
            &QAction::triggered, this, [this, verse] { editMarginNote(verse); });
}

// Only translations with word data get the submenu. The word data is indexed by the verse's place
// in the chapter's list rather than by its number, so the loop first finds that index.
void BibleReader::addWordStudyActions(QMenu *menu, int verse)
{
    const BibleTranslation *record = BibleManager::instance()->getTranslation(m_translation);
    const Chapter *chapter = record ? record->findChapter(m_book, m_chapter) : nullptr;
    if (!record || !record->words || !chapter)
        return;
    int position = -1;
    for (int i = 0; i < chapter->verses.size(); ++i) {
        if (chapter->verses.at(i).number == verse) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return;
    menu->addSeparator();
    // Each word of the verse with its numbers; each number leads to every place it stands.
    QMenu *study = menu->addMenu(QStringLiteral("Word study"));
    study->setObjectName(QStringLiteral("wordStudyMenu"));
    const QString &text = chapter->verses.at(position).text;
    const QList<WordStudy::WordLink> links =
        WordStudy::wordLinks(record->words->inVerse(m_book, m_chapter, position), int(text.size()));
    for (const WordStudy::WordLink &link : links) {
        for (const quint32 number : link.numbers) {
            const QString name = Strongs::name(number);
            const WordStudy::LexiconSummary entry = WordStudy::summary(lexiconEntry(number));
            // Each label shows the word as it stands in the verse text, its Strong's name and,
            // when the lexicon has one, the lemma.
            QString label =
                QStringLiteral("%1 \u2014 %2").arg(text.mid(link.at, link.length), name);
            if (!entry.lemma.isEmpty())
                label += QLatin1Char(' ') + entry.lemma;
            // An ampersand in the text must not become a shortcut mark.
            label.replace(QLatin1Char('&'), QLatin1String("&&"));
            connect(study->addAction(label), &QAction::triggered, this,
                    [this, name] { emit wordStudyRequested(name, m_translation); });
        }
    }
    // A verse whose words carry no numbers leaves a disabled, empty submenu rather than none.
    study->setEnabled(!study->isEmpty());
}

// The new state is announced after the page has been updated.
void BibleReader::toggleStrongsNumbers()
{
    setShowStrongsNumbers(!m_showStrongsNumbers);
    emit showStrongsNumbersToggled(m_showStrongsNumbers);
}

// An empty colour removes the highlight. Nothing is redrawn here directly.
void BibleReader::highlight(int verse, const QString &colour)
{
    if (verse <= 0 || m_bookName.isEmpty())
        return;
    // The store's notesChanged shows the page again.
    NoteManager::instance()->setHighlight(m_bookName, m_chapter, verse, colour);
}

// The dialog is prefilled with the current note.
void BibleReader::editMarginNote(int verse)
{
    // Verse 0 is the chapter note; a margin note must never replace it.
    if (verse <= 0 || m_bookName.isEmpty())
        return;
    NoteManager *notes = NoteManager::instance();
    const QString current = notes->getNote(m_bookName, m_chapter, verse);
    const QString reference = QStringLiteral("%1 %2:%3").arg(m_bookName).arg(m_chapter).arg(verse);
    const QString text = Dialogs::getMultiLineText(
        this, current.isEmpty() ? QStringLiteral("Add Note") : QStringLiteral("Edit Note"),
        QStringLiteral("Enter note for %1:").arg(reference), current);
    // A null result leaves the note untouched, and so does blank text when there was no note
    // before.
    if (text.isNull() || (text.trimmed().isEmpty() && current.isEmpty()))
        return;
    // Emptying the text of a note removes the note.
    notes->setNoteText(m_bookName, m_chapter, verse, text.trimmed().isEmpty() ? QString() : text);
}

// The flag brackets the save, so the notesChanged handler does not re-render while the user types;
// a re-render would call setPlainText on the editor being typed in.
void BibleReader::saveChapterNote()
{
    if (m_bookName.isEmpty())
        return;
    m_writingChapterNote = true;
    NoteManager::instance()->saveNote(m_bookName, m_chapter, 0, m_notesEditor->toPlainText(),
                                      QString());
    m_writingChapterNote = false;
}
