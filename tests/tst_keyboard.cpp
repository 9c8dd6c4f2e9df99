/*
 * Drives the program through the keyboard and checks the rules behind it. Data-driven slots test
 * the pure functions for zoom steps, zoomed sizes, stored zoom bounds, find positions, next match
 * and status text. Later tests open the find bar in a Bible page, a sermon manuscript, a document
 * reader and a very long text, then press window keys for tabs, closing, quitting, zoom and print
 * preview, and check that the help guide lists the keys. initTestCase writes two small Bibles into
 * a temporary folder that becomes the working directory and notes folder. init clears stored state
 * and scripts dialogs, so tests queue answers with Dialogs::queueAnswer and read what was asked
 * with takeRecords.
 */
#include "app/helpwindow.h"
#include "app/mainwindow.h"
#include "app/windowmenus.h"
#include "data/biblemanager.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "ui/findbar.h"
#include "views/biblereader.h"
#include "views/commentaryview.h"
#include "views/documentreader.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

namespace {

// A MainWindow built with an in-memory secret store, plus helpers to reach the tab in front and
// put keyboard focus where a user's would be.
struct Window
{
    Window() : window(nullptr, std::unique_ptr<SecretStore>(new MemorySecretStore)) { }

    MainWindow window;
    // Must stay declared after window: members are initialised in declaration order, so moving
    // this line up would search a window not yet built.
    QTabWidget *tabs = window.findChild<QTabWidget *>("workspaceTabs");

    // Null when the tab in front is not a BibleReader.
    BibleReader *reader() const { return qobject_cast<BibleReader *>(tabs->currentWidget()); }
    // Shown and active, with the focus in the page in front: where the keys go.
    bool activate()
    {
        window.show();
        window.activateWindow();
        // Returns false on timeout so each caller can QVERIFY it.
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        focusPage();
        return true;
    }
    void focusPage() const
    {
        QWidget *page = tabs->currentWidget();
        // Takes the first QTextEdit inside the page; a QTextBrowser is a QTextEdit, so a Bible
        // page's chapter browser qualifies, and processEvents lets the focus change land before
        // keys are sent.
        if (auto *text = page ? page->findChild<QTextEdit *>() : nullptr)
            text->setFocus();
        QCoreApplication::processEvents();
    }
};

// Keys go where the user's keys go: to the widget with the focus.
void press(const QKeySequence &keys)
{
    QWidget *target = QApplication::focusWidget();
    // Falls back to the active window when nothing has focus; a QVERIFY2 failure here returns only
    // from press, not from the calling test.
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY2(target, "no widget to take the keys");
    QTest::keySequence(target, keys);
}

// The pixel size of the first verse's text.
int verseTextSize(BibleReader *reader)
{
    // Walks every fragment of every block in document order and takes the first one containing
    // "text of"; -1 makes a compare fail when no such fragment exists.
    auto *page = reader->findChild<QTextBrowser *>("chapterPage");
    for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains("text of"))
                return it.fragment().charFormat().font().pixelSize();
        }
    }
    return -1;
}

QString selectedIn(QTextEdit *edit)
{
    return edit->textCursor().selectedText();
}

int findMarks(QTextEdit *edit)
{
    int marks = 0;
    // Only selections with a background brush count, which is how the find bar marks matches.
    for (const QTextEdit::ExtraSelection &selection : edit->extraSelections())
        marks += selection.format.background().style() != Qt::NoBrush;
    return marks;
}

// Find keys shared by several tests.
const QKeySequence kCtrlF(Qt::CTRL | Qt::Key_F);
const QKeySequence kF3(Qt::Key_F3);
const QKeySequence kShiftF3(Qt::SHIFT | Qt::Key_F3);

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // The rules
    void zoomSteps_data();
    void zoomSteps();
    void zoomedSize_data();
    void zoomedSize();
    void storedZoom_readsBoundedAndIsNotWrittenWithTheRest_data();
    void storedZoom_readsBoundedAndIsNotWrittenWithTheRest();
    void matchPositions_data();
    void matchPositions();
    void nextMatch_data();
    void nextMatch();
    void statusText_data();
    void statusText();

    // Finding in the page
    void ctrlF_findsAndMarksInBiblePage_nextPreviousWrapAndEscape();
    void findBar_matchCaseAndNotFound();
    void ctrlF_outsideEveryPage_goesToThePageInFront();
    void findBar_inManuscriptFollowsTyping();
    void findBar_inDocumentReader();
    void findBar_manyMatches_marksThoseAroundTheCurrentAndReachesAll();

    // The window's keys
    void windowKeys_data();
    void windowKeys();
    void ctrlW_unsavedSermonAsksAsTheTabsCloseButton();
    void ctrlQ_closesWithTheUsualQuestions();
    void zoomKeys_changeEveryPageAndAreRemembered();
    void printPreview_zoomKeys();
    void menusShowKeys_andHelpListsThem();

private:
    // Lives for the whole test case as the working directory, data folder root and notes folder.
    QTemporaryDir m_dir;
};

void TestKeyboard::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Data folders are resolved from the working directory first, so the Bibles written below are
    // found here.
    QDir::setCurrent(m_dir.path()); // the data folders are looked for here
    NotesFolder::use(m_dir.path());
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishESVBible.xml"),
                                TestUtil::smallBible("ESV")));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishKJBible.xml"),
                                TestUtil::smallBible("KJV")));
    // Scanned after both files are written so every window built later sees both translations.
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
}

void TestKeyboard::init()
{
    // Clearing State keeps zoom and tabs saved by one test from reaching the next; firstRun is
    // then set false explicitly.
    QSettings("Verantis", "State").clear();
    QSettings("Verantis", "State").setValue("firstRun", false);
    Dialogs::setScripted(true);
    // Discards dialog records left by earlier tests so counts start at zero.
    Dialogs::takeRecords();
}

void TestKeyboard::zoomSteps_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");

    // 113 lies between the 110 and 125 steps, so in goes up to 125 and out down to 110; 10 is
    // treated as the smallest step (in 67, out 50) and 1000 as the largest (in 300, out 250).
    QTest::newRow("as set") << 100 << 110 << 90;
    QTest::newRow("between steps") << 113 << 125 << 110;
    QTest::newRow("smallest") << 50 << 67 << 50;
    QTest::newRow("largest") << 300 << 300 << 250;
    QTest::newRow("below range") << 10 << 67 << 50;
    QTest::newRow("above range") << 1000 << 300 << 250;
}

void TestKeyboard::zoomSteps()
{
    QFETCH(int, percent);
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(Preferences::zoomedIn(percent), in);
    QCOMPARE(Preferences::zoomedOut(percent), out);
}

void TestKeyboard::zoomedSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("zoomed");

    // 18 at 110% is 19.8, rounded to 20; 1 at 50% is 0.5 but stays 1; 5000% is bounded to 300%, so
    // 10 becomes 30; INT_MAX times three would overflow an int, so INT_MAX is expected.
    QTest::newRow("as set") << 18 << 100 << 18;
    QTest::newRow("rounded") << 18 << 110 << 20;
    QTest::newRow("half") << 14 << 50 << 7;
    QTest::newRow("triple") << 18 << 300 << 54;
    QTest::newRow("never below one") << 1 << 50 << 1;
    QTest::newRow("out of range zoom is bounded") << 10 << 5000 << 30;
    QTest::newRow("huge size does not overflow") << INT_MAX << 300 << INT_MAX;
}

void TestKeyboard::zoomedSize()
{
    QFETCH(int, size);
    QFETCH(int, percent);
    QFETCH(int, zoomed);
    QCOMPARE(Preferences::zoomedSize(size, percent), zoomed);
}

void TestKeyboard::storedZoom_readsBoundedAndIsNotWrittenWithTheRest_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("read");

    // Missing and non-numeric values read as 100; 5 is raised to 50 and 100000 lowered to 300,
    // while 113 is kept although it is not a step.
    QTest::newRow("missing") << QVariant() << 100;
    QTest::newRow("a step") << QVariant(150) << 150;
    QTest::newRow("between steps") << QVariant(113) << 113;
    QTest::newRow("too small") << QVariant(5) << 50;
    QTest::newRow("too large") << QVariant(100000) << 300;
    QTest::newRow("not a number") << QVariant("big") << 100;
}

void TestKeyboard::storedZoom_readsBoundedAndIsNotWrittenWithTheRest()
{
    QFETCH(QVariant, stored);
    QFETCH(int, read);
    QSettings settings("Verantis", "State");
    settings.clear();
    if (stored.isValid())
        settings.setValue("Workspace/readingZoom", stored);
    Preferences loaded = Preferences::load(settings);
    QCOMPARE(loaded.readingZoom, read);

    // A copy of the preferences written later (at quit) keeps the zoom as it was stored.
    loaded.readingZoom = 200;
    loaded.save(settings);
    QCOMPARE(settings.value("Workspace/readingZoom"), stored);
    Preferences::saveReadingZoom(settings, 175);
    QCOMPARE(Preferences::load(settings).readingZoom, 175);
}

void TestKeyboard::matchPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("positions");

    // In "Grace and grace, GRACE" the words start at 0, 10 and 17; with match case only the
    // lower-case one at 10 matches.
    QTest::newRow("any case") << "Grace and grace, GRACE"
                              << "grace" << false << 10 << QList<int> {0, 10, 17};
    QTest::newRow("match case") << "Grace and grace, GRACE"
                                << "grace" << true << 10 << QList<int> {10};
    // "aa" in "aaaa" gives 0 and 2 because the search resumes after each match; the limit of 2
    // stops after two of the four "a"s, and empty words find nothing.
    QTest::newRow("no overlaps") << "aaaa"
                                 << "aa" << false << 10 << QList<int> {0, 2};
    QTest::newRow("limit") << "a a a a"
                           << "a" << false << 2 << QList<int> {0, 2};
    QTest::newRow("empty words") << "text"
                                 << "" << false << 10 << QList<int> {};
    QTest::newRow("not there") << "text"
                               << "word" << false << 10 << QList<int> {};
    // A newline in the words must match the newline in the text literally, here at offset 4.
    QTest::newRow("across a line") << "end of\nline"
                                   << "of\nline" << false << 10 << QList<int> {4};
}

void TestKeyboard::matchPositions()
{
    QFETCH(QString, text);
    QFETCH(QString, words);
    QFETCH(bool, matchCase);
    QFETCH(int, limit);
    QFETCH(QList<int>, positions);
    QCOMPARE(FindBar::matchPositions(text, words,
                                     matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive, limit),
             positions);
}

void TestKeyboard::nextMatch_data()
{
    QTest::addColumn<QList<int>>("matches");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("index");

    // Forward picks the first match at or after from (20 gives index 1, 21 gives 2) and wraps to 0
    // past the last; backward picks the last match strictly before from (20 gives 0) and wraps to
    // the last when none is before; an empty list gives -1.
    const QList<int> three {5, 20, 40};
    QTest::newRow("at a match") << three << 20 << false << 1;
    QTest::newRow("between") << three << 21 << false << 2;
    QTest::newRow("past the last wraps") << three << 41 << false << 0;
    QTest::newRow("back from a match") << three << 20 << true << 0;
    QTest::newRow("back before the first wraps") << three << 5 << true << 2;
    QTest::newRow("back from the end") << three << 100 << true << 2;
    QTest::newRow("none") << QList<int> {} << 0 << false << -1;
    QTest::newRow("none back") << QList<int> {} << 0 << true << -1;
}

void TestKeyboard::nextMatch()
{
    QFETCH(QList<int>, matches);
    QFETCH(int, from);
    QFETCH(bool, backward);
    QFETCH(int, index);
    QCOMPARE(FindBar::nextMatch(matches, from, backward), index);
}

void TestKeyboard::statusText_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("capped");
    QTest::addColumn<bool>("hasWords");
    QTest::addColumn<QString>("text");

    // Current 0 means no current match, so only the count is shown; capped adds "+"; a count of
    // one uses the singular; no words gives an empty label.
    QTest::newRow("no words") << 0 << 0 << false << false << "";
    QTest::newRow("not found") << 0 << 0 << false << true << "Not found";
    QTest::newRow("current") << 2 << 5 << false << true << "2 of 5";
    QTest::newRow("capped") << 2 << 1000 << true << true << "2 of 1000+";
    QTest::newRow("none current") << 0 << 5 << false << true << "5 matches";
    QTest::newRow("one") << 0 << 1 << false << true << "1 match";
}

void TestKeyboard::statusText()
{
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(bool, capped);
    QFETCH(bool, hasWords);
    QFETCH(QString, text);
    QCOMPARE(FindBar::statusText(current, count, capped, hasWords), text);
}

void TestKeyboard::ctrlF_findsAndMarksInBiblePage_nextPreviousWrapAndEscape()
{
    Window w;
    QVERIFY(w.activate());
    BibleReader *reader = w.reader();
    QVERIFY(reader);
    auto *page = reader->findChild<QTextBrowser *>("chapterPage");
    FindBar *bar = reader->findBar();
    QVERIFY(bar->isHidden());

    press(kCtrlF);
    QVERIFY(bar->isVisible());
    auto *words = bar->findChild<QLineEdit *>("findWords");
    QCOMPARE(QApplication::focusWidget(), words);

    // Upper-case typing finds lower-case text because match case starts off, and matches are found
    // as each key is typed without pressing Enter.
    QTest::keyClicks(words, "TEXT OF");
    // Found as typed, in any case: the first verse selected, all three marked.
    QCOMPARE(bar->matchCount(), 3);
    QCOMPARE(bar->currentMatch(), 1);
    QCOMPARE(selectedIn(page), QString("text of"));
    QCOMPARE(findMarks(page), 3);
    QVERIFY(page->textCursor().block().text().contains("1:1:1"));
    QCOMPARE(bar->findChild<QLabel *>("findStatus")->text(), QString("1 of 3"));

    // F3 steps forward and wraps 3 to 1, Shift+F3 steps back and wraps 1 to 3; Return and
    // Shift+Return in the words box act the same, ending on match 2 in verse 1:1:2.
    const struct
    {
        QKeySequence key;
        int current;
    } steps[] = {{kF3, 2},
                 {kF3, 3},
                 {kF3, 1},
                 {kShiftF3, 3},
                 {kShiftF3, 2},
                 {QKeySequence(Qt::Key_Return), 3},
                 {QKeySequence(Qt::SHIFT | Qt::Key_Return), 2}};
    for (const auto &step : steps) {
        press(step.key);
        QCOMPARE(bar->currentMatch(), step.current);
    }
    QVERIFY(page->textCursor().block().text().contains("1:1:2"));

    // Escape hides the bar, clears every mark and hands focus back to the page.
    press(QKeySequence(Qt::Key_Escape));
    QVERIFY(bar->isHidden());
    QCOMPARE(findMarks(page), 0);
    QCOMPARE(QApplication::focusWidget(), page);
    // The match found last stays selected; Ctrl+F again brings the words back.
    QCOMPARE(selectedIn(page), QString("text of"));
    press(kCtrlF);
    // The typed words were "TEXT OF", so seeing lower-case "text of" shows the box was filled from
    // the page's selection.
    QCOMPARE(words->selectedText(), QString("text of"));
}

void TestKeyboard::findBar_matchCaseAndNotFound()
{
    BibleReader reader;
    // A reader with no main window around it; the bar works on its own chapter page.
    reader.displayChapter("King James Version", 43, 3, QString());
    auto *page = reader.findChild<QTextBrowser *>("chapterPage");
    FindBar *bar = reader.findBar();
    bar->openBar();
    bar->setWords("kjv");
    QCOMPARE(bar->matchCount(), 3);
    // With match case on, "kjv" finds nothing: the box turns red through its style sheet, next is
    // disabled and no marks remain.
    bar->setMatchCase(true);
    QCOMPARE(bar->matchCount(), 0);
    QVERIFY(bar->isNotFound());
    QCOMPARE(bar->findChild<QLabel *>("findStatus")->text(), QString("Not found"));
    QVERIFY(bar->findChild<QLineEdit *>("findWords")->styleSheet().contains("#5a1d1d"));
    QVERIFY(!bar->findChild<QWidget *>("findNext")->isEnabled());
    QCOMPARE(findMarks(page), 0);

    bar->setWords("KJV");
    QVERIFY(!bar->isNotFound());
    QCOMPARE(bar->matchCount(), 3);
    QVERIFY(!bar->findChild<QLineEdit *>("findWords")->styleSheet().contains("#5a1d1d"));

    // The chapter shown again (another chapter, a highlight) is marked anew.
    reader.displayChapter("King James Version", 43, 2, QString());
    // QTRY_COMPARE because marking the newly shown chapter may wait for the event loop.
    QTRY_COMPARE(findMarks(page), 3);
    QVERIFY(page->toPlainText().contains("43:2:1"));
}

void TestKeyboard::ctrlF_outsideEveryPage_goesToThePageInFront()
{
    Window w;
    QVERIFY(w.activate());
    auto *goTo = w.window.findChild<QLineEdit *>("goToBox");
    QVERIFY(goTo);
    // Focus sits in the go-to box, outside every page, yet Ctrl+F still reaches the find bar of
    // the page in front.
    goTo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), goTo);
    press(kCtrlF);
    QVERIFY(w.reader()->findBar()->isVisible());
    QCOMPARE(QApplication::focusWidget(), w.reader()->findBar()->findChild<QLineEdit *>());

    // The Edit menu does the same.
    w.reader()->findBar()->closeBar();
    w.window.findChild<QAction *>("findInPageAction")->trigger();
    QVERIFY(w.reader()->findBar()->isVisible());
}

void TestKeyboard::findBar_inManuscriptFollowsTyping()
{
    SermonBuilder builder;
    builder.show();
    builder.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&builder));
    auto *editor = builder.findChild<QTextEdit *>("sermonEditor");
    editor->setPlainText("Grace upon grace.\nBy grace you are saved.");
    editor->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), editor);

    press(kCtrlF);
    FindBar *bar = builder.findBar();
    QVERIFY(bar->isVisible());
    // press(kCtrlF) moved focus into the bar's words box, so the clicks go there.
    QTest::keyClicks(QApplication::focusWidget(), "grace");
    QCOMPARE(bar->matchCount(), 3);
    QCOMPARE(findMarks(editor), 3);

    // Typing in the manuscript while the bar is open: the marks follow, the cursor stays.
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    editor->setTextCursor(end);
    editor->insertPlainText(" Grace!");
    QTRY_COMPARE(bar->matchCount(), 4);
    QCOMPARE(findMarks(editor), 4);
    // characterCount includes the final paragraph separator, so characterCount - 1 is the end of
    // the text: the cursor stays after the inserted " Grace!".
    QCOMPARE(editor->textCursor().position(), editor->document()->characterCount() - 1);
    QVERIFY(editor->toPlainText().endsWith("Grace!"));

    // From the prep sheet the keys find in the manuscript, which comes to the front.
    bar->closeBar();
    // The prep sheet is inner tab 1; F3 typed there switches back to the manuscript at 0 and
    // reopens the bar with the earlier words, still finding 4.
    builder.showPrepSheet();
    auto *innerTabs = builder.findChild<QTabWidget *>("sermonTabs");
    QCOMPARE(innerTabs->currentIndex(), 1);
    QWidget *field = builder.sermonPrep()->findChild<QTextEdit *>();
    QVERIFY(field);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    press(kF3);
    QCOMPARE(innerTabs->currentIndex(), 0);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->matchCount(), 4);
}

void TestKeyboard::findBar_inDocumentReader()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    // The reader needs a real file; its text is then replaced directly in the browser.
    QVERIFY(TestUtil::writeFile(path, "x"));
    DocumentReader reader(path);
    auto *browser = reader.findChild<QTextBrowser *>("documentBrowser");
    browser->setPlainText("Faith, hope and love; the greatest of these is love.");
    reader.show();
    reader.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&reader));
    browser->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), browser);

    press(kCtrlF);
    QVERIFY(reader.findBar()->isVisible());
    QTest::keyClicks(QApplication::focusWidget(), "love");
    QCOMPARE(reader.findBar()->matchCount(), 2);
    press(kF3);
    // Typing selects the first "love" at 16; F3 moves to the second, which starts at 47.
    QCOMPARE(browser->textCursor().selectionStart(), 47);
}

void TestKeyboard::findBar_manyMatches_marksThoseAroundTheCurrentAndReachesAll()
{
    // 500 more matches than the bar marks at once, so only kMaxMarks marks exist around the
    // current match.
    const int words = FindBar::kMaxMarks + 500;
    QTextEdit edit;
    edit.setPlainText(QString("amen ").repeated(words));
    FindBar bar(&edit);
    bar.openBar();
    bar.setWords("amen");
    QCOMPARE(bar.matchCount(), words);
    QCOMPARE(findMarks(&edit), FindBar::kMaxMarks);

    // Going back from the first wraps to the last, past what a first screenful marked.
    bar.findPrevious();
    QCOMPARE(bar.currentMatch(), words);
    // Each "amen " is 5 characters, so match n starts at (n - 1) * 5 and the last at (words - 1) *
    // 5.
    QCOMPARE(edit.textCursor().selectionStart(), (words - 1) * 5);
    QCOMPARE(findMarks(&edit), FindBar::kMaxMarks);
    bar.findNext();
    QCOMPARE(bar.currentMatch(), 1);

    // Closed, the bar forgets; opened again it finds anew.
    bar.closeBar();
    QCOMPARE(findMarks(&edit), 0);
    edit.setPlainText("amen");
    // The words set earlier stay in the box, so openBar searches again in the new one-word text
    // and finds 1.
    bar.openBar();
    QCOMPARE(bar.matchCount(), 1);
}

void TestKeyboard::windowKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("page");

    // Three Bible tabs, the one given in front.
    const QKeySequence ctrlTab(Qt::CTRL | Qt::Key_Tab);
    // Shift+Tab arrives as Key_Backtab, so the sequence is built with Backtab.
    const QKeySequence ctrlShiftTab(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab);
    // Columns: tab put in front, keys pressed, expected tab count, index in front and class of
    // that page; closing index 1 of 3 leaves 2 tabs with the former third now at 1, and new tabs
    // are appended at index 3.
    QTest::newRow("Ctrl+W closes the tab in front")
        << 1 << QKeySequence(Qt::CTRL | Qt::Key_W) << 2 << 1 << "BibleReader";
    QTest::newRow("Ctrl+Tab goes to the next tab") << 1 << ctrlTab << 3 << 2 << "BibleReader";
    QTest::newRow("Ctrl+Tab wraps to the first") << 2 << ctrlTab << 3 << 0 << "BibleReader";
    QTest::newRow("Ctrl+Shift+Tab goes back") << 1 << ctrlShiftTab << 3 << 0 << "BibleReader";
    QTest::newRow("Ctrl+Shift+Tab wraps to the last")
        << 0 << ctrlShiftTab << 3 << 2 << "BibleReader";
    QTest::newRow("Ctrl+T opens a Bible tab")
        << 1 << QKeySequence(Qt::CTRL | Qt::Key_T) << 4 << 3 << "BibleReader";
    QTest::newRow("Ctrl+Shift+F opens the search tab")
        << 1 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F) << 4 << 3 << "SearchTab";
}

void TestKeyboard::windowKeys()
{
    QFETCH(int, start);
    QFETCH(QKeySequence, keys);
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QString, page);

    Window w;
    QVERIFY(w.activate());
    // The window starts with one Bible tab, so two more make three.
    w.window.findChild<QAction *>("newBibleTabAction")->trigger();
    w.window.findChild<QAction *>("newBibleTabAction")->trigger();
    QCOMPARE(w.tabs->count(), 3);
    w.tabs->setCurrentIndex(start);
    w.focusPage();

    press(keys);
    QCOMPARE(w.tabs->count(), count);
    QCOMPARE(w.tabs->currentIndex(), current);
    // inherits compares class names through the meta-object, so the page column must hold exact
    // class names.
    QVERIFY(w.tabs->currentWidget()->inherits(page.toLatin1()));

    // F1 opens the help guide from anywhere.
    press(QKeySequence(Qt::Key_F1));
    QCOMPARE(w.window.findChildren<HelpWindow *>().size(), 1);
}

void TestKeyboard::ctrlW_unsavedSermonAsksAsTheTabsCloseButton()
{
    Window w;
    QVERIFY(w.activate());
    emit w.reader()->verseSelected("unsaved"); // a sermon tab with unsaved text, in front
    auto *builder = qobject_cast<SermonBuilder *>(w.tabs->currentWidget());
    QVERIFY(builder && builder->isModified());
    w.focusPage();
    const int tabs = w.tabs->count();

    // Cancel keeps the tab and is recorded as one question; Discard then closes it and the builder
    // is no longer among the tabs.
    Dialogs::queueAnswer(int(QMessageBox::Cancel));
    press(QKeySequence(Qt::CTRL | Qt::Key_W));
    const QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().kind, QString("question"));
    QCOMPARE(w.tabs->count(), tabs);

    Dialogs::queueAnswer(int(QMessageBox::Discard));
    press(QKeySequence(Qt::CTRL | Qt::Key_W));
    QCOMPARE(w.tabs->count(), tabs - 1);
    QCOMPARE(w.tabs->indexOf(builder), -1);
}

void TestKeyboard::ctrlQ_closesWithTheUsualQuestions()
{
    Window w;
    QVERIFY(w.activate());
    emit w.reader()->verseSelected("unsaved");
    w.focusPage();
    // Ctrl+Q asks about the unsaved sermon the same way: Cancel keeps the window, Discard lets it
    // close.
    Dialogs::queueAnswer(int(QMessageBox::Cancel));
    press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(Dialogs::takeRecords().size(), 1);
    QVERIFY(w.window.isVisible());

    Dialogs::queueAnswer(int(QMessageBox::Discard));
    press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QVERIFY(!w.window.isVisible());
}

void TestKeyboard::zoomKeys_changeEveryPageAndAreRemembered()
{
    {
        Window w;
        QVERIFY(w.activate());
        BibleReader *first = w.reader();
        // 18 pixels is the base size at 100%.
        QCOMPARE(verseTextSize(first), 18);

        // Ctrl+Plus goes 100 to 110 (18 becomes 19.8, rounded to 20), Ctrl+Equal 110 to 125, and
        // the zoom is in State straight away, before any quit.
        press(QKeySequence(Qt::CTRL | Qt::Key_Plus));
        QCOMPARE(first->zoom(), 110);
        QCOMPARE(verseTextSize(first), 20);
        press(QKeySequence(Qt::CTRL | Qt::Key_Equal)); // "+" without Shift
        QCOMPARE(first->zoom(), 125);
        QCOMPARE(QSettings("Verantis", "State").value("Workspace/readingZoom").toInt(), 125);

        // Pages opened later take it, a comparison's halves and a commentary too.
        w.window.findChild<QAction *>("newBibleTabAction")->trigger();
        QCOMPARE(w.reader()->zoom(), 125);
        w.window.openCommentaryTab();
        auto *commentary = qobject_cast<CommentaryView *>(w.tabs->currentWidget());
        QVERIFY(commentary);
        QCOMPARE(commentary->zoom(), 125);
        QCOMPARE(first->commentaryPanel()->zoom(), 125);

        ParallelReader comparison("English Standard Version", "King James Version");
        // applyZoom is called directly for widgets made outside the window.
        WindowMenus::applyZoom(&comparison, 150);
        for (BibleReader *half : comparison.findChildren<BibleReader *>())
            QCOMPARE(half->zoom(), 150);
        QTemporaryDir dir;
        QVERIFY(TestUtil::writeFile(dir.filePath("a.txt"), "x"));
        DocumentReader document(dir.filePath("a.txt"));
        WindowMenus::applyZoom(&document, 150);
        // 150% of the document's 14 is 21 points for the text, while fontSize still reports 14.
        QCOMPARE(document.findChild<QTextBrowser *>()->font().pointSize(), 21);
        QCOMPARE(document.fontSize(), 14); // the buttons' own size stays

        w.tabs->setCurrentWidget(first);
        w.focusPage();
        // Minus goes 125 to 110 and Plus back to 125, the value the quit must leave stored.
        press(QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(first->zoom(), 110);
        press(QKeySequence(Qt::CTRL | Qt::Key_Plus));
        w.window.close(); // the preferences written at quit keep it
    }
    QCOMPARE(QSettings("Verantis", "State").value("Workspace/readingZoom").toInt(), 125);

    Window again;
    QCOMPARE(again.reader()->zoom(), 125);
    // 18 at 125% is 22.5, rounded to 23; Ctrl+0 returns to 100 and 18.
    QCOMPARE(verseTextSize(again.reader()), 23);
    QVERIFY(again.activate());
    press(QKeySequence(Qt::CTRL | Qt::Key_0));
    QCOMPARE(again.reader()->zoom(), 100);
    QCOMPARE(verseTextSize(again.reader()), 18);
}

void TestKeyboard::printPreview_zoomKeys()
{
    // Unscripted so the real print preview dialog opens; scripting is restored after trigger
    // returns.
    Dialogs::setScripted(false);
    SermonBuilder builder;
    builder.findChild<QTextEdit *>("sermonEditor")->setPlainText("Grace.");
    auto *exportAction = builder.findChild<QAction *>("exportPdfAction");
    QCOMPARE(exportAction->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));

    qreal opened = 0;
    qreal larger = 0;
    qreal smaller = 0;
    QPrintPreviewWidget::ZoomMode reset = QPrintPreviewWidget::CustomZoom;
    QPrintPreviewWidget::ZoomMode openedMode = QPrintPreviewWidget::CustomZoom;
    // trigger blocks inside the preview's exec, so inspect polls every 50 ms until the preview is
    // the active modal, records zoom before and after each key, then rejects it to end exec;
    // without the preview's page widget it rejects at once, opened stays 0 and the check below
    // fails.
    std::function<void()> inspect = [&] {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview) {
            QTimer::singleShot(50, &builder, inspect);
            return;
        }
        auto *pages = preview->findChild<QPrintPreviewWidget *>();
        if (!pages || !QTest::qWaitForWindowActive(preview)) {
            preview->reject();
            return;
        }
        opened = pages->zoomFactor();
        openedMode = pages->zoomMode();
        QTest::keySequence(preview, QKeySequence(Qt::CTRL | Qt::Key_Plus));
        larger = pages->zoomFactor();
        QTest::keySequence(preview, QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QTest::keySequence(preview, QKeySequence(Qt::CTRL | Qt::Key_Minus));
        smaller = pages->zoomFactor();
        QTest::keySequence(preview, QKeySequence(Qt::CTRL | Qt::Key_0));
        reset = pages->zoomMode();
        preview->reject();
    };
    // Queued before trigger so it runs inside the dialog's event loop.
    QTimer::singleShot(0, &builder, inspect);
    QTimer guard; // a dialog that never shows must not hang the suite
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    // After 20 seconds any modal left open is closed, so trigger returns.
    guard.start(20000);
    builder.findChild<QAction *>("printSermonAction")->trigger();
    Dialogs::setScripted(true);

    QVERIFY(opened > 0);
    QVERIFY2(larger > opened, qPrintable(QString("%1 -> %2").arg(opened).arg(larger)));
    QVERIFY2(smaller < opened, qPrintable(QString("%1 -> %2").arg(opened).arg(smaller)));
    // Ctrl+0 must put the preview back into the mode it opened with.
    QCOMPARE(reset, openedMode);
}

void TestKeyboard::menusShowKeys_andHelpListsThem()
{
    Window w;
    QFile help(":/help.html");
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString guide = QString::fromUtf8(help.readAll());
    // Only text from the element with id "keyboard" onward counts; indexOf must be past 0 for the
    // section to exist.
    const int keyboard = guide.indexOf("id=\"keyboard\"");
    QVERIFY(keyboard > 0);
    const QString section = guide.mid(keyboard);

    // Each key the window's menus answer, as the menus show it, is in the guide's table.
    const struct
    {
        const char *action;
        const char *shown; // how the guide writes it
    } keys[] = {
        {"newBibleTabAction", "Ctrl+T"},
        {"closeTabAction", "Ctrl+W"},
        {"exitAction", "Ctrl+Q"},
        {"searchTabAction", "Ctrl+Shift+F"},
        {"zoomInAction", "Ctrl+plus"},
        {"zoomOutAction", "Ctrl+minus"},
        {"zoomResetAction", "Ctrl+0"},
        {"nextTabAction", "Ctrl+Tab"},
        {"previousTabAction", "Ctrl+Shift+Tab"},
        {"helpAction", "F1"},
    };
    for (const auto &key : keys) {
        auto *action = w.window.findChild<QAction *>(key.action);
        QVERIFY2(action, key.action);
        // Each action needs at least one shortcut, and the guide must show it in the spelling
        // given here.
        QVERIFY2(!action->shortcuts().isEmpty(), key.action);
        QVERIFY2(section.contains(QLatin1String(key.shown)), key.shown);
    }
    // The close action may carry several shortcuts; Ctrl+W has to be one of them.
    const QList<QKeySequence> close = w.window.findChild<QAction *>("closeTabAction")->shortcuts();
    QVERIFY(close.contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
    // These keys are checked only against the guide's text, not against any action.
    for (const char *finding : {"Ctrl+F", "F3", "Shift+F3", "Esc", "Ctrl+P", "Ctrl+Shift+E"})
        QVERIFY2(section.contains(QLatin1String(finding)), finding);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
