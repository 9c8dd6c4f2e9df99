/*
 * Tests LibrarySidebar against a small Bible and dictionary library written into a temporary
 * folder and scanned once by the BibleManager and DictionaryManager singletons. init() builds a
 * fresh sidebar inside a layout-less host window before each test row, and finds its inner widgets
 * by object name. The tests then drive those widgets with real mouse clicks, key clicks and direct
 * calls, and check the results through QSignalSpy. They cover the signal and slot layout, the book
 * tree and its lazy chapter filling, the icon column and its page switching, dictionary terms and
 * their filter, forwarding of AiHelper signals, icon sizing and IconCache's on-disk copies.
 */
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "support/testutil.h"
#include "views/aihelper.h"
#include "views/iconcache.h"
#include "views/librarysidebar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using TestUtil::writeFile;

namespace {

// Translation names that the picker shows and that chapterSelected and bibleVersionChanged report;
// initTestCase checks that scanning yields exactly these two.
const QString kKjv = QStringLiteral("King James Version");
const QString kEsv = QStringLiteral("English Standard Version");

using FieldMap = QMap<QString, QString>;

// Builds one <chapter> element per number, each holding a single verse "v". For {1, 2} it gives
// two chapters numbered 1 and 2 in that order.
QByteArray chapters(const QList<int> &numbers)
{
    QByteArray xml;
    for (int number : numbers)
        xml += "<chapter number=\"" + QByteArray::number(number)
            + "\"><verse number=\"1\">v</verse>" + "</chapter>";
    return xml;
}

// Wraps the chapters in a <book> element whose number attribute is the book's canonical number,
// e.g. 1 for Genesis and 40 for Matthew.
QByteArray book(int number, const QList<int> &chapterNumbers)
{
    return "<book number=\"" + QByteArray::number(number) + "\">" + chapters(chapterNumbers)
        + "</book>";
}

// Builds a dictionary entry whose description is "about " followed by the title. Only the title is
// checked, as the term text in the list.
QByteArray dictItem(const QByteArray &title)
{
    return "<item><title>" + title + "</title><description>about " + title
        + "</description></item>";
}

// Collects the text of rows that the term filter has not hidden, in list order. This is how the
// tests observe filtering, because filtered rows stay in the list.
QStringList visibleRows(const QListWidget *list)
{
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) {
        if (!list->item(row)->isHidden())
            rows << list->item(row)->text();
    }
    return rows;
}

// Collects every row's text whether hidden or not, so tests can tell a reloaded list apart from a
// filtered one.
QStringList allRows(const QListWidget *list)
{
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    return rows;
}

} // namespace

// Qt Test runs initTestCase before any other slot, and init and cleanup around each data row. The
// remaining slots run in declaration order, so the IconCache test runs first but still gets a
// sidebar from init.
class TestLibrarySidebar : public QObject
{
    Q_OBJECT

private slots:
    void iconCache_keptCopyServesTheNextStartAndDamageIsMadeAgain();
    void initTestCase();
    void init();
    void cleanup();

    void metaObject_signalAndSlotOrder();
    void bookTree_testamentsBooksAndPlaceholders();
    void expandBook_fillsChaptersOnceFromCurrentTranslation_data();
    void expandBook_fillsChaptersOnceFromCurrentTranslation();
    void treeClick_onlyChapterRowsAnnounce_data();
    void treeClick_onlyChapterRowsAnnounce();
    void bookClick_opensAndClosesBook();
    void showChapter_selectsAndRevealsRowSilently_data();
    void showChapter_selectsAndRevealsRowSilently();
    void iconClick_showsPageOrRequestsTool_data();
    void iconClick_showsPageOrRequestsTool();
    void searchIconTwice_requestsEmptySearchEachTime();
    void triggerSearch_requestsSearchWithQuery();
    void hidePanel_requestsCollapse_setCollapsedHidesContent();
    void setBibleVersion_silentAndUpdatesAi_data();
    void setBibleVersion_silentAndUpdatesAi();
    void pickTranslation_announcesAndUpdatesAi();
    void populateDictionaries_firstCurrentTermsSortedByKey_data();
    void populateDictionaries_firstCurrentTermsSortedByKey();
    void termClick_announcesTerm();
    void termFilter_hidesNonMatchingRows_data();
    void termFilter_hidesNonMatchingRows();
    void termFilter_keptWhenDictionaryChanges();
    void aiSignals_forwardedUnchanged();
    void aiSetters_passThrough();
    void iconTabExtent_data();
    void iconTabExtent();
    void iconColumn_fitsTheHeightItHas_data();
    void iconColumn_fitsTheHeightItHas();

private:
    // Shown so that real mouse clicks reach the rows and icons.
    void showSidebar();
    // Returns the tree row of a canonical book number: books 1-39 under "Old Testament", 40 and up
    // under "New Testament". For example, 40 maps to child 0 of the second top-level row, and 67
    // asks for a 28th New Testament child that does not exist.
    QTreeWidgetItem *bookItem(int number) const;

    // Holds the bibles and dict folders for the whole test case; the singletons scan it once in
    // initTestCase, so every later test sees the same translations and dictionaries.
    QTemporaryDir m_dataDir;
    // A plain host window without a layout, so showing it sets no size hints on the window.
    std::unique_ptr<QWidget> m_host;
    // Child of m_host, so it is deleted when cleanup resets the host; the widget pointers below
    // point into it and are looked up again in each init.
    LibrarySidebar *m_sidebar = nullptr;
    QTabBar *m_iconBar = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    QComboBox *m_translationPicker = nullptr;
    QTreeWidget *m_bookTree = nullptr;
    QComboBox *m_dictionaryPicker = nullptr;
    QLineEdit *m_termFilter = nullptr;
    QListWidget *m_termList = nullptr;
    QPushButton *m_hideButton = nullptr;
};

// Writes the library files and scans them. The chapter counts differ between the translations so
// that tests can tell which translation filled a book.
void TestLibrarySidebar::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // The King James file has Genesis 1-3 and Matthew 1-2; the ESV has Genesis 1-2 only.
    QVERIFY(writeFile(m_dataDir.filePath("bibles/EnglishKJBible.xml"),
                      "<bible>" + book(1, {1, 2, 3}) + book(40, {1, 2}) + "</bible>"));
    // ESV has no Matthew at all, which lets a test check that a book missing from the current
    // translation is filled with no chapters.
    QVERIFY(writeFile(m_dataDir.filePath("bibles/EnglishESVBible.xml"),
                      "<bible>" + book(1, {1, 2}) + "</bible>"));
    // Titles differ in case so that key order and title order disagree.
    QVERIFY(writeFile(m_dataDir.filePath("dict/EASTON.xml"),
                      "<dictionary>" + dictItem("Zion") + dictItem("abba") + dictItem("Grace")
                          + "</dictionary>"));
    // The Smith entries are listed out of order ("Moses" before "Aaron"), so a sorted term list
    // differs from file order.
    QVERIFY(writeFile(m_dataDir.filePath("dict/Smith.xml"),
                      "<dictionary>" + dictItem("Moses") + dictItem("Aaron") + "</dictionary>"));

    // Scanning registers the translations and dictionaries globally; LibrarySidebar looks them up
    // by name when populated.
    BibleManager::instance()->scanTranslations(m_dataDir.filePath("bibles"));
    DictionaryManager::instance()->scanDictionaries(m_dataDir.filePath("dict"));
    // Names come back in sorted order, so ESV comes before KJV even though KJV was written first.
    QCOMPARE(BibleManager::instance()->getTranslationNames(), (QStringList {kEsv, kKjv}));
    QCOMPARE(DictionaryManager::instance()->getDictionaryNames(),
             (QList<QString> {"Easton", "Smith"}));
}

// Runs before each test row, so each row starts with an unpopulated sidebar and the Old Testament
// open as built.
void TestLibrarySidebar::init()
{
    m_host = std::make_unique<QWidget>();
    m_sidebar = new LibrarySidebar(m_host.get());
    m_iconBar = m_sidebar->findChild<QTabBar *>("iconBar");
    m_pageStack = m_sidebar->findChild<QStackedWidget *>("pageStack");
    m_translationPicker = m_sidebar->findChild<QComboBox *>("translationPicker");
    m_bookTree = m_sidebar->findChild<QTreeWidget *>("bookTree");
    m_dictionaryPicker = m_sidebar->findChild<QComboBox *>("dictionaryPicker");
    m_termFilter = m_sidebar->findChild<QLineEdit *>("termFilter");
    m_termList = m_sidebar->findChild<QListWidget *>("termList");
    m_hideButton = m_sidebar->findChild<QPushButton *>("hidePanelButton");
    // findChild returns nullptr when no child has that object name and type, so a renamed widget
    // fails here rather than crashing a later test.
    QVERIFY(m_iconBar && m_pageStack && m_translationPicker && m_bookTree && m_dictionaryPicker
            && m_termFilter && m_termList && m_hideButton);
}

// Deleting the host also deletes the sidebar as its child; clearing the raw pointer keeps it from
// dangling until the next init.
void TestLibrarySidebar::cleanup()
{
    m_host.reset();
    m_sidebar = nullptr;
}

// The sidebar's geometry is set by hand because the host has no layout to size it. 900 pixels is
// tall enough for the icon column at its full size.
void TestLibrarySidebar::showSidebar()
{
    m_host->resize(400, 900);
    m_sidebar->setGeometry(0, 0, 400, 900);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

// Row index follows canonical order within a testament: Genesis (1) is child 0 of the Old
// Testament, Malachi (39) is child 38, Matthew (40) is child 0 of the New Testament.
QTreeWidgetItem *TestLibrarySidebar::bookItem(int number) const
{
    QTreeWidgetItem *testament = m_bookTree->topLevelItem(number <= 39 ? 0 : 1);
    return testament->child(number <= 39 ? number - 1 : number - 40);
}

// methodOffset skips the methods inherited from QObject, so only LibrarySidebar's own signals and
// slots are listed. The first 15 must be signals and the last 4 slots, in exactly this order.
void TestLibrarySidebar::metaObject_signalAndSlotOrder()
{
    // The main window and saved connections rely on this exact layout.
    const QList<QByteArray> expected = {
        "chapterSelected(QString,int,int)",
        "dictionaryTermSelected(QString)",
        "searchVerseSelected(QString,int,int,int,QString)",
        "bibleVersionChanged(QString)",
        "sermonBuilderRequested()",
        "sermonPrepRequested()",
        "collapseRequested()",
        "aiTextToSermon(QString)",
        "requestUpdateSermonPrep(QMap<QString,QString>,bool)",
        "aiRequestingContext()",
        "settingsRequested()",
        "libraryRequested()",
        "searchTabRequested(QString)",
        "bibleReferenceClicked(QString)",
        "sermonsRequested()",
        "onTabChanged(int)",
        "onTreeItemClicked(QTreeWidgetItem*,int)",
        "onDictComboChanged(QString)",
        "onDictItemClicked(QListWidgetItem*)",
    };
    const QMetaObject &meta = LibrarySidebar::staticMetaObject;
    QList<QByteArray> actual;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        actual << meta.method(i).methodSignature();
    QCOMPARE(actual, expected);
    for (int i = 0; i < expected.size(); ++i) {
        // Index 15 is onTabChanged, the first slot; everything before it is a signal.
        const QMetaMethod::MethodType type = i < 15 ? QMetaMethod::Signal : QMetaMethod::Slot;
        QCOMPARE(meta.method(meta.methodOffset() + i).methodType(), type);
    }
}

// Checks the tree as built, before anything is populated: two testament rows, the books under
// them, and one empty placeholder child per book.
void TestLibrarySidebar::bookTree_testamentsBooksAndPlaceholders()
{
    QVERIFY(m_bookTree->isHeaderHidden());
    QCOMPARE(m_bookTree->topLevelItemCount(), 2);
    QTreeWidgetItem *oldTestament = m_bookTree->topLevelItem(0);
    QTreeWidgetItem *newTestament = m_bookTree->topLevelItem(1);
    QCOMPARE(oldTestament->text(0), QStringLiteral("Old Testament"));
    QCOMPARE(newTestament->text(0), QStringLiteral("New Testament"));
    // Testament rows carry the negative markers -1 and -2, which are distinct from book numbers
    // 1-66 and chapter numbers.
    QCOMPARE(oldTestament->data(0, Qt::UserRole).toInt(), -1);
    QCOMPARE(newTestament->data(0, Qt::UserRole).toInt(), -2);
    for (QTreeWidgetItem *testament : {oldTestament, newTestament}) {
        QCOMPARE(testament->foreground(0).color(), QColor("#569cd6"));
        QCOMPARE(testament->foreground(0).style(), Qt::SolidPattern);
    }
    // Only the Old Testament starts open; the placeholder loop below shows that opening it did not
    // fill any of its books.
    QVERIFY(oldTestament->isExpanded());
    QVERIFY(!newTestament->isExpanded());

    QCOMPARE(oldTestament->childCount(), 39);
    QCOMPARE(newTestament->childCount(), 27);
    QCOMPARE(oldTestament->child(38)->text(0), QStringLiteral("Malachi"));
    QCOMPARE(oldTestament->child(38)->data(0, Qt::UserRole).toInt(), 39);
    QCOMPARE(newTestament->child(0)->text(0), QStringLiteral("Matthew"));
    QCOMPARE(newTestament->child(0)->data(0, Qt::UserRole).toInt(), 40);

    // Every book, in either testament, shows the fixed name table and an unfilled placeholder
    // (opening "Old Testament" at construction must not have filled anything).
    const QStringList names = BibleManager::getAllBookNames();
    // Checks all 66 books against BibleManager's name table; each still has exactly one child with
    // empty text.
    for (int number = 1; number <= 66; ++number) {
        QTreeWidgetItem *item = bookItem(number);
        QCOMPARE(item->text(0), names.at(number - 1));
        QCOMPARE(item->data(0, Qt::UserRole).toInt(), number);
        QCOMPARE(item->childCount(), 1);
        QCOMPARE(item->child(0)->text(0), QString());
    }
}

// Each row fixes a translation and book and lists the chapter rows expected after the first
// expansion. An empty list means the placeholder is removed and nothing replaces it.
void TestLibrarySidebar::expandBook_fillsChaptersOnceFromCurrentTranslation_data()
{
    // The "no translation chosen" row never populates the picker, so the book is expanded with no
    // current translation.
    QTest::addColumn<QString>("translation"); // empty: no translation loaded in the picker
    QTest::addColumn<int>("book");
    QTest::addColumn<QList<int>>("chapters");

    QTest::newRow("KJV Genesis") << kKjv << 1 << QList<int> {1, 2, 3};
    QTest::newRow("ESV Genesis") << kEsv << 1 << QList<int> {1, 2};
    QTest::newRow("KJV Matthew") << kKjv << 40 << QList<int> {1, 2};
    QTest::newRow("ESV lacks Matthew") << kEsv << 40 << QList<int> {};
    QTest::newRow("no translation chosen") << QString() << 1 << QList<int> {};
}

void TestLibrarySidebar::expandBook_fillsChaptersOnceFromCurrentTranslation()
{
    QFETCH(QString, translation);
    QFETCH(int, book);
    QFETCH(QList<int>, chapters);

    // Populating with KJV first makes KJV current, so the following setBibleVersion is the step
    // that selects the row's translation.
    if (!translation.isEmpty()) {
        m_sidebar->populateBibles({kKjv, kEsv});
        m_sidebar->setBibleVersion(translation);
        QCOMPARE(m_sidebar->bibleVersion(), translation);
    }
    QTreeWidgetItem *item = bookItem(book);
    // The testament is opened first so the book's own expansion happens inside a visible branch.
    item->parent()->setExpanded(true);
    item->setExpanded(true);

    // Each chapter row reads "Chapter N", carries N in UserRole and has no children. For the KJV
    // Genesis row that gives Chapter 1 to Chapter 3 with numbers 1, 2 and 3.
    const auto checkChapters = [&] {
        QCOMPARE(item->childCount(), chapters.size());
        for (int i = 0; i < chapters.size(); ++i) {
            QCOMPARE(item->child(i)->text(0), QStringLiteral("Chapter %1").arg(chapters.at(i)));
            QCOMPARE(item->child(i)->data(0, Qt::UserRole).toInt(), chapters.at(i));
            QCOMPARE(item->child(i)->childCount(), 0);
        }
    };
    checkChapters();

    // Another translation and another expansion leave the book as first filled.
    m_sidebar->populateBibles({kEsv, kKjv});
    m_sidebar->setBibleVersion(translation == kKjv ? kEsv : kKjv);
    item->setExpanded(false);
    item->setExpanded(true);
    checkChapters();
}

// Zero values select a coarser row: book 0 clicks the Old Testament row and chapter 0 clicks the
// book row.
void TestLibrarySidebar::treeClick_onlyChapterRowsAnnounce_data()
{
    QTest::addColumn<int>("book"); // 0: click the testament row
    QTest::addColumn<int>("chapter"); // 0: click the book row
    QTest::addColumn<QString>("pickAtClick");
    QTest::addColumn<bool>("announced");

    QTest::newRow("chapter row") << 1 << 2 << kKjv << true;
    QTest::newRow("New Testament chapter row") << 40 << 2 << kKjv << true;
    // Genesis is filled from KJV with three chapters and ESV is picked afterwards. Clicking
    // Chapter 3 must still report ESV, the translation current at the click, even though ESV lacks
    // that chapter.
    QTest::newRow("chapter reports the translation picked now") << 1 << 3 << kEsv << true;
    QTest::newRow("book row") << 1 << 0 << kKjv << false;
    QTest::newRow("testament row") << 0 << 0 << kKjv << false;
}

void TestLibrarySidebar::treeClick_onlyChapterRowsAnnounce()
{
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(QString, pickAtClick);
    QFETCH(bool, announced);

    m_sidebar->populateBibles({kKjv, kEsv});
    showSidebar();
    // Fill the book from the King James text, then pick the translation of the click.
    const int fillBook = book == 0 ? 1 : book;
    bookItem(fillBook)->parent()->setExpanded(true);
    bookItem(fillBook)->setExpanded(true);
    m_sidebar->setBibleVersion(pickAtClick);

    // Chapter rows are found by position, so chapter 2 is child index 1 of its book.
    QTreeWidgetItem *target = book == 0 ? m_bookTree->topLevelItem(0)
        : chapter == 0                  ? bookItem(book)
                                        : bookItem(book)->child(chapter - 1);
    QVERIFY(target);
    // Scrolling first keeps the target inside the viewport; otherwise visualItemRect could be
    // empty and the click could miss.
    m_bookTree->scrollToItem(target);
    const QRect rect = m_bookTree->visualItemRect(target);
    QVERIFY(rect.isValid());

    // The itemClicked spy proves that the click reached a row, so a count of zero on
    // chapterSelected means the row was ignored and not that the click missed.
    QSignalSpy clicked(m_bookTree, &QTreeWidget::itemClicked);
    QSignalSpy spy(m_sidebar, &LibrarySidebar::chapterSelected);
    QTest::mouseClick(m_bookTree->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(clicked.count(), 1);
    if (!announced) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    QCOMPARE(args.at(0).toString(), pickAtClick);
    QCOMPARE(args.at(1).toInt(), book);
    QCOMPARE(args.at(2).toInt(), chapter);
}

// Clicking a book's name toggles it open and shut; the first open fills Genesis from KJV, the
// first populated translation, giving three chapters.
void TestLibrarySidebar::bookClick_opensAndClosesBook()
{
    m_sidebar->populateBibles({kKjv, kEsv});
    showSidebar();
    QTreeWidgetItem *genesis = bookItem(1);
    const QPoint onName = m_bookTree->visualItemRect(genesis).center();

    QTest::mouseClick(m_bookTree->viewport(), Qt::LeftButton, {}, onName);
    QVERIFY(genesis->isExpanded());
    QCOMPARE(genesis->childCount(), 3);
    QTest::mouseClick(m_bookTree->viewport(), Qt::LeftButton, {}, onName);
    QVERIFY(!genesis->isExpanded());
}

// "selected" names the expected current row as parent text, a slash and row text; an empty value
// means no current row.
void TestLibrarySidebar::showChapter_selectsAndRevealsRowSilently_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("selected"); // "Book/Row"; empty: nothing selected

    QTest::newRow("New Testament chapter") << kKjv << 40 << 2 << "Matthew/Chapter 2";
    QTest::newRow("Old Testament chapter") << kKjv << 1 << 3 << "Genesis/Chapter 3";
    // With ESV current, Genesis fills with two chapters only, so asking for chapter 3 selects the
    // Genesis book row instead.
    QTest::newRow("chapter the filling translation lacks")
        << kEsv << 1 << 3 << "Old Testament/Genesis";
    QTest::newRow("no such book") << kKjv << 67 << 1 << "";
}

void TestLibrarySidebar::showChapter_selectsAndRevealsRowSilently()
{
    QFETCH(QString, translation);
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(QString, selected);

    m_sidebar->populateBibles({kKjv, kEsv});
    m_sidebar->setBibleVersion(translation);
    showSidebar();
    // The Old Testament is closed first, so showChapter must open the branch itself to reveal the
    // row.
    m_bookTree->topLevelItem(0)->setExpanded(false);
    QSignalSpy announced(m_sidebar, &LibrarySidebar::chapterSelected);

    // showChapter both fills the book and selects the row, yet the spy confirms it emits no
    // chapterSelected.
    m_sidebar->showChapter(book, chapter);

    QCOMPARE(announced.count(), 0);
    QTreeWidgetItem *current = m_bookTree->currentItem();
    if (selected.isEmpty()) {
        QVERIFY(!current);
        return;
    }
    QVERIFY(current);
    QCOMPARE(current->parent()->text(0) + '/' + current->text(0), selected);
    QVERIFY(current->isSelected());
    QVERIFY(current->parent()->isExpanded());
    // The centre of the row lying inside the viewport shows that the tree scrolled to it.
    QVERIFY(m_bookTree->viewport()->rect().contains(m_bookTree->visualItemRect(current).center()));
}

// Icons 0, 5 and 7 switch the page stack to pages 0, 2 and 1 and open a collapsed sidebar. Icons
// 1, 2, 3, 4 and 6 leave the page and the collapse state as they were and emit one request each.
void TestLibrarySidebar::iconClick_showsPageOrRequestsTool_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("startCollapsed");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("collapsed");
    // Counts of libraryRequested, searchTabRequested, sermonBuilderRequested, settingsRequested,
    // sermonsRequested.
    QTest::addColumn<QList<int>>("requests");

    // Rows that show a page expect all five request counts to be zero.
    const QList<int> none {0, 0, 0, 0, 0};
    QTest::newRow("Bible while collapsed")
        << 0 << "Bible Reader" << true << 2 << 0 << false << none;
    QTest::newRow("Bible while open") << 0 << "Bible Reader" << false << 1 << 0 << false << none;
    QTest::newRow("Library") << 1 << "Library" << true << 2 << 2 << true
                             << QList<int> {1, 0, 0, 0, 0};
    QTest::newRow("Global Search")
        << 2 << "Global Search" << false << 0 << 0 << false << QList<int> {0, 1, 0, 0, 0};
    QTest::newRow("Sermon Builder")
        << 3 << "Sermon Builder" << true << 0 << 0 << true << QList<int> {0, 0, 1, 0, 0};
    QTest::newRow("Sermons") << 4 << "Sermons" << false << 1 << 1 << false
                             << QList<int> {0, 0, 0, 0, 1};
    QTest::newRow("AI while collapsed") << 5 << "AI Helper" << true << 0 << 2 << false << none;
    QTest::newRow("Settings") << 6 << "Settings" << false << 1 << 1 << false
                              << QList<int> {0, 0, 0, 1, 0};
    QTest::newRow("Dictionary while collapsed")
        << 7 << "Dictionary" << true << 2 << 1 << false << none;
}

void TestLibrarySidebar::iconClick_showsPageOrRequestsTool()
{
    QFETCH(int, icon);
    QFETCH(QString, toolTip);
    QFETCH(bool, startCollapsed);
    QFETCH(int, startPage);
    QFETCH(int, page);
    QFETCH(bool, collapsed);
    QFETCH(QList<int>, requests);

    // The column has eight icons on a west-facing bar, with no text and a tooltip naming each.
    QCOMPARE(m_iconBar->count(), 8);
    QCOMPARE(m_iconBar->shape(), QTabBar::RoundedWest);
    QCOMPARE(m_iconBar->tabText(icon), QString());
    QCOMPARE(m_iconBar->tabToolTip(icon), toolTip);

    showSidebar();
    // The page is set before collapsing, so each row can check whether a tool icon leaves the
    // earlier page untouched.
    m_pageStack->setCurrentIndex(startPage);
    m_sidebar->setCollapsed(startCollapsed);

    QSignalSpy library(m_sidebar, &LibrarySidebar::libraryRequested);
    QSignalSpy search(m_sidebar, &LibrarySidebar::searchTabRequested);
    QSignalSpy sermon(m_sidebar, &LibrarySidebar::sermonBuilderRequested);
    QSignalSpy settings(m_sidebar, &LibrarySidebar::settingsRequested);
    QSignalSpy sermons(m_sidebar, &LibrarySidebar::sermonsRequested);
    QSignalSpy collapse(m_sidebar, &LibrarySidebar::collapseRequested);

    const QRect rect = m_iconBar->tabRect(icon);
    // The icon must lie inside the bar, or the synthetic click would land on nothing.
    QVERIFY(m_iconBar->rect().contains(rect.center()));
    QTest::mouseClick(m_iconBar, Qt::LeftButton, {}, rect.center());

    // The clicked icon becomes current even when it only requests a tool and changes no page.
    QCOMPARE(m_iconBar->currentIndex(), icon);
    QCOMPARE(m_pageStack->currentIndex(), page);
    QCOMPARE(m_sidebar->isCollapsed(), collapsed);
    // isVisibleTo ignores whether the host is shown, so it reflects only the sidebar's own
    // collapse state.
    QCOMPARE(m_pageStack->isVisibleTo(m_sidebar), !collapsed);
    QCOMPARE((QList<int> {int(library.count()), int(search.count()), int(sermon.count()),
                          int(settings.count()), int(sermons.count())}),
             requests);
    // Every icon is drawn, the painted one too.
    QVERIFY(!m_iconBar->tabIcon(icon).isNull());
    // No icon asks the owner to collapse; only the hide button does.
    QCOMPARE(collapse.count(), 0);
}

// The second click lands on the tab that is already current, so the test expects a search request
// for the click itself and not only when the tab changes. Both requests carry an empty query.
void TestLibrarySidebar::searchIconTwice_requestsEmptySearchEachTime()
{
    showSidebar();
    QSignalSpy search(m_sidebar, &LibrarySidebar::searchTabRequested);
    const QPoint centre = m_iconBar->tabRect(2).center();
    QTest::mouseClick(m_iconBar, Qt::LeftButton, {}, centre);
    QTest::mouseClick(m_iconBar, Qt::LeftButton, {}, centre);
    QCOMPARE(search.count(), 2);
    QCOMPARE(search.at(0).at(0).toString(), QString());
    QCOMPARE(search.at(1).at(0).toString(), QString());
}

// Works without the sidebar being shown; the query passes unchanged into searchTabRequested.
void TestLibrarySidebar::triggerSearch_requestsSearchWithQuery()
{
    QSignalSpy search(m_sidebar, &LibrarySidebar::searchTabRequested);
    m_sidebar->triggerSearch(QStringLiteral("living water"));
    QCOMPARE(search.count(), 1);
    QCOMPARE(search.at(0).at(0).toString(), QStringLiteral("living water"));
}

// The button text and its visibility tie the hide button to the open state.
void TestLibrarySidebar::hidePanel_requestsCollapse_setCollapsedHidesContent()
{
    showSidebar();
    QCOMPARE(m_hideButton->text(), QStringLiteral("« Hide Panel"));
    QSignalSpy collapse(m_sidebar, &LibrarySidebar::collapseRequested);
    QTest::mouseClick(m_hideButton, Qt::LeftButton);
    QCOMPARE(collapse.count(), 1);
    // Collapsing is the owner's decision; the button only asks.
    QVERIFY(!m_sidebar->isCollapsed());
    QVERIFY(m_pageStack->isVisible());

    // Collapsing hides the page stack and the hide button but keeps the icon column, so pages can
    // still be reached.
    m_sidebar->setCollapsed(true);
    QVERIFY(m_sidebar->isCollapsed());
    QVERIFY(!m_pageStack->isVisible());
    QVERIFY(!m_hideButton->isVisible());
    QVERIFY(m_iconBar->isVisible());

    m_sidebar->setCollapsed(false);
    QVERIFY(!m_sidebar->isCollapsed());
    QVERIFY(m_pageStack->isVisible());
    QVERIFY(m_hideButton->isVisible());
}

// "picked" is what the picker shows afterwards. An unknown name leaves KJV, the first populated
// translation, selected.
void TestLibrarySidebar::setBibleVersion_silentAndUpdatesAi_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picked");

    QTest::newRow("name already current") << kKjv << kKjv;
    QTest::newRow("other listed name") << kEsv << kEsv;
    QTest::newRow("name not in the list") << QStringLiteral("Vulgate") << kKjv;
}

void TestLibrarySidebar::setBibleVersion_silentAndUpdatesAi()
{
    QFETCH(QString, name);
    QFETCH(QString, picked);

    m_sidebar->populateBibles({kKjv, kEsv});
    // A stale value proves the AI helper is updated by the call and not just left as it was.
    m_sidebar->aiHelper()->setCurrentTranslation(QStringLiteral("stale"));
    QSignalSpy changed(m_sidebar, &LibrarySidebar::bibleVersionChanged);

    m_sidebar->setBibleVersion(name);

    // Even when the selection really changes, setBibleVersion emits no bibleVersionChanged. The AI
    // helper receives the name as given, "Vulgate" included.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_sidebar->bibleVersion(), picked);
    QCOMPARE(m_sidebar->aiHelper()->currentTranslation(), name);
}

// Populating makes the first name current and passes it to the AI helper. A change made through
// the picker is announced once and reaches the AI helper too.
void TestLibrarySidebar::pickTranslation_announcesAndUpdatesAi()
{
    m_sidebar->populateBibles({kKjv, kEsv});
    QCOMPARE(m_translationPicker->itemText(0), kKjv);
    QCOMPARE(m_translationPicker->itemText(1), kEsv);
    QCOMPARE(m_sidebar->aiHelper()->currentTranslation(), kKjv);

    QSignalSpy changed(m_sidebar, &LibrarySidebar::bibleVersionChanged);
    m_translationPicker->setCurrentIndex(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), kEsv);
    QCOMPARE(m_sidebar->bibleVersion(), kEsv);
    QCOMPARE(m_sidebar->aiHelper()->currentTranslation(), kEsv);
}

// The picker keeps the given order and makes the first name current, and the term list shows that
// dictionary's titles sorted by key.
void TestLibrarySidebar::populateDictionaries_firstCurrentTermsSortedByKey_data()
{
    QTest::addColumn<QList<QString>>("names");
    QTest::addColumn<QStringList>("terms");

    QTest::newRow("first given, not first sorted")
        << QList<QString> {"Smith", "Easton"} << QStringList {"Aaron", "Moses"};
    // Keys are lower case, so "abba" sorts before "Grace" although 'G' < 'a'.
    QTest::newRow("titles in key order")
        << QList<QString> {"Easton", "Smith"} << QStringList {"abba", "Grace", "Zion"};
    // "Nave" was never scanned, so making it current leaves the term list empty.
    QTest::newRow("unknown dictionary") << QList<QString> {"Nave", "Easton"} << QStringList {};
    // With no names the picker is empty, and names.value(0) gives an empty string to compare with
    // currentText.
    QTest::newRow("no dictionaries") << QList<QString> {} << QStringList {};
}

void TestLibrarySidebar::populateDictionaries_firstCurrentTermsSortedByKey()
{
    QFETCH(QList<QString>, names);
    QFETCH(QStringList, terms);

    // Loading Easton first means each row replaces an existing list, so an empty result proves
    // that old terms were cleared.
    m_sidebar->populateDictionaries({QStringLiteral("Easton")});
    m_sidebar->populateDictionaries(names);

    QCOMPARE(m_dictionaryPicker->count(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(m_dictionaryPicker->itemText(i), names.at(i));
    QCOMPARE(m_dictionaryPicker->currentText(), names.value(0));
    QCOMPARE(allRows(m_termList), terms);
}

// Page 1 is the dictionary page; it is shown so the term list is visible and can take a real
// click.
void TestLibrarySidebar::termClick_announcesTerm()
{
    m_sidebar->populateDictionaries({QStringLiteral("Easton")});
    m_pageStack->setCurrentIndex(1);
    showSidebar();
    // After sorting by key the list reads abba, Grace, Zion, so row 1 is Grace.
    QListWidgetItem *grace = m_termList->item(1);
    QCOMPARE(grace->text(), QStringLiteral("Grace"));

    QSignalSpy selected(m_sidebar, &LibrarySidebar::dictionaryTermSelected);
    QTest::mouseClick(m_termList->viewport(), Qt::LeftButton, {},
                      m_termList->visualItemRect(grace).center());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("Grace"));
}

// Matching is a case-insensitive plain substring test: "A" matches abba and Grace but not Zion,
// and ".*" is taken literally, so nothing matches.
void TestLibrarySidebar::termFilter_hidesNonMatchingRows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("visible");

    QTest::newRow("nothing typed") << QString() << QStringList {"abba", "Grace", "Zion"};
    QTest::newRow("substring in any case") << "A" << QStringList {"abba", "Grace"};
    QTest::newRow("middle of a term") << "io" << QStringList {"Zion"};
    QTest::newRow("no match") << "xyz" << QStringList {};
    QTest::newRow("regex characters are plain") << ".*" << QStringList {};
}

void TestLibrarySidebar::termFilter_hidesNonMatchingRows()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, visible);

    QCOMPARE(m_termFilter->placeholderText(), QStringLiteral("Filter terms..."));
    m_sidebar->populateDictionaries({QStringLiteral("Easton")});
    // keyClicks types one character at a time, as a user would.
    QTest::keyClicks(m_termFilter, typed);
    QCOMPARE(visibleRows(m_termList), visible);

    // Clearing the filter shows every term again.
    m_termFilter->clear();
    QCOMPARE(visibleRows(m_termList), (QStringList {"abba", "Grace", "Zion"}));
}

// The typed filter applies to a newly loaded dictionary: "a" keeps Aaron and hides Moses. Typing
// "mo" afterwards refilters the new list.
void TestLibrarySidebar::termFilter_keptWhenDictionaryChanges()
{
    m_sidebar->populateDictionaries({QStringLiteral("Easton"), QStringLiteral("Smith")});
    QTest::keyClicks(m_termFilter, QStringLiteral("a"));
    QCOMPARE(visibleRows(m_termList), (QStringList {"abba", "Grace"}));

    // Changing the picker's current text switches the list to Smith's terms; allRows shows both
    // were loaded, although one is hidden.
    m_dictionaryPicker->setCurrentText(QStringLiteral("Smith"));
    QCOMPARE(allRows(m_termList), (QStringList {"Aaron", "Moses"}));
    QCOMPARE(visibleRows(m_termList), (QStringList {"Aaron"}));

    m_termFilter->setText(QStringLiteral("mo"));
    QCOMPARE(visibleRows(m_termList), (QStringList {"Moses"}));
}

// The AI helper is page 2 of the stack. Emitting its signals directly shows that the sidebar
// re-emits each one with the same arguments, requestAppendToSermon becoming aiTextToSermon.
void TestLibrarySidebar::aiSignals_forwardedUnchanged()
{
    AiHelper *ai = m_sidebar->aiHelper();
    QVERIFY(ai);
    QCOMPARE(m_pageStack->widget(2), ai);

    QSignalSpy toSermon(m_sidebar, &LibrarySidebar::aiTextToSermon);
    QSignalSpy prep(m_sidebar, &LibrarySidebar::requestUpdateSermonPrep);
    QSignalSpy context(m_sidebar, &LibrarySidebar::aiRequestingContext);
    QSignalSpy reference(m_sidebar, &LibrarySidebar::bibleReferenceClicked);

    const FieldMap fields {{"title", "Living Water"}, {"text", "John 4:10"}};
    emit ai->requestAppendToSermon(QStringLiteral("<p>Grace</p>"));
    emit ai->requestUpdateSermonPrep(fields, true);
    // An empty field map with false must pass through unchanged too, as a second, separate
    // emission.
    emit ai->requestUpdateSermonPrep({}, false);
    emit ai->aiRequestingContext();
    emit ai->bibleReferenceClicked(QStringLiteral("John 3:16"));

    QCOMPARE(toSermon.count(), 1);
    QCOMPARE(toSermon.at(0).at(0).toString(), QStringLiteral("<p>Grace</p>"));
    QCOMPARE(prep.count(), 2);
    QCOMPARE(prep.at(0).at(0).value<FieldMap>(), fields);
    QCOMPARE(prep.at(0).at(1).toBool(), true);
    QCOMPARE(prep.at(1).at(0).value<FieldMap>(), FieldMap());
    QCOMPARE(prep.at(1).at(1).toBool(), false);
    QCOMPARE(context.count(), 1);
    QCOMPARE(reference.count(), 1);
    QCOMPARE(reference.at(0).at(0).toString(), QStringLiteral("John 3:16"));
}

// The font size and context text reach the AI helper unchanged through the sidebar's setters.
void TestLibrarySidebar::aiSetters_passThrough()
{
    AiHelper *ai = m_sidebar->aiHelper();
    m_sidebar->setAiFontSize(19);
    m_sidebar->setAiContext(QStringLiteral("In the beginning"));
    QCOMPARE(ai->fontSize(), 19);
    QCOMPARE(ai->contextText(), QStringLiteral("In the beginning"));
}

// Each row gives the column height, the icon count and the expected tab extent. Every row fits
// whole-number height divided by count, held between 40 and 107. For example, 650 / 7 = 92.8 gives
// 92, 100 / 7 is raised to 40, and 1000 / 7 is capped at 107; zero icons give 107.
void TestLibrarySidebar::iconTabExtent_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");

    QTest::newRow("tall column: the artwork's full size") << 1000 << 7 << 107;
    QTest::newRow("exactly the full size") << 749 << 7 << 107;
    QTest::newRow("laptop: shrunk to share the height") << 650 << 7 << 92;
    QTest::newRow("projector at 150 %: shrunk") << 420 << 7 << 60;
    QTest::newRow("very short: never below what can be hit") << 100 << 7 << 40;
    QTest::newRow("no height yet") << 0 << 7 << 40;
    QTest::newRow("no icons") << 500 << 0 << 107;
}

void TestLibrarySidebar::iconTabExtent()
{
    QFETCH(int, height);
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(LibrarySidebar::iconTabExtent(height, count), expected);
}

// Window heights from a large screen down to a short one; each must fit all icons.
void TestLibrarySidebar::iconColumn_fitsTheHeightItHas_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("large screen") << 900;
    QTest::newRow("laptop") << 680;
    QTest::newRow("projector") << 630;
    QTest::newRow("short") << 400;
}

// A top-level sidebar is used here instead of the fixture, so it receives the requested height
// directly.
void TestLibrarySidebar::iconColumn_fitsTheHeightItHas()
{
    QFETCH(int, height);
    LibrarySidebar sidebar;
    sidebar.resize(400, height);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    // The sidebar can be made that short, and every icon is then whole inside it.
    QVERIFY(sidebar.minimumSizeHint().height() <= height);
    QCOMPARE(sidebar.height(), height);
    auto *iconBar = sidebar.findChild<QTabBar *>(QStringLiteral("iconBar"));
    QVERIFY(iconBar);
    // QTRY_VERIFY retries until sizing after show settles. Each tab must be no taller than the
    // extent computed from the icon bar's container height and the icon count.
    QTRY_VERIFY(sidebar.iconTabHeight() <= LibrarySidebar::iconTabExtent(
                    iconBar->parentWidget()->height(), iconBar->count()));
    // Whole inside the bar too: no icon hidden behind the bar's scroll arrows.
    for (int i = 0; i < iconBar->count(); ++i) {
        const QRect tab = iconBar->tabRect(i);
        const QRect inSidebar(iconBar->mapTo(&sidebar, tab.topLeft()), tab.size());
        // The tooltip names the failing icon in the failure message.
        const QString name = iconBar->tabToolTip(i);
        QVERIFY2(tab.top() >= 0 && tab.bottom() < iconBar->height(), qPrintable(name));
        QVERIFY2(inSidebar.top() >= 0 && inSidebar.bottom() < sidebar.height(), qPrintable(name));
    }
    // Shrunk only as far as needed: a tall column keeps the artwork's full size.
    if (height >= 900)
        QCOMPARE(iconBar->iconSize(), QSize(90, 90));
}

// scaledIn(folder, resource, size) returns the resource scaled to a square of that size and keeps
// one file per size in the folder. A kept file that cannot be read, or is the wrong size, is
// replaced by a fresh decode.
void TestLibrarySidebar::iconCache_keptCopyServesTheNextStartAndDamageIsMadeAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString resource = QStringLiteral(":/bible.png");
    const QImage first = IconCache::scaledIn(dir.path(), resource, 180);
    QCOMPARE(first.size(), QSize(180, 180));
    // Exactly one file is written after the first call, and later steps overwrite that same path.
    const QStringList kept = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = dir.filePath(kept.first());

    // The next start reads the small copy: the same pixels.
    const QImage second = IconCache::scaledIn(dir.path(), resource, 180);
    // Both images are converted to one pixel format, so the comparison looks only at pixels.
    QCOMPARE(second.convertToFormat(QImage::Format_ARGB32),
             first.convertToFormat(QImage::Format_ARGB32));

    // A damaged or oversized copy is never shown: the artwork is decoded and kept again.
    for (const QByteArray &damage : {QByteArray("not a png"), QByteArray()}) {
        QFile file(keptPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage);
        file.close();
        QCOMPARE(IconCache::scaledIn(dir.path(), resource, 180).size(), QSize(180, 180));
        QCOMPARE(QImage(keptPath).size(), QSize(180, 180));
    }
    // A valid but oversized 400-pixel PNG is not returned as is; the result is still 180 pixels.
    QImage(400, 400, QImage::Format_ARGB32).save(keptPath, "png");
    QCOMPARE(IconCache::scaledIn(dir.path(), resource, 180).size(), QSize(180, 180));

    // Another size is another copy; a missing resource gives nothing and keeps nothing.
    QCOMPARE(IconCache::scaledIn(dir.path(), resource, 64).size(), QSize(64, 64));
    QVERIFY(IconCache::scaledIn(dir.path(), QStringLiteral(":/no-such.png"), 64).isNull());
    // Two files exist, one for 180 and one for 64; the missing resource added none.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    // Without a folder the artwork is only decoded.
    QCOMPARE(IconCache::scaledIn(QString(), resource, 32).size(), QSize(32, 32));
}

// QTEST_MAIN supplies main() with an application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLibrarySidebar)
#include "tst_librarysidebar.moc"
