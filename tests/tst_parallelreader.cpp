/*
 * Qt Test suite for the ParallelReader, which shows two BibleReader halves for two translations
 * loaded from XML files generated into a temporary directory. initTestCase must run first: it
 * writes four fixture files, scans them into the BibleManager singleton and checks that the two
 * full names resolve, and every later test depends on that. Tests find each half as a direct child
 * and its page by the object name "chapterPage". They act on the page through real mouse clicks,
 * scroll bar moves or a scripted context menu. They then check headings, scroll positions, signals
 * recorded by QSignalSpy and the combined text. One test builds a whole MainWindow to follow
 * sidebar choices and menu actions into the comparison tab.
 */
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/aihelper.h"
#include "views/biblereader.h"
#include "views/librarysidebar.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using TestUtil::writeFile;

namespace {

// Full names that the scan in initTestCase must register for the KJV and ESV fixture files; the
// tests pass them to the reader and expect them back in signals.
const QString kKjv = QStringLiteral("King James Version");
const QString kEsv = QStringLiteral("English Standard Version");
// Three times as many words per verse: the same verse sits far lower on its page.
const QString kWordy = QStringLiteral("Wordy");

// Hand-written filler: Genesis 1-3 in both, chapter 4 only in the KJV file, and the KJV
// chapters longer so the two pages scroll to different ends.
QByteArray translationFixture(const char *code, int lastChapter, int versesPerChapter,
                              int repeats = 1)
{
    // Builds one book numbered 1 with chapters 1 to lastChapter, each holding versesPerChapter
    // verses. Each verse reads code + " filler line of chapter N" followed by the sentence
    // repeated `repeats` times. For example, ("ESV", 3, 25) gives 75 verses, and chapter 2's
    // verses contain "ESV filler line of chapter 2", which later tests search for.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible>\n <book number=\"1\">\n";
    for (int chapter = 1; chapter <= lastChapter; ++chapter) {
        xml += "  <chapter number=\"" + QByteArray::number(chapter) + "\">\n";
        for (int verse = 1; verse <= versesPerChapter; ++verse) {
            xml += "   <verse number=\"" + QByteArray::number(verse) + "\">" + code
                + " filler line of chapter " + QByteArray::number(chapter)
                + QByteArray(", long enough to wrap once or twice in a narrow half.")
                      .repeated(repeats)
                + "</verse>\n";
        }
        xml += "  </chapter>\n";
    }
    xml += " </book>\n</bible>\n";
    return xml;
}

// Index 0 is taken as the left half and 1 as the right; QList::value returns nullptr for any other
// index.
BibleReader *half(ParallelReader &reader, int index)
{
    const QList<BibleReader *> halves =
        reader.findChildren<BibleReader *>(QString(), Qt::FindDirectChildrenOnly);
    return halves.value(index);
}

QTextBrowser *pageOf(BibleReader *reader)
{
    return reader->findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
}

QString headingOf(BibleReader *reader)
{
    // The first line of the half's text is the chapter heading, for example "Genesis 3".
    return reader->currentText().section(QLatin1Char('\n'), 0, 0);
}

bool hasAnchor(BibleReader *reader, const QString &href)
{
    const QTextDocument *document = pageOf(reader)->document();
    // Walks every fragment of every block, so an anchor anywhere on the page is found; used to
    // prove that no "prev" link is rendered.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == href)
                return true;
        }
    }
    return false;
}

// Scrolls the link into view and clicks it with the mouse.
void clickLink(BibleReader *reader, const QString &text)
{
    QTextBrowser *page = pageOf(reader);
    QTextCursor cursor = page->document()->find(text);
    QVERIFY2(!cursor.isNull(), qPrintable(text));
    // Collapses the match to a point two characters into the link text, so the cursor rectangle's
    // centre falls on the anchor rather than on its edge.
    cursor.setPosition(cursor.selectionStart() + 2);
    page->setTextCursor(cursor);
    // Scrolls the page so the click point lies inside the viewport; a link below the fold would
    // otherwise be missed.
    page->ensureCursorVisible();
    const QPoint point = page->cursorRect(cursor).center();
    // Fails with the link text before clicking if the point is not over a navigation anchor,
    // instead of clicking empty space.
    QVERIFY2(page->anchorAt(point) == QLatin1String("prev")
                 || page->anchorAt(point) == QLatin1String("next"),
             qPrintable(text));
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, point);
}

// Selects a word in the half and picks the context menu's entry.
void pickFromContextMenu(BibleReader *reader, const QString &entry)
{
    QTextBrowser *page = pageOf(reader);
    // Selects the first "filler" on the page, which every fixture verse contains.
    const QTextCursor word = page->document()->find(QStringLiteral("filler"));
    QVERIFY(!word.isNull());
    page->setTextCursor(word);
    // The answer is queued before the signal is emitted so that it is waiting when the menu
    // handler runs.
    Dialogs::queueAnswer(entry);
    emit page->customContextMenuRequested(page->cursorRect(word).center());
}

int fontSizeOf(BibleReader *reader)
{
    const QTextCursor cursor = pageOf(reader)->document()->find(QStringLiteral("filler"));
    // pixelSize is -1 when a font is sized in points, so the comparisons below expect the page to
    // use pixel sizes.
    return cursor.charFormat().font().pixelSize();
}

} // namespace

// Each test slot builds its own reader; only the temporary directories and the registered
// translations are shared across slots.
class TestParallelReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void navigation_eitherHalfMovesBoth_data();
    void navigation_eitherHalfMovesBoth();
    void navigation_previousOnFirstChapterIsNotOffered();
    void displayChapter_missingChapter_data();
    void displayChapter_missingChapter();
    void scrolling_keepsTheSameVerseAtTheTop_data();
    void scrolling_keepsTheSameVerseAtTheTop();
    void halves_labelledWithTheirTranslations();
    void verseActions_eitherHalfReachesTheOwner_data();
    void verseActions_eitherHalfReachesTheOwner();
    void mainWindow_sidebarChapterCopyAndFindReachTheComparison();
    void currentText_combinesBothHalves();
    void setFontSize_changesBothHalves();

private:
    // Working directory for the whole run, kept alive as a member so it outlives every slot.
    QTemporaryDir m_home;
    // Holds the generated translation files that BibleManager scans.
    QTemporaryDir m_bibles;
};

void TestParallelReader::initTestCase()
{
    // Points QStandardPaths at test locations so settings and data do not touch the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid() && m_bibles.isValid());
    // The notes store settles in the working directory when the first chapter is shown.
    QVERIFY(QDir::setCurrent(m_home.path()));
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("EnglishKJBible.xml")),
                      translationFixture("KJV", 4, 40)));
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("EnglishESVBible.xml")),
                      translationFixture("ESV", 3, 25)));
    // Registers under the plain name "KJV", which the store has no short code for.
    QVERIFY(
        writeFile(m_bibles.filePath(QStringLiteral("KJV.xml")), translationFixture("KJV", 4, 40)));
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("Wordy.xml")),
                      translationFixture("Wordy", 3, 40, 3)));
    // After this scan the translations live in the singleton for every later slot.
    BibleManager::instance()->scanTranslations(m_bibles.path());
    QVERIFY(BibleManager::instance()->getTranslation(kKjv));
    QVERIFY(BibleManager::instance()->getTranslation(kEsv));
}

void TestParallelReader::navigation_eitherHalfMovesBoth_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("expectedChapter");

    // Every row starts at chapter 2, so "next" lands on 3 and "previous" on 1, and both fixture
    // files have both chapters.
    QTest::newRow("left next") << 0 << QStringLiteral("Next Chapter") << 3;
    QTest::newRow("right next") << 1 << QStringLiteral("Next Chapter") << 3;
    QTest::newRow("left previous") << 0 << QStringLiteral("Previous Chapter") << 1;
    QTest::newRow("right previous") << 1 << QStringLiteral("Previous Chapter") << 1;
}

void TestParallelReader::navigation_eitherHalfMovesBoth()
{
    QFETCH(int, side);
    QFETCH(QString, link);
    QFETCH(int, expectedChapter);

    // With no connection to navigateRequested the reader would not move at all; the lambda below
    // plays the owner's part.
    ParallelReader reader(kKjv, kEsv);
    reader.resize(1000, 600);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(1, 2);
    // As the main window answers.
    connect(&reader, &ParallelReader::navigateRequested, &reader,
            [&reader](const QString &, const QString &, int book, int chapter) {
                reader.displayChapter(book, chapter);
            });
    QSignalSpy navigate(&reader, &ParallelReader::navigateRequested);

    clickLink(half(reader, side), link);

    QCOMPARE(navigate.size(), 1);
    // The signal carries both translation names, the book and the target chapter, so an owner can
    // move both halves with one call.
    QCOMPARE(navigate.at(0), (QList<QVariant> {kKjv, kEsv, 1, expectedChapter}));
    const QString heading = QStringLiteral("Genesis %1").arg(expectedChapter);
    QCOMPARE(headingOf(half(reader, 0)), heading);
    QCOMPARE(headingOf(half(reader, 1)), heading);
}

void TestParallelReader::navigation_previousOnFirstChapterIsNotOffered()
{
    ParallelReader reader(kKjv, kEsv);
    reader.resize(1000, 600);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(1, 1);
    QVERIFY(!hasAnchor(half(reader, 0), QStringLiteral("prev")));
    QVERIFY(!hasAnchor(half(reader, 1), QStringLiteral("prev")));

    // The reader itself does not check; an owner that passes chapter 0 on changes nothing,
    // and the next step still starts from the chapter on screen.
    QSignalSpy navigate(&reader, &ParallelReader::navigateRequested);
    // From chapter 1 a step of -1 gives chapter 0, which is emitted as it is.
    reader.onNavigate(-1);
    QCOMPARE(navigate.takeFirst(), (QList<QVariant> {kKjv, kEsv, 1, 0}));
    reader.displayChapter(1, 0);
    QCOMPARE(headingOf(half(reader, 0)), QStringLiteral("Genesis 1"));
    QCOMPARE(headingOf(half(reader, 1)), QStringLiteral("Genesis 1"));

    // Gives 2, not 1, because the position stayed at chapter 1.
    clickLink(half(reader, 1), QStringLiteral("Next Chapter"));
    QCOMPARE(navigate.takeFirst(), (QList<QVariant> {kKjv, kEsv, 1, 2}));
}

void TestParallelReader::displayChapter_missingChapter_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("leftHeading");
    QTest::addColumn<QString>("rightHeading");
    QTest::addColumn<int>("nextChapter");

    // A half without the chapter keeps its page; the position follows the half that moved.
    QTest::newRow("only left has it") << 1 << 4 << "Genesis 4"
                                      << "Genesis 3" << 5;
    // Neither has it: both keep their page and the position stays with them.
    QTest::newRow("neither has the chapter") << 1 << 9 << "Genesis 3"
                                             << "Genesis 3" << 4;
    // The fixtures hold only book 1, so book 2 exists in neither file.
    QTest::newRow("neither has the book") << 2 << 1 << "Genesis 3"
                                          << "Genesis 3" << 4;
    QTest::newRow("book out of range") << 99 << 1 << "Genesis 3"
                                       << "Genesis 3" << 4;
    QTest::newRow("negative chapter") << 1 << -1 << "Genesis 3"
                                      << "Genesis 3" << 4;
}

void TestParallelReader::displayChapter_missingChapter()
{
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(QString, leftHeading);
    QFETCH(QString, rightHeading);
    QFETCH(int, nextChapter);

    ParallelReader reader(kKjv, kEsv);
    // Starting at chapter 3, which both files have, so every row is compared against "Genesis 3".
    reader.displayChapter(1, 3);
    reader.displayChapter(book, chapter);
    QCOMPARE(headingOf(half(reader, 0)), leftHeading);
    QCOMPARE(headingOf(half(reader, 1)), rightHeading);

    QSignalSpy navigate(&reader, &ParallelReader::navigateRequested);
    // A step of 1 from the kept position; argument 3 of the signal is the chapter, for example 3 +
    // 1 = 4 when nothing moved.
    reader.onNavigate(1);
    QCOMPARE(navigate.takeFirst().at(3).toInt(), nextChapter);
}

void TestParallelReader::scrolling_keepsTheSameVerseAtTheTop_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("left scrolled") << 0;
    QTest::newRow("right scrolled") << 1;
}

void TestParallelReader::scrolling_keepsTheSameVerseAtTheTop()
{
    QFETCH(int, side);
    // The KJV and Wordy chapter 1 both have 40 verses, so every verse tried below exists in both
    // halves.
    ParallelReader reader(kKjv, kWordy);
    reader.resize(900, 300);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(1, 1);
    BibleReader *source = half(reader, side);
    BibleReader *target = half(reader, 1 - side);
    QScrollBar *sourceBar = pageOf(source)->verticalScrollBar();
    QScrollBar *targetBar = pageOf(target)->verticalScrollBar();

    // Three spread-out verses test alignment at several depths; all are within the 40 per chapter.
    for (int verse : {4, 11, 17}) {
        // The verse's number a few pixels below the top, as after a wheel turn.
        source->scrollToVerse(verse);
        const int offset = sourceBar->value() - 3;
        sourceBar->setValue(offset);
        // Comparing verseAtTop on both halves, not scroll values, shows that the halves are
        // matched by verse.
        QCOMPARE(source->verseAtTop(), verse);
        QCOMPARE(target->verseAtTop(), verse);
        // The other half's move is not sent back.
        QCOMPARE(sourceBar->value(), offset);
    }
    // Not the same pixel offset: the wordy verses stand much lower.
    QVERIFY(qAbs(sourceBar->value() - targetBar->value()) > 100);

    // Returning to the top also brings the other half to 0.
    sourceBar->setValue(0);
    QCOMPARE(targetBar->value(), 0);

    // Leaves the source scrolled down so the check below proves that a new chapter resets both
    // halves.
    source->scrollToVerse(9);
    reader.displayChapter(1, 2);
    QCOMPARE(sourceBar->value(), 0);
    QCOMPARE(targetBar->value(), 0);
}

void TestParallelReader::halves_labelledWithTheirTranslations()
{
    ParallelReader reader(kKjv, kEsv);
    reader.resize(900, 400);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    // Found by object name; findChild returns null if a name does not match, and the QVERIFY below
    // checks that first.
    const QList<QLabel *> labels = {reader.findChild<QLabel *>("comparisonLeftLabel"),
                                    reader.findChild<QLabel *>("comparisonRightLabel")};
    for (int side : {0, 1}) {
        QLabel *label = labels.at(side);
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), side == 0 ? kKjv : kEsv);
        // Above its own half.
        const QRect halfRect = half(reader, side)->geometry();
        QVERIFY(label->geometry().bottom() <= halfRect.top());
        // The label's horizontal centre must fall within its half's horizontal span, so a label
        // over the wrong half fails.
        QVERIFY(halfRect.contains(QPoint(label->geometry().center().x(), halfRect.center().y())));
    }
}

void TestParallelReader::verseActions_eitherHalfReachesTheOwner_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("left") << 0;
    QTest::newRow("right") << 1;
}

void TestParallelReader::verseActions_eitherHalfReachesTheOwner()
{
    QFETCH(int, side);
    // Scripted dialogs answer from the queue instead of waiting for a user.
    Dialogs::setScripted(true);
    ParallelReader reader(kKjv, kEsv);
    reader.displayChapter(1, 2);
    QSignalSpy copied(&reader, &ParallelReader::verseSelected);
    QSignalSpy found(&reader, &ParallelReader::searchRequested);

    pickFromContextMenu(half(reader, side), QStringLiteral("Copy to Sermon Builder"));
    QCOMPARE(copied.size(), 1);
    QVERIFY(copied.at(0).at(0).toString().contains(QStringLiteral("filler")));
    // The copied text names the translation of the half it came from.
    QVERIFY(copied.at(0).at(0).toString().contains(side == 0 ? kKjv : kEsv));

    pickFromContextMenu(half(reader, side), QStringLiteral("Find in Bible"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).toString(), QStringLiteral("filler"));
    // Clears the recorded dialog activity so it does not carry into the next test.
    Dialogs::takeRecords();
}

void TestParallelReader::mainWindow_sidebarChapterCopyAndFindReachTheComparison()
{
    Dialogs::setScripted(true);
    // Clears the window's saved state so it starts from defaults and tab 0 is the Bible tab opened
    // below.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).clear();
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
    auto *sidebar = window.findChild<LibrarySidebar *>();
    // Opens Genesis 2 in the Bible tab; its chapter is checked later to show it did not move.
    emit sidebar->chapterSelected(kKjv, 1, 2);
    // The answer picks the comparison entry with the ESV as the second translation when the
    // add-tab button opens its menu.
    Dialogs::queueAnswer(QStringLiteral("Split View Comparison/") + kEsv);
    window.findChild<QPushButton *>(QStringLiteral("addTabButton"))->click();
    auto *comparison = qobject_cast<ParallelReader *>(tabs->currentWidget());
    QVERIFY(comparison);

    // A chapter chosen in the sidebar moves the comparison, not the Bible tab behind it.
    emit sidebar->chapterSelected(kKjv, 1, 3);
    QCOMPARE(tabs->currentWidget(), comparison);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(headingOf(half(*comparison, 0)), QStringLiteral("Genesis 3"));
    QCOMPARE(headingOf(half(*comparison, 1)), QStringLiteral("Genesis 3"));
    QCOMPARE(qobject_cast<BibleReader *>(tabs->widget(0))->chapter(), 2);
    // The AI helper's context holds the right half's chapter 3 text, so the comparison feeds it
    // after the move.
    QVERIFY(sidebar->aiHelper()->contextText().contains(
        QStringLiteral("ESV filler line of chapter 3")));

    pickFromContextMenu(half(*comparison, 1), QStringLiteral("Copy to Sermon Builder"));
    // Copying switches the current tab to a sermon builder holding the verse.
    auto *builder = qobject_cast<SermonBuilder *>(tabs->currentWidget());
    QVERIFY(builder);
    QVERIFY(builder->currentText().contains(QStringLiteral("filler")));

    // Brings the comparison back to the front before acting on its left half again.
    tabs->setCurrentWidget(comparison);
    pickFromContextMenu(half(*comparison, 0), QStringLiteral("Find in Bible"));
    auto *search = qobject_cast<SearchTab *>(tabs->currentWidget());
    QVERIFY(search);
    QCOMPARE(search->findChild<QLineEdit *>(QStringLiteral("searchQuery"))->text(),
             QStringLiteral("filler"));
    Dialogs::takeRecords();
}

void TestParallelReader::currentText_combinesBothHalves()
{
    // Uses the short names, which initTestCase registered via the plain "KJV" file.
    ParallelReader reader(QStringLiteral("KJV"), QStringLiteral("ESV"));
    QCOMPARE(reader.v1(), QStringLiteral("KJV"));
    // With nothing displayed both halves are empty, so the text is only the two headers joined by
    // a blank line.
    QCOMPARE(reader.currentText(), QStringLiteral("VERSION 1 (KJV):\n\n\nVERSION 2 (ESV):\n"));

    reader.displayChapter(1, 2);
    const QString left = half(reader, 0)->currentText();
    const QString right = half(reader, 1)->currentText();
    QVERIFY(left.contains(QStringLiteral("KJV filler line of chapter 2")));
    QVERIFY(right.contains(QStringLiteral("ESV filler line of chapter 2")));
    QCOMPARE(reader.currentText(),
             QStringLiteral("VERSION 1 (KJV):\n") + left + QStringLiteral("\n\nVERSION 2 (ESV):\n")
                 + right);
    const QStringList lines = reader.currentText().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("VERSION 1 (KJV):"));
    // The line before the second header must be empty: the halves are separated by "\n\n".
    const int second = int(lines.indexOf(QStringLiteral("VERSION 2 (ESV):")));
    QVERIFY(second > 1);
    QCOMPARE(lines.at(second - 1), QString());
}

void TestParallelReader::setFontSize_changesBothHalves()
{
    ParallelReader reader(kKjv, kEsv);
    reader.displayChapter(1, 1);
    // 18 is the size a page shows before any setFontSize call.
    QCOMPARE(fontSizeOf(half(reader, 0)), 18);

    // One call sets the size on both halves.
    reader.setFontSize(27);
    QCOMPARE(fontSizeOf(half(reader, 0)), 27);
    QCOMPARE(fontSizeOf(half(reader, 1)), 27);
    // Still in force for the next chapter.
    reader.displayChapter(1, 2);
    QCOMPARE(fontSizeOf(half(reader, 0)), 27);
    QCOMPARE(fontSizeOf(half(reader, 1)), 27);
}

// Creates the application object and runs the slots in the order they are declared; the moc
// include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestParallelReader)
#include "tst_parallelreader.moc"
