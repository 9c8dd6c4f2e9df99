/*
 * Qt Test suite that drives the main window's navigation: parsing of typed references, per-tab
 * back and forward history, search results, the sidebar tree following the page, chapter notes,
 * page fonts and a translation's own book names. initTestCase writes two generated translations
 * into a temporary directory and scans them once, and init clears the stored state before every
 * test so that each Window starts from defaults. Window builds a MainWindow with an in-memory
 * secret store and looks up its widgets by object name. It reports the current reader as "book
 * chapter" and the page selection as the marked text, which the tests compare against the
 * generated verse texts.
 */
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "data/gotoreference.h"
#include "data/preferences.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"
#include "views/librarysidebar.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Books with enough verses that a verse far down needs scrolling.
const QList<QPair<int, QList<int>>> kBooks = {
    {1, {3, 3}}, // Genesis 1-2
    {19, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}}, // Psalms 1-23
    {43, {30, 30, 36}}, // John 1-3
    {45, {30, 30, 30, 30, 30, 30, 30, 39}}, // Romans 1-8
    {46, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 13}}, // 1 Corinthians 1-13
};

// Builds the translation XML in memory. Each verse reads "<tag> text of book:chapter:verse", so a
// test can tell the translation and the place from marked text. For example, with tag ESV, Romans
// 8:28 becomes "ESV text of 45:8:28, long enough…", and the page shows it as "28 ESV text of
// 45:8:28".
QByteArray bible(const QString &tag)
{
    QByteArray xml = "<bible>";
    for (const auto &[book, verseCounts] : kBooks) {
        xml += "<book number=\"" + QByteArray::number(book) + "\">";
        // Chapters are numbered from 1, and verseCounts holds the verse count of chapter n at
        // index n-1. Psalms has 23 entries of 6, so Psalm 23 has verses 1 to 6 only.
        for (int chapter = 1; chapter <= verseCounts.size(); ++chapter) {
            xml += "<chapter number=\"" + QByteArray::number(chapter) + "\">";
            for (int verse = 1; verse <= verseCounts.at(chapter - 1); ++verse)
                xml += QString("<verse number=\"%1\">%2 text of %3:%4:%1, long enough to fill "
                               "a good part of a line on the page.</verse>")
                           .arg(verse)
                           .arg(tag)
                           .arg(book)
                           .arg(chapter)
                           .toUtf8();
            xml += "</chapter>";
        }
        xml += "</book>";
    }
    return xml + "</bible>";
}

// Translation names the tests expect the two scanned files to appear under, and compare against
// reader->translation() and tab titles.
const QString kEsv = QStringLiteral("English Standard Version");
const QString kKjv = QStringLiteral("King James Version");

// Members are initialised in declaration order, so the window exists before the findChild lookups
// run. A renamed object leaves a null pointer, which crashes the test instead of failing it.
struct Window
{
    MainWindow window {nullptr, std::make_unique<MemorySecretStore>()};
    QTabWidget *tabs = window.findChild<QTabWidget *>("workspaceTabs");
    LibrarySidebar *sidebar = window.findChild<LibrarySidebar *>();
    QLineEdit *goToBox = window.findChild<QLineEdit *>("goToBox");
    QLabel *problem = window.findChild<QLabel *>("goToProblem");
    QAction *back = window.findChild<QAction *>("backAction");
    QAction *forward = window.findChild<QAction *>("forwardAction");

    // Null when the front tab is not a BibleReader, such as a search tab or a plain QWidget.
    // place() then returns an empty string, but marked() does not check for this.
    BibleReader *reader() const { return qobject_cast<BibleReader *>(tabs->currentWidget()); }
    QString place() const
    {
        BibleReader *r = reader();
        return r ? QStringLiteral("%1 %2").arg(r->book()).arg(r->chapter()) : QString();
    }
    QString marked() const
    {
        return reader()->findChild<QTextBrowser *>("chapterPage")->textCursor().selectedText();
    }
    // Clears the box, types the text key by key and presses Return, so the box sees real edits as
    // a user would make them. This matters because edits to the box are what clear the problem
    // line.
    void goTo(const QString &text) const
    {
        goToBox->clear();
        QTest::keyClicks(goToBox, text);
        QTest::keyClick(goToBox, Qt::Key_Return);
    }
    // Gives "Book/Chapter N" only when the current tree item has a parent, which means a chapter
    // row. A book row or no selection gives an empty string.
    QString sidebarRow() const
    {
        QTreeWidgetItem *item = sidebar->findChild<QTreeWidget *>("bookTree")->currentItem();
        return item && item->parent() ? item->parent()->text(0) + '/' + item->text(0) : QString();
    }
};

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void resolve_data();
    void resolve();
    void goTo_opensChapterAtMarkedVerse_data();
    void goTo_opensChapterAtMarkedVerse();
    void goTo_unknownReferenceSaysSoAndStays();
    void goTo_withoutBibleTabOpensOne();
    void goTo_ctrlLPutsCursorInBox();
    void history_backAndForwardAcrossEveryRoute();
    void history_perTabAndNotIntoNewTabs();
    void searchResult_opensAtMarkedVerse();
    void sidebar_followsChapterShown();
    void chapterNotes_fromToolbar();
    void fonts_familyReachesPageAndMissingFamilyFallsBack();
    // Last: it registers a translation of its own.
    void ownBookNames_inTreeHeadingAndGoToBox();

private:
    // Holds the generated translations for the whole run and also serves as the working directory.
    QTemporaryDir m_dir;
};

void TestNavigation::initTestCase()
{
    // Test mode makes QStandardPaths return test locations, so the run does not write into the
    // user's own data directories.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishESVBible.xml"), bible("ESV")));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishKJBible.xml"), bible("KJV")));
    // BibleManager is a single shared instance, so these translations stay registered for every
    // later test.
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
}

void TestNavigation::init()
{
    // Two tests write tabs and a font into this store. Clearing it before each test keeps them
    // from leaking into the next window.
    QSettings("Verantis", "State").clear();
    // Dialogs runs in scripted mode in every test, and the fonts test queues its answer for the
    // add-tab dialog in this mode.
    Dialogs::setScripted(true);
}

void TestNavigation::resolve_data()
{
    QTest::addColumn<QString>("typed");
    // The fields are compared as a list, so an invalid target maps to an empty list and a valid
    // one must match all four values in order.
    QTest::addColumn<QList<int>>("expected"); // book, chapter, verse, last; empty: not found

    QTest::newRow("prefix") << "Rom 8:28" << QList<int> {45, 8, 28, 28};
    QTest::newRow("short form in lower case") << "jn 3:16" << QList<int> {43, 3, 16, 16};
    QTest::newRow("whole chapter") << "Ps 23" << QList<int> {19, 23, 0, 0};
    QTest::newRow("numbered book") << "1 Cor 13" << QList<int> {46, 13, 0, 0};
    QTest::newRow("numbered book without blank") << "1cor 13:4-7" << QList<int> {46, 13, 4, 7};
    QTest::newRow("full name, spaces") << "  John   3 : 16 " << QList<int> {43, 3, 16, 16};
    QTest::newRow("abbreviation with dot") << "Rom. 8:28" << QList<int> {45, 8, 28, 28};
    QTest::newRow("roman numeral") << "I Cor 13:4" << QList<int> {46, 13, 4, 4};
    QTest::newRow("en dash") << "Rom 8:28\u201330" << QList<int> {45, 8, 28, 30};
    QTest::newRow("several words") << "Psalm 23:1" << QList<int> {19, 23, 1, 1};
    // Psalm 23 has only 6 verses here, so 5-9 is cut to 5-6.
    QTest::newRow("range past the end is cut") << "Ps 23:5-9" << QList<int> {19, 23, 5, 6};
    // John has only 3 chapters in kBooks, and John 3 has 36 verses, so the next row fails as well.
    QTest::newRow("no such chapter") << "Jn 30:1" << QList<int> {};
    QTest::newRow("no such verse") << "John 3:37" << QList<int> {};
    QTest::newRow("chapter 0") << "John 0" << QList<int> {};
    QTest::newRow("range backwards") << "John 3:16-14" << QList<int> {};
    // Exodus is book 2, which kBooks does not contain.
    QTest::newRow("book not in translation") << "Exodus 1" << QList<int> {};
    QTest::newRow("no book of that name") << "Xyz 3:16" << QList<int> {};
    QTest::newRow("number that is no book") << "4 John 1" << QList<int> {};
    QTest::newRow("no chapter") << "John" << QList<int> {};
    QTest::newRow("empty") << "" << QList<int> {};
    QTest::newRow("markup") << "<b>John</b> 3:16" << QList<int> {};
}

// Resolves against the ESV only, so "book not in translation" depends on that translation's
// contents.
void TestNavigation::resolve()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, expected);

    const GoToReference::Target target =
        GoToReference::resolve(*BibleManager::instance(), kEsv, typed);
    QList<int> found;
    if (target.isValid())
        found = {target.book, target.chapter, target.verse, target.lastVerse};
    QCOMPARE(found, expected);
}

void TestNavigation::goTo_opensChapterAtMarkedVerse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("marked"); // start of the marked text
    // atTop is the verse expected at the top of the viewport after scrolling. A chapter-only
    // reference selects nothing and stays at verse 1.
    QTest::addColumn<int>("atTop");

    QTest::newRow("verse") << "Rom 8:28"
                           << "45 8"
                           << "28 ESV text of 45:8:28" << 28;
    QTest::newRow("range") << "jn 3:16-17"
                           << "43 3"
                           << "16 ESV text of 43:3:16" << 16;
    QTest::newRow("chapter") << "1 Cor 13"
                             << "46 13"
                             << "" << 1;
}

void TestNavigation::goTo_opensChapterAtMarkedVerse()
{
    QFETCH(QString, typed);
    QFETCH(QString, place);
    QFETCH(QString, marked);
    QFETCH(int, atTop);

    Window w;
    // A fixed height keeps verse 28 of Romans 8, which has 30 verses, below the first screen, so
    // reaching it needs a scroll.
    w.window.resize(1000, 500);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.goTo(typed);
    QCOMPARE(w.tabs->count(), 1);
    QCOMPARE(w.place(), place);
    // A null selection starts with nothing but a null string.
    QVERIFY2(marked.isEmpty() ? w.marked().isEmpty() : w.marked().startsWith(marked),
             qPrintable(w.marked()));
    // Only the "range" row contains a dash, so this check is written for John 3:17, the end of
    // that range.
    if (typed.contains('-'))
        QVERIFY(w.marked().contains("17 ESV text of 43:3:17"));
    // Scrolling can finish after layout, so the check polls until it matches or times out.
    QTRY_COMPARE(w.reader()->verseAtTop(), atTop);
    QCOMPARE(w.problem->text(), QString());
}

void TestNavigation::goTo_unknownReferenceSaysSoAndStays()
{
    Window w;
    // The window opens on Genesis 1. After John 3:16 the history holds one step back to "1 1", and
    // the failed try must not add another.
    w.goTo("John 3:16");
    w.goTo("Jn 30:1");
    QCOMPARE(w.problem->text(), QString("No such reference: Jn 30:1"));
    QCOMPARE(w.window.statusBar()->currentMessage(), QString("No such reference: Jn 30:1"));
    QCOMPARE(w.place(), QString("43 3"));
    QVERIFY(w.back->isEnabled());
    w.reader()->goBack();
    QCOMPARE(w.place(), QString("1 1")); // the failed try left no step behind
    // Any next navigation clears the line.
    QCOMPARE(w.problem->text(), QString());

    // Typing again clears the line; a good reference too.
    w.goTo("Jn 30:1");
    QCOMPARE(w.problem->text(), QString("No such reference: Jn 30:1"));
    // Any edit to the box clears the message, even when text remains.
    QTest::keyClick(w.goToBox, Qt::Key_Backspace);
    QCOMPARE(w.problem->text(), QString());
    w.goTo("Xyz 1");
    QCOMPARE(w.problem->text(), QString("No such reference: Xyz 1"));
    w.goTo("Ps 23");
    QCOMPARE(w.problem->text(), QString());
}

void TestNavigation::goTo_withoutBibleTabOpensOne()
{
    Window w;
    // Closes every tab through the tab widget's own close signal. goTo then has to create a reader
    // in the sidebar's chosen translation.
    while (w.tabs->count() > 0)
        emit w.tabs->tabCloseRequested(0);
    w.sidebar->setBibleVersion(kKjv);
    w.goTo("Rom 8:28");
    QCOMPARE(w.tabs->count(), 1);
    QCOMPARE(w.reader()->translation(), kKjv);
    QCOMPARE(w.place(), QString("45 8"));
    QVERIFY(w.marked().startsWith("28 KJV text"));
}

void TestNavigation::goTo_ctrlLPutsCursorInBox()
{
    Window w;
    // Focus moves only inside an active window, so the test waits for activation before sending
    // Ctrl+L.
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.goToBox->setText("Rom 8:28");
    w.reader()->setFocus();
    QTest::keyClick(&w.window, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(w.goToBox->hasFocus());
    QCOMPARE(w.goToBox->selectedText(), QString("Rom 8:28"));
}

void TestNavigation::history_backAndForwardAcrossEveryRoute()
{
    Window w;
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    BibleReader *reader = w.reader();
    QVERIFY(!w.back->isEnabled());
    QVERIFY(!w.forward->isEnabled());

    // Each of the four routes pushes one history step. Walking back from 19 23 gives 45 8, then 43
    // 2 (the next chapter after 43 1), then 43 1, then the start at 1 1.
    emit w.sidebar->chapterSelected(kEsv, 43, 1); // sidebar
    emit reader->navigateRequested(1); // next-chapter link
    w.goTo("Rom 8:28"); // go to
    emit w.sidebar->bibleReferenceClicked("Ps 23:1"); // a reference in an AI answer
    QCOMPARE(w.place(), QString("19 23"));
    QVERIFY(w.marked().startsWith("1 ESV text of 19:23:1"));
    QVERIFY(w.back->isEnabled());

    const QStringList expected = {"45 8", "43 2", "43 1", "1 1"};
    for (const QString &place : expected) {
        QTest::keyClick(&w.window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(w.place(), place);
    }
    QVERIFY(!w.back->isEnabled());
    QVERIFY(w.forward->isEnabled());

    // Alt+Right and the forward action are expected to move through the same history.
    QTest::keyClick(&w.window, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(w.place(), QString("43 1"));
    w.forward->trigger(); // the button
    QCOMPARE(w.place(), QString("43 2"));
    w.back->trigger();
    QCOMPARE(w.place(), QString("43 1"));

    // Back into another translation gives the tab its title again.
    emit w.sidebar->bibleVersionChanged(kKjv);
    // A new place reached after going back drops the forward steps.
    emit w.sidebar->chapterSelected(kKjv, 1, 2);
    QVERIFY(!w.forward->isEnabled());
    // The sidebar switches to ESV first. Going back must restore KJV from the history step, which
    // shows in the tab title and in the sidebar choice.
    emit w.sidebar->bibleVersionChanged(kEsv);
    w.back->trigger();
    QCOMPARE(w.place(), QString("43 1"));
    QCOMPARE(w.reader()->translation(), kKjv);
    QCOMPARE(w.tabs->tabText(w.tabs->currentIndex()), kKjv);
    QCOMPARE(w.sidebar->bibleVersion(), kKjv);
}

void TestNavigation::history_perTabAndNotIntoNewTabs()
{
    {
        QSettings stored("Verantis", "State");
        // Each stored tab reads "B|translation|book|chapter", and activeIndex 1 puts the second
        // tab in front.
        stored.setValue("Workspace/tabs",
                        QStringList {"B|" + kEsv + "|43|1", "B|" + kEsv + "|43|2"});
        stored.setValue("Workspace/activeIndex", 1);
    }
    Window w;
    QCOMPARE(w.tabs->count(), 2);
    QCOMPARE(w.place(), QString("43 2"));
    QVERIFY(!w.back->isEnabled()); // a restored tab starts without history

    emit w.sidebar->chapterSelected(kEsv, 43, 3);
    QVERIFY(w.back->isEnabled());
    w.tabs->setCurrentIndex(0);
    QVERIFY(!w.back->isEnabled()); // the other tab has its own
    w.tabs->setCurrentIndex(1);
    QVERIFY(w.back->isEnabled());

    // A tab that is not a reader disables back, and Alt+Left must leave that tab in front.
    auto *plain = new QWidget;
    w.tabs->setCurrentIndex(w.tabs->addTab(plain, "Other"));
    QVERIFY(!w.back->isEnabled());
    QTest::keyClick(&w.window, Qt::Key_Left, Qt::AltModifier); // nothing to do, no crash
    QCOMPARE(w.tabs->currentWidget(), plain);
}

void TestNavigation::searchResult_opensAtMarkedVerse()
{
    Window w;
    w.window.resize(1000, 500);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The search opens a SearchTab in front of the reader.
    w.sidebar->triggerSearch("text of 45:8:28");
    auto *search = qobject_cast<SearchTab *>(w.tabs->currentWidget());
    QVERIFY(search);
    // The result opens a new reader tab, which is why back stays disabled afterwards.
    emit search->verseSelected(kEsv, 45, 8, 28, "text of 45:8:28");
    QCOMPARE(w.place(), QString("45 8"));
    QVERIFY2(w.marked().startsWith("28 ESV text of 45:8:28"), qPrintable(w.marked()));
    QTRY_COMPARE(w.reader()->verseAtTop(), 28);
    QVERIFY(!w.back->isEnabled()); // a tab opened for the result

    // The same through the sidebar's own result signal, into the tab in front.
    emit w.sidebar->searchVerseSelected(kEsv, 43, 3, 16, "text");
    QCOMPARE(w.place(), QString("43 3"));
    QVERIFY(w.marked().startsWith("16 ESV text of 43:3:16"));
    QTRY_COMPARE(w.reader()->verseAtTop(), 16);
}

void TestNavigation::sidebar_followsChapterShown()
{
    Window w;
    w.goTo("Rom 8:28");
    QCOMPARE(w.sidebarRow(), QString("Romans/Chapter 8"));
    emit w.reader()->navigateRequested(-1);
    QCOMPARE(w.sidebarRow(), QString("Romans/Chapter 7"));
    w.back->trigger();
    QCOMPARE(w.sidebarRow(), QString("Romans/Chapter 8"));

    // From here on the sidebar is set to KJV, so the clicked reference and chapterSelected both
    // use KJV.
    w.sidebar->setBibleVersion(kKjv);
    emit w.sidebar->bibleReferenceClicked("John 3:16"); // opens in a Bible tab
    QCOMPARE(w.sidebarRow(), QString("John/Chapter 3"));
    const int first = w.tabs->currentIndex();
    w.goToBox->clear();
    emit w.sidebar->chapterSelected(kKjv, 19, 23);
    const int other = w.tabs->addTab(new QWidget, "Other");
    // Switching to a plain tab and back has to resync the tree to the reader's chapter, Psalm 23.
    w.tabs->setCurrentIndex(other);
    w.tabs->setCurrentIndex(first);
    QCOMPARE(w.sidebarRow(), QString("Psalms/Chapter 23"));
}

void TestNavigation::chapterNotes_fromToolbar()
{
    Window w;
    w.window.resize(1000, 500);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The action is enabled only while a reader is the front tab, as the last check shows.
    auto *notes = w.window.findChild<QAction *>("chapterNotesAction");
    QVERIFY(notes && notes->isEnabled());
    QWidget *panel = w.reader()->findChild<QWidget *>("notesPanel");
    QVERIFY(!panel->isVisible());
    notes->trigger();
    QVERIFY(panel->isVisible());
    // The title is built from the current page's book name and chapter, here the starting Genesis
    // 1.
    QCOMPARE(w.reader()->findChild<QLabel *>("notesTitle")->text(),
             QString("CHAPTER NOTES: Genesis 1"));

    w.tabs->setCurrentIndex(w.tabs->addTab(new QWidget, "Other"));
    QVERIFY(!notes->isEnabled());
}

void TestNavigation::fonts_familyReachesPageAndMissingFamilyFallsBack()
{
    // Finds the first verse text in the page document and returns the first font family of that
    // run. It returns an empty string when the text is not found.
    const auto pageFamily = [](BibleReader *reader) {
        const QTextCursor text =
            reader->findChild<QTextBrowser *>("chapterPage")->document()->find(" text of ");
        return text.charFormat().fontFamilies().toStringList().value(0);
    };
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Fallback can only be observed when the default family is missing on this machine.
    if (QFontDatabase::hasFamily(Preferences::kDefaultFontFamily))
        QSKIP("The default family is installed here; nothing falls back.");

    {
        Window w; // the default preference, "Segoe UI"
        // The missing family is replaced by the system general font on the page and in the
        // reader's style sheet, and the window's style sheet never names it.
        QCOMPARE(pageFamily(w.reader()), system);
        QCOMPARE(w.reader()->styleSheet(), QString("QWidget { font-family: '%1'; }").arg(system));
        QVERIFY(!w.window.styleSheet().contains("Segoe UI"));
        // Closing inside the scope stores the preferences before the settings are read below.
        w.window.close(); // saves the preferences
    }
    // Resolved at use only: the stored value stays what the user (or Windows) chose.
    QCOMPARE(QSettings("Verantis", "State").value("Workspace/fontFamily").toString(),
             QString("Segoe UI"));

    // Written before the next Window is built, so the new window starts with this family.
    QSettings("Verantis", "State").setValue("Workspace/fontFamily", "DejaVu Serif");
    Window w;
    QCOMPARE(pageFamily(w.reader()), QString("DejaVu Serif"));

    // Both halves of a comparison read in it too.
    Dialogs::setScripted(true);
    // The queued answer picks the split view with KJV in the add-tab dialog, which yields a
    // ParallelReader holding two readers.
    Dialogs::queueAnswer(QString("Split View Comparison/") + kKjv);
    w.window.findChild<QPushButton *>("addTabButton")->click();
    auto *comparison = qobject_cast<ParallelReader *>(w.tabs->currentWidget());
    QVERIFY(comparison);
    const QList<BibleReader *> halves = comparison->findChildren<BibleReader *>();
    QCOMPARE(halves.size(), 2);
    for (BibleReader *half : halves)
        QCOMPARE(pageFamily(half), QString("DejaVu Serif"));
}

void TestNavigation::ownBookNames_inTreeHeadingAndGoToBox()
{
    QTemporaryDir dir;
    // Each book takes its name from the name attribute. Only Genesis and John are present, and
    // John 3 holds just verse 16.
    QVERIFY(TestUtil::writeFile(
        dir.filePath("Reina.xml"),
        "<bible><book number=\"1\" name=\"G\xc3\xa9nesis\"><chapter number=\"1\"><verse "
        "number=\"1\">En el principio.</verse></chapter></book><book number=\"43\" "
        "name=\"Juan\"><chapter number=\"1\"><verse number=\"1\">En el principio era el "
        "Verbo.</verse></chapter><chapter number=\"2\"><verse number=\"1\">Bodas.</verse>"
        "</chapter><chapter number=\"3\"><verse number=\"16\">Porque de tal manera.</verse>"
        "</chapter></book></bible>"));
    BibleManager::instance()->scanTranslations(dir.path());
    const QString reina = QStringLiteral("Reina");

    Window w;
    auto *tree = w.sidebar->findChild<QTreeWidget *>("bookTree");
    // Reads the book row at child index of the given top-level item. Index 3 under the second item
    // is John, and index 4 is Acts.
    const auto bookRow = [tree](int testament, int index) {
        return tree->topLevelItem(testament)->child(index)->text(0);
    };
    QCOMPARE(bookRow(0, 0), QString("Genesis"));
    w.sidebar->setBibleVersion(reina);
    QCOMPARE(bookRow(0, 0), QString::fromUtf8("G\xc3\xa9nesis"));
    QCOMPARE(bookRow(1, 3), QString("Juan"));
    QCOMPARE(bookRow(1, 4), QString("Acts")); // a book the translation lacks keeps its name

    // The page heading uses the translation's own name for the book.
    emit w.sidebar->chapterSelected(reina, 43, 1);
    QCOMPARE(w.reader()->translation(), reina);
    const QString page = w.reader()->findChild<QTextBrowser *>("chapterPage")->toPlainText();
    QVERIFY2(page.contains("Juan 1"), qPrintable(page));
    QVERIFY2(!page.contains("John"), qPrintable(page));
    w.goTo("Juan 3:16");
    QCOMPARE(w.problem->text(), QString());
    QCOMPARE(w.place(), QString("43 3"));
    QCOMPARE(w.sidebarRow(), QString("Juan/Chapter 3"));
    // English short forms must still resolve while the Reina translation is shown.
    w.goTo("jn 3:16"); // English names still work
    QCOMPARE(w.problem->text(), QString());

    // Switching back to the ESV restores the English names in the tree.
    w.sidebar->setBibleVersion(kEsv);
    QCOMPARE(bookRow(1, 3), QString("John"));
}

// QTEST_MAIN creates the application and runs the private slots in declaration order. The moc
// include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
