/*
 * Checks the chapter page at two levels: ChapterPage's static builders, compared as HTML strings
 * or as the plain text a QTextDocument makes of them, and the BibleReader widget. The widget shows
 * a page in its QTextBrowser named chapterPage and answers link clicks, hovering, history, font
 * changes, the context menu and the notes panel. Widget tests read the fixture translation through
 * the store singleton and share one notes store kept in a temporary home folder, which cleanup
 * empties after each test. Dialogs run scripted: answers are queued first, and each menu or prompt
 * shown is recorded for Dialogs::takeRecords. The helpers turn a link target or a piece of text
 * into a document position and then a viewport point, so a right-click can be sent as the page's
 * customContextMenuRequested signal.
 */
#include "data/biblemanager.h"
#include "data/chapterpage.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"

#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QtTest>

using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

// Registers as "KJV": no "English...Bible" name, and no entry in the table of short codes.
const QByteArray kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<bible>
 <book number="1">
  <chapter number="1">
   <verse number="1">In the beginning God created the heaven and the earth.</verse>
   <verse number="2">And the earth was without form (and void).</verse>
   <verse number="3">And God said, Let there be light: and there was light.</verse>
   <verse number="4">And God saw the light, 100% and %1 as written.</verse>
   <verse number="5">And the evening and the morning were the first day.</verse>
   <verse number="6">And God said, Let there be a firmament.</verse>
   <verse number="7">And God made the firmament.</verse>
   <verse number="8">And God called the firmament Heaven.</verse>
   <verse number="9">And God said, Let the dry land appear.</verse>
   <verse number="10">And God called the dry land Earth.</verse>
   <verse number="11">And God said, Let the earth bring forth.</verse>
   <verse number="12">And the earth brought forth grass.</verse>
  </chapter>
  <chapter number="2">
   <verse number="1">Thus the heavens and the earth were finished.</verse>
  </chapter>
  <chapter number="3">
   <verse number="1">Now the serpent (&lt;a href='Jude 1:2'&gt;see Jude&lt;/a&gt;).</verse>
  </chapter>
 </book>
 <book number="19">
  <chapter number="3">
   <title>A Psalm of David, when he fled.</title>
   <verse number="1">LORD, how are they increased!</verse>
   <verse number="2">Many there be.</verse>
   <speaker>Choir</speaker>
   <verse number="3">But thou, O LORD.</verse>
  </chapter>
 </book>
 <book number="65">
  <chapter number="1">
   <verse number="1">Jude, the servant of Jesus Christ.</verse>
   <verse number="2">Mercy unto you, and peace.</verse>
   <verse number="3">Beloved, earnestly contend for the faith.</verse>
  </chapter>
 </book>
</bible>
)";

const QString kTranslation = QStringLiteral("KJV");
// The gold highlight colour; search emphasis uses the same background, so a test that reads a gold
// background must rule out the other source.
const QString kGold = QStringLiteral("#ffd700");

// Makes verses numbered 1 to count, all with the same text, for tests that look at structure only;
// a count below 1 gives an empty list.
QList<Verse> numberedVerses(int count)
{
    QList<Verse> verses;
    for (int n = 1; n <= count; ++n)
        verses.append(Verse {n, QStringLiteral("Verse text.")});
    return verses;
}

// The exact markup buildChapterHtml writes for one verse: a white span, a v<number> link on the
// number, the text, then one space outside the span. Tests find verses by this string, so it must
// change whenever the page's verse markup does. The two-argument arg fills %1 and %2 in one pass,
// so a % sign inside the text is not replaced again.
QString verseHtml(int number, const QString &text)
{
    return QStringLiteral("<span style='color: #ffffff;'><a href='v%1' style='color: #888; "
                          "text-decoration: none; font-size: 0.8em;'>%1 </a>%2</span> ")
        .arg(QString::number(number), text);
}

// The page as a reader would read it: QTextDocument parses the HTML, so entities turn back into
// characters and tags vanish.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The reader's page, found by its object name.
QTextBrowser *pageOf(BibleReader &reader)
{
    return reader.findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
}

// Scans block by block and returns the position of the first fragment whose anchor target equals
// href, or -1. Text that only looks like a link, such as escaped markup in a verse, carries no
// anchor and gives -1.
int anchorPosition(QTextBrowser *page, const QString &href)
{
    for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == href)
                return it.fragment().position();
        }
    }
    return -1;
}

// "anchor:v3" is the first character of that link, "text:grass" the first of that text.
int documentPosition(QTextBrowser *page, const QString &where)
{
    // section from field 1 to the end keeps later colons, so text:Jude 1:2 gives Jude 1:2.
    const QString what = where.section(QLatin1Char(':'), 1);
    // Any prefix other than anchor: is treated as text:.
    if (where.startsWith(QLatin1String("anchor:")))
        return anchorPosition(page, what);
    // find with no flags ignores case and returns the first match; a null cursor means no match.
    const QTextCursor found = page->document()->find(what);
    return found.isNull() ? -1 : found.selectionStart();
}

// The middle of the character at a document position, in viewport coordinates.
QPoint viewportPoint(QTextBrowser *page, int position)
{
    // cursorRect gives the caret's rectangle in viewport coordinates; taking it before and after
    // the character and averaging the two x values puts the point on the middle of the character
    // rather than on its edge.
    QTextCursor cursor(page->document());
    cursor.setPosition(position);
    const QPoint left = page->cursorRect(cursor).center();
    cursor.setPosition(position + 1);
    const QPoint right = page->cursorRect(cursor).center();
    return QPoint((left.x() + right.x()) / 2, left.y());
}

// Opens the context menu there; the menu takes the entry, a dialog after it the follow-up.
void rightClick(QTextBrowser *page, const QString &where, const QString &entry,
                const QVariant &followUp = QVariant())
{
    // QVERIFY2 returns from this helper only; the failure is recorded, but the calling test keeps
    // running.
    const int position = documentPosition(page, where);
    QVERIFY2(position >= 0, qPrintable(where));
    // Answers go in before the signal, because the menu and any dialog after it take them while
    // the signal is being handled.
    Dialogs::queueAnswer(entry);
    // An invalid follow-up queues nothing, and the margin-note rows rely on that for a cancelled
    // dialog.
    if (followUp.isValid())
        Dialogs::queueAnswer(followUp);
    emit page->customContextMenuRequested(viewportPoint(page, position));
}

// QTextCursor::selectedText writes a paragraph break as U+2029 and a line break as U+2028, and the
// expected selections spell them out.
QString selectedText(BibleReader &reader)
{
    return pageOf(reader)->textCursor().selectedText();
}

} // namespace

// Slots with the _data suffix fill the rows of their partner test; initTestCase runs once before
// all tests, while init and cleanup run around each one.
class TestBibleReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The chapter page as a string
    void chapterHtml_headHeadingAndVerse();
    void chapterHtml_navigationLinks_data();
    void chapterHtml_navigationLinks();
    void chapterHtml_paragraphBreaks_data();
    void chapterHtml_paragraphBreaks();
    void chapterHtml_searchEmphasis_data();
    void chapterHtml_searchEmphasis();
    void chapterHtml_headings_data();
    void chapterHtml_headings();
    void chapterHtml_emphasisInsideHighlightInsideVerse();
    void chapterHtml_emphasisFollowsSearchOptions_data();
    void chapterHtml_emphasisFollowsSearchOptions();
    void chapterHtml_highlightOnlyForHexColour_data();
    void chapterHtml_highlightOnlyForHexColour();
    void chapterHtml_chapterNoteLink_data();
    void chapterHtml_chapterNoteLink();
    void chapterHtml_noteMarkerOnlyAfterVersesWithNotes();
    void chapterHtml_fontFamily_data();
    void chapterHtml_fontFamily();
    void chapterHtml_sermonsHeader_data();
    void chapterHtml_sermonsHeader();
    void unavailableHtml_notices_data();
    void unavailableHtml_notices();

    // The widget
    void displayChapter_unknownBookOrChapterKeepsPage_data();
    void displayChapter_unknownBookOrChapterKeepsPage();
    void displayChapter_missingTranslation_noticeOnlyBeforeFirstPage();
    void clickVerseNumber_selectsVerseWithoutTrailingSpace_data();
    void clickVerseNumber_selectsVerseWithoutTrailingSpace();
    void clickLink_commands_data();
    void clickLink_commands();
    void sermonLink_opensOnlyTheLookupsOwnSermon();
    void hover_tooltipOnlyForReferences();
    void scrollToVerse_putsVerseAtTop();
    void showVerse_scrollsAndMarksVerses_data();
    void showVerse_scrollsAndMarksVerses();
    void history_backAndForwardAcrossChapters();
    void setFontSize_beforeFirstChapterOnlyStores();
    void setFontFamily_installedOrSystemFont();
    void contextMenu_anywhereInVerseOffersItsActions_data();
    void contextMenu_anywhereInVerseOffersItsActions();
    void contextMenu_quotesAndSearchesSelection();
    void contextMenu_highlightsVerseAtPoint_data();
    void contextMenu_highlightsVerseAtPoint();
    void contextMenu_marginNote_data();
    void contextMenu_marginNote();
    void contextMenu_highlightKeepsScrollPosition();
    void marginNote_markerShowsNoteAndOpensIt();
    void notesPanel_typingSavesAndLinkFollowsRebuild();
    void notesPanel_fillingOnRebuildDoesNotWrite();
    void notes_changedElsewhereShowOnOpenPagesAtOnce();

private:
    // Where the notes store writes its file; tests read it to see what reached disk.
    QString notesFile() const { return m_home.filePath(QStringLiteral("user_notes.xml")); }

    // Both folders live as long as the test object, so every test sees the same notes home and
    // fixture.
    QTemporaryDir m_home;
    QTemporaryDir m_bibles;
};

void TestBibleReader::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_bibles.isValid());
    // The notes store settles in the working directory when it is first used.
    QVERIFY(QDir::setCurrent(m_home.path()));
    NotesFolder::use(m_home.path());
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("KJV.xml")), kFixture));
    // BibleReader looks translations up in the singleton, so the fixture has to be registered
    // there rather than in a local store.
    BibleManager::instance()->scanTranslations(m_bibles.path());
    QVERIFY(BibleManager::instance()->getTranslation(kTranslation));
    Dialogs::setScripted(true);
}

void TestBibleReader::init()
{
    // cleanup turns scripting off after every test, so it is switched on again before each one.
    Dialogs::setScripted(true);
}

void TestBibleReader::cleanup()
{
    // Every test starts from an empty notes store.
    NoteManager *notes = NoteManager::instance();
    // Walks every book and chapter of the fixture under its English name, the key the notes store
    // is addressed by.
    for (const Book &book : BibleManager::instance()->getTranslation(kTranslation)->books) {
        for (const Chapter &chapter : book.chapters) {
            // The bound is inclusive: verse 0 is the key of the chapter note (see the notes panel
            // tests), and since the fixture numbers verses 1 to n, 0..size covers every verse.
            for (int verse = 0; verse <= chapter.verses.size(); ++verse) {
                if (!notes->getNote(book.name, chapter.number, verse).isEmpty()
                    || !notes->getHighlight(book.name, chapter.number, verse).isEmpty()) {
                    // Both fields are reset whenever either is set, so neither a leftover note nor
                    // a leftover colour carries into the next test.
                    notes->setNoteText(book.name, chapter.number, verse, QString());
                    notes->setHighlight(book.name, chapter.number, verse, QString());
                }
            }
        }
    }
    Dialogs::setScripted(false);
}

void TestBibleReader::chapterHtml_headHeadingAndVerse()
{
    const QList<Verse> verses = {{1, QStringLiteral("In the beginning 100% and %1 %2.")}};
    // Arguments in order: book name, chapter, verses, number of chapters, font size in px, search
    // query, chapter note and highlight lookup; later tests add a note lookup, a font family,
    // search options and sermons.
    const QString html = ChapterPage::buildChapterHtml(QStringLiteral("Genesis"), 1, verses, 3, 18,
                                                       QString(), QString(), {});
    // The fixed part of every page: the dark style sheet with the size in px, the paragraph
    // carrying the line height, the heading Genesis 1 and the <p> that opens the first run of
    // verses.
    const QString head = QStringLiteral(
        "<html><head><style>body { background-color: #1e1e1e; color: #ffffff; font-family: "
        "sans-serif; font-size: 18px; }a { color: #569cd6; text-decoration: none; }.v-num { "
        "color: #888; font-size: 0.8em; margin-right: 5px; }</style></head><body><p "
        "style='line-height: 1.6; color: #ffffff;'>"
        "<h1 style='margin: 0; padding-bottom: 10px;'>Genesis 1</h1><p>");
    QCOMPARE(html.left(head.size()), head);
    // Placeholders inside the verse text stay as they are.
    QCOMPARE(html.mid(head.size(), html.indexOf(QLatin1String("</p>"), head.size()) - head.size()),
             QStringLiteral("<span style='color: #ffffff;'><a href='v1' style='color: #888; "
                            "text-decoration: none; font-size: 0.8em;'>1 </a>In the beginning "
                            "100% and %1 %2.</span> "));
}

void TestBibleReader::chapterHtml_navigationLinks_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("chapterCount");
    QTest::addColumn<bool>("hasPrev");
    QTest::addColumn<bool>("hasNext");

    // Previous appears for any chapter above 1 and Next for any below the chapter count; the
    // middle row has both.
    QTest::newRow("first of three") << 1 << 3 << false << true;
    QTest::newRow("middle") << 2 << 3 << true << true;
    QTest::newRow("last") << 3 << 3 << true << false;
    QTest::newRow("single chapter") << 1 << 1 << false << false;
}

void TestBibleReader::chapterHtml_navigationLinks()
{
    QFETCH(int, chapter);
    QFETCH(int, chapterCount);
    QFETCH(bool, hasPrev);
    QFETCH(bool, hasNext);

    const QString html =
        ChapterPage::buildChapterHtml(QStringLiteral("Genesis"), chapter, numberedVerses(2),
                                      chapterCount, 18, QString(), QString(), {});
    const QString prev = QStringLiteral(
        "<a href='prev' style='color: #569cd6; text-decoration: none; padding: 12px 30px; "
        "border: 2px solid #569cd6; border-radius: 5px; font-weight: bold;'>&larr; Previous "
        "Chapter</a>");
    const QString next = QStringLiteral(
        "<a href='next' style='color: #569cd6; text-decoration: none; padding: 12px 30px; "
        "border: 2px solid #569cd6; border-radius: 5px; font-weight: bold;'>Next Chapter "
        "&rarr;</a>");
    // Both table cells are always written; a missing link leaves its cell empty.
    const QString tail =
        QStringLiteral(
            "</p><div style='margin-top: 50px; border-top: 1px solid #333; padding-top: 30px;'>"
            "<table width='100%'><tr><td width='50%' align='center'>%1</td>"
            "<td width='50%' align='center'>%2</td></tr></table></div></body></html>")
            .arg(hasPrev ? prev : QString(), hasNext ? next : QString());
    // The page ends with this table, so endsWith pins the exact trailing markup.
    QVERIFY2(html.endsWith(tail), qPrintable(html));
}

void TestBibleReader::chapterHtml_paragraphBreaks_data()
{
    QTest::addColumn<int>("verse");
    QTest::addColumn<bool>("newParagraph");

    // The rows pin a new paragraph before verses 6 and 11 and none before 1, 5 or 7.
    QTest::newRow("1") << 1 << false;
    QTest::newRow("5") << 5 << false;
    QTest::newRow("6") << 6 << true;
    QTest::newRow("7") << 7 << false;
    QTest::newRow("11") << 11 << true;
}

void TestBibleReader::chapterHtml_paragraphBreaks()
{
    QFETCH(int, verse);
    QFETCH(bool, newParagraph);

    const QString html = ChapterPage::buildChapterHtml(
        QStringLiteral("Genesis"), 1, numberedVerses(12), 3, 18, QString(), QString(), {});
    const QString span = verseHtml(verse, QStringLiteral("Verse text."));
    // Verse 1 follows the heading's <p>, so even its index is above 0.
    const int at = html.indexOf(span);
    QVERIFY(at > 0);
    // </p><p> is exactly seven characters, so the seven before the span tell whether a paragraph
    // was closed and reopened right there; before verse 1 they read /h1><p> instead.
    QCOMPARE(html.mid(at - 7, 7) == QLatin1String("</p><p>"), newParagraph);
}

void TestBibleReader::chapterHtml_searchEmphasis_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    const QString b = QStringLiteral("<b style='background-color: #ffd700; color: black;'>");
    // Matching ignores case, and every occurrence is wrapped in its original case.
    QTest::newRow("case kept") << "In the beginning God created"
                               << "god"
                               << "In the beginning " + b + "God</b> created";
    QTest::newRow("every occurrence") << "God and god"
                                      << "GOD" << b + "God</b> and " + b + "god</b>";
    QTest::newRow("empty query") << "God created"
                                 << ""
                                 << "God created";
    QTest::newRow("no match") << "God created"
                              << "earth"
                              << "God created";
    // The query is taken literally: brackets and a full stop match only themselves, and a
    // backslash or dollar in it is copied rather than read as a replacement code.
    QTest::newRow("parenthesis and full stop literal") << "without form (and void)."
                                                       << "(and void)."
                                                       << "without form " + b + "(and void).</b>";
    QTest::newRow("full stop is not a wildcard") << "form, void"
                                                 << "m."
                                                 << "form, void";
    QTest::newRow("backslash and dollar") << "a \\1 $0 b"
                                          << "\\1 $0"
                                          << "a " + b + "\\1 $0</b> b";
    // Verse text is text: markup in a translation file shows as written, and the emphasis
    // never lands inside what the escaping writes.
    QTest::newRow("markup shown as text")
        << "<img src=\"/dev/zero\"> <b>God</b> &amp; you"
        << ""
        << "&lt;img src=&quot;/dev/zero&quot;&gt; &lt;b&gt;God&lt;/b&gt; &amp;amp; you";
    // Matching runs on the raw text before escaping: <B> finds <b>, and the whole escaped form
    // goes inside the emphasis.
    QTest::newRow("query found in markup") << "a <b> b"
                                           << "<B>"
                                           << "a " + b + "&lt;b&gt;</b> b";
    // amp is not in the raw text you & me, so the &amp; written by escaping is never split by an
    // emphasis tag.
    QTest::newRow("query never inside an entity") << "you & me"
                                                  << "amp"
                                                  << "you &amp; me";
    // A lone & in the query matches the raw character and wraps its escaped form.
    QTest::newRow("ampersand query") << "you & me"
                                     << "&"
                                     << "you " + b + "&amp;</b> me";
}

void TestBibleReader::chapterHtml_headings_data()
{
    QTest::addColumn<QList<Verse>>("verses");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected"); // a piece of the page

    // A title is an italic paragraph whose text is a link to v<number> of the verse below it.
    const QString title = QStringLiteral(
        "<p style='font-style: italic;'><a href='v%1' style='color: #d4d4d4; text-decoration: "
        "none;'>%2</a></p>");
    // A speaker before a verse is a small-caps link to that verse, followed by a line break.
    const QString speaker = QStringLiteral(
        "<a href='v%1' style='color: #d4d4d4; text-decoration: none; font-variant: small-caps; "
        "font-style: italic;'>%2</a><br/>");
    // A speaker inside a verse is an unlinked span between two line breaks.
    const QString inside =
        QStringLiteral("<br/><span style='font-variant: small-caps; font-style: italic; color: "
                       "#d4d4d4;'>%1</span><br/>");
    const QString b = QStringLiteral("<b style='background-color: #ffd700; color: black;'>");
    // A heading is its kind, a character offset into the verse text, and its text.
    const auto heading = [](Heading::Kind kind, int at, const QString &text) {
        return Heading {kind, at, text};
    };
    // Offset 0 puts the title before the verse rather than inside it.
    const Heading psalm = heading(Heading::Kind::Title, 0, QStringLiteral("A Psalm of David."));

    // Right under the chapter's heading, with no empty paragraph before it.
    QTest::newRow("psalm title above verse 1")
        << QList<Verse> {{1, QStringLiteral("LORD, how."), {psalm}}, {2, QStringLiteral("Many.")}}
        << QString()
        << "10px;'>Psalms 3</h1>" + title.arg(QStringLiteral("1"), "A Psalm of David.") + "<p>"
            + verseHtml(1, QStringLiteral("LORD, how.")) + verseHtml(2, QStringLiteral("Many."));
    // Search emphasis reaches heading text just as it does verse text.
    QTest::newRow("search emphasis in the title")
        << QList<Verse> {{1, QStringLiteral("LORD, how."), {psalm}}} << QStringLiteral("DAVID")
        << title.arg(QStringLiteral("1"), "A Psalm of " + b + "David</b>.");
    // On a line of its own, right above the words spoken.
    QTest::newRow("speaker between verses")
        << QList<Verse> {{1, QStringLiteral("The song.")},
                         {2,
                          QStringLiteral("Let him kiss me."),
                          {heading(Heading::Kind::Speaker, 0, QStringLiteral("Beloved"))}}}
        << QString()
        << verseHtml(1, QStringLiteral("The song.")) + "<br/>"
            + speaker.arg(QStringLiteral("2"), "Beloved")
            + verseHtml(2, QStringLiteral("Let him kiss me."));
    // At a paragraph break the speaker follows </p><p> directly; between verses of one paragraph a
    // <br/> comes first, as the row above shows.
    QTest::newRow("speaker at a paragraph break")
        << QList<Verse> {{5, QStringLiteral("Five.")},
                         {6,
                          QStringLiteral("Six."),
                          {heading(Heading::Kind::Speaker, 0, QStringLiteral("Lover"))}}}
        << QString()
        << verseHtml(5, QStringLiteral("Five.")) + "</p><p>"
            + speaker.arg(QStringLiteral("6"), "Lover") + verseHtml(6, QStringLiteral("Six."));
    // Offsets count characters of the verse text: 16 lands on We, after the 16 characters of Into
    // his rooms. and its space, and 33 on They; the space at each cut is dropped.
    QTest::newRow("speakers inside a verse")
        << QList<Verse> {{4,
                          QStringLiteral("Into his rooms. We will be glad! They are right."),
                          {heading(Heading::Kind::Speaker, 16, QStringLiteral("Friends")),
                           heading(Heading::Kind::Speaker, 33, QStringLiteral("Beloved"))}}}
        << QString()
        << verseHtml(4,
                     "Into his rooms." + inside.arg("Friends") + "We will be glad!"
                         + inside.arg("Beloved") + "They are right.");
    // An offset past the end puts its heading after the text, and a heading listed after it with a
    // smaller offset follows it there instead of moving back into the text.
    QTest::newRow("offset past the end and out of order")
        << QList<Verse> {{1,
                          QStringLiteral("Amen."),
                          {heading(Heading::Kind::Speaker, 99, QStringLiteral("Choir")),
                           heading(Heading::Kind::Speaker, 2, QStringLiteral("All"))}}}
        << QString() << verseHtml(1, "Amen." + inside.arg("Choir") + inside.arg("All"));
    // Heading text is escaped like verse text.
    QTest::newRow("markup in a heading shown as text")
        << QList<Verse> {{1,
                          QStringLiteral("Go."),
                          {heading(Heading::Kind::Title, 0, QStringLiteral("<img src=x> & co"))}}}
        << QString() << title.arg(QStringLiteral("1"), "&lt;img src=x&gt; &amp; co");
}

void TestBibleReader::chapterHtml_headings()
{
    QFETCH(QList<Verse>, verses);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    const QString html = ChapterPage::buildChapterHtml(QStringLiteral("Psalms"), 3, verses, 150, 18,
                                                       query, QString(), {});
    // Each row pins one piece of the page; the check that follows holds for every row: no empty
    // paragraph anywhere.
    QVERIFY2(html.contains(expected), qPrintable(html));
    QVERIFY2(!html.contains(QLatin1String("<p></p>")), qPrintable(html));
}

void TestBibleReader::chapterHtml_searchEmphasis()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, expected);

    const QString html = ChapterPage::buildChapterHtml(
        QStringLiteral("Genesis"), 1, {Verse {1, text}}, 1, 18, query, QString(), {});
    QVERIFY2(html.contains(verseHtml(1, expected)), qPrintable(html));
}

void TestBibleReader::chapterHtml_emphasisFollowsSearchOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("allWords");
    QTest::addColumn<QString>("expected");

    const QString b = QStringLiteral("<b style='background-color: #ffd700; color: black;'>");
    const QString text = QStringLiteral("For God so loved the world, that he gave");
    // Without options the query matches inside words, so he is found both within the and on its
    // own.
    QTest::newRow("phrase, parts of words")
        << text << "he" << false << false << false
        << "For God so loved t" + b + "he</b> world, that " + b + "he</b> gave";
    // Whole words skip the he inside the.
    QTest::newRow("whole words") << text << "he" << true << false << false
                                 << "For God so loved the world, that " + b + "he</b> gave";
    // Match case skips God when the query is god.
    QTest::newRow("match case") << "God and god"
                                << "god" << false << true << false << "God and " + b + "god</b>";
    // All words marks each word wherever it stands, but only when every word is present; with
    // satan missing, nothing is marked.
    QTest::newRow("all words: each word marked")
        << text << "world god" << false << false << true
        << "For " + b + "God</b> so loved the " + b + "world</b>, that he gave";
    QTest::newRow("all words, one missing: nothing marked")
        << text << "world satan" << false << false << true << text;
    QTest::newRow("all words, whole words")
        << text << "he so" << true << false << true
        << "For God " + b + "so</b> loved the world, that " + b + "he</b> gave";
    // A straight apostrophe in the query matches the curly one (U+2019) in the text, and curly
    // double quotes in the query match straight ones, which are then escaped as &quot;.
    QTest::newRow("straight apostrophe marks the printed one")
        << QStringLiteral("the LORD\u2019s house") << "lord's" << false << false << false
        << QStringLiteral("the ") + b + QStringLiteral("LORD\u2019s</b> house");
    QTest::newRow("curly quotation marks find straight ones")
        << "He said, \"Lo.\"" << QStringLiteral("\u201clo.\u201d") << false << false << false
        << "He said, " + b + "&quot;Lo.&quot;</b>";
}

void TestBibleReader::chapterHtml_emphasisFollowsSearchOptions()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, wholeWords);
    QFETCH(bool, matchCase);
    QFETCH(bool, allWords);
    QFETCH(QString, expected);

    SearchOptions options;
    options.wholeWords = wholeWords;
    options.matchCase = matchCase;
    options.allWords = allWords;
    // The options come eleventh, after the note lookup and font family, both left empty.
    const QString html =
        ChapterPage::buildChapterHtml(QStringLiteral("John"), 3, {Verse {16, text}}, 21, 18, query,
                                      QString(), {}, {}, QString(), options);
    QVERIFY2(html.contains(verseHtml(16, expected)), qPrintable(html));

    // The reader passes the options on to its page.
    BibleReader reader;
    reader.displayChapter(kTranslation, 1, 1, QStringLiteral("said God"), options);
    // The first said, found regardless of case, is in verse 3 (And God said).
    const QTextCursor said = pageOf(reader)->document()->find(QStringLiteral("said"));
    QVERIFY(!said.isNull());
    // The verses say "God said": the words in the other order are hits with all words only.
    QCOMPARE(said.charFormat().background().color() == QColor(kGold), allWords);
}

void TestBibleReader::chapterHtml_emphasisInsideHighlightInsideVerse()
{
    // Verse 2 is highlighted and both verses contain the query; the nesting must be verse span,
    // then highlight span, then emphasis.
    const QList<Verse> verses = {{1, QStringLiteral("Let there be light.")},
                                 {2, QStringLiteral("And there was light.")}};
    // The lookup returns a colour for a verse number, or an empty string for none.
    const auto highlight = [](int verse) {
        return verse == 2 ? kGold : QString();
    };
    const QString html = ChapterPage::buildChapterHtml(
        QStringLiteral("Genesis"), 1, verses, 1, 18, QStringLiteral("LIGHT"), QString(), highlight);
    QVERIFY(html.contains(verseHtml(
        2,
        QStringLiteral("<span style='background-color: #ffd700; color: black;'>And there "
                       "was <b style='background-color: #ffd700; color: black;'>light</b>."
                       "</span>"))));
    QVERIFY(html.contains(
        verseHtml(1,
                  QStringLiteral("Let there be <b style='background-color: #ffd700; color: black;'>"
                                 "light</b>."))));
}

void TestBibleReader::chapterHtml_highlightOnlyForHexColour_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("shown");

    // Only # followed by exactly six ASCII hex digits, in either case, is used as a colour.
    QTest::newRow("gold") << kGold << true;
    QTest::newRow("upper case") << QStringLiteral("#A0B1C2") << true;
    // Anything else is ignored: values carrying quotes, tags or further style declarations, names,
    // short or alpha forms, non-hex letters, a trailing line feed, full-width digits.
    QTest::newRow("attribute break-out") << QStringLiteral("red'><img src='/dev/zero") << false;
    QTest::newRow("double quote break-out")
        << QStringLiteral("#ffd700\"><img src=\"/dev/zero") << false;
    QTest::newRow("style smuggled after a colour")
        << QStringLiteral("#ffd700; background-image: url(/dev/zero)") << false;
    QTest::newRow("name") << QStringLiteral("red") << false;
    QTest::newRow("short form") << QStringLiteral("#fd0") << false;
    QTest::newRow("with alpha") << QStringLiteral("#ffd70080") << false;
    QTest::newRow("not hex") << QStringLiteral("#ffd7zz") << false;
    QTest::newRow("trailing line feed") << QStringLiteral("#ffd700\n") << false;
    QTest::newRow("full-width digits")
        << QStringLiteral("#\uff10\uff10\uff10\uff10\uff10\uff10") << false;
}

void TestBibleReader::chapterHtml_highlightOnlyForHexColour()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    const QList<Verse> verses = {{1, QStringLiteral("Let there be light.")}};
    const QString html =
        ChapterPage::buildChapterHtml(QStringLiteral("Genesis"), 1, verses, 1, 18, QString(),
                                      QString(), [&stored](int) { return stored; });

    // The span the page would write with the stored value; only looked for when the value is
    // accepted.
    const QString highlighted =
        QStringLiteral("<span style='background-color: %1; color: black;'>Let there be light."
                       "</span>")
            .arg(stored);
    if (shown) {
        QVERIFY2(html.contains(verseHtml(1, highlighted)), qPrintable(html));
    } else {
        // No colour at all: the verse reads as if it had none.
        QVERIFY2(html.contains(verseHtml(1, QStringLiteral("Let there be light."))),
                 qPrintable(html));
        // Nothing from a rejected value reaches the page.
        QVERIFY(!html.contains(QLatin1String("<img")));
        QVERIFY(!html.contains(QLatin1String("background-image")));
    }
}

void TestBibleReader::chapterHtml_chapterNoteLink_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("hasLink");

    QTest::newRow("none") << "" << false;
    // A note of white space only counts as no note.
    QTest::newRow("white space only") << "  \n\t " << false;
    QTest::newRow("text") << " Read with Psalm 19 " << true;
}

void TestBibleReader::chapterHtml_chapterNoteLink()
{
    QFETCH(QString, note);
    QFETCH(bool, hasLink);

    const QString html = ChapterPage::buildChapterHtml(
        QStringLiteral("Genesis"), 1, numberedVerses(1), 1, 18, QString(), note, {});
    // The link is a right-floated block placed before the heading, drawn with the resource icon.
    const QString link = QStringLiteral(
        "<p style='line-height: 1.6; color: #ffffff;'><div style='float: right; margin-top: "
        "10px;'><a href='notes' style='color: #569cd6; text-decoration: none; font-size: "
        "14px;'><img src=':/sermon.png' width='16' height='16'> See chapter notes</a></div><h1 ");
    QCOMPARE(html.contains(link), hasLink);
    // The icon is drawn from our resources, not from a glyph the fonts may lack.
    QVERIFY(QFile::exists(QStringLiteral(":/sermon.png")));
}

void TestBibleReader::chapterHtml_noteMarkerOnlyAfterVersesWithNotes()
{
    // Verse 2 has a note and verse 3 only blanks, so only verse 2 gets a marker.
    const QMap<int, QString> notes = {{2, QStringLiteral("Formless")}, {3, QStringLiteral("  ")}};
    // The note lookup, the ninth argument, maps a verse number to its note text; font size 20 also
    // sets the icon's size.
    const QString html = ChapterPage::buildChapterHtml(
        QStringLiteral("Genesis"), 1, numberedVerses(3), 1, 20, QString(), QString(),
        [](int verse) { return verse == 2 ? kGold : QString(); },
        [&notes](int verse) { return notes.value(verse); });
    // After the highlighted text, inside the verse; sized with the text.
    const QString marker =
        QStringLiteral(" <a href='note:2'><img src=':/sermon.png' width='20' height='20'></a>");
    QVERIFY2(html.contains(verseHtml(2,
                                     QStringLiteral("<span style='background-color: #ffd700; "
                                                    "color: black;'>Verse text.</span>")
                                         + marker)),
             qPrintable(html));
    // Exactly one note link: the blank note of verse 3 counts as none.
    QCOMPARE(html.count(QLatin1String("href='note:")), 1);
}

void TestBibleReader::chapterHtml_sermonsHeader_data()
{
    using Sermons = QList<ChapterPage::ChapterSermon>;
    // A ChapterSermon is built from a title, a date and a file path.
    QTest::addColumn<Sermons>("sermons");
    QTest::addColumn<QString>("line"); // as the page reads; empty: no line at all
    QTest::addColumn<QStringList>("links"); // each link's target and text

    const QDate advent(2026, 12, 14);
    // With no sermons there is no line at all.
    QTest::newRow("no sermons") << Sermons {} << QString() << QStringList {};
    // Each title is followed by its date in brackets as day, short month name and year, and
    // sermons are joined by commas in the order given.
    QTest::newRow("one") << Sermons {{"God So Loved", advent, "/s/a.odt"}}
                         << "Sermons on this chapter: God So Loved (14 Dec 2026)"
                         << QStringList {"sermon:0 God So Loved"};
    QTest::newRow("two, in the order given")
        << Sermons {{"God So Loved", advent, "/s/a.odt"},
                    {"Born Again", QDate(2025, 3, 2), "/s/b.odt"}}
        << "Sermons on this chapter: God So Loved (14 Dec 2026), Born Again (2 Mar 2025)"
        << QStringList {"sermon:0 God So Loved", "sermon:1 Born Again"};
    // An invalid date leaves the title without brackets.
    QTest::newRow("no date: the title alone")
        << Sermons {{"Notes for Nicodemus", QDate(), "/s/c.html"}}
        << "Sermons on this chapter: Notes for Nicodemus"
        << QStringList {"sermon:0 Notes for Nicodemus"};
    // A title with markup stays text, and each link reads sermon:<index> into the list rather than
    // naming a file.
    QTest::newRow("markup in a title stays text")
        << Sermons {{"<a href='file:///etc/passwd'>Wind</a> & <b>Spirit</b>", advent, "/s/d.odt"}}
        << "Sermons on this chapter: <a href='file:///etc/passwd'>Wind</a> & <b>Spirit</b> (14 Dec "
           "2026)"
        << QStringList {"sermon:0 <a href='file:///etc/passwd'>Wind</a> & <b>Spirit</b>"};
}

void TestBibleReader::chapterHtml_sermonsHeader()
{
    using Sermons = QList<ChapterPage::ChapterSermon>;
    QFETCH(Sermons, sermons);
    QFETCH(QString, line);
    QFETCH(QStringList, links);

    const QString html =
        ChapterPage::buildChapterHtml(QStringLiteral("John"), 3, numberedVerses(2), 21, 18,
                                      QString(), QString(), {}, {}, QString(), {}, sermons);
    // sermonsHeaderHtml is empty exactly when no line is expected.
    QCOMPARE(ChapterPage::sermonsHeaderHtml(sermons).isEmpty(), line.isEmpty());
    QTextDocument page;
    page.setHtml(html);
    // The first text line is the heading and the second the sermons line, so the line sits between
    // the heading and the first verse.
    const QStringList lines = page.toPlainText().split(QLatin1Char('\n'));
    // Right under the heading, before the first verse.
    QCOMPARE(lines.value(0), QStringLiteral("John 3"));
    if (line.isEmpty())
        QVERIFY(!html.contains(QLatin1String("Sermons on this chapter")));
    else
        QCOMPARE(lines.value(1), line);
    // Collects each sermon link as its target, a space and its text, in page order.
    QStringList found;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (href.startsWith(QLatin1String("sermon:")))
                found << href + QLatin1Char(' ') + it.fragment().text();
        }
    }
    QCOMPARE(found, links);
    // The page never names a file.
    for (const ChapterPage::ChapterSermon &sermon : sermons)
        QVERIFY(!html.contains(sermon.path));
}

void TestBibleReader::chapterHtml_fontFamily_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("css");

    // An empty family leaves the generic sans-serif alone.
    QTest::newRow("none") << ""
                          << "sans-serif";
    // A family is put in single quotes, with sans-serif kept as fallback.
    QTest::newRow("a family") << "DejaVu Serif"
                              << "'DejaVu Serif', sans-serif";
    // Punctuation is stripped and runs of blanks collapse: X'; } body { background: url(x) becomes
    // X body background urlx.
    QTest::newRow("declaration break-out") << "X'; } body { background: url(x)"
                                           << "'X body background urlx', sans-serif";
    // When nothing is left after stripping, sans-serif stands alone.
    QTest::newRow("only punctuation") << "';{}"
                                      << "sans-serif";
}

void TestBibleReader::chapterHtml_fontFamily()
{
    QFETCH(QString, family);
    QFETCH(QString, css);

    const QString html =
        ChapterPage::buildChapterHtml(QStringLiteral("Genesis"), 1, numberedVerses(1), 1, 18,
                                      QString(), QString(), {}, {}, family);
    QVERIFY2(html.startsWith(QStringLiteral("<html><head><style>body { background-color: #1e1e1e; "
                                            "color: #ffffff; font-family: %1; font-size: 18px; }")
                                 .arg(css)),
             qPrintable(html));
}

void TestBibleReader::unavailableHtml_notices_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("storeIsEmpty");
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("No Bible translation is installed. Put a translation "
                                        "file in the “bibles” folder and start Verantis again.");
    // A missing translation is named back in curly quotes, whether or not the store is empty.
    QTest::newRow("missing name") << "Removed Bible" << false
                                  << "The translation “Removed Bible” is not installed.";
    QTest::newRow("missing name, empty store")
        << "ESV" << true << "The translation “ESV” is not installed.";
    // The name is text: markup and a %1 in it show unchanged.
    QTest::newRow("markup in name shown as text")
        << "<b>X</b> %1" << false << "The translation “<b>X</b> %1” is not installed.";
    // No name gives the install notice only when nothing is installed, and no page at all
    // otherwise.
    QTest::newRow("no name, empty store") << "" << true << none;
    QTest::newRow("no name, translations exist") << "" << false << "";
}

void TestBibleReader::unavailableHtml_notices()
{
    QFETCH(QString, requested);
    QFETCH(bool, storeIsEmpty);
    QFETCH(QString, expected);

    const QString html = ChapterPage::unavailableHtml(requested, storeIsEmpty, 18);
    // An empty expected string requires empty HTML, not just empty visible text.
    QCOMPARE(html.isEmpty(), expected.isEmpty());
    QCOMPARE(plainText(html), expected);
}

void TestBibleReader::displayChapter_unknownBookOrChapterKeepsPage_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");

    // The fixture holds books 1, 19 and 65 only, and Jude has a single chapter.
    QTest::newRow("book not in translation") << 2 << 1;
    QTest::newRow("chapter not in book") << 65 << 9;
}

void TestBibleReader::displayChapter_unknownBookOrChapterKeepsPage()
{
    QFETCH(int, book);
    QFETCH(int, chapter);

    BibleReader reader;
    reader.displayChapter(kTranslation, 1, 2, QString());
    const QString shown = reader.currentText();
    QVERIFY(shown.contains(QLatin1String("Thus the heavens")));

    // The page text stays, but translation, book and chapter report the request.
    reader.displayChapter(kTranslation, book, chapter, QString());
    QCOMPARE(reader.currentText(), shown);
    QCOMPARE(reader.translation(), kTranslation);
    QCOMPARE(reader.book(), book);
    QCOMPARE(reader.chapter(), chapter);
}

void TestBibleReader::displayChapter_missingTranslation_noticeOnlyBeforeFirstPage()
{
    BibleReader reader;
    // Nothing shown yet: the notice fills the page while translation stays empty and book and
    // chapter keep their starting 1 and 1.
    reader.displayChapter(QStringLiteral("Removed Bible"), 43, 3, QString());
    QCOMPARE(reader.currentText(),
             QStringLiteral("The translation “Removed Bible” is not installed."));
    QCOMPARE(reader.translation(), QString());
    QCOMPARE(reader.book(), 1);
    QCOMPARE(reader.chapter(), 1);

    reader.displayChapter(kTranslation, 65, 1, QString());
    const QString shown = reader.currentText();
    QVERIFY(shown.startsWith(QLatin1String("Jude 1")));

    // Once a chapter is shown, a missing translation changes neither the page nor the location.
    reader.displayChapter(QStringLiteral("Removed Bible"), 1, 1, QString());
    QCOMPARE(reader.currentText(), shown);
    QCOMPARE(reader.translation(), kTranslation);
    QCOMPARE(reader.book(), 65);
}

void TestBibleReader::clickVerseNumber_selectsVerseWithoutTrailingSpace_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("expected");

    // Clicking v<n> selects the verse number and text without the space after them, wherever the
    // verse ends: mid-paragraph, before a break, before the navigation table or at the end of a
    // book.
    QTest::newRow("middle of a paragraph")
        << 1 << 1 << "v3"
        << "3 And God said, Let there be light: and there was light.";
    QTest::newRow("before a paragraph break")
        << 1 << 1 << "v5"
        << "5 And the evening and the morning were the first day.";
    QTest::newRow("last verse before the next link") << 1 << 1 << "v12"
                                                     << "12 And the earth brought forth grass.";
    QTest::newRow("last verse of a one-chapter book")
        << 65 << 1 << "v3"
        << "3 Beloved, earnestly contend for the faith.";
    // A heading goes with the verse it stands above, not with the one before it.
    QTest::newRow("verse under a psalm title")
        << 19 << 3 << "v1"
        << "A Psalm of David, when he fled.\u20291 LORD, how are they increased!";
    // The speaker above verse 3 belongs to it, so verse 2 ends at its own text; the title above
    // verse 1 is selected with it, its paragraph end shown as U+2029, and the speaker with verse
    // 3, its line break shown as U+2028.
    QTest::newRow("verse before a speaker") << 19 << 3 << "v2"
                                            << "2 Many there be.";
    QTest::newRow("verse after a speaker") << 19 << 3 << "v3"
                                           << "Choir\u20283 But thou, O LORD.";
    // An unknown verse, or an upper-case V, selects nothing.
    QTest::newRow("no such verse") << 1 << 1 << "v99"
                                   << "";
    QTest::newRow("upper-case V is no verse link") << 1 << 1 << "V3"
                                                   << "";
}

void TestBibleReader::clickVerseNumber_selectsVerseWithoutTrailingSpace()
{
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(QString, anchor);
    QFETCH(QString, expected);

    BibleReader reader;
    reader.displayChapter(kTranslation, book, chapter, QString());
    // onAnchorClicked is called directly with the link the page would hand over.
    reader.onAnchorClicked(QUrl(anchor));
    QCOMPARE(selectedText(reader), expected);
}

void TestBibleReader::scrollToVerse_putsVerseAtTop()
{
    BibleReader reader;
    // A short window so the chapter must scroll; qWaitForWindowExposed lets the layout settle
    // before positions are read.
    reader.resize(400, 160);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTranslation, 1, 1, QString());
    // verseAtTop reports the first verse visible at the top of the page.
    QCOMPARE(reader.verseAtTop(), 1);

    reader.scrollToVerse(7);
    QCOMPARE(reader.verseAtTop(), 7);
    // Scrolling back up works as well, so the target is put at the top, not merely brought into
    // view.
    reader.scrollToVerse(3);
    QCOMPARE(reader.verseAtTop(), 3);
    // A verse the page does not show leaves it where it is.
    reader.scrollToVerse(99);
    QCOMPARE(reader.verseAtTop(), 3);
}

void TestBibleReader::clickLink_commands_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QList<int>>("directions");
    QTest::addColumn<bool>("panelOpen");

    QTest::newRow("prev") << "prev" << QList<int> {-1} << false;
    QTest::newRow("next") << "next" << QList<int> {1} << false;
    QTest::newRow("notes") << "notes" << QList<int> {} << true;
    QTest::newRow("reference") << "bible://John 3:16" << QList<int> {} << false;
}

void TestBibleReader::clickLink_commands()
{
    QFETCH(QString, link);
    QFETCH(QList<int>, directions);
    QFETCH(bool, panelOpen);

    BibleReader reader;
    reader.resize(900, 700);
    // The reader is shown so that isVisible reflects the panel's own state.
    reader.show();
    reader.displayChapter(kTranslation, 1, 2, QString());
    const QString shown = reader.currentText();
    QSignalSpy navigate(&reader, &BibleReader::navigateRequested);

    reader.onAnchorClicked(QUrl(link));

    QList<int> emitted;
    // std::as_const keeps the loop from detaching the spy's list.
    for (const QList<QVariant> &arguments : std::as_const(navigate))
        emitted << arguments.at(0).toInt();
    QCOMPARE(emitted, directions);
    QCOMPARE(reader.findChild<QWidget *>(QStringLiteral("notesPanel"))->isVisible(), panelOpen);
    // The reader never moves by itself.
    QCOMPARE(reader.currentText(), shown);
    QCOMPARE(reader.chapter(), 2);
}

void TestBibleReader::sermonLink_opensOnlyTheLookupsOwnSermon()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    // Two sermons for Genesis 2, the second undated.
    QList<ChapterPage::ChapterSermon> onGenesis2 {
        {QStringLiteral("Rest"), QDate(2026, 12, 14), m_home.filePath(QStringLiteral("Rest.odt"))},
        {QStringLiteral("Finished"), QDate(), m_home.filePath(QStringLiteral("Finished.odt"))}};
    // The lookup captures the list by reference, so later edits to the list change its answers.
    reader.setSermonLookup([&onGenesis2](int book, int chapter) {
        return book == 1 && chapter == 2 ? onGenesis2 : QList<ChapterPage::ChapterSermon>();
    });
    reader.displayChapter(kTranslation, 1, 2, QString());
    QVERIFY(reader.currentText().contains(
        QStringLiteral("Sermons on this chapter: Rest (14 Dec 2026), Finished")));
    QSignalSpy open(&reader, &BibleReader::sermonOpenRequested);

    // sermon:1 is an index into the shown chapter's list, so it opens the second sermon's path.
    reader.onAnchorClicked(QUrl(QStringLiteral("sermon:1")));
    QCOMPARE(open.size(), 1);
    // takeFirst empties the spy, so the count that follows sees only the bogus links.
    QCOMPARE(open.takeFirst().first().toString(), onGenesis2.at(1).path);
    // Links the page never made lead nowhere.
    for (const char *bogus :
         {"sermon:2", "sermon:-1", "sermon:", "sermon:1x", "sermon:/etc/passwd"})
        reader.onAnchorClicked(QUrl(QString::fromLatin1(bogus)));
    // Indexes out of range, negative, empty, with trailing text or holding a path all open
    // nothing.
    QCOMPARE(open.size(), 0);

    // Another chapter names its own sermons, here none; the lookup changing shows at once.
    reader.displayChapter(kTranslation, 1, 1, QString());
    QVERIFY(!reader.currentText().contains(QStringLiteral("Sermons on this chapter")));
    // Genesis 1 has no sermons, so index 0 finds nothing there.
    reader.onAnchorClicked(QUrl(QStringLiteral("sermon:0")));
    QCOMPARE(open.size(), 0);
    reader.displayChapter(kTranslation, 1, 2, QString());
    onGenesis2.removeFirst();
    // refreshSermons asks the lookup again for the shown chapter, and Finished is now index 0.
    reader.refreshSermons();
    QVERIFY(reader.currentText().contains(QStringLiteral("Sermons on this chapter: Finished")));
    reader.onAnchorClicked(QUrl(QStringLiteral("sermon:0")));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.takeFirst().first().toString(), onGenesis2.at(0).path);
}

void TestBibleReader::hover_tooltipOnlyForReferences()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTranslation, 1, 1, QString());

    // Verse numbers and navigation links are not references, so hovering them shows no tooltip.
    for (const QString &link : {QStringLiteral("v3"), QStringLiteral("prev"),
                                QStringLiteral("next"), QStringLiteral("notes")}) {
        reader.onHovered(QUrl(link));
        QVERIFY2(!QToolTip::isVisible(), qPrintable(link));
    }

    // A link written in a verse is text on the page, not a link: the pointer over it finds
    // none (Qt hands a reference over as an unreadable URL), so nothing is previewed.
    reader.displayChapter(kTranslation, 1, 3, QString());
    QTextBrowser *page = pageOf(reader);
    // The link in the verse was escaped in the file, so the page has no such anchor and shows the
    // markup as characters.
    QCOMPARE(anchorPosition(page, QStringLiteral("Jude 1:2")), -1);
    QVERIFY(page->toPlainText().contains(QStringLiteral("(<a href='Jude 1:2'>see Jude</a>)")));
    const QPoint overText = viewportPoint(page, documentPosition(page, "text:Jude 1:2"));
    // The pointer is moved over that text, where a tooltip would appear.
    QCursor::setPos(page->viewport()->mapToGlobal(overText));
    reader.onHovered(QUrl(QStringLiteral("Jude 1:2")));
    // A short wait gives any tooltip time to show before the check.
    QTest::qWait(50);
    QVERIFY(!QToolTip::isVisible());
}

void TestBibleReader::setFontSize_beforeFirstChapterOnlyStores()
{
    BibleReader reader;
    // With no chapter shown the size is only stored: the page stays empty and no translation is
    // set.
    reader.setFontSize(30);
    QCOMPARE(reader.currentText(), QString());
    QCOMPARE(reader.translation(), QString());

    const auto sizeOf = [&reader](const QString &text) {
        QTextCursor cursor = pageOf(reader)->document()->find(text);
        // The page's CSS gives sizes in px, so pixelSize is the value to compare.
        return cursor.charFormat().font().pixelSize();
    };
    const auto isBold = [&reader](const QString &text) {
        QTextCursor cursor = pageOf(reader)->document()->find(text);
        return cursor.charFormat().fontWeight() >= QFont::Bold;
    };

    // The first page uses the stored 30 px, and the search term is bold.
    reader.displayChapter(kTranslation, 1, 1, QStringLiteral("firmament"));
    QCOMPARE(sizeOf(QStringLiteral("beginning")), 30);
    QVERIFY(isBold(QStringLiteral("firmament")));

    // Changing the size redraws at once and drops the search emphasis.
    reader.setFontSize(22);
    QCOMPARE(sizeOf(QStringLiteral("beginning")), 22);
    QVERIFY(!isBold(QStringLiteral("firmament")));
}

void TestBibleReader::contextMenu_anywhereInVerseOffersItsActions_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("selected");

    // A submenu entry is recorded as its path with a slash, and entries are separated by line
    // feeds.
    const QString verseEntries = QStringLiteral(
        "Copy\nCopy to Sermon Builder\nFind in Bible\nHighlight/Gold\nHighlight/Green\n"
        "Highlight/Blue\nHighlight/Pink\nRemove Highlight\nAdd Margin Note\nChapter Notes\n"
        "Commentary");
    // Anywhere in a verse, on its number or in its text, the full list appears and the whole verse
    // becomes the selection.
    QTest::newRow("inside verse 12's text, nothing selected")
        << "text:grass" << verseEntries << "12 And the earth brought forth grass.";
    QTest::newRow("on a verse number")
        << "anchor:v6" << verseEntries << "6 And God said, Let there be a firmament.";
    // Outside any verse only the chapter-wide entries are offered, and nothing is selected.
    QTest::newRow("on the chapter heading") << "text:Genesis 1"
                                            << "Chapter Notes\nCommentary"
                                            << "";
    QTest::newRow("on the next-chapter link") << "text:Next Chapter"
                                              << "Chapter Notes\nCommentary"
                                              << "";
}

void TestBibleReader::contextMenu_anywhereInVerseOffersItsActions()
{
    QFETCH(QString, where);
    QFETCH(QString, entries);
    QFETCH(QString, selected);

    BibleReader reader;
    reader.resize(900, 900);
    reader.show();
    reader.displayChapter(kTranslation, 1, 1, QString());
    QTextBrowser *page = pageOf(reader);
    const int position = documentPosition(page, where);
    QVERIFY(position >= 0);
    // No answer is queued for the menu; what is checked is what it offered and what got selected.
    emit page->customContextMenuRequested(viewportPoint(page, position));

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    // Exactly one record: the menu itself.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).kind, QStringLiteral("menu"));
    QCOMPARE(records.at(0).text, entries);
    QCOMPARE(selectedText(reader), selected);
}

void TestBibleReader::showVerse_scrollsAndMarksVerses_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("selected");

    // A last of 0 means a single verse.
    QTest::newRow("one verse") << 9 << 0 << "9 And God said, Let the dry land appear.";
    // Verses 9 and 10 share the paragraph begun at verse 6, so the selection joins them with the
    // single space between their spans.
    QTest::newRow("a range") << 9 << 10
                             << "9 And God said, Let the dry land appear. 10 And God called the "
                                "dry land Earth.";
}

void TestBibleReader::showVerse_scrollsAndMarksVerses()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, selected);

    BibleReader reader;
    reader.resize(400, 160);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTranslation, 1, 1, QString());
    reader.showVerse(first, last);
    // The first verse of the range goes to the top, and the selection covers the whole range.
    QCOMPARE(reader.verseAtTop(), first);
    QCOMPARE(selectedText(reader), selected);
}

void TestBibleReader::history_backAndForwardAcrossChapters()
{
    BibleReader reader;
    reader.resize(400, 160);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    // locationChanged is counted to show which calls count as a move.
    QSignalSpy moved(&reader, &BibleReader::locationChanged);
    // Book and chapter packed into a QPoint for one comparison.
    const auto at = [&reader] {
        return QPoint(reader.book(), reader.chapter());
    };

    reader.displayChapter(kTranslation, 1, 1, QString());
    QVERIFY(!reader.canGoBack());
    reader.scrollToVerse(7);
    reader.displayChapter(kTranslation, 1, 2, QString());
    reader.displayChapter(kTranslation, 1, 2, QStringLiteral("earth")); // same chapter: no step
    // A font change redraws the same chapter and adds no history step either.
    reader.setFontSize(20);
    reader.displayChapter(kTranslation, 65, 1, QString());
    // Three moves: Genesis 1, Genesis 2 and Jude 1.
    QCOMPARE(moved.size(), 3);

    reader.goBack();
    QCOMPARE(at(), QPoint(1, 2));
    reader.goBack();
    QCOMPARE(at(), QPoint(1, 1));
    QCOMPARE(reader.verseAtTop(), 7); // where it was left
    QVERIFY(!reader.canGoBack());
    reader.goBack(); // nothing left: stays
    QCOMPARE(at(), QPoint(1, 1));

    // Forward returns to Genesis 2, with Jude 1 still ahead.
    reader.goForward();
    QCOMPARE(at(), QPoint(1, 2));
    QVERIFY(reader.canGoForward());
    // A new chapter from anywhere drops the way forward.
    reader.displayChapter(kTranslation, 1, 3, QString());
    QVERIFY(!reader.canGoForward());
    reader.goBack();
    QCOMPARE(at(), QPoint(1, 2));

    // clearHistory drops both directions at once.
    reader.clearHistory();
    QVERIFY(!reader.canGoBack());
    QVERIFY(!reader.canGoForward());
}

void TestBibleReader::setFontFamily_installedOrSystemFont()
{
    BibleReader reader;
    reader.displayChapter(kTranslation, 1, 1, QString());
    const auto familyOf = [&reader](const QString &text) {
        const QTextCursor cursor = pageOf(reader)->document()->find(text);
        // The first family in the character format is the one the page asked for.
        const QStringList families = cursor.charFormat().fontFamilies().toStringList();
        return families.value(0);
    };

    // A family installed on the machine is used by its name.
    reader.setFontFamily(QStringLiteral("DejaVu Serif"));
    QCOMPARE(familyOf(QStringLiteral("beginning")), QStringLiteral("DejaVu Serif"));

    // A family this machine lacks (as "Segoe UI" on Linux) gives the desktop's own font.
    reader.setFontFamily(QStringLiteral("No Such Family At All"));
    QCOMPARE(familyOf(QStringLiteral("beginning")),
             QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

void TestBibleReader::contextMenu_quotesAndSearchesSelection()
{
    BibleReader reader;
    reader.resize(900, 900);
    reader.show();
    reader.displayChapter(kTranslation, 1, 1, QString());
    QTextBrowser *page = pageOf(reader);
    QSignalSpy quoted(&reader, &BibleReader::verseSelected);
    QSignalSpy searched(&reader, &BibleReader::searchRequested);

    // Clicking v1 first makes verse 1 the selection the menu entries act on.
    reader.onAnchorClicked(QUrl(QStringLiteral("v1")));
    // Both right-clicks land on verse 1's number, so each menu offers the verse entries; only the
    // first menu's list is compared.
    rightClick(page, QStringLiteral("anchor:v1"), QStringLiteral("Copy to Sermon Builder"));
    rightClick(page, QStringLiteral("anchor:v1"), QStringLiteral("Find in Bible"));

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).text,
             QStringLiteral("Copy\nCopy to Sermon Builder\nFind in Bible\nHighlight/Gold\n"
                            "Highlight/Green\nHighlight/Blue\nHighlight/Pink\nRemove Highlight\n"
                            "Add Margin Note\nChapter Notes\nCommentary"));
    QCOMPARE(quoted.size(), 1);
    // Copy to Sermon Builder sends the selection as a blockquote, followed by a right-aligned
    // attribution of book, chapter, verse and translation name.
    QCOMPARE(quoted.at(0).at(0).toString(),
             QStringLiteral("<blockquote>1 In the beginning God created the heaven and the "
                            "earth.</blockquote>\n<p align='right'>— Genesis 1:1, KJV</p><br>"));
    QCOMPARE(searched.size(), 1);
    // Find in Bible sends the selected text as plain text, verse number included.
    QCOMPARE(searched.at(0).at(0).toString(),
             QStringLiteral("1 In the beginning God created the heaven and the earth."));
}

void TestBibleReader::contextMenu_highlightsVerseAtPoint_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("verse");
    QTest::addColumn<QString>("colour");

    // Each entry stores its own colour: gold is kGold, blue #87cefa, green #98fb98, pink #ffb6c1.
    QTest::newRow("on the clicked verse number") << "anchor:v3"
                                                 << "Highlight/Gold" << 3 << kGold;
    QTest::newRow("inside verse 12's text, in blue") << "text:brought forth grass"
                                                     << "Highlight/Blue" << 12 << "#87cefa";
    QTest::newRow("in green") << "text:brought forth grass"
                              << "Highlight/Green" << 12 << "#98fb98";
    QTest::newRow("in pink") << "text:brought forth grass"
                             << "Highlight/Pink" << 12 << "#ffb6c1";
    // The heading is in no verse, so no verse gets a highlight.
    QTest::newRow("on the chapter heading") << "text:Genesis 1"
                                            << "Highlight/Gold" << 0 << kGold;
}

void TestBibleReader::contextMenu_highlightsVerseAtPoint()
{
    QFETCH(QString, where);
    QFETCH(QString, entry);
    QFETCH(int, verse);
    QFETCH(QString, colour);

    BibleReader reader;
    reader.resize(900, 900);
    reader.show();
    reader.displayChapter(kTranslation, 1, 1, QStringLiteral("earth"));
    QTextBrowser *page = pageOf(reader);
    // Verse 3 is selected before every right-click; the verse under the pointer, not the
    // selection, receives the highlight.
    reader.onAnchorClicked(QUrl(QStringLiteral("v3")));

    rightClick(page, where, entry);

    NoteManager *notes = NoteManager::instance();
    // Only the target verse holds a colour; every other verse of the chapter holds none.
    for (int n = 1; n <= 12; ++n)
        QCOMPARE(notes->getHighlight(QStringLiteral("Genesis"), 1, n),
                 n == verse ? colour : QString());
    if (verse == 0) {
        // The file may not exist yet; if it does, it holds no gold.
        QVERIFY(!QFile::exists(notesFile()) || !readFile(notesFile()).contains("#ffd700"));
        return;
    }
    // The page is rebuilt with the highlight and without the search emphasis.
    const QTextCursor grass = page->document()->find(QStringLiteral("grass"));
    // The rebuilt page colours grass only when verse 12 was the one highlighted.
    QCOMPARE(grass.charFormat().background().color() == QColor(colour), verse == 12);
    const QTextCursor earth = page->document()->find(QStringLiteral("earth"));
    // The rebuild also drops the emphasis on earth that the search gave at display.
    QVERIFY(earth.charFormat().fontWeight() < QFont::Bold);
    // The highlight is already on disk.
    QVERIFY(readFile(notesFile()).contains(colour.toLatin1()));

    reader.onAnchorClicked(QUrl(QStringLiteral("v3")));
    // Remove Highlight at the same point clears it again.
    rightClick(page, where, QStringLiteral("Remove Highlight"));
    QCOMPARE(notes->getHighlight(QStringLiteral("Genesis"), 1, verse), QString());
}

void TestBibleReader::contextMenu_marginNote_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");

    // An existing note decides between Add Margin Note and Edit Margin Note and sets the dialog
    // title.
    QTest::newRow("on a verse number")
        << ""
        << "anchor:v3"
        << "Add Margin Note" << QVariant("Light before the sun") << "Add Note"
        << "Light before the sun";
    // No queued answer acts as a cancel, and nothing is stored.
    QTest::newRow("cancelled") << ""
                               << "anchor:v3"
                               << "Add Margin Note" << QVariant() << "Add Note"
                               << "";
    // Blanks only leave no note.
    QTest::newRow("left empty") << ""
                                << "anchor:v3"
                                << "Add Margin Note" << QVariant("  ") << "Add Note"
                                << "";
    // A note over several lines is kept as typed.
    QTest::newRow("inside the verse text, several lines")
        << ""
        << "text:there was light"
        << "Add Margin Note" << QVariant("Day one.\nLight.") << "Add Note"
        << "Day one.\nLight.";
    // Right-clicking anywhere in the verse's text reaches the same note as its number.
    QTest::newRow("edited") << "Old"
                            << "text:there was light"
                            << "Edit Margin Note" << QVariant("New") << "Edit Note"
                            << "New";
    QTest::newRow("edit cancelled keeps it") << "Old"
                                             << "anchor:v3"
                                             << "Edit Margin Note" << QVariant() << "Edit Note"
                                             << "Old";
    // Emptying an existing note removes it, while a cancelled edit keeps it.
    QTest::newRow("emptied removes it") << "Old"
                                        << "anchor:v3"
                                        << "Edit Margin Note" << QVariant("") << "Edit Note"
                                        << "";
}

void TestBibleReader::contextMenu_marginNote()
{
    QFETCH(QString, existing);
    QFETCH(QString, where);
    QFETCH(QString, entry);
    QFETCH(QVariant, answer);
    QFETCH(QString, title);
    QFETCH(QString, stored);

    BibleReader reader;
    reader.resize(900, 900);
    reader.show();
    QTextBrowser *page = pageOf(reader);
    NoteManager *notes = NoteManager::instance();
    // The row's note, possibly empty, is stored with a gold highlight on verse 3.
    notes->saveNote(QStringLiteral("Genesis"), 1, 3, existing, kGold);
    reader.displayChapter(kTranslation, 1, 1, QString());
    // Drops the records left by setup, so the two below are the menu and the prompt.
    Dialogs::takeRecords();

    rightClick(page, where, entry, answer);

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).kind, QStringLiteral("getMultiLineText"));
    QCOMPARE(records.at(1).title, title);
    QCOMPARE(records.at(1).text, QStringLiteral("Enter note for Genesis 1:3:"));
    QCOMPARE(records.at(1).value, existing); // opens with the note as it is
    QCOMPARE(notes->getNote(QStringLiteral("Genesis"), 1, 3), stored);
    QCOMPARE(notes->getHighlight(QStringLiteral("Genesis"), 1, 3), kGold); // note keeps it
}

void TestBibleReader::contextMenu_highlightKeepsScrollPosition()
{
    BibleReader reader;
    reader.resize(400, 160);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTranslation, 1, 1, QString());
    QTextBrowser *page = pageOf(reader);
    reader.scrollToVerse(9);
    const int scrolled = page->verticalScrollBar()->value();
    // The window is short enough that verse 9 can only be at the top after scrolling.
    QVERIFY(scrolled > 0);

    rightClick(page, QStringLiteral("text:dry land appear"), QStringLiteral("Highlight/Gold"));
    QCOMPARE(NoteManager::instance()->getHighlight(QStringLiteral("Genesis"), 1, 9), kGold);
    // Highlighting rebuilds the page, yet the scroll position is kept.
    QCOMPARE(page->verticalScrollBar()->value(), scrolled);

    rightClick(page, QStringLiteral("text:dry land appear"), QStringLiteral("Add Margin Note"),
               QStringLiteral("Gathered waters"));
    // Adding a note rebuilds it as well, with the same result.
    QCOMPARE(page->verticalScrollBar()->value(), scrolled);
}

void TestBibleReader::marginNote_markerShowsNoteAndOpensIt()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    // The note holds markup and an ampersand to check that both show as text.
    NoteManager::instance()->setNoteText(QStringLiteral("Genesis"), 1, 2,
                                         QStringLiteral("<b>Tohu</b> & bohu"));
    reader.displayChapter(kTranslation, 1, 1, QString());
    QTextBrowser *page = pageOf(reader);
    // Only verse 2 carries a marker.
    QVERIFY(anchorPosition(page, QStringLiteral("note:2")) >= 0);
    QCOMPARE(anchorPosition(page, QStringLiteral("note:3")), -1);
    // The icon is no character of the text the AI panel is given.
    QVERIFY(reader.currentText().contains(QStringLiteral("(and void). 3 And God said")));

    // The note as plain text under its reference.
    reader.onHovered(QUrl(QStringLiteral("note:2")));
    // QTRY_VERIFY retries until the tooltip shows or its timeout runs out.
    QTRY_VERIFY(QToolTip::isVisible());
    // The tooltip gives the reference in bold, a blank line, then the escaped note.
    QVERIFY2(QToolTip::text().contains(
                 QStringLiteral("Genesis 1:2</b><br/><br/>&lt;b&gt;Tohu&lt;/b&gt; &amp; bohu")),
             qPrintable(QToolTip::text()));
    // An empty URL, as when the pointer leaves the link, hides it.
    reader.onHovered(QUrl());
    QTRY_VERIFY(!QToolTip::isVisible());

    // The marker is no part of what is quoted.
    QSignalSpy quoted(&reader, &BibleReader::verseSelected);
    rightClick(page, QStringLiteral("text:without form"), QStringLiteral("Copy to Sermon Builder"));
    QVERIFY(quoted.at(0).at(0).toString().contains(
        QStringLiteral("<blockquote>2 And the earth was without form (and void).</blockquote>")));

    Dialogs::takeRecords();
    Dialogs::queueAnswer(QStringLiteral("Tohu wa-bohu"));
    // Clicking the marker opens the note prompt with the stored note and saves the answer in its
    // place.
    reader.onAnchorClicked(QUrl(QStringLiteral("note:2")));
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).value, QStringLiteral("<b>Tohu</b> & bohu"));
    QCOMPARE(NoteManager::instance()->getNote(QStringLiteral("Genesis"), 1, 2),
             QStringLiteral("Tohu wa-bohu"));
}

void TestBibleReader::notesPanel_typingSavesAndLinkFollowsRebuild()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTranslation, 1, 2, QString());
    auto *panel = reader.findChild<QWidget *>(QStringLiteral("notesPanel"));
    auto *editor = reader.findChild<QTextEdit *>(QStringLiteral("notesEditor"));
    QVERIFY(!panel->isVisible());

    // toggleAnnotations(true) opens the panel for the shown chapter.
    reader.toggleAnnotations(true);
    QVERIFY(panel->isVisible());
    QVERIFY(editor->isVisible());
    auto *title = reader.findChild<QLabel *>(QStringLiteral("notesTitle"));
    QCOMPARE(title->text(), QStringLiteral("CHAPTER NOTES: Genesis 2"));
    const QList<int> sizes = reader.findChild<QSplitter *>()->sizes();
    // The splitter gives the page more room than the panel.
    QVERIFY(sizes.at(0) > sizes.at(1));

    // Each key press saves at once: the note lands on verse 0 of the chapter and in the file.
    QTest::keyClicks(editor, QStringLiteral("Rest"));
    NoteManager *notes = NoteManager::instance();
    QCOMPARE(notes->getNote(QStringLiteral("Genesis"), 2, 0), QStringLiteral("Rest"));
    // The note element holds chapter 2, verse 0 and an empty colour, with an optional changed
    // stamp of digits.
    QVERIFY(QString::fromUtf8(readFile(notesFile()))
                .contains(QRegularExpression(
                    R"(chapter="2" verse="0" color=""( changed="\d+")?>Rest</note>)")));
    const QString link = QStringLiteral("See chapter notes");
    // The page is not rebuilt while typing, so the chapter-note link only appears on the next
    // display.
    QVERIFY(!reader.currentText().contains(link));

    reader.displayChapter(kTranslation, 1, 2, QString());
    QVERIFY(reader.currentText().contains(link));

    editor->selectAll();
    // Replacing the note with blanks counts as no note once the page is rebuilt.
    QTest::keyClicks(editor, QStringLiteral("   "));
    reader.displayChapter(kTranslation, 1, 2, QString());
    QVERIFY(!reader.currentText().contains(link));

    // Another chapter brings its own note into the editor.
    reader.displayChapter(kTranslation, 1, 3, QString());
    QCOMPARE(editor->toPlainText(), QString());
    QCOMPARE(title->text(), QStringLiteral("CHAPTER NOTES: Genesis 3"));

    // The close button hides the panel and its editor.
    reader.findChild<QPushButton *>(QStringLiteral("notesCloseButton"))->click();
    QVERIFY(!panel->isVisible());
    QVERIFY(editor->isHidden());

    // The verse menu opens it again.
    rightClick(pageOf(reader), QStringLiteral("text:serpent"), QStringLiteral("Chapter Notes"));
    QVERIFY(panel->isVisible());
    QVERIFY(editor->isVisible());
}

void TestBibleReader::notesPanel_fillingOnRebuildDoesNotWrite()
{
    NoteManager *notes = NoteManager::instance();
    notes->saveNote(QStringLiteral("Jude"), 1, 0, QStringLiteral("Contend"), QString());
    // The note is in the store but the file is gone, so any write would bring the file back.
    QVERIFY(QFile::remove(notesFile()));

    BibleReader reader;
    reader.toggleAnnotations(true);
    reader.displayChapter(kTranslation, 65, 1, QString());
    auto *editor = reader.findChild<QTextEdit *>(QStringLiteral("notesEditor"));
    // Filling the editor from the store when the chapter shows is not an edit and writes nothing.
    QCOMPARE(editor->toPlainText(), QStringLiteral("Contend"));
    QVERIFY(!QFile::exists(notesFile()));

    // A reader that has shown nothing yet has no chapter to save for.
    BibleReader empty;
    // Editing before any chapter is shown has nowhere to save.
    empty.findChild<QTextEdit *>(QStringLiteral("notesEditor"))->setPlainText(QStringLiteral("x"));
    QVERIFY(!QFile::exists(notesFile()));
}

void TestBibleReader::notes_changedElsewhereShowOnOpenPagesAtOnce()
{
    // Two pages of one chapter and one of another; nothing routes between them.
    BibleReader writer;
    BibleReader same;
    BibleReader other;
    writer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&writer));
    // Both readers of Genesis 1 have their panels open; only writer is shown on screen.
    same.toggleAnnotations(true);
    writer.toggleAnnotations(true);
    writer.displayChapter(kTranslation, 1, 1, QString());
    same.displayChapter(kTranslation, 1, 1, QString());
    other.displayChapter(kTranslation, 1, 2, QString());
    // Kept to show that the Genesis 2 page is not rebuilt.
    const QString otherHtml = pageOf(other)->toHtml();

    // A highlight and a margin note set through the store alone.
    NoteManager *notes = NoteManager::instance();
    notes->setHighlight(QStringLiteral("Genesis"), 1, 3, QStringLiteral("#ffd700"));
    notes->setNoteText(QStringLiteral("Genesis"), 1, 5, QStringLiteral("First day"));
    // Both pages of Genesis 1 show the new highlight and the note marker without any call on them.
    for (BibleReader *reader : {&writer, &same}) {
        QTextBrowser *page = pageOf(*reader);
        const QTextCursor light = page->document()->find(QStringLiteral("Let there be light"));
        QCOMPARE(light.charFormat().background().color(), QColor(QStringLiteral("#ffd700")));
        QVERIFY(anchorPosition(page, QStringLiteral("note:5")) >= 0);
    }
    QCOMPARE(pageOf(other)->toHtml(), otherHtml);

    // The chapter note typed on one page shows on the other; the typing page keeps its cursor.
    auto *editor = writer.findChild<QTextEdit *>(QStringLiteral("notesEditor"));
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Light"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("Light"));
    // The cursor stays after the five typed letters, so writer's own editor was not refilled under
    // it.
    QCOMPARE(editor->textCursor().position(), 5);
    QCOMPARE(same.findChild<QTextEdit *>(QStringLiteral("notesEditor"))->toPlainText(),
             QStringLiteral("Light"));
    QVERIFY(same.currentText().contains(QStringLiteral("See chapter notes")));

    // The file changed from outside (another copy, a sync) and read again.
    QVERIFY(notes->persist());
    QByteArray file = readFile(notesFile());
    file.replace(">First day<", ">Evening and morning<");
    file.replace("#ffd700", "#90ee90");
    QVERIFY(writeFile(notesFile(), file));
    // loadNotes reads the file again, and the open page follows the changed colour.
    notes->loadNotes();
    QCOMPARE(notes->getNote(QStringLiteral("Genesis"), 1, 5),
             QStringLiteral("Evening and morning"));
    const QTextCursor light = pageOf(same)->document()->find(QStringLiteral("Let there be light"));
    QCOMPARE(light.charFormat().background().color(), QColor(QStringLiteral("#90ee90")));
}

// A full application, since the widget tests create and show windows.
QTEST_MAIN(TestBibleReader)
#include "tst_biblereader.moc"
