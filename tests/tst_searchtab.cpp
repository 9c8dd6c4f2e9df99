#include "app/mainwindow.h"
#include "app/shelfplaces.h"
#include "app/tabcontainer.h"
#include "data/biblemanager.h"
#include "data/searchrun.h"
#include "data/versesearch.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/aihelper.h"
#include "views/biblereader.h"
#include "views/librarysidebar.h"
#include "views/searchtab.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

using TestUtil::writeFile;

namespace {

const QString kKjv = QStringLiteral("King James Version");

struct FixtureVerse
{
    int book;
    int chapter;
    int verse;
    QString text;
};

// Exactly 100 and 101 characters, each with a word found nowhere else.
const QString kHundred = QStringLiteral("measure ") + QString(92, QLatin1Char('a'));
const QString kHundredOne = QStringLiteral("measure ") + QString(93, QLatin1Char('b'));

// The hand-written translation, in file order (books deliberately not in canonical order).
const QList<FixtureVerse> kKjvVerses = {
    {1, 1, 1, "The LORD is my shepherd; I shall not want."},
    {1, 1, 2, "O Lord, our Lord, how excellent is thy name in all the earth!"},
    {1, 1, 3, "Ye call me Master and lord: and ye say well; for so I am."},
    {1, 1, 4, "And God saw the light, that it was good."},
    {2, 1, 1, kHundred},
    {2, 1, 2, kHundredOne},
    {45, 13, 8,
     "Owe no man any thing, but to LOVE ONE ANOTHER: for he that loveth another "
     "hath fulfilled the law."},
    {43, 13, 34,
     "A new commandment I give unto you, That ye love one another; as I have "
     "loved you."},
    {43, 13, 35,
     "By this shall all men know that ye are my disciples, if ye have love one to "
     "another."},
    {43, 13, 36, "One another love ye, and so forth."},
    {43, 13, 37, "Love one  another, with two blanks between."},
    {19, 1, 1, "Price: 50% (of [them]) cost $5.00 *each*? yes|no ^a.b\\d+ %3 done"},
    // "Sele" followed by a combining acute accent: one word, not "Sele" and a mark.
    {19, 1, 2, QStringLiteral("Sele\u0301 in Zion")},
};

// One <bible> document from verses in file order; a new book or chapter element starts
// wherever the number changes.
QByteArray bibleXml(const QList<FixtureVerse> &verses)
{
    QByteArray xml = "<bible>";
    int book = -1;
    int chapter = -1;
    for (const FixtureVerse &v : verses) {
        if (v.book != book) {
            if (book != -1)
                xml += "</chapter></book>";
            xml += "<book number=\"" + QByteArray::number(v.book) + "\">";
            book = v.book;
            chapter = -1;
        }
        if (v.chapter != chapter) {
            if (chapter != -1)
                xml += "</chapter>";
            xml += "<chapter number=\"" + QByteArray::number(v.chapter) + "\">";
            chapter = v.chapter;
        }
        xml +=
            "<verse number=\"" + QByteArray::number(v.verse) + "\">" + v.text.toUtf8() + "</verse>";
    }
    if (book != -1)
        xml += "</chapter></book>";
    return xml + "</bible>";
}

// A second small translation for searches over all of them.
const QString kWeb = QStringLiteral("WEB");
const QList<FixtureVerse> kWebVerses = {
    {1, 1, 1, "In the beginning, God created the heavens and the earth."},
    // Printed apostrophes and quotation marks, and one typed straight.
    {5, 31, 6,
     QStringLiteral("Be strong. Don\u2019t be afraid, for the LORD\u2019s hand is with you.")},
    {5, 31, 7, QStringLiteral("Moses said, \u201cBe strong and courageous.\u201d")},
    {5, 31, 8, "Don't fear: the straight mark, as typed."},
    {43, 13, 34, "A new commandment I give to you, that you love one another."},
    {62, 4, 7, "Beloved, let us love one another, for love is of God."},
    {62, 4, 8, QStringLiteral("El que no ama no conoce a Dios; porque Dios es amor, corazón.")},
};

// A generated translation with `matches` verses containing "grace" spread over books stored
// out of canonical order (Matthew, then Genesis) and chapters stored 3, 1, 2; every fourth
// verse in between does not match.
QList<FixtureVerse> graceVerses(int matches)
{
    QList<FixtureVerse> verses;
    int made = 0;
    for (int book : {40, 1}) {
        for (int chapter : {3, 1, 2}) {
            for (int verse = 1; verse <= 160; ++verse) {
                if (verse % 4 == 0 || made == matches) {
                    verses.append({book, chapter, verse, QStringLiteral("peace be with you")});
                } else {
                    verses.append(
                        {book, chapter, verse, QStringLiteral("Grace %1 to you").arg(made)});
                    ++made;
                }
            }
        }
    }
    Q_ASSERT(made == matches);
    return verses;
}

QList<FixtureVerse> matching(const QList<FixtureVerse> &verses, const QString &query)
{
    QList<FixtureVerse> found;
    for (const FixtureVerse &v : verses) {
        if (v.text.contains(query, Qt::CaseInsensitive))
            found.append(v);
    }
    return found;
}

QStringList rowTexts(const QListWidget *list)
{
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    return rows;
}

QString bookName(int number)
{
    return BibleManager::getBookName(number);
}

// Rows hold the whole verse.
QStringList expectedRows(const QList<FixtureVerse> &verses)
{
    QStringList rows;
    for (const FixtureVerse &v : verses) {
        rows << "[" + bookName(v.book) + " " + QString::number(v.chapter) + ":"
                + QString::number(v.verse) + "] " + v.text;
    }
    return rows;
}

// Rows of a search over all translations: each names its translation.
QStringList expectedRowsIn(const QList<FixtureVerse> &verses, const QString &translation)
{
    QStringList rows;
    for (const FixtureVerse &v : verses) {
        rows << "[" + bookName(v.book) + " " + QString::number(v.chapter) + ":"
                + QString::number(v.verse) + ", " + translation + "] " + v.text;
    }
    return rows;
}

QString found(int count, const QString &query, const QString &translation)
{
    return QStringLiteral("Found ") + QString::number(count) + QStringLiteral(" results for '")
        + query + QStringLiteral("' in ") + translation + QStringLiteral(".");
}

// Verses holding every word of the query, ignoring case, anywhere inside words.
QList<FixtureVerse> holdingAll(const QList<FixtureVerse> &verses, const QString &query)
{
    QList<FixtureVerse> found;
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const FixtureVerse &v : verses) {
        if (std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
                return v.text.contains(word, Qt::CaseInsensitive);
            }))
            found.append(v);
    }
    return found;
}

// What a result row marks, in order.
QStringList markedInRow(const QListWidgetItem *item)
{
    const SearchRow row = item->data(SearchTab::RowRole).value<SearchRow>();
    QStringList marked;
    for (const TextSpan &hit : row.hits)
        marked << row.text.mid(hit.start, hit.length);
    return marked;
}

// The texts a page shows with the search-hit background, in page order.
QStringList markedTexts(const QTextDocument *page)
{
    QStringList marked;
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().background().color() == QColor(0xff, 0xd7, 0x00))
                marked << it.fragment().text();
        }
    }
    return marked;
}

QLabel *previewLabel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("searchPreview"))
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

} // namespace

class TestSearchTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void metaObject_signalAndSlotsInOrder();
    void construction_widgetsTextsAndStyles();
    void setTranslation_exactNameOnly_data();
    void setTranslation_exactNameOnly();

    void search_findsLiteralPhraseWithoutRegardToCase_data();
    void search_findsLiteralPhraseWithoutRegardToCase();
    void search_rowCarriesVerseInDataRoles();
    void search_rowShowsWholeVerseWrappedWithHitsMarked();
    void picker_showsFullNames();
    void search_returnPressedRunsTrimmedQuery();
    void search_replacesPreviousResults();
    void search_capsAt500InStoredOrder_data();
    void search_capsAt500InStoredOrder();
    void search_options_data();
    void search_options();
    void search_optionChangeRunsTheSearchAgain();
    void search_allWords_data();
    void search_allWords();
    void search_apostrophesAndQuotationMarksMatchEachOther_data();
    void search_apostrophesAndQuotationMarksMatchEachOther();
    void options_visibleOnTheDarkStyle();
    void statusText_trueCountWithThousandsSeparator_data();
    void statusText_trueCountWithThousandsSeparator();
    void search_emptyOrBlankQueryChangesNothing();
    void search_translationMissingFromStore_showsError();

    void doubleClick_emitsVerseWithQueryAsEdited();

    void preview_followsRowsAndStaysWithoutTimeout();
    void preview_hiddenWhenPointerLeavesList();

    void findVerses_limitAndEmptyQuery_data();
    void findVerses_limitAndEmptyQuery();

    void allTranslations_everyTranslationInOrderCountedTogether_data();
    void allTranslations_everyTranslationInOrderCountedTogether();
    void allTranslations_rowsArrivePerTranslation();
    void allTranslations_newSearchGivesUpTheRunningOne();
    void allTranslations_doubleClickOpensTheRowsTranslation();
    void allTranslations_optionRunsAgainAndSetsPickerAside();
    void allTranslations_allWords();

    // The run behind it, alone
    void searchRun_budgetDecidesHowMuchRunsPerPass_data();
    void searchRun_budgetDecidesHowMuchRunsPerPass();
    void searchRun_cancelledOrDeletedRunReportsNothingMore();

    void openedReader_marksHitsWithTheSearchOptions();

    // "Search everything": the index over the whole shelf
    void everything_groupsByKindWithSnippetsAndOpensThePlace();
    void everything_progressLineWhileTheIndexBuilds();
    void shelfPlaces_eachKindGoesWhereItOpens_data();
    void shelfPlaces_aiCitationOpensInTheWindowAndShelfChoiceKept();
    void shelfPlaces_eachKindGoesWhereItOpens();

private:
    void showTab();
    QPoint rowPoint(int row, int dx = 0) const;
    void doubleClick(const QPoint &pos);

    QTemporaryDir m_dataDir;
    std::unique_ptr<SearchTab> m_tab;
    QLineEdit *m_query = nullptr;
    QComboBox *m_translation = nullptr;
    QListWidget *m_results = nullptr;
    QLabel *m_status = nullptr;
};

void TestSearchTab::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QVERIFY(writeFile(m_dataDir.filePath("bibles/EnglishKJBible.xml"), bibleXml(kKjvVerses)));
    QVERIFY(writeFile(m_dataDir.filePath("bibles/EnglishWEBBible.xml"), bibleXml(kWebVerses)));
    for (int matches : {499, 500, 600}) {
        QVERIFY(writeFile(m_dataDir.filePath(QStringLiteral("bibles/Grace%1.xml").arg(matches)),
                          bibleXml(graceVerses(matches))));
    }
    BibleManager::instance()->scanTranslations(m_dataDir.filePath("bibles"));
    QCOMPARE(BibleManager::instance()->getTranslationNames(),
             (QStringList {"Grace499", "Grace500", "Grace600", kKjv, kWeb}));
}

void TestSearchTab::init()
{
    m_tab = std::make_unique<SearchTab>();
    m_query = m_tab->findChild<QLineEdit *>("searchQuery");
    m_translation = m_tab->findChild<QComboBox *>("searchTranslation");
    m_results = m_tab->findChild<QListWidget *>("searchResults");
    m_status = m_tab->findChild<QLabel *>("searchStatus");
    QVERIFY(m_query && m_translation && m_results && m_status);
    m_tab->setTranslation(kKjv);
}

void TestSearchTab::cleanup()
{
    m_tab.reset();
    // The preview is a window of its own; it must go with its tab.
    QVERIFY(!previewLabel());
}

void TestSearchTab::showTab()
{
    m_tab->resize(1000, 800);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
}

QPoint TestSearchTab::rowPoint(int row, int dx) const
{
    const QRect rect = m_results->visualItemRect(m_results->item(row));
    return QPoint(rect.left() + 40 + dx, rect.center().y());
}

void TestSearchTab::doubleClick(const QPoint &pos)
{
    // What a real double-click delivers to a widget: press, release, double-click, release.
    // QTest's widget mouseDClick sends the double-click event alone.
    QWidget *viewport = m_results->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
}

void TestSearchTab::metaObject_signalAndSlotsInOrder()
{
    const QMetaObject *meta = m_tab->metaObject();
    QStringList methods;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        methods << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(methods,
             (QStringList {"verseSelected(QString,int,int,int,QString)",
                           "placeSelected(ShelfIndex::Place,QString)", "onSearchTriggered()",
                           "onResultClicked(QListWidgetItem*)"}));
}

void TestSearchTab::construction_widgetsTextsAndStyles()
{
    auto *layout = qobject_cast<QVBoxLayout *>(m_tab->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(40, 40, 40, 40));
    QCOMPARE(layout->spacing(), 20);
    QCOMPARE(layout->count(), 5);

    auto *title = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Global Bible Search"));
    QCOMPARE(title->styleSheet(),
             QStringLiteral("font-size: 28px; font-weight: bold; color: #569cd6;"));

    auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(1)->layout());
    QVERIFY(row);
    QCOMPARE(row->itemAt(0)->widget(), m_translation);
    QCOMPARE(row->itemAt(1)->widget(), m_query);
    // The options have a line of their own under the query, so the tab fits a small screen.
    QVERIFY(qobject_cast<QHBoxLayout *>(layout->itemAt(2)->layout()));
    QCOMPARE(layout->itemAt(3)->widget(), m_status);
    QCOMPARE(layout->itemAt(4)->widget(), m_results);

    QStringList names;
    for (int i = 0; i < m_translation->count(); ++i)
        names << m_translation->itemText(i);
    QCOMPARE(names, BibleManager::instance()->getTranslationNames());
    // At least 120 wide, and as wide as the longest name.
    QCOMPARE(m_translation->minimumWidth(), 120);
    QCOMPARE(m_translation->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    QCOMPARE(m_translation->styleSheet(),
             QStringLiteral("QComboBox { background-color: #333; color: #ffffff; border: 1px solid "
                            "#444; padding: 10px; }"));

    QCOMPARE(m_query->placeholderText(),
             QStringLiteral("Enter keywords or phrases (e.g., 'faith', 'love one another')..."));
    QCOMPARE(m_query->styleSheet(),
             QStringLiteral("QLineEdit { background-color: #252526; color: #ffffff; border: 1px "
                            "solid #444; padding: 10px; font-size: 18px; }"));
    QCOMPARE(m_status->text(), QStringLiteral("Ready to search."));
    QCOMPARE(m_status->styleSheet(), QStringLiteral("color: #888; font-style: italic;"));
    QCOMPARE(m_results->styleSheet(),
             QStringLiteral("QListWidget { background-color: #1e1e1e; border: 1px solid #333; "
                            "color: #d4d4d4; font-size: 16px; outline: none; }QListWidget::item "
                            "{ padding: 15px; border-bottom: 1px solid #2d2d2d; "
                            "}QListWidget::item:hover { background-color: #2a2d2e; "
                            "}QListWidget::item:selected { background-color: #37373d; "
                            "border-left: 4px solid #007acc; }"));
    QVERIFY(m_results->hasMouseTracking());
    QCOMPARE(m_results->count(), 0);
    QVERIFY(!previewLabel());
}

void TestSearchTab::setTranslation_exactNameOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // init() selected the King James Version.
    QTest::newRow("exact name") << "Grace600"
                                << "Grace600";
    QTest::newRow("other case") << "king james version" << kKjv;
    QTest::newRow("short code") << "KJ" << kKjv;
    QTest::newRow("unknown") << "Vulgate" << kKjv;
    QTest::newRow("empty") << "" << kKjv;
}

void TestSearchTab::setTranslation_exactNameOnly()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    m_tab->setTranslation(name);
    QCOMPARE(m_translation->currentText(), expected);
    QCOMPARE(m_status->text(), QStringLiteral("Ready to search."));
}

void TestSearchTab::search_findsLiteralPhraseWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("verses"); // indices into kKjvVerses, in stored order

    QTest::newRow("LORD finds Lord and lord") << "LORD" << QList<int> {0, 1, 2};
    QTest::newRow("lower case finds upper case") << "lord" << QList<int> {0, 1, 2};
    QTest::newRow("phrase in any case, words together in order")
        << "love one another" << QList<int> {6, 7};
    QTest::newRow("phrase with trailing punctuation") << "one another;" << QList<int> {7};
    QTest::newRow("words in another order") << "another one love" << QList<int> {};
    QTest::newRow("not split into words") << "love another" << QList<int> {};
    QTest::newRow("inner blanks are literal") << "love one  another" << QList<int> {10};
    QTest::newRow("part of a word") << "hepher" << QList<int> {0};
    QTest::newRow("brackets and parentheses") << "(of [them])" << QList<int> {11};
    QTest::newRow("dollar, star, question mark") << "$5.00 *each*?" << QList<int> {11};
    QTest::newRow("alternation bar") << "yes|no" << QList<int> {11};
    QTest::newRow("caret, dot, backslash") << "^a.b\\d+" << QList<int> {11};
    QTest::newRow("percent placeholder") << "%3" << QList<int> {11};
    QTest::newRow("dot is no wildcard") << "G.d" << QList<int> {};
    QTest::newRow("class is no wildcard") << "[Ll]ord" << QList<int> {};
    QTest::newRow("star is no wildcard") << "l*rd" << QList<int> {};
    QTest::newRow("no match") << "Nebuchadnezzar" << QList<int> {};
}

void TestSearchTab::search_findsLiteralPhraseWithoutRegardToCase()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, verses);

    QList<FixtureVerse> expected;
    for (int index : verses)
        expected << kKjvVerses.at(index);

    m_tab->setQuery(query);
    QCOMPARE(rowTexts(m_results), expectedRows(expected));
    QCOMPARE(m_status->text(), found(verses.size(), query, kKjv));
    QCOMPARE(m_query->text(), query);
}

void TestSearchTab::search_rowCarriesVerseInDataRoles()
{
    m_tab->setQuery("commandment");
    QCOMPARE(m_results->count(), 1);
    const QListWidgetItem *item = m_results->item(0);
    const FixtureVerse &verse = kKjvVerses.at(7);
    QCOMPARE(item->data(256).toString(), kKjv);
    QCOMPARE(item->data(257).toInt(), 43);
    QCOMPARE(item->data(258).toInt(), 13);
    QCOMPARE(item->data(259).toInt(), 34);
    QCOMPARE(item->data(260).toString(), verse.text);
    QCOMPARE(item->data(261).toString(), QStringLiteral("John"));
    QCOMPARE(item->text(), "[John 13:34] " + verse.text);
}

void TestSearchTab::search_rowShowsWholeVerseWrappedWithHitsMarked()
{
    QCOMPARE(kHundredOne.size(), 101);
    m_tab->setQuery("MEASURE");
    QCOMPARE(rowTexts(m_results),
             (QStringList {"[Exodus 1:1] " + kHundred, "[Exodus 1:2] " + kHundredOne}));
    QCOMPARE(m_results->item(1)->data(260).toString(), kHundredOne);
    QCOMPARE(m_status->text(), found(2, "MEASURE", kKjv));
    // The list draws the row with the hit marked as written.
    QCOMPARE(markedInRow(m_results->item(1)), QStringList {"measure"});
    QCOMPARE(m_results->item(1)->data(SearchTab::RowRole).value<SearchRow>().text,
             m_results->item(1)->text());

    // A long verse in a narrow list wraps onto more lines instead of scrolling sideways.
    m_tab->setQuery("love one another");
    m_tab->resize(520, 800);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    QCOMPARE(m_results->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!m_results->horizontalScrollBar()->isVisible());
    const int line = QFontMetrics(m_results->font()).lineSpacing();
    const auto rowHeight = [&](int row) {
        return m_results->visualItemRect(m_results->item(row)).height();
    };
    QTRY_VERIFY(rowHeight(0) >= 3 * line);
    for (int row = 0; row < m_results->count(); ++row)
        QVERIFY(m_results->visualItemRect(m_results->item(row)).right()
                < m_results->viewport()->width());
    const int narrow = rowHeight(0);

    // Wider, the same verse takes fewer lines.
    m_tab->resize(1600, 800);
    QTRY_VERIFY(rowHeight(0) < narrow);
    QVERIFY(rowHeight(0) >= line);
}

void TestSearchTab::picker_showsFullNames()
{
    showTab();
    QString longest;
    for (int i = 0; i < m_translation->count(); ++i) {
        if (m_translation->itemText(i).size() > longest.size())
            longest = m_translation->itemText(i);
    }
    QCOMPARE(longest, kKjv);
    // The name itself fits, with the padding and the arrow beside it.
    QVERIFY2(m_translation->width() > m_translation->fontMetrics().horizontalAdvance(longest) + 20,
             qPrintable(QString::number(m_translation->width())));
}

void TestSearchTab::search_returnPressedRunsTrimmedQuery()
{
    QTest::keyClicks(m_query, "  Love One Another  ");
    QCOMPARE(m_results->count(), 0);
    QCOMPARE(m_status->text(), QStringLiteral("Ready to search."));

    QTest::keyClick(m_query, Qt::Key_Return);
    QCOMPARE(rowTexts(m_results), expectedRows({kKjvVerses.at(6), kKjvVerses.at(7)}));
    QCOMPARE(m_status->text(), found(2, "Love One Another", kKjv));
    // The field itself is left as typed.
    QCOMPARE(m_query->text(), QStringLiteral("  Love One Another  "));
}

void TestSearchTab::search_replacesPreviousResults()
{
    m_tab->setQuery("lord");
    QCOMPARE(m_results->count(), 3);
    m_tab->setTranslation("Grace600");
    m_tab->setQuery("lord");
    QCOMPARE(m_results->count(), 0);
    QCOMPARE(m_status->text(), found(0, "lord", "Grace600"));
}

void TestSearchTab::search_capsAt500InStoredOrder_data()
{
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("499 matches") << 499 << 499 << QString();
    QTest::newRow("exactly 500 matches") << 500 << 500 << QString();
    QTest::newRow("600 matches") << 600 << 500 << " (Showing the first 500 of 600 verses)";
}

void TestSearchTab::search_capsAt500InStoredOrder()
{
    QFETCH(int, matches);
    QFETCH(int, rows);
    QFETCH(QString, suffix);
    const QString name = QStringLiteral("Grace%1").arg(matches);

    m_tab->setTranslation(name);
    m_tab->setQuery("GRACE");
    const QList<FixtureVerse> expected = matching(graceVerses(matches), "grace").mid(0, rows);
    QCOMPARE(rowTexts(m_results), expectedRows(expected));
    // The status counts every match, also those past the cap.
    QCOMPARE(m_status->text(), found(matches, "GRACE", name) + suffix);
    QCOMPARE(m_results->item(rows - 1)->data(256).toString(), name);
}

void TestSearchTab::search_options_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QList<int>>("verses"); // indices into kKjvVerses, in stored order

    // "the" also sits inside "another" and "them".
    QTest::newRow("the, inside words")
        << "the" << false << false << QList<int> {0, 1, 3, 6, 7, 8, 9, 10, 11};
    QTest::newRow("the, whole words") << "the" << true << false << QList<int> {0, 1, 3, 6};
    QTest::newRow("the, whole words and case") << "the" << true << true << QList<int> {1, 3, 6};
    QTest::newRow("LORD, case") << "LORD" << false << true << QList<int> {0};
    QTest::newRow("Lord, case") << "Lord" << false << true << QList<int> {1};
    QTest::newRow("love, whole words leaves loveth and loved")
        << "love" << true << false << QList<int> {6, 7, 8, 9, 10};
    QTest::newRow("loveth, whole words") << "loveth" << true << false << QList<int> {6};
    QTest::newRow("part of a word, whole words") << "lov" << true << false << QList<int> {};
    QTest::newRow("phrase, whole words")
        << "love one another" << true << false << QList<int> {6, 7};
    QTest::newRow("ends in punctuation") << "one another;" << true << false << QList<int> {7};
    QTest::newRow("begins and ends in brackets")
        << "(of [them])" << true << false << QList<int> {11};
    QTest::newRow("number between signs") << "5" << true << false << QList<int> {11};
    QTest::newRow("accent mark belongs to the word") << "Sele" << true << false << QList<int> {};
    QTest::newRow("accent mark, inside words") << "Sele" << false << false << QList<int> {12};
}

void TestSearchTab::search_options()
{
    QFETCH(QString, query);
    QFETCH(bool, wholeWords);
    QFETCH(bool, matchCase);
    QFETCH(QList<int>, verses);

    QList<FixtureVerse> expected;
    for (int index : verses)
        expected << kKjvVerses.at(index);

    m_tab->findChild<QCheckBox *>("searchWholeWords")->setChecked(wholeWords);
    m_tab->findChild<QCheckBox *>("searchMatchCase")->setChecked(matchCase);
    QCOMPARE(m_status->text(), QStringLiteral("Ready to search."));
    m_tab->setQuery(query);
    QCOMPARE(rowTexts(m_results), expectedRows(expected));
    QCOMPARE(m_status->text(), found(verses.size(), query, kKjv));
}

void TestSearchTab::search_optionChangeRunsTheSearchAgain()
{
    auto *wholeWords = m_tab->findChild<QCheckBox *>("searchWholeWords");
    auto *matchCase = m_tab->findChild<QCheckBox *>("searchMatchCase");
    // Under the query field, off by default.
    const auto *row = qobject_cast<QHBoxLayout *>(m_tab->layout()->itemAt(2)->layout());
    auto *allWords = m_tab->findChild<QCheckBox *>("searchAllWords");
    QVERIFY(allWords);
    QCOMPARE(allWords->text(), QStringLiteral("All words"));
    QCOMPARE(row->indexOf(wholeWords), 0);
    QCOMPARE(row->indexOf(matchCase), 1);
    QCOMPARE(row->indexOf(allWords), 2);
    QVERIFY(!wholeWords->isChecked() && !matchCase->isChecked() && !allWords->isChecked());

    m_tab->setQuery("the");
    QCOMPARE(m_results->count(), 9);
    wholeWords->setChecked(true);
    QCOMPARE(m_results->count(), 4);
    matchCase->setChecked(true);
    QCOMPARE(m_results->count(), 3);
    QCOMPARE(m_status->text(), found(3, "the", kKjv));
    wholeWords->setChecked(false);
    matchCase->setChecked(false);
    QCOMPARE(m_results->count(), 9);

    // In this order only in John 13:36.
    m_tab->setQuery("another love");
    QCOMPARE(m_results->count(), 1);
    allWords->setChecked(true);
    QCOMPARE(m_results->count(), 5);
    QCOMPARE(m_tab->searchOptions().allWords, true);
}

void TestSearchTab::search_allWords_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QList<int>>("verses"); // indices into kKjvVerses, in stored order

    QTest::newRow("any order") << "another love" << false << false << QList<int> {6, 7, 8, 9, 10};
    QTest::newRow("any order, whole words")
        << "another love" << true << false << QList<int> {6, 7, 8, 9, 10};
    // "loveth" holds "love"; verse 10 has "Love" only.
    QTest::newRow("any order, case") << "another love" << false << true << QList<int> {6, 7, 8, 9};
    QTest::newRow("any order, case and whole words")
        << "another love" << true << true << QList<int> {7, 8, 9};
    QTest::newRow("one verse") << "shepherd LORD" << false << false << QList<int> {0};
    QTest::newRow("one word missing") << "love zzzq" << false << false << QList<int> {};
}

void TestSearchTab::search_allWords()
{
    QFETCH(QString, query);
    QFETCH(bool, wholeWords);
    QFETCH(bool, matchCase);
    QFETCH(QList<int>, verses);

    QList<FixtureVerse> expected;
    for (int index : verses)
        expected << kKjvVerses.at(index);
    m_tab->findChild<QCheckBox *>("searchAllWords")->setChecked(true);
    m_tab->findChild<QCheckBox *>("searchWholeWords")->setChecked(wholeWords);
    m_tab->findChild<QCheckBox *>("searchMatchCase")->setChecked(matchCase);
    m_tab->setQuery(query);
    QCOMPARE(rowTexts(m_results), expectedRows(expected));
    QCOMPARE(m_status->text(), found(verses.size(), query, kKjv));
}

void TestSearchTab::search_apostrophesAndQuotationMarksMatchEachOther_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QList<int>>("verses"); // indices into kWebVerses
    QTest::addColumn<QString>("marked"); // what the first row marks

    const QString dont = QStringLiteral("Don\u2019t");
    QTest::newRow("straight finds printed and straight")
        << "don't" << false << QList<int> {1, 3} << dont;
    QTest::newRow("printed finds printed and straight")
        << QStringLiteral("don\u2019t") << false << QList<int> {1, 3} << dont;
    QTest::newRow("modifier letter apostrophe")
        << QStringLiteral("DON\u02bcT") << true << QList<int> {1, 3} << dont;
    QTest::newRow("possessive") << "LORD's hand" << true << QList<int> {1}
                                << QStringLiteral("LORD\u2019s hand");
    QTest::newRow("apostrophe ends a whole word") << "don" << true << QList<int> {1, 3} << "Don";
    QTest::newRow("straight quotation mark")
        << "\"be strong" << false << QList<int> {2} << QStringLiteral("\u201cBe strong");
    QTest::newRow("other marks are no apostrophe") << "don`t" << false << QList<int> {} << "";
}

void TestSearchTab::search_apostrophesAndQuotationMarksMatchEachOther()
{
    QFETCH(QString, query);
    QFETCH(bool, wholeWords);
    QFETCH(QList<int>, verses);
    QFETCH(QString, marked);

    QList<FixtureVerse> expected;
    for (int index : verses)
        expected << kWebVerses.at(index);
    m_tab->setTranslation(kWeb);
    m_tab->findChild<QCheckBox *>("searchWholeWords")->setChecked(wholeWords);
    m_tab->setQuery(query);
    QCOMPARE(rowTexts(m_results), expectedRows(expected));
    QCOMPARE(m_status->text(), found(verses.size(), query, kWeb));
    if (!expected.isEmpty()) {
        QCOMPARE(markedInRow(m_results->item(0)).value(0), marked);
    }
}

void TestSearchTab::options_visibleOnTheDarkStyle()
{
    // The main window's style for every widget, as the tab gets it there.
    QWidget window;
    window.setStyleSheet("QWidget { background-color: #1e1e1e; color: #d4d4d4; }");
    auto *layout = new QVBoxLayout(&window);
    auto *tab = new SearchTab(&window);
    layout->addWidget(tab);
    window.resize(1000, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QColor background(0x1e, 0x1e, 0x1e);
    // The strongest contrast against the background inside the box's indicator.
    const auto strongest = [&](QCheckBox *box) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage image = box->grab().toImage();
        double best = 1.0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                best = qMax(best, TestUtil::contrastRatio(image.pixelColor(x, y), background));
        return best;
    };

    for (const char *name : {"searchWholeWords", "searchMatchCase"}) {
        auto *box = tab->findChild<QCheckBox *>(name);
        QVERIFY(box && box->isVisible());
        box->setChecked(false);
        const QImage unchecked = box->grab().toImage();
        QVERIFY2(strongest(box) >= 3.0, name);
        box->setChecked(true);
        QVERIFY2(strongest(box) >= 3.0, name);
        // Checked and unchecked must look different.
        QVERIFY(box->grab().toImage() != unchecked);
    }
}

void TestSearchTab::statusText_trueCountWithThousandsSeparator_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("status");

    QTest::newRow("all shown") << 12 << 12 << "Found 12 results for 'the' in KJV.";
    QTest::newRow("none") << 0 << 0 << "Found 0 results for 'the' in KJV.";
    QTest::newRow("exactly the cap") << 500 << 500 << "Found 500 results for 'the' in KJV.";
    QTest::newRow("past the cap")
        << 3912 << 500
        << "Found 3,912 results for 'the' in KJV. (Showing the first 500 of 3,912 verses)";
    QTest::newRow("millions")
        << 1234567 << 500
        << "Found 1,234,567 results for 'the' in KJV. (Showing the first 500 of 1,234,567 "
           "verses)";
}

void TestSearchTab::statusText_trueCountWithThousandsSeparator()
{
    QFETCH(int, total);
    QFETCH(int, shown);
    QFETCH(QString, status);
    // Whatever the machine's own locale says.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = searchStatusText(total, shown, "the", "KJV");
    QLocale::setDefault(before);
    QCOMPARE(text, status);
}

void TestSearchTab::search_emptyOrBlankQueryChangesNothing()
{
    // Before any search.
    m_tab->setQuery(QString());
    QCOMPARE(m_results->count(), 0);
    QCOMPARE(m_status->text(), QStringLiteral("Ready to search."));

    m_tab->setQuery("lord");
    const QStringList rows = rowTexts(m_results);
    const QString status = m_status->text();
    QCOMPARE(rows.size(), 3);

    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
        m_tab->setQuery(blank);
        QCOMPARE(rowTexts(m_results), rows);
        QCOMPARE(m_status->text(), status);
        QCOMPARE(m_query->text(), blank);
    }
    QTest::keyClick(m_query, Qt::Key_Return);
    QCOMPARE(rowTexts(m_results), rows);
    QCOMPARE(m_status->text(), status);
}

void TestSearchTab::search_translationMissingFromStore_showsError()
{
    m_tab->setQuery("lord");
    QCOMPARE(m_results->count(), 3);

    // A picker entry the store does not hold.
    m_translation->addItem("Missing Version");
    m_tab->setTranslation("Missing Version");
    m_tab->setQuery("lord");
    QCOMPARE(m_results->count(), 0);
    QCOMPARE(m_status->text(), QStringLiteral("Error: Translation not found."));
}

void TestSearchTab::doubleClick_emitsVerseWithQueryAsEdited()
{
    showTab();
    QSignalSpy spy(m_tab.get(), &SearchTab::verseSelected);
    m_tab->setQuery("  love one another ");
    QCOMPARE(m_results->count(), 2);

    // Edited after the search: the signal carries the field as it reads now, untrimmed.
    m_query->setText("  charity ");
    doubleClick(rowPoint(1));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QVariantList {kKjv, 43, 13, 34, QStringLiteral("  charity ")}));

    m_query->clear();
    doubleClick(rowPoint(0));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1), (QVariantList {kKjv, 45, 13, 8, QString()}));
}

void TestSearchTab::preview_followsRowsAndStaysWithoutTimeout()
{
    showTab();
    m_tab->setQuery("lord");
    QCOMPARE(m_results->count(), 3);
    QWidget *viewport = m_results->viewport();

    // First row.
    QTest::mouseMove(viewport, rowPoint(0));
    QTRY_VERIFY(previewLabel());
    QLabel *preview = previewLabel();
    QTRY_VERIFY(preview->isVisible());
    QVERIFY(preview->windowFlags().testFlags(Qt::ToolTip | Qt::FramelessWindowHint
                                             | Qt::WindowStaysOnTopHint));
    QCOMPARE(preview->parent(), nullptr);
    QCOMPARE(preview->textFormat(), Qt::RichText);
    QVERIFY(preview->wordWrap());
    QCOMPARE(preview->maximumWidth(), 520);
    QCOMPARE(preview->styleSheet(),
             QStringLiteral("QLabel { background: #252526; color: #d4d4d4; border: 1px solid "
                            "#3e3e42; padding: 0px; }"));
    QCOMPARE(preview->text(),
             QStringLiteral("<div style='background: #252526; color: #d4d4d4; border: 1px solid "
                            "#3e3e42; padding: 15px; max-width: 500px; font-size: 16px;'><b "
                            "style='color: #569cd6;'>Genesis 1:1 (King James Version)</b><br/>"
                            "<br/>")
                 + kKjvVerses.at(0).text + QStringLiteral("</div>"));
    const QPoint firstPos = viewport->mapToGlobal(rowPoint(0)) + QPoint(15, 15);
    QCOMPARE(preview->pos(), firstPos);

    // Within the same row the preview stays where it first appeared.
    QTest::mouseMove(viewport, rowPoint(0, 60));
    QCOMPARE(preview->pos(), firstPos);
    QVERIFY(preview->isVisible());

    // No timeout, unlike a standard tooltip.
    QTest::qWait(2500);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->pos(), firstPos);

    // The next row moves it and shows that verse; the same label is reused.
    QTest::mouseMove(viewport, rowPoint(1, 20));
    QCOMPARE(previewLabel(), preview);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->pos(), viewport->mapToGlobal(rowPoint(1, 20)) + QPoint(15, 15));
    QVERIFY(preview->text().contains("Genesis 1:2 (King James Version)"));
    QVERIFY(preview->text().contains(kKjvVerses.at(1).text));

    // Empty space below the rows hides it; the first row shows it again.
    const QRect last = m_results->visualItemRect(m_results->item(2));
    QVERIFY(last.bottom() + 20 < viewport->height());
    QTest::mouseMove(viewport, QPoint(last.left() + 40, last.bottom() + 20));
    QVERIFY(!preview->isVisible());
    QTest::mouseMove(viewport, rowPoint(0, 10));
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->pos(), viewport->mapToGlobal(rowPoint(0, 10)) + QPoint(15, 15));
}

void TestSearchTab::preview_hiddenWhenPointerLeavesList()
{
    showTab();
    m_tab->setQuery("lord");
    QWidget *viewport = m_results->viewport();

    QTest::mouseMove(viewport, rowPoint(2));
    QTRY_VERIFY(previewLabel());
    QLabel *preview = previewLabel();
    QTRY_VERIFY(preview->isVisible());

    // Out of the list, onto the title.
    QTest::mouseMove(m_tab.get(), QPoint(60, 50));
    QTRY_VERIFY(!preview->isVisible());

    // The hovered row was forgotten: coming back to the same row shows it again.
    QTest::mouseMove(viewport, rowPoint(2));
    QTRY_VERIFY(preview->isVisible());
    QVERIFY(preview->text().contains(kKjvVerses.at(2).text));

    // A new search drops the rows the preview belonged to.
    m_tab->setQuery("shepherd");
    QVERIFY(!preview->isVisible());
}

void TestSearchTab::findVerses_limitAndEmptyQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("capped");

    QTest::newRow("below the limit") << "lord" << 5 << 3 << 3 << false;
    QTest::newRow("exactly at the limit") << "lord" << 3 << 3 << 3 << false;
    QTest::newRow("over the limit") << "lord" << 2 << 2 << 3 << true;
    QTest::newRow("no room at all") << "lord" << 0 << 0 << 3 << true;
    QTest::newRow("no match") << "zzz" << 5 << 0 << 0 << false;
    QTest::newRow("empty query matches every verse")
        << "" << 500 << int(kKjvVerses.size()) << int(kKjvVerses.size()) << false;
}

void TestSearchTab::findVerses_limitAndEmptyQuery()
{
    QFETCH(QString, query);
    QFETCH(int, limit);
    QFETCH(int, hits);
    QFETCH(int, total);
    QFETCH(bool, capped);

    const BibleTranslation *translation = BibleManager::instance()->getTranslation(kKjv);
    QVERIFY(translation);
    const VerseSearchResult result = findVerses(*translation, query, limit);
    QCOMPARE(result.hits.size(), hits);
    QCOMPARE(result.total, total);
    QCOMPARE(result.capped, capped);
    for (const VerseHit &hit : result.hits)
        QVERIFY(hit.verse->text.contains(query, Qt::CaseInsensitive));
}

void TestSearchTab::allTranslations_everyTranslationInOrderCountedTogether_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("wholeWords");
    QTest::newRow("phrase in two translations") << "love one another" << false;
    QTest::newRow("one letter, past the cap") << "o" << false;
    QTest::newRow("word in 1599 verses, past the cap") << "GRACE" << false;
    QTest::newRow("letters outside ASCII") << QStringLiteral("CORAZ\u00d3N") << false;
    QTest::newRow("whole words") << "love" << true;
    QTest::newRow("nothing anywhere") << "zzzq" << false;
}

void TestSearchTab::allTranslations_everyTranslationInOrderCountedTogether()
{
    QFETCH(QString, query);
    QFETCH(bool, wholeWords);
    m_tab->findChild<QCheckBox *>("searchWholeWords")->setChecked(wholeWords);
    m_tab->findChild<QCheckBox *>("searchAllTranslations")->setChecked(true);
    m_tab->setQuery(query);
    QTRY_VERIFY(m_status->text() != QLatin1String("Searching..."));

    // In the store's order, each translation's verses in stored order, 500 rows in all.
    const QList<QPair<QString, QList<FixtureVerse>>> translations = {{"Grace499", graceVerses(499)},
                                                                     {"Grace500", graceVerses(500)},
                                                                     {"Grace600", graceVerses(600)},
                                                                     {kKjv, kKjvVerses},
                                                                     {kWeb, kWebVerses}};
    QStringList rows;
    int total = 0;
    for (const auto &[name, verses] : translations) {
        QList<FixtureVerse> hits;
        const QRegularExpression word("\\b" + QRegularExpression::escape(query) + "\\b",
                                      QRegularExpression::CaseInsensitiveOption);
        for (const FixtureVerse &v : verses) {
            if (wholeWords ? v.text.contains(word) : v.text.contains(query, Qt::CaseInsensitive))
                hits << v;
        }
        total += int(hits.size());
        rows << expectedRowsIn(hits, name);
    }
    QCOMPARE(rowTexts(m_results), rows.mid(0, 500));
    QCOMPARE(
        m_status->text(),
        searchStatusText(total, int(qMin(rows.size(), qsizetype(500))), query, "all translations"));
    // The row keeps its own translation for the preview and for opening it.
    for (int row = 0; row < m_results->count(); ++row)
        QVERIFY(rowTexts(m_results).at(row).contains(
            ", " + m_results->item(row)->data(SearchTab::TranslationRole).toString() + "]"));
}

void TestSearchTab::allTranslations_rowsArrivePerTranslation()
{
    m_tab->setPassBudget(0);
    m_tab->findChild<QCheckBox *>("searchAllTranslations")->setChecked(true);
    m_tab->setQuery("grace");
    // The first translation at once, the others on later passes of the event loop.
    QCOMPARE(m_results->count(), 499);
    QCOMPARE(m_status->text(), QStringLiteral("Searching..."));
    QTRY_COMPARE(m_results->count(), 500);
    QTRY_COMPARE(m_status->text(),
                 QStringLiteral("Found 1,599 results for 'grace' in all translations. (Showing "
                                "the first 500 of 1,599 verses)"));
    QCOMPARE(m_results->item(499)->data(SearchTab::TranslationRole).toString(),
             QStringLiteral("Grace500"));
}

void TestSearchTab::allTranslations_newSearchGivesUpTheRunningOne()
{
    m_tab->setPassBudget(0);
    m_tab->findChild<QCheckBox *>("searchAllTranslations")->setChecked(true);
    m_tab->setQuery("grace");
    QCOMPARE(m_status->text(), QStringLiteral("Searching..."));
    m_tab->setQuery("heavens");
    QTRY_COMPARE(m_status->text(),
                 QStringLiteral("Found 1 results for 'heavens' in all translations."));
    // Nothing of the first search turns up afterwards.
    QTest::qWait(50);
    QCOMPARE(rowTexts(m_results), expectedRowsIn({kWebVerses.at(0)}, kWeb));
    QCOMPARE(m_status->text(),
             QStringLiteral("Found 1 results for 'heavens' in all translations."));

    // Back to one translation while a search over all runs: that one answers.
    m_tab->setQuery("grace");
    m_tab->findChild<QCheckBox *>("searchAllTranslations")->setChecked(false);
    QCOMPARE(m_status->text(), found(0, "grace", kKjv));
    QTest::qWait(50);
    QCOMPARE(m_results->count(), 0);
    QCOMPARE(m_status->text(), found(0, "grace", kKjv));
}

void TestSearchTab::allTranslations_doubleClickOpensTheRowsTranslation()
{
    showTab();
    QSignalSpy spy(m_tab.get(), &SearchTab::verseSelected);
    m_tab->findChild<QCheckBox *>("searchAllTranslations")->setChecked(true);
    m_tab->setQuery("love one another");
    QTRY_COMPARE(m_results->count(), 4);
    QTRY_VERIFY(m_status->text() != QLatin1String("Searching..."));

    doubleClick(rowPoint(0));
    doubleClick(rowPoint(3));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0), (QVariantList {kKjv, 45, 13, 8, QStringLiteral("love one another")}));
    QCOMPARE(spy.at(1), (QVariantList {kWeb, 62, 4, 7, QStringLiteral("love one another")}));

    // The preview names the row's translation too.
    QTest::mouseMove(m_results->viewport(), rowPoint(3));
    QTRY_VERIFY(previewLabel() && previewLabel()->isVisible());
    QVERIFY(previewLabel()->text().contains("1 John 4:7 (WEB)"));
}

void TestSearchTab::allTranslations_optionRunsAgainAndSetsPickerAside()
{
    auto *all = m_tab->findChild<QCheckBox *>("searchAllTranslations");
    QVERIFY(all);
    QCOMPARE(all->text(), QStringLiteral("All translations"));
    const auto *row = qobject_cast<QHBoxLayout *>(m_tab->layout()->itemAt(2)->layout());
    QCOMPARE(row->indexOf(all), 3);
    QVERIFY(!all->isChecked());
    QVERIFY(m_translation->isEnabled());

    m_tab->setQuery("love one another");
    QCOMPARE(m_results->count(), 2);
    all->setChecked(true);
    QVERIFY(!m_translation->isEnabled());
    QTRY_COMPARE(m_status->text(),
                 QStringLiteral("Found 4 results for 'love one another' in all translations."));
    all->setChecked(false);
    QVERIFY(m_translation->isEnabled());
    QCOMPARE(m_results->count(), 2);
    QCOMPARE(m_status->text(), found(2, "love one another", kKjv));
}

void TestSearchTab::allTranslations_allWords()
{
    m_tab->findChild<QCheckBox *>("searchAllWords")->setChecked(true);
    m_tab->findChild<QCheckBox *>("searchAllTranslations")->setChecked(true);
    m_tab->setQuery("another LOVE");
    QTRY_VERIFY(m_status->text() != QLatin1String("Searching..."));

    const QStringList rows = expectedRowsIn(holdingAll(kKjvVerses, "another LOVE"), kKjv)
        + expectedRowsIn(holdingAll(kWebVerses, "another LOVE"), kWeb);
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rowTexts(m_results), rows);
    QCOMPARE(m_status->text(),
             QStringLiteral("Found 7 results for 'another LOVE' in all translations."));
    // Each word is marked in the row, wherever it stands.
    QCOMPARE(m_results->item(6)->text(),
             QStringLiteral("[1 John 4:7, WEB] Beloved, let us love one another, for love is of "
                            "God."));
    QCOMPARE(markedInRow(m_results->item(6)), (QStringList {"love", "love", "another", "love"}));
}

void TestSearchTab::searchRun_budgetDecidesHowMuchRunsPerPass_data()
{
    QTest::addColumn<int>("budget");
    QTest::addColumn<bool>("doneAtOnce");
    QTest::newRow("one translation per pass") << 0 << false;
    QTest::newRow("every translation in one long pass") << 60000 << true;
}

void TestSearchTab::searchRun_budgetDecidesHowMuchRunsPerPass()
{
    QFETCH(int, budget);
    QFETCH(bool, doneAtOnce);
    SearchRun run;
    run.setPassBudget(budget);
    QStringList reported;
    connect(&run, &SearchRun::found, &run,
            [&reported](const QString &name, const VerseSearchResult &result) {
                reported << QStringLiteral("%1:%2").arg(name).arg(result.hits.size());
            });
    QSignalSpy finished(&run, &SearchRun::finished);

    run.start("grace", {}, BibleManager::instance()->getTranslationNames(), 500);
    QCOMPARE(reported.size(), doneAtOnce ? 2 : 1);
    QCOMPARE(finished.size(), doneAtOnce ? 1 : 0);
    QCOMPARE(run.isRunning(), !doneAtOnce);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!run.isRunning());
    // Past the limit translations are only counted; those without verses are not reported.
    QCOMPARE(reported, (QStringList {"Grace499:499", "Grace500:1"}));
    QCOMPARE(finished.at(0), (QVariantList {1599, 500}));
}

void TestSearchTab::searchRun_cancelledOrDeletedRunReportsNothingMore()
{
    SearchRun run;
    run.setPassBudget(0);
    QSignalSpy found(&run, &SearchRun::found);
    QSignalSpy finished(&run, &SearchRun::finished);
    run.start("grace", {}, BibleManager::instance()->getTranslationNames(), 500);
    QCOMPARE(found.size(), 1);
    run.cancel();
    QVERIFY(!run.isRunning());
    QTest::qWait(50);
    QCOMPARE(found.size(), 1);
    QCOMPARE(finished.size(), 0);

    // A listener that deletes the run while it reports ends it there.
    auto *doomed = new SearchRun;
    doomed->setPassBudget(60000);
    QPointer<SearchRun> watch(doomed);
    int reports = 0;
    connect(doomed, &SearchRun::found, this, [&reports, doomed] {
        ++reports;
        delete doomed;
    });
    doomed->start("grace", {}, BibleManager::instance()->getTranslationNames(), 500);
    QVERIFY(!watch);
    QTest::qWait(50);
    QCOMPARE(reports, 1);
}

void TestSearchTab::openedReader_marksHitsWithTheSearchOptions()
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The notes store settles in the working directory.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home.path()));
    Dialogs::setScripted(true);
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).clear();
    {
        MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
        auto *sidebar = window.findChild<LibrarySidebar *>();
        QVERIFY(tabs && sidebar);
        sidebar->setBibleVersion(kKjv);
        sidebar->triggerSearch(QStringLiteral("another love"));
        auto *search = qobject_cast<SearchTab *>(tabs->currentWidget());
        QVERIFY(search);
        search->findChild<QCheckBox *>("searchAllWords")->setChecked(true);
        search->findChild<QCheckBox *>("searchWholeWords")->setChecked(true);
        auto *results = search->findChild<QListWidget *>("searchResults");
        QCOMPARE(results->count(), 5);
        QCOMPARE(results->item(1)->data(SearchTab::VerseRole).toInt(), 34);

        // What a double-click on John 13:34 asks for.
        emit search->verseSelected(kKjv, 43, 13, 34, QStringLiteral("another love"));
        auto *reader = qobject_cast<BibleReader *>(tabs->currentWidget());
        QVERIFY(reader);
        QCOMPARE(reader->chapter(), 13);
        auto *page = reader->findChild<QTextBrowser *>();
        QVERIFY(page);
        // Each word on its own, as whole words: "loved" in verse 34 is not marked.
        QCOMPARE(markedTexts(page->document()),
                 (QStringList {"love", "another", "love", "another", "another", "love", "Love",
                               "another"}));
    }
    QVERIFY(QDir::setCurrent(before));
}

void TestSearchTab::everything_groupsByKindWithSnippetsAndOpensThePlace()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("commentaries/Notes.xml"),
                      "<commentary module=\"Notes\" name=\"Study Notes\"><entry book=\"43\" "
                      "chapter=\"13\" verse=\"34\" to=\"35\">&lt;p&gt;To love one another is "
                      "the new commandment.&lt;/p&gt;</entry></commentary>"));
    // The King James Version alone: the WEB words the verse alike.
    QVERIFY(QDir().mkpath(dir.filePath("bibles")));
    QVERIFY(QFile::copy(m_dataDir.filePath("bibles/EnglishKJBible.xml"),
                        dir.filePath("bibles/EnglishKJBible.xml")));
    ShelfIndex::Shelf shelf;
    shelf.bibleFolders = {dir.filePath("bibles")};
    shelf.commentaryFolders = {dir.filePath("commentaries")};
    shelf.notes.insert("John|13|34", UserNote {"John", 13, 34, "Commandment sermon", {}, 0});
    ShelfIndex index(dir.filePath("index"));
    index.setShelf(shelf);
    QSignalSpy ready(&index, &ShelfIndex::ready);
    index.build();
    QVERIFY(ready.wait(60000));

    m_tab->setShelfIndex(&index);
    auto *everything = m_tab->findChild<QCheckBox *>("searchEverything");
    QVERIFY(everything);
    QCOMPARE(everything->text(), QStringLiteral("Search everything"));
    everything->setChecked(true);
    // The verse options belong to the search of one or all translations.
    QVERIFY(!m_translation->isEnabled());
    QVERIFY(!m_tab->findChild<QCheckBox *>("searchWholeWords")->isEnabled());
    QSignalSpy opened(m_tab.get(), &SearchTab::placeSelected);
    m_tab->setQuery("commandment");

    // A heading per kind, Bible first, then the hits under it.
    QStringList rows;
    for (int i = 0; i < m_results->count(); ++i)
        rows << m_results->item(i)->text().section(QStringLiteral("  "), 0, 0);
    QCOMPARE(rows,
             (QStringList {"Bible (about 1)", "John 13:34 (KJV)", "Commentaries (about 1)",
                           "Notes: John 13:34-35", "My notes (about 1)", "John 13:34"}));
    QCOMPARE(m_status->text(),
             QStringLiteral("Found about 3 results for 'commandment' on the whole shelf."));

    // The hit is drawn as a verse row is: its title in the reference's colour, the word marked.
    const SearchRow row = m_results->item(3)->data(SearchTab::RowRole).value<SearchRow>();
    QCOMPARE(row.text.left(row.referenceLength), QStringLiteral("Notes: John 13:34-35"));
    QCOMPARE(row.hits.size(), 1);
    QCOMPARE(row.text.mid(row.hits.first().start, row.hits.first().length),
             QStringLiteral("commandment"));

    showTab();
    doubleClick(rowPoint(2)); // a heading opens nothing
    QCOMPARE(opened.count(), 0);
    doubleClick(rowPoint(3));
    QCOMPARE(opened.count(), 1);
    const auto place = opened.at(0).at(0).value<ShelfIndex::Place>();
    QCOMPARE(place.kind, ShelfIndex::Kind::Commentary);
    QCOMPARE(place.source, QStringLiteral("Study Notes"));
    QCOMPARE(QList<int>({place.book, place.chapter, place.verse, place.lastVerse}),
             QList<int>({43, 13, 34, 35}));
    QCOMPARE(opened.at(0).at(1).toString(), QStringLiteral("commandment"));

    // Bad syntax: the index's message, no rows.
    m_tab->setQuery("commandment AND");
    QCOMPARE(m_results->count(), 0);
    QVERIFY(m_status->text().startsWith(QStringLiteral("The search could not be read")));

    // Back to the translations: the picker and the verse search return.
    everything->setChecked(false);
    QVERIFY(m_translation->isEnabled());
    m_tab->setQuery("love one another");
    QCOMPARE(m_results->count(), 2);
    m_tab->setShelfIndex(nullptr);
}

void TestSearchTab::everything_progressLineWhileTheIndexBuilds()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("bibles")));
    QVERIFY(QFile::copy(m_dataDir.filePath("bibles/EnglishKJBible.xml"),
                        dir.filePath("bibles/EnglishKJBible.xml")));
    ShelfIndex::Shelf shelf;
    shelf.bibleFolders = {dir.filePath("bibles")};
    ShelfIndex index(dir.filePath("index"));
    index.setShelf(shelf);
    m_tab->setShelfIndex(&index);
    m_tab->setSearchesEverything(true);
    QVERIFY(m_tab->searchesEverything());

    // The tab hears of the progress first; what it shows then is collected here.
    QStringList shown;
    connect(&index, &ShelfIndex::progress, this, [&] { shown << m_status->text(); });
    QSignalSpy ready(&index, &ShelfIndex::ready);
    index.build();
    QVERIFY(ready.wait(60000));
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(),
             QStringLiteral("Building the search index: 1 of 2 read (EnglishKJBible)..."));
    QCOMPARE(m_status->text(), QStringLiteral("The search index is ready."));
    m_tab->setShelfIndex(nullptr);
}

void TestSearchTab::shelfPlaces_eachKindGoesWhereItOpens_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("asked"); // what the tabs were asked for
    using K = ShelfIndex::Kind;
    QTest::newRow("note") << int(K::Note) << "chapter:King James Version|43|13|34";
    QTest::newRow("dictionary") << int(K::Dictionary) << "dictionary:Easton|regeneration";
    QTest::newRow("sermon") << int(K::Sermon) << "sermon:/sermons/Easter.odt";
    QTest::newRow("commentary") << int(K::Commentary) << "commentary tab:Study Notes|43|13|34";
}

// The one function that opens a place of the shelf, for a search hit and a source the AI
// cites alike: each kind goes where it opens.
void TestSearchTab::shelfPlaces_eachKindGoesWhereItOpens()
{
    QFETCH(int, kind);
    QFETCH(QString, asked);
    TabContainer tabs;
    QStringList seen;
    tabs.registerKind(WorkspaceTab::Kind::Commentary,
                      [&seen](const WorkspaceTab &entry, TabContainer *) -> TabPage * {
                          seen << QStringLiteral("commentary tab:%1|%2|%3|%4")
                                      .arg(entry.place.value("commentary"))
                                      .arg(entry.book)
                                      .arg(entry.chapter)
                                      .arg(entry.place.value("verse"));
                          return nullptr;
                      });
    connect(&tabs, &TabContainer::chapterRequested, this,
            [&seen](const QString &translation, int book, int chapter, int verse) {
                seen << QStringLiteral("chapter:%1|%2|%3|%4")
                            .arg(translation)
                            .arg(book)
                            .arg(chapter)
                            .arg(verse);
            });
    connect(&tabs, &TabContainer::dictionaryEntryRequested, this,
            [&seen](const QString &dictionary, const QString &term) {
                seen << "dictionary:" + dictionary + "|" + term;
            });
    connect(&tabs, &TabContainer::sermonRequested, this,
            [&seen](const QString &path) { seen << "sermon:" + path; });

    ShelfIndex::Place place;
    place.kind = ShelfIndex::Kind(kind);
    place.book = 43;
    place.chapter = 13;
    place.verse = 34;
    place.lastVerse = 35;
    if (place.kind == ShelfIndex::Kind::Dictionary) {
        place.source = "Easton";
        place.key = "regeneration";
    } else if (place.kind == ShelfIndex::Kind::Sermon) {
        place.source = "/sermons/Easter.odt";
    } else if (place.kind == ShelfIndex::Kind::Commentary) {
        place.source = "Study Notes";
    }
    ShelfPlaces::open(&tabs, place, "regeneration", "King James Version");
    QCOMPARE(seen, QStringList {asked});
    // Without tabs nothing happens.
    ShelfPlaces::open(nullptr, place, "regeneration", "King James Version");
    QCOMPARE(seen.size(), 1);
}

// In the window, a source the AI cites opens through the same opener; "Use my shelf" is
// remembered from one run to the next.
void TestSearchTab::shelfPlaces_aiCitationOpensInTheWindowAndShelfChoiceKept()
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home.path()));
    Dialogs::setScripted(true);
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).clear();
    {
        MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
        auto *sidebar = window.findChild<LibrarySidebar *>();
        auto *ai = window.findChild<AiHelper *>();
        QVERIFY(tabs && sidebar && ai);
        sidebar->setBibleVersion(kKjv);
        auto *useShelf = ai->findChild<QCheckBox *>("aiUseShelfCheck");
        QVERIFY(useShelf && useShelf->isChecked());

        // A note on John 13:34, cited by the AI, opens at its verse.
        ShelfIndex::Place note;
        note.kind = ShelfIndex::Kind::Note;
        note.book = 43;
        note.chapter = 13;
        note.verse = 34;
        emit ai->shelfPlaceRequested(note, QStringLiteral("commandment"));
        auto *reader = qobject_cast<BibleReader *>(tabs->currentWidget());
        QVERIFY(reader);
        QCOMPARE(reader->book(), 43);
        QCOMPARE(reader->chapter(), 13);

        useShelf->click();
        QVERIFY(!ai->usesShelf());
    }
    {
        QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
        QVERIFY(!Preferences::load(settings).useShelf);
    }
    {
        MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
        QVERIFY(!window.findChild<AiHelper *>()->usesShelf());
    }
    QVERIFY(QDir::setCurrent(before));
}

QTEST_MAIN(TestSearchTab)
#include "tst_searchtab.moc"
