/*
 * Qt Test suite for the commentary view, driven alone, as a panel inside a Bible reader and as a
 * workspace tab in the main window. initTestCase writes a small Bible and two commentary XML files
 * into a temporary folder, makes it the working directory and notes folder, and scans them into
 * the shared Bible and commentary managers. init clears the stored state settings and the
 * remembered commentary, and puts Dialogs into scripted mode so menus take queued answers. cleanup
 * hides any tooltip and drains dialog records so nothing carries into the next test. Tests that
 * need a particular set of installed commentaries build their own CommentaryManager over a private
 * temporary folder, and the helpers read back what the text browser shows: plain text, link
 * targets, entry labels and on-screen positions.
 */
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/notesfolder.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"
#include "views/commentaryview.h"
#include "views/referencelinks.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolTip>
#include <QtTest>

using TestUtil::writeFile;

namespace {

// Names the tests compare against; the commentary names must match the name attributes written by
// the fixtures, and initTestCase checks that scanning the Bible file yields a translation under
// kKjv.
const QString kKjv = QStringLiteral("King James Version");
const QString kAlpha = QStringLiteral("Alpha Notes");
const QString kBeta = QStringLiteral("Beta Notes");

// Genesis 1:1-3, Ruth 1-2, John 3:1-20: enough for the notes below to link and preview.
QByteArray bibleFixture()
{
    // Builds one chapter whose verses read "<what> verse N." for N from 1 to verses; chapter(3,
    // 20, "Nicodemus") gives "Nicodemus verse 1." through "Nicodemus verse 20.", the text the
    // verse-menu test right-clicks on.
    auto chapter = [](int number, int verses, const QByteArray &what) {
        QByteArray xml = "<chapter number=\"" + QByteArray::number(number) + "\">";
        for (int v = 1; v <= verses; ++v)
            xml += "<verse number=\"" + QByteArray::number(v) + "\">" + what + " verse "
                + QByteArray::number(v) + ".</verse>";
        return xml + "</chapter>";
    };
    // Book numbers 1, 8 and 43 carry Genesis, Ruth and John; Ruth has a chapter 2 so the no-notes
    // message has a real chapter to name.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible>"
           "<book number=\"1\">"
        + chapter(1, 3, "Beginning") + "</book><book number=\"8\">" + chapter(1, 3, "Ruth")
        + chapter(2, 3, "Gleaning") + "</book><book number=\"43\">" + chapter(1, 3, "Word")
        + chapter(2, 3, "Cana") + chapter(3, 20, "Nicodemus") + "</book></bible>";
}

// Chapter 0 with verse 0 makes a book introduction and verse 0 alone a chapter introduction, as
// the entryLabel rows show; to is the last verse of a range.
QByteArray entry(int book, int chapter, int verse, int to, const QByteArray &html,
                 const QByteArray &heading = QByteArray())
{
    QByteArray xml = "<entry book=\"" + QByteArray::number(book) + "\" chapter=\""
        + QByteArray::number(chapter) + "\" verse=\"" + QByteArray::number(verse) + "\" to=\""
        + QByteArray::number(to) + "\"";
    // The heading attribute is written only when one is given, so ordinary notes carry none.
    if (!heading.isEmpty())
        xml += " heading=\"" + heading + "\"";
    // The note's HTML is escaped so it travels as the element's text rather than as nested XML
    // elements.
    return xml + ">" + QString::fromUtf8(html).toHtmlEscaped().toUtf8() + "</entry>\n";
}

// Long enough that a note further down needs scrolling.
QByteArray longText(const QByteArray &what)
{
    QByteArray text;
    // Forty paragraphs per note push later notes below the first screen, so marking them forces a
    // scroll.
    for (int i = 0; i < 40; ++i)
        text += "<p>" + what + " line " + QByteArray::number(i) + ".</p>";
    return text;
}

QByteArray commentary(const QByteArray &name, const QByteArray &entries)
{
    // The name attribute is what the manager lists; initTestCase expects "Alpha Notes" before
    // "Beta Notes".
    return "<?xml version=\"1.0\"?>\n<commentary module=\"M\" name=\"" + name + "\">\n" + entries
        + "</commentary>\n";
}

// Genesis with a book introduction; John 3 with a chapter introduction, a range, a note
// inside it and a note far down that links references.
QByteArray alphaFixture()
{
    // The John 3:3 note lies inside the 3:1-8 range, and the 3:16 note names Genesis 1:1 and John
    // 3:3, which the reference and translation tests expect as links.
    return commentary(
        "Alpha Notes",
        entry(1, 0, 0, 0, "<p>Moses opens the law.</p>", "About Genesis")
            + entry(1, 1, 1, 1, "<p>In the beginning: see John 3:16.</p>")
            + entry(43, 3, 0, 0, "<h4>Chapter 3</h4><p>Nicodemus by night.</p>", "Chapter 3")
            + entry(43, 3, 1, 8, longText("Born of water"))
            + entry(43, 3, 3, 3, longText("Born again"))
            + entry(43, 3, 16, 16, "<p>Love of God, as in Genesis 1:1 and John 3:3.</p>"));
}

QTextBrowser *textOf(QWidget &view)
{
    // Widgets are looked up by object name, so these helpers depend on the view keeping those
    // names.
    return view.findChild<QTextBrowser *>(QStringLiteral("commentaryText"));
}

QString headerOf(QWidget &view)
{
    return view.findChild<QLabel *>(QStringLiteral("commentaryHeader"))->text();
}

QComboBox *pickerOf(QWidget &view)
{
    return view.findChild<QComboBox *>(QStringLiteral("commentaryPicker"));
}

// The middle of the first character of a visible text, in viewport coordinates.
QPoint pointOf(QTextBrowser *view, const QString &text)
{
    // find selects the first match in the document, so the text passed should be unique on the
    // page.
    QTextCursor cursor = view->document()->find(text);
    if (cursor.isNull()) // a linked reference keeps its blanks from breaking
        cursor = view->document()->find(QString(text).replace(QLatin1Char(' '), QChar::Nbsp));
    // Not found yields a negative point, which nearTop and onShow treat as not shown.
    if (cursor.isNull())
        return QPoint(-1, -1);
    // Collapsing the selection to just after the first character gives a caret rect on that
    // character's line, so a mouse event at its centre lands on the text.
    cursor.setPosition(cursor.selectionStart() + 1);
    return view->cursorRect(cursor).center();
}

QStringList anchorsOf(QTextBrowser *view)
{
    QStringList anchors;
    // Walks every fragment of every block; adjacent fragments with the same href count once, so a
    // link split across formats is one entry, while the same reference linked twice apart is
    // listed twice.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.isEmpty() && (anchors.isEmpty() || anchors.last() != href))
                anchors << href;
        }
    }
    return anchors;
}

// The entry labels in the order shown.
QStringList labelsOf(QTextBrowser *view, const QString &bookName)
{
    QStringList labels;
    // Entry labels stand on their own lines and start with the book name and a space or with
    // "Introduction to ", which is how they are told apart from note text.
    const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(bookName + QLatin1Char(' ')) || line.startsWith("Introduction to "))
            labels << line;
    }
    return labels;
}

// Whether the text is shown in the top half of the view.
bool nearTop(QTextBrowser *view, const QString &text)
{
    const QPoint point = pointOf(view, text);
    // With a 400-pixel viewport, a point at y 150 counts as near the top and one at 250 does not.
    return point.y() >= 0 && point.y() < view->viewport()->height() / 2;
}

// Whether the text is shown at all (the last note cannot scroll up to the top).
bool onShow(QTextBrowser *view, const QString &text)
{
    const QPoint point = pointOf(view, text);
    return point.y() >= 0 && point.y() < view->viewport()->height();
}

} // namespace

// Qt Test runs the private slots in declaration order, calling init and cleanup around each test
// and initTestCase once before all of them.
class TestCommentaryView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryLabel_data();
    void entryLabel();
    void messages_nameBookAndChapter();
    void load_inBackgroundWhileLoadingIsShown();
    void chapter_entriesInVerseOrderIntroductionsFirst();
    void chapter_withoutNotesOrWithoutCommentary_data();
    void chapter_withoutNotesOrWithoutCommentary();
    void picker_switchesAndIsRemembered();
    void reference_hoverPreviewsAndClickAsksForChapter();
    void quotationTranslation_linksAndPreviews();
    void rescan_addsNewFileToPickerKeepingLoaded();
    void panel_followsReaderChapterAndSelectedVerse();
    void panel_verseMenuOpensAtVerse_data();
    void panel_verseMenuOpensAtVerse();
    void tab_followsBibleTabUntilItCloses();
    void tab_chosenCommentaryKeptForNextRun();

private:
    // Holds the fixture files for the whole run; the shared managers read from it.
    QTemporaryDir m_dir;
};

void TestCommentaryView::initTestCase()
{
    // Sends QStandardPaths lookups to test locations rather than the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Anything the program resolves against the working directory now lands in the temporary
    // folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    NotesFolder::use(m_dir.path());
    QVERIFY(writeFile(m_dir.filePath("bibles/EnglishKJBible.xml"), bibleFixture()));
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
    QVERIFY(BibleManager::instance()->getTranslation(kKjv));
    QVERIFY(writeFile(m_dir.filePath("commentaries/alpha.xml"), alphaFixture()));
    QVERIFY(writeFile(m_dir.filePath("commentaries/beta.xml"),
                      commentary("Beta Notes", entry(1, 1, 1, 1, "<p>Beta on Genesis.</p>"))));
    CommentaryManager::instance()->scanCommentaries(m_dir.filePath("commentaries"));
    // Both fixtures must scan, in this order, because later tests assume Alpha is the first
    // installed commentary.
    QCOMPARE(CommentaryManager::instance()->getCommentaryNames(), (QStringList {kAlpha, kBeta}));
}

void TestCommentaryView::init()
{
    // Clears the settings group that tab_chosenCommentaryKeptForNextRun reads, so a remembered
    // workspace commentary never leaks between tests.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).clear();
    // With nothing remembered, each new view starts on the first installed commentary.
    CommentaryManager::instance()->setRememberedCommentary(QString());
    // Scripted dialogs take their answers from queueAnswer and keep records instead of waiting for
    // a person.
    Dialogs::setScripted(true);
}

void TestCommentaryView::cleanup()
{
    // The hover test leaves a tooltip up; hiding it keeps later isVisible checks honest.
    QToolTip::hideText();
    // Drops this test's dialog records so the next test's takeRecords sees only its own.
    Dialogs::takeRecords();
}

void TestCommentaryView::entryLabel_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("verse");
    QTest::addColumn<int>("lastVerse");
    QTest::addColumn<QString>("label");

    // Each row gives chapter, first verse and last verse; a zero verse marks a chapter
    // introduction, and zero for both marks a book introduction.
    QTest::newRow("one verse") << 3 << 3 << 3 << "John 3:3";
    QTest::newRow("range") << 3 << 1 << 8 << "John 3:1-8";
    QTest::newRow("chapter introduction") << 3 << 0 << 0 << "John 3";
    QTest::newRow("book introduction") << 0 << 0 << 0 << "Introduction to John";
}

void TestCommentaryView::entryLabel()
{
    QFETCH(int, chapter);
    QFETCH(int, verse);
    QFETCH(int, lastVerse);
    QFETCH(QString, label);
    // An entry built by hand checks the label rule without any store; the book name comes in as an
    // argument.
    CommentaryEntry entry;
    entry.book = 43;
    entry.chapter = chapter;
    entry.verse = verse;
    entry.lastVerse = lastVerse;
    QCOMPARE(CommentaryView::entryLabel(QStringLiteral("John"), entry), label);
}

void TestCommentaryView::messages_nameBookAndChapter()
{
    // The message puts the commentary name, book and chapter into one sentence.
    QCOMPARE(CommentaryView::noNotesText(QStringLiteral("Scofield Reference Notes"),
                                         QStringLiteral("Ruth"), 2),
             QStringLiteral("Scofield Reference Notes has no notes on Ruth 2."));
    // Names come from files: placeholders in them stay text.
    QCOMPARE(CommentaryView::noNotesText(QStringLiteral("%2 Notes"), QStringLiteral("Ruth"), 2),
             QStringLiteral("%2 Notes has no notes on Ruth 2."));
    // The loading notice names the commentary being read.
    QCOMPARE(CommentaryView::loadingText(QStringLiteral("Treasury of David")),
             QStringLiteral("Loading Treasury of David..."));
}

void TestCommentaryView::load_inBackgroundWhileLoadingIsShown()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("alpha.xml"), alphaFixture()));
    // A private store lets the test watch isLoading and the loaded signal without the shared
    // instance having loaded Alpha already.
    CommentaryManager store;
    store.scanCommentaries(dir.path());

    CommentaryView view(nullptr, &store);
    view.resize(500, 600);
    // Every page the view shows, and whether the store was still reading meanwhile.
    QStringList shown;
    QList<bool> reading;
    // Records each page the browser shows together with whether the store was still reading at
    // that moment, so the test can prove the notice came up before loading finished.
    connect(textOf(view), &QTextEdit::textChanged, &view, [&] {
        shown << textOf(view)->toPlainText();
        reading << store.isLoading(kAlpha);
    });
    QSignalSpy loaded(&store, &CommentaryManager::commentaryLoaded);

    // Hidden, the view reads nothing.
    view.showChapter(43, 3, 3);
    QTest::qWait(20);
    QVERIFY(!store.isLoading(kAlpha) && !store.isLoaded(kAlpha));
    QVERIFY(shown.isEmpty());

    view.show();
    // Showing the view is what starts the background read.
    QTRY_VERIFY(store.isLoaded(kAlpha));
    QTRY_COMPARE(view.markedEntryLabel(), QStringLiteral("John 3:3"));
    // The window went on while the file was read: the notice was on show, the store still
    // reading, and the notes came once the store had them.
    QVERIFY(shown.size() >= 2);
    // The first page shown is the loading notice, recorded while the store was still reading.
    QCOMPARE(shown.first(), QStringLiteral("Loading Alpha Notes..."));
    QCOMPARE(reading.first(), true);
    // The file is read once, however many pages the view showed.
    QCOMPARE(loaded.size(), 1);
    QVERIFY(shown.last().contains("Born again line 0."));
    QCOMPARE(headerOf(view), QStringLiteral("John 3"));
}

void TestCommentaryView::chapter_entriesInVerseOrderIntroductionsFirst()
{
    CommentaryView view;
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // No verse is passed, so no entry is marked and the page stays at the top.
    view.showChapter(43, 3);
    QTRY_VERIFY(textOf(view)->toPlainText().contains("Love of God"));
    // Introductions come first, then notes by starting verse: the range 3:1-8 before 3:3, then
    // 3:16.
    QCOMPARE(labelsOf(textOf(view), "John"),
             (QStringList {"John 3", "John 3:1-8", "John 3:3", "John 3:16"}));
    // No verse: nothing marked, the page starts at the top.
    QCOMPARE(view.markedEntryLabel(), QString());
    QCOMPARE(textOf(view)->verticalScrollBar()->value(), 0);
    // The heading repeated as the text's first title is shown once.
    QCOMPARE(textOf(view)->toPlainText().count("Chapter 3"), 1);

    // The book's introduction comes before chapter 1, with its heading.
    view.showChapter(1, 1);
    QTRY_COMPARE(headerOf(view), QStringLiteral("Genesis 1"));
    QTRY_COMPARE(labelsOf(textOf(view), "Genesis"),
                 (QStringList {"Introduction to Genesis \u2014 About Genesis", "Genesis 1:1"}));
}

void TestCommentaryView::chapter_withoutNotesOrWithoutCommentary_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("text");

    // Ruth 2 exists in the Bible but Alpha has no notes there; John 1 likewise; the last row
    // installs no commentary at all.
    QTest::newRow("chapter without notes") << true << 8 << 2 << "Ruth 2"
                                           << "Alpha Notes has no notes on Ruth 2.";
    QTest::newRow("book without notes") << true << 43 << 1 << "John 1"
                                        << "Alpha Notes has no notes on John 1.";
    QTest::newRow("no commentary installed")
        << false << 43 << 3 << "John 3"
        << "No commentary is installed. Commentaries are read from the \"commentaries\" folder.";
}

void TestCommentaryView::chapter_withoutNotesOrWithoutCommentary()
{
    QFETCH(bool, installed);
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(QString, header);
    QFETCH(QString, text);

    // Without the fixture the private folder stays empty, so the store lists nothing.
    QTemporaryDir dir;
    if (installed)
        QVERIFY(writeFile(dir.filePath("alpha.xml"), alphaFixture()));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    CommentaryView view(nullptr, &store);
    view.show();
    view.showChapter(book, chapter, 1);
    QTRY_COMPARE(textOf(view)->toPlainText(), text);
    QCOMPARE(headerOf(view), header);
    QCOMPARE(view.markedEntryLabel(), QString());
    // The picker is usable only when something is installed.
    QCOMPARE(pickerOf(view)->isEnabled(), installed);
}

void TestCommentaryView::picker_switchesAndIsRemembered()
{
    // This test uses the shared store because it checks the remembered commentary that every new
    // view reads.
    CommentaryManager *store = CommentaryManager::instance();
    CommentaryView view;
    view.show();
    view.showChapter(43, 3, 16);
    QCOMPARE(view.commentary(), kAlpha);
    QCOMPARE(pickerOf(view)->currentText(), kAlpha);
    QTRY_COMPARE(view.markedEntryLabel(), QStringLiteral("John 3:16"));

    // Choosing Beta through the combo box switches the view and records the choice in the store.
    pickerOf(view)->setCurrentIndex(pickerOf(view)->findText(kBeta));
    QCOMPARE(view.commentary(), kBeta);
    // Beta has only a Genesis note, so John 3 gets the no-notes message and no mark.
    QTRY_COMPARE(textOf(view)->toPlainText(), QStringLiteral("Beta Notes has no notes on John 3."));
    QCOMPARE(view.markedEntryLabel(), QString());
    QCOMPARE(store->rememberedCommentary(), kBeta);

    // The next view opens with it; back in the first one, the first commentary's notes return.
    CommentaryView next;
    // A view made after the switch opens on the remembered commentary.
    QCOMPARE(next.commentary(), kBeta);
    // The verse 16 kept by the first view brings the 3:16 mark back when Alpha returns.
    view.setCommentary(kAlpha);
    QTRY_COMPARE(view.markedEntryLabel(), QStringLiteral("John 3:16"));

    // A remembered commentary that is gone falls back to the first installed one.
    store->setRememberedCommentary(QStringLiteral("Removed Notes"));
    CommentaryView fallback;
    QCOMPARE(fallback.commentary(), kAlpha);
    QCOMPARE(pickerOf(fallback)->currentText(), kAlpha);
    // Asking for an unknown commentary leaves the current one in place.
    fallback.setCommentary(QStringLiteral("Removed Notes"));
    QCOMPARE(fallback.commentary(), kAlpha);
}

void TestCommentaryView::reference_hoverPreviewsAndClickAsksForChapter()
{
    CommentaryView view;
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showChapter(43, 3, 16);
    QTextBrowser *text = textOf(view);
    QTRY_COMPARE(view.markedEntryLabel(), QStringLiteral("John 3:16"));
    // Each link's href is the reference text itself.
    QVERIFY(anchorsOf(text).contains("Genesis 1:1"));
    QVERIFY(anchorsOf(text).contains("John 3:3"));
    // The 3:16 note sits below two long notes, so marking it scrolls the page to bring its
    // references on screen.
    QTRY_VERIFY(onShow(text, "Genesis 1:1"));
    QVERIFY(text->verticalScrollBar()->value() > 0);

    QWidget *viewport = text->viewport();
    QTest::mouseMove(viewport, pointOf(text, "Genesis 1:1"));
    QTRY_VERIFY(QToolTip::isVisible());
    // The hover tooltip is exactly the preview built for the reference in the King James Version,
    // verse text and caption included.
    QCOMPARE(QToolTip::text(), ReferenceLinks::previewHtml("Genesis 1:1", kKjv));
    QVERIFY(QToolTip::text().contains("Beginning verse 1."));
    QVERIFY(QToolTip::text().contains("Genesis 1:1 (King James Version)"));

    QSignalSpy requested(&view, &CommentaryView::chapterRequested);
    const QString shown = text->toPlainText();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(text, "Genesis 1:1"));
    QCOMPARE(requested.size(), 1);
    // The request carries translation, book, chapter and verse.
    QCOMPARE(requested.at(0), (QVariantList {kKjv, 1, 1, 1}));
    // The notes stay on show: a link never replaces them.
    QCOMPARE(text->toPlainText(), shown);
    // An empty source shows the browser did not navigate to the link.
    QVERIFY(text->source().isEmpty());
}

void TestCommentaryView::quotationTranslation_linksAndPreviews()
{
    // Another translation without John: its references are not linked there.
    QTemporaryDir bibles;
    // A second translation holding only Genesis 1:1, under the name the test then checks for.
    QVERIFY(writeFile(bibles.filePath("Plain.xml"),
                      "<bible><book number=\"1\"><chapter number=\"1\"><verse number=\"1\">"
                      "Web beginning.</verse></chapter></book></bible>"));
    BibleManager::instance()->scanTranslations(bibles.path());
    const QString web = QStringLiteral("Plain");
    QVERIFY(BibleManager::instance()->getTranslation(web));

    CommentaryView view;
    view.show();
    view.showChapter(43, 3, 16);
    QTRY_VERIFY(anchorsOf(textOf(view)).contains("John 3:3"));
    // Once quotations use Plain, John 3:3 is no longer linked because Plain has no John, while
    // Genesis 1:1 stays.
    view.setQuotationTranslation(web);
    QCOMPARE(view.previewTranslation(), web);
    QTRY_COMPARE(anchorsOf(textOf(view)), QStringList {"Genesis 1:1"});
    QVERIFY(ReferenceLinks::previewHtml("Genesis 1:1", web).contains("Web beginning."));
    // A chosen translation that is not installed falls back to the preferred one.
    view.setQuotationTranslation(QStringLiteral("Removed Version"));
    // An uninstalled choice falls back to whatever translationFor gives for an empty name.
    QCOMPARE(view.previewTranslation(), ReferenceLinks::translationFor(QString()));
}

void TestCommentaryView::rescan_addsNewFileToPickerKeepingLoaded()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("alpha.xml"), alphaFixture()));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    CommentaryView view(nullptr, &store);
    view.show();
    view.showChapter(43, 3, 3);
    QTRY_COMPARE(view.markedEntryLabel(), QStringLiteral("John 3:3"));
    // Kept to prove the rescan reuses the loaded commentary object rather than building a new one.
    const Commentary *loaded = store.findCommentary(kAlpha);

    QVERIFY(writeFile(dir.filePath("beta.xml"),
                      commentary("Beta Notes", entry(43, 3, 3, 3, "<p>Beta on John.</p>"))));
    QSignalSpy changed(&store, &CommentaryManager::commentariesChanged);
    // Adding a file makes one rescan emit one commentariesChanged and grow the picker, while the
    // current view and its mark stay.
    store.rescanCommentaries();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(store.getCommentaryNames(), (QStringList {kAlpha, kBeta}));
    QCOMPARE(store.findCommentary(kAlpha), loaded);
    QVERIFY(store.isLoaded(kAlpha));
    QCOMPARE(pickerOf(view)->count(), 2);
    QCOMPARE(view.commentary(), kAlpha);
    QCOMPARE(view.markedEntryLabel(), QStringLiteral("John 3:3"));

    // Index 1 is Beta, the file just added.
    pickerOf(view)->setCurrentIndex(1);
    QTRY_VERIFY(textOf(view)->toPlainText().contains("Beta on John."));

    // Nothing new: the list stays as it is.
    store.rescanCommentaries();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(pickerOf(view)->count(), 2);
}

void TestCommentaryView::panel_followsReaderChapterAndSelectedVerse()
{
    BibleReader reader;
    // A wide reader leaves room beside the chapter for the commentary panel.
    reader.resize(1200, 500);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kKjv, 43, 3, QString());
    auto *panel = reader.findChild<CommentaryView *>(QStringLiteral("commentaryPanel"));
    QVERIFY(panel);
    QVERIFY(panel->isHidden());
    QCOMPARE(panel->followedReader(), &reader);
    // Closed, the panel reads nothing.
    QTest::qWait(20);
    QVERIFY(!textOf(*panel)->toPlainText().contains("Nicodemus"));

    // Opens the panel and selects verse 16 in one call.
    reader.showCommentary(16);
    QVERIFY(panel->isVisible());
    QCOMPARE(reader.selectedVerse(), 16);
    QTRY_COMPARE(panel->markedEntryLabel(), QStringLiteral("John 3:16"));
    QCOMPARE(headerOf(*panel), QStringLiteral("John 3"));
    QTRY_VERIFY(onShow(textOf(*panel), "Love of God"));
    QVERIFY(textOf(*panel)->verticalScrollBar()->value() > 0);

    // A click on a verse number moves the mark to that verse's entry.
    reader.onAnchorClicked(QUrl(QStringLiteral("v5")));
    QTRY_COMPARE(panel->markedEntryLabel(), QStringLiteral("John 3:1-8"));
    QTRY_VERIFY(nearTop(textOf(*panel), "John 3:1-8"));
    // Another verse of the same note keeps the page as it is.
    QSignalSpy rebuilt(textOf(*panel), &QTextEdit::textChanged);
    reader.onAnchorClicked(QUrl(QStringLiteral("v7")));
    QTRY_COMPARE(panel->verse(), 7);
    QTest::qWait(20);
    QCOMPARE(rebuilt.size(), 0);
    QCOMPARE(panel->markedEntryLabel(), QStringLiteral("John 3:1-8"));
    // Verse 3 falls in both 3:1-8 and 3:3; the note on that verse alone is marked.
    reader.onAnchorClicked(QUrl(QStringLiteral("v3")));
    QTRY_COMPARE(panel->markedEntryLabel(), QStringLiteral("John 3:3"));
    QTRY_VERIFY(textOf(*panel)->verticalScrollBar()->value() > 0);

    // Another chapter: nothing selected there yet.
    reader.displayChapter(kKjv, 1, 1, QString());
    QCOMPARE(reader.selectedVerse(), 0);
    QTRY_COMPARE(headerOf(*panel), QStringLiteral("Genesis 1"));
    QTRY_VERIFY(textOf(*panel)->toPlainText().contains("Moses opens the law."));
    QCOMPARE(panel->markedEntryLabel(), QString());

    // The reader hears about clicked references; the close button hides the panel.
    QSignalSpy requested(&reader, &BibleReader::chapterRequested);
    // A reference clicked in the panel goes out through the reader's signal, with the reader's
    // translation.
    panel->onAnchorClicked(QUrl(QStringLiteral("John 3:16")));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0), (QVariantList {kKjv, 43, 3, 16}));
    panel->findChild<QPushButton *>(QStringLiteral("commentaryCloseButton"))->click();
    QVERIFY(panel->isHidden());
}

void TestCommentaryView::panel_verseMenuOpensAtVerse_data()
{
    // The verse text right-clicked, and the label expected to be marked afterwards.
    QTest::addColumn<QString>("where"); // text right-clicked on the page
    QTest::addColumn<QString>("marked");

    QTest::newRow("verse with its own note") << "Nicodemus verse 3."
                                             << "John 3:3";
    QTest::newRow("verse inside a range") << "Nicodemus verse 7."
                                          << "John 3:1-8";
    // Verse 12 is outside every John 3 note, so no label is marked.
    QTest::newRow("verse without a note") << "Nicodemus verse 12."
                                          << "";
}

void TestCommentaryView::panel_verseMenuOpensAtVerse()
{
    QFETCH(QString, where);
    QFETCH(QString, marked);

    BibleReader reader;
    reader.resize(1200, 500);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kKjv, 43, 3, QString());
    auto *page = reader.findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
    const QPoint point = pointOf(page, where);
    QVERIFY(point.y() >= 0);

    // Clears earlier records so the context menu is the only record read below.
    Dialogs::takeRecords();
    // The menu's answer is queued before the menu opens, choosing its Commentary entry.
    Dialogs::queueAnswer(QStringLiteral("Commentary"));
    // Emitting the context menu signal directly opens the verse menu at the point of the verse
    // text.
    emit page->customContextMenuRequested(point);
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    const QStringList entries = records.first().text.split(QLatin1Char('\n'));
    // The menu's entries come one per line; Commentary must sit directly after Chapter Notes.
    QVERIFY2(entries.indexOf("Commentary") == entries.indexOf("Chapter Notes") + 1,
             qPrintable(records.first().text));

    auto *panel = reader.findChild<CommentaryView *>(QStringLiteral("commentaryPanel"));
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(textOf(*panel)->toPlainText().contains("Love of God"));
    QCOMPARE(panel->markedEntryLabel(), marked);
    // The verse number is taken from the row's text: "Nicodemus verse 7." gives section "7.", then
    // 7 once the dot is removed.
    QCOMPARE(panel->verse(), where.section(' ', 2).remove('.').toInt());
}

namespace {
// Builds a main window with an in-memory secret store; window is declared before tabs, so the tab
// widget is looked up after the window exists.
struct Window
{
    Window() : window(nullptr, std::make_unique<MemorySecretStore>()) { }
    MainWindow window;
    QTabWidget *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));

    BibleReader *reader(int index) const
    {
        // Returns null when the tab at that index is not a Bible reader.
        return qobject_cast<BibleReader *>(tabs->widget(index));
    }
    // The "+" menu's entry, as a person would choose it.
    void addTab(const QString &entry) const
    {
        // The answer is queued first because clicking the button opens the menu that consumes it.
        Dialogs::queueAnswer(entry);
        window.findChild<QPushButton *>(QStringLiteral("addTabButton"))->click();
    }
};
} // namespace

void TestCommentaryView::tab_followsBibleTabUntilItCloses()
{
    Window w;
    w.window.show();
    QCOMPARE(w.tabs->count(), 1);
    BibleReader *first = w.reader(0);
    first->displayChapter(kKjv, 43, 3, QString());

    // The commentary tab follows the Bible tab it was opened from, not the one in front.
    w.addTab(QStringLiteral("Open Version/") + kKjv);
    QCOMPARE(w.tabs->count(), 2);
    // Bringing the first tab to front makes it the reader the new commentary tab follows.
    w.tabs->setCurrentIndex(0);
    w.addTab(QStringLiteral("Commentary"));
    QCOMPARE(w.tabs->count(), 3);
    auto *tab = qobject_cast<CommentaryView *>(w.tabs->currentWidget());
    QVERIFY(tab);
    QCOMPARE(w.tabs->tabText(2), QStringLiteral("Commentary"));
    QCOMPARE(tab->followedReader(), first);
    QTRY_VERIFY(textOf(*tab)->toPlainText().contains("Love of God"));
    QCOMPARE(headerOf(*tab), QStringLiteral("John 3"));

    first->displayChapter(kKjv, 1, 1, QString());
    QTRY_COMPARE(headerOf(*tab), QStringLiteral("Genesis 1"));
    first->showVerse(1);
    QTRY_COMPARE(tab->markedEntryLabel(), QStringLiteral("Genesis 1:1"));
    // Changes in the second reader, which the tab does not follow, leave its header alone.
    w.reader(1)->displayChapter(kKjv, 8, 2, QString());
    QTest::qWait(20);
    QCOMPARE(headerOf(*tab), QStringLiteral("Genesis 1"));

    // A reference clicked in the tab opens its chapter in a Bible tab.
    tab->onAnchorClicked(QUrl(QStringLiteral("John 3:16")));
    BibleReader *opened = qobject_cast<BibleReader *>(w.tabs->currentWidget());
    QVERIFY(opened);
    QCOMPARE(opened->book(), 43);
    QCOMPARE(opened->chapter(), 3);

    // Its Bible tab closed, the commentary stays where it was.
    w.tabs->setCurrentWidget(tab);
    QTRY_COMPARE(headerOf(*tab), QStringLiteral("John 3"));
    // Closing that reader's tab leaves the commentary without a followed reader but still showing
    // John 3.
    emit w.tabs->tabCloseRequested(w.tabs->indexOf(opened));
    QTRY_VERIFY(!tab->followedReader());
    QCOMPARE(headerOf(*tab), QStringLiteral("John 3"));
    QVERIFY(textOf(*tab)->toPlainText().contains("Love of God"));
}

void TestCommentaryView::tab_chosenCommentaryKeptForNextRun()
{
    {
        Window w;
        w.addTab(QStringLiteral("Commentary"));
        auto *tab = qobject_cast<CommentaryView *>(w.tabs->currentWidget());
        QVERIFY(tab);
        QCOMPARE(tab->commentary(), kAlpha);
        tab->setCommentary(kBeta);
        w.window.close();
    }
    // The chosen commentary is saved under Workspace/commentary in the state settings.
    QCOMPARE(QSettings(QStringLiteral("Verantis"), QStringLiteral("State"))
                 .value(QStringLiteral("Workspace/commentary"))
                 .toString(),
             kBeta);

    // Forgetting the in-memory choice forces the next window to take it from the settings.
    CommentaryManager::instance()->setRememberedCommentary(QString());
    Window next;
    QCOMPARE(CommentaryManager::instance()->rememberedCommentary(), kBeta);
    BibleReader *reader = next.reader(0);
    QVERIFY(reader);
    // The first reader's panel opens on the restored commentary.
    QCOMPARE(reader->commentaryPanel()->commentary(), kBeta);
}

// The test class is declared in this source file, so its moc output is included here.
QTEST_MAIN(TestCommentaryView)
#include "tst_commentaryview.moc"
