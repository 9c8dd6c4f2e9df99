/*
 * Tests the dictionary panel: how it turns Bible references in dictionary text into links checked
 * against a translation, how it builds definition and preview HTML, and how it answers lookups,
 * hovers and clicks. initTestCase writes two small Bible XML files and one dictionary into
 * temporary folders and has the managers scan them, so every later test depends on that setup
 * having run first. The ESV file holds Romans and the KJV file does not, which lets a test see
 * which translation chose the links. Static helpers of DictionaryPanel are compared against exact
 * HTML, while widget tests find child views by object name and move or click the mouse on text
 * found through the helpers below. cleanup hides any tooltip so one test's preview never carries
 * into the next.
 */
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/notesfolder.h"
#include "data/references.h"
#include "support/testutil.h"
#include "views/dictionarypanel.h"

#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolTip>
#include <QtTest>

using TestUtil::writeFile;

namespace {

// Full translation names: previews and chapterRequested carry these, while initTestCase also
// checks that the short name "ESV" finds the scanned translation.
const char kEsv[] = "English Standard Version";
const char kKjv[] = "King James Version";

// Chapters up to the last one given, each holding the verses listed for it; previews look
// chapters up by position, so the ones before are written too.
QByteArray bookXml(int number, const QMap<int, QByteArray> &chapters)
{
    QByteArray xml = " <book number=\"" + QByteArray::number(number) + "\">\n";
    // QMap keeps its keys sorted, so lastKey is the highest chapter given; chapters missing from
    // the map come out as empty elements because value() returns an empty array. For example,
    // {{23, psalm23}} writes chapters 1 to 22 empty and chapter 23 with six verses, while an empty
    // map gives last = 0 and a book with no chapters.
    const int last = chapters.isEmpty() ? 0 : chapters.lastKey();
    for (int chapter = 1; chapter <= last; ++chapter) {
        xml += "  <chapter number=\"" + QByteArray::number(chapter) + "\">"
            + chapters.value(chapter) + "</chapter>\n";
    }
    return xml + " </book>\n";
}

// The text is inserted as it is, so any markup in it becomes part of the XML.
QByteArray verse(int number, const QByteArray &text)
{
    return "<verse number=\"" + QByteArray::number(number) + "\">" + text + "</verse>";
}

// Genesis 1:1, Psalms 23:1-6, John 3:15-16 (John 3:16 given), Romans 5:8 when withRomans,
// 1 Corinthians 13:4.
QByteArray bibleFixture(const QByteArray &john316, bool withRomans)
{
    // Six verses in one chapter give a whole-chapter preview more verses than it shows;
    // hover_wholeChapterPreviewsItsOpening expects verse 3 followed by an ellipsis and no verse 4.
    QByteArray psalm23;
    for (int v = 1; v <= 6; ++v)
        psalm23 += verse(v, "The Lord is my shepherd.");
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible>\n";
    // The book numbers given here are the ones chapterRequested reports later, for example 46 with
    // 1 Corinthians 13:4 and 43 with John 3:16.
    xml += bookXml(1, {{1, verse(1, "In the beginning.")}});
    xml += bookXml(19, {{23, psalm23}});
    xml += bookXml(43, {{3, verse(15, "That whosoever believeth.") + verse(16, john316)}});
    // Only the ESV file gets Romans, so switching the quotation translation to KJV must drop the
    // Romans 5:8 link.
    if (withRomans)
        xml += bookXml(45, {{5, verse(8, "But God commendeth his love.")}});
    xml += bookXml(46, {{13, verse(4, "Charity suffereth long.")}});
    return xml + "</bible>\n";
}

// Titles in mixed case; descriptions carry escaped markup, as the real files do.
const QByteArray kDictionary = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary>
 <item>
  <title>Love</title>
  <description>See John 3:16 and Rom. 5:8; in 1 Cor. 13:4 it is called charity.</description>
 </item>
 <item>
  <title>Shepherd</title>
  <description>Psalms 23; John 3</description>
 </item>
 <item>
  <title>G26</title>
  <key>agape</key>
  <description>&lt;b&gt;ἀγάπη&lt;/b&gt; from &lt;a href="strongs:G25"&gt;G25&lt;/a&gt;</description>
 </item>
 <item>
  <title>G25</title>
  <description>to love</description>
 </item>
 <item>
  <title>Faith</title>
  <description>&lt;span title='John 3:16'&gt;Trust&lt;/span&gt;, as in John 3:16.</description>
 </item>
</dictionary>
)";

// It differs from the KJV text of John 3:16, so a tooltip that contains it proves the ESV was used
// for the preview.
const QString kEsvVerse = QStringLiteral("Hand-written fixture line for the ESV.");

// Found by object name; the callers use the pointer without checking it for null.
QTextBrowser *viewOf(DictionaryPanel &panel)
{
    return panel.findChild<QTextBrowser *>(QStringLiteral("definitionView"));
}

// The hrefs of all anchors in document order, read from the character formats of each block's
// fragments.
QStringList anchorsOf(QTextBrowser *view)
{
    QStringList anchors;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            // A link's text can be split into several fragments, each with the same href, so a
            // repeat is dropped only when it follows the same href directly; two adjacent links to
            // one target would also count once.
            if (!href.isEmpty() && (anchors.isEmpty() || anchors.last() != href))
                anchors << href;
        }
    }
    return anchors;
}

// The middle of the first character of a visible text, in viewport coordinates.
QPoint pointOf(QTextBrowser *view, const QString &text)
{
    // QTextDocument::find returns a null cursor when there is no match.
    QTextCursor cursor = view->document()->find(text);
    if (cursor.isNull()) // a linked reference keeps its blanks from breaking
        cursor = view->document()->find(QString(text).replace(QLatin1Char(' '), QChar::Nbsp));
    // (-1, -1) lies outside the viewport, so a mouse move there reaches no link.
    if (cursor.isNull())
        return QPoint(-1, -1);
    // setPosition collapses the selection one character past its start, so the caret rectangle
    // sits inside the found text rather than at its leading edge, where a hover or click lands on
    // the link.
    cursor.setPosition(cursor.selectionStart() + 1);
    return view->cursorRect(cursor).center();
}

// A reference link: the target has the book's full name, the text is as written, its blanks
// no-break ones.
QString link(const QString &target, const QString &text = QString())
{
    // With no text given, the target itself is shown; for example, link("John 3:16") shows "John
    // 3:16" with a no-break blank.
    QString shown = text.isEmpty() ? target : text;
    shown.replace(QLatin1Char(' '), QChar::Nbsp);
    // The exact markup the panel is expected to produce, style included, so the comparisons are
    // string-for-string.
    return QStringLiteral("<a href='%1' style='color: #569cd6; text-decoration: none;'>%2</a>")
        .arg(target, shown);
}

// Looked up by full name; a null result would make linkReferences link nothing.
const BibleTranslation *esv()
{
    return BibleManager::instance()->getTranslation(QString::fromLatin1(kEsv));
}

} // namespace

class TestDictionaryPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void linkReferences_data();
    void linkReferences();
    void definitionHtml_fillsTemplateOrSaysNotFound_data();
    void definitionHtml_fillsTemplateOrSaysNotFound();
    void previewHtml_emptyForStoreFailures_data();
    void previewHtml_emptyForStoreFailures();
    void lookup_showsLinkedDefinitionOrNotFound_data();
    void lookup_showsLinkedDefinitionOrNotFound();
    void enter_looksUpFieldTextUntrimmed();
    void hover_previewsReferenceInEsv();
    void quotationTranslation_choosesLinksAndPreviews();
    void closestTitle_opensItsEntry();
    void lexiconLink_opensThatNumber();
    void hover_wholeChapterPreviewsItsOpening();

private:
    // These folders live as long as the test object, so the files the managers scanned stay on
    // disk through every test; the home folder also becomes the working directory and the notes
    // folder.
    QTemporaryDir m_home;
    QTemporaryDir m_bibles;
    QTemporaryDir m_dict;
};

void TestDictionaryPanel::initTestCase()
{
    // Test mode sends QStandardPaths to separate test locations, so the run does not read or write
    // the user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid() && m_bibles.isValid() && m_dict.isValid());
    QVERIFY(QDir::setCurrent(m_home.path()));
    NotesFolder::use(m_home.path());

    // Two translations with different text, so the preview shows which one it used.
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("EnglishESVBible.xml")),
                      bibleFixture(kEsvVerse.toUtf8(), true)));
    QVERIFY(writeFile(m_bibles.filePath(QStringLiteral("EnglishKJBible.xml")),
                      bibleFixture("For God so loved the world.", false)));
    // Both translations must be written before this scan, which reads the folder once.
    BibleManager::instance()->scanTranslations(m_bibles.path());
    // The full name is used elsewhere, but this check shows the short name finds the translation
    // too.
    QVERIFY(BibleManager::instance()->getTranslation(QStringLiteral("ESV")));

    // Holds five entries: Love and Faith carry references, Shepherd carries whole chapters, G26
    // has the key "agape" and escaped markup with a strongs: link to G25, and Faith's span keeps a
    // reference in its title attribute that must stay unlinked.
    QVERIFY(writeFile(m_dict.filePath(QStringLiteral("EASTON.xml")), kDictionary));
    DictionaryManager::instance()->scanDictionaries(m_dict.path());
    // Titles are in mixed case, so finding "love" shows that lookup ignores case.
    QVERIFY(!DictionaryManager::instance()->lookup(QStringLiteral("love")).isEmpty());
}

void TestDictionaryPanel::cleanup()
{
    // Tooltips are global, so one left showing would be read by the next test's QToolTip checks.
    QToolTip::hideText();
}

void TestDictionaryPanel::linkReferences_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    // "Rom." in the text becomes "Romans" in the href, while the shown text keeps the abbreviation
    // as written.
    QTest::newRow("two references")
        << QStringLiteral("see John 3:16 and Rom. 5:8")
        << QStringLiteral("see %1 and %2")
               .arg(link(QStringLiteral("John 3:16")),
                    link(QStringLiteral("Romans 5:8"), QStringLiteral("Rom. 5:8")));
    QTest::newRow("book number linked")
        << QStringLiteral("in 1 Cor. 13:4")
        << QStringLiteral("in ") + link("1 Corinthians 13:4", "1 Cor. 13:4");
    QTest::newRow("abbreviation keeps full stop")
        << QStringLiteral("Gen. 1:1") << link(QStringLiteral("Genesis 1:1"), "Gen. 1:1");
    QTest::newRow("lower case not linked")
        << QStringLiteral("john 3:16") << QStringLiteral("john 3:16");
    QTest::newRow("capitals only not linked")
        << QStringLiteral("JOHN 3:16") << QStringLiteral("JOHN 3:16");
    QTest::newRow("verse range linked whole")
        << QStringLiteral("Ps 23:1-6") << link(QStringLiteral("Psalms 23:1-6"), "Ps 23:1-6");
    // A bare verse number after a comma is taken as the same book and chapter as the reference
    // before it: "16" links to John 3:16.
    QTest::newRow("list of the same book") << QStringLiteral("John 3:15, 16")
                                           << link(QStringLiteral("John 3:15"))
            + QStringLiteral(", ") + link(QStringLiteral("John 3:16"), QStringLiteral("16"));
    // Jude is not in the Bible file and John 3 has no verse 99, so links are made only for verses
    // the translation holds.
    QTest::newRow("not in the translation stays plain")
        << QStringLiteral("Jude 1:3, John 3:99") << QStringLiteral("Jude 1:3, John 3:99");
    // A blank between book and chapter is needed for the text to count as a reference.
    QTest::newRow("no blank before chapter")
        << QStringLiteral("John3:16") << QStringLiteral("John3:16");
    QTest::newRow("empty") << QString() << QString();
    // The reference inside the attribute value is left alone; only text between tags is linked.
    QTest::newRow("markup kept, text linked")
        << QStringLiteral("<span title='John 3:16'>John 3:16</span>")
        << QStringLiteral("<span title='John 3:16'>%1</span>").arg(link("John 3:16"));
    // A "<" with no closing ">" is treated as text, and linking goes on after it.
    QTest::newRow("unclosed tag is text")
        << QStringLiteral("a < b, John 3:16")
        << QStringLiteral("a < b, ") + link(QStringLiteral("John 3:16"));
}

void TestDictionaryPanel::linkReferences()
{
    QFETCH(QString, description);
    QFETCH(QString, expected);
    // Run for every row, so the null-translation case is covered for markup, empty text and lists
    // alike.
    QCOMPARE(DictionaryPanel::linkReferences(description, esv()), expected);
    // Without a translation to check them against, nothing is linked.
    QCOMPARE(DictionaryPanel::linkReferences(description, nullptr), description);
}

void TestDictionaryPanel::definitionHtml_fillsTemplateOrSaysNotFound_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    // The term is shown in bold, then two breaks, then the description with its references linked
    // and its own markup kept.
    QTest::newRow("found")
        << QStringLiteral("love") << QStringLiteral("<i>See</i> John 3:16")
        << QStringLiteral("<div style='line-height: 1.5;'><b>love</b><br><br><i>See</i> %1</div>")
               .arg(link(QStringLiteral("John 3:16")));
    // Text that looks like a QString::arg placeholder in the term or description must come out
    // unchanged; filling the template by successive arg calls would replace the "%1" inside
    // "100%1".
    QTest::newRow("placeholders in the text stay")
        << QStringLiteral("%2") << QStringLiteral("100%1")
        << QStringLiteral("<div style='line-height: 1.5;'><b>%2</b><br><br>100%1</div>");
    // The term is HTML-escaped because it is what the user typed, while the description is markup
    // from the file and is not escaped.
    QTest::newRow("term shown as typed")
        << QStringLiteral("a<b") << QStringLiteral("x")
        << QStringLiteral("<div style='line-height: 1.5;'><b>a&lt;b</b><br><br>x</div>");
    // An empty description gives the not-found line, without the term.
    QTest::newRow("not found hides the term")
        << QStringLiteral("love") << QString()
        << QStringLiteral("<i style='color: #9d9d9d;'>No definition found.</i>");
}

void TestDictionaryPanel::definitionHtml_fillsTemplateOrSaysNotFound()
{
    QFETCH(QString, term);
    QFETCH(QString, description);
    QFETCH(QString, expected);
    QCOMPARE(DictionaryPanel::definitionHtml(term, description, esv()), expected);
}

void TestDictionaryPanel::previewHtml_emptyForStoreFailures_data()
{
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("expected");

    // The heading holds the reference and the full translation name, and the preview text follows
    // as it is.
    QTest::newRow("verse") << QStringLiteral("<span>16</span> text")
                           << QStringLiteral("<div style='background: #252526; color: #d4d4d4; "
                                             "border: 1px solid #3e3e42; padding: 10px; "
                                             "max-width: 400px;'><b style='color: #569cd6;'>"
                                             "John 3:16 (English Standard Version)</b>"
                                             "<br/><br/><span>16</span> "
                                             "text</div>");
    // For these two store messages, previewHtml gives an empty string, so no tooltip is shown for
    // a failed lookup.
    QTest::newRow("reference not found") << QStringLiteral("Reference not found.") << QString();
    QTest::newRow("translation not found") << QStringLiteral("Translation not found.") << QString();
}

void TestDictionaryPanel::previewHtml_emptyForStoreFailures()
{
    QFETCH(QString, preview);
    QFETCH(QString, expected);
    QCOMPARE(DictionaryPanel::previewHtml(QStringLiteral("John 3:16"), QString::fromLatin1(kEsv),
                                          References::Preview::fromText(preview)),
             expected);
}

void TestDictionaryPanel::lookup_showsLinkedDefinitionOrNotFound_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("anchors");

    // The panel shows the "Love" page first, so each row checks that a second lookup replaces what
    // is on show, not-found pages included. "lOVE" matches the title "Love" but is shown as typed.
    QTest::newRow("found, term as passed")
        << QStringLiteral("lOVE")
        << QStringLiteral("lOVE\n\nSee John 3:16 and Rom. 5:8; in 1 Cor. 13:4 it is called "
                          "charity.")
        << QStringList {QStringLiteral("John 3:16"), QStringLiteral("Romans 5:8"),
                        QStringLiteral("1 Corinthians 13:4")};
    // The escaped markup from the file is rendered: the plain text shows "Trust", and only the
    // reference in the text becomes an anchor, not the one in the title attribute.
    QTest::newRow("markup from the file")
        << QStringLiteral("Faith") << QStringLiteral("Faith\n\nTrust, as in John 3:16.")
        << QStringList {QStringLiteral("John 3:16")};
    // With no title close to the term, no list of closest titles is shown and there are no
    // anchors.
    QTest::newRow("not found, nothing close")
        << QStringLiteral("Hope") << QStringLiteral("No definition found.") << QStringList();
    // Closest titles are links with the "entry:" prefix; a prefix ("lov") and swapped letters
    // ("Fiath") both find their title.
    QTest::newRow("not found, closest titles offered")
        << QStringLiteral("lov") << QStringLiteral("No definition found.\n\nClosest titles:\nLove")
        << QStringList {QStringLiteral("entry:Love")};
    QTest::newRow("misspelt") << QStringLiteral("Fiath")
                              << QStringLiteral("No definition found.\n\nClosest titles:\nFaith")
                              << QStringList {QStringLiteral("entry:Faith")};
}

void TestDictionaryPanel::lookup_showsLinkedDefinitionOrNotFound()
{
    QFETCH(QString, term);
    QFETCH(QString, text);
    QFETCH(QStringList, anchors);

    DictionaryPanel panel;
    // A page is already on show before the row's term is looked up.
    panel.lookup(QStringLiteral("Love"));
    panel.lookup(term);

    QTextBrowser *view = viewOf(panel);
    QCOMPARE(view->toPlainText(), text);
    QCOMPARE(anchorsOf(view), anchors);
}

void TestDictionaryPanel::enter_looksUpFieldTextUntrimmed()
{
    DictionaryPanel panel;
    panel.show();
    auto *field = panel.findChild<QLineEdit *>(QStringLiteral("lookupField"));
    QVERIFY(field);
    QCOMPARE(field->placeholderText(), QStringLiteral("Lookup term..."));
    QTextBrowser *view = viewOf(panel);

    // Typing and then pressing Return looks up whatever the field holds.
    QTest::keyClicks(field, QStringLiteral("faith"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(view->toPlainText().startsWith(QStringLiteral("faith\n")));

    // No trimming: a trailing blank is part of the term, and no title ends in one; the
    // title is offered instead.
    QTest::keyClick(field, Qt::Key_Space);
    // The field now holds "faith " with a trailing blank, which matches no title exactly.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(view->toPlainText(), QStringLiteral("No definition found.\n\nClosest titles:\nFaith"));

    // The field still holds "faith " after this call, so clearing it below is needed for the
    // empty-term case.
    panel.lookup(QStringLiteral("Love"));
    field->clear();
    // An empty term gives the bare not-found line with no closest titles, and it replaces the Love
    // page.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(view->toPlainText(), QStringLiteral("No definition found."));
}

void TestDictionaryPanel::hover_previewsReferenceInEsv()
{
    DictionaryPanel panel;
    // The panel must be shown, sized and exposed before mouse moves produce hover events and
    // tooltips; the size gives the text room so the points from pointOf fall inside the viewport.
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.lookup(QStringLiteral("Love"));
    QTextBrowser *view = viewOf(panel);
    QWidget *viewport = view->viewport();

    // An abbreviation previews under the book's full name.
    QTest::mouseMove(viewport, pointOf(view, QStringLiteral("Rom. 5:8")));
    // The tooltip appears only after the event loop has handled the hover, hence the retrying
    // check.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(),
             DictionaryPanel::previewHtml(
                 QStringLiteral("Romans 5:8"), QString::fromLatin1(kEsv),
                 References::Preview::fromText(
                     QStringLiteral("<span style='color: #9d9d9d;'>8</span> But God commendeth "
                                    "his love."))));

    QTest::mouseMove(viewport, pointOf(view, QStringLiteral("John 3:16")));
    // The tooltip is still visible from Romans 5:8, so waiting on visibility would pass too early;
    // waiting on the ESV text waits for the new preview.
    QTRY_VERIFY(QToolTip::text().contains(kEsvVerse));
    QCOMPARE(QToolTip::text(),
             DictionaryPanel::previewHtml(
                 QStringLiteral("John 3:16"), QString::fromLatin1(kEsv),
                 References::Preview::fromText(
                     QStringLiteral("<span style='color: #9d9d9d;'>16</span> ") + kEsvVerse)));

    // Leaving the link hides it; clicking a link asks for its chapter and keeps the page.
    QTest::mouseMove(viewport, pointOf(view, QStringLiteral("charity")));
    // "charity" is plain text in the Love entry, so the mouse has left every link.
    QTRY_VERIFY(!QToolTip::isVisible());
    QSignalSpy requested(&panel, &DictionaryPanel::chapterRequested);
    const QString shown = view->toPlainText();
    // Clicking a reference must not navigate the QTextBrowser: its text stays and its source stays
    // empty.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(view, QStringLiteral("1 Cor. 13:4")));
    QCOMPARE(view->toPlainText(), shown);
    QVERIFY(view->source().isEmpty());
    QCOMPARE(requested.size(), 1);
    // The signal carries the translation's full name, the book number, the chapter and the verse.
    QCOMPARE(requested.at(0), (QVariantList {QString::fromLatin1(kEsv), 46, 13, 4}));
}

void TestDictionaryPanel::quotationTranslation_choosesLinksAndPreviews()
{
    DictionaryPanel panel;
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // With no quotation translation set, previews use the ESV.
    QCOMPARE(panel.previewTranslation(), QString::fromLatin1(kEsv));
    panel.lookup(QStringLiteral("Love"));
    QTextBrowser *view = viewOf(panel);

    // The page on show is linked again: this translation has no Romans.
    panel.setQuotationTranslation(QString::fromLatin1(kKjv));
    // Setting a translation links the page on show again straight away; without Romans in the KJV,
    // only two links remain.
    QCOMPARE(anchorsOf(view),
             (QStringList {QStringLiteral("John 3:16"), QStringLiteral("1 Corinthians 13:4")}));
    QTest::mouseMove(view->viewport(), pointOf(view, QStringLiteral("John 3:16")));
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("John 3:16 (King James Version)")));
    QVERIFY(QToolTip::text().contains(QStringLiteral("For God so loved the world.")));

    QSignalSpy requested(&panel, &DictionaryPanel::chapterRequested);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      pointOf(view, QStringLiteral("John 3:16")));
    QCOMPARE(requested.size(), 1);
    // The click reports the quotation translation, not the ESV.
    QCOMPARE(requested.at(0), (QVariantList {QString::fromLatin1(kKjv), 43, 3, 16}));

    // A translation no longer installed falls back to the preferred one.
    panel.setQuotationTranslation(QStringLiteral("A Removed Translation"));
    // An unknown name falls back to the ESV, and the page is linked again with Romans 5:8
    // restored.
    QCOMPARE(panel.previewTranslation(), QString::fromLatin1(kEsv));
    QVERIFY(anchorsOf(view).contains(QStringLiteral("Romans 5:8")));
}

void TestDictionaryPanel::closestTitle_opensItsEntry()
{
    DictionaryPanel panel;
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // "fait" is not found, so the page lists "Faith" as the closest title, and the click below
    // lands on that link.
    panel.lookup(QStringLiteral("fait"));
    QTextBrowser *view = viewOf(panel);
    QSignalSpy requested(&panel, &DictionaryPanel::chapterRequested);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointOf(view, QStringLiteral("Faith")));
    QCOMPARE(view->toPlainText(), QStringLiteral("Faith\n\nTrust, as in John 3:16."));
    QCOMPARE(panel.findChild<QLineEdit *>(QStringLiteral("lookupField"))->text(),
             QStringLiteral("Faith"));
    // "entry:" links open a dictionary entry and fill the field, and they never ask for a chapter.
    QCOMPARE(requested.size(), 0);
}

void TestDictionaryPanel::lexiconLink_opensThatNumber()
{
    DictionaryPanel panel;
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // "agape" is the key of the G26 entry, not its title, and its escaped markup is rendered, so
    // the Greek word and the G25 link appear as text.
    panel.lookup(QStringLiteral("agape"));
    QTextBrowser *view = viewOf(panel);
    QVERIFY(view->toPlainText().contains(QString::fromUtf8("ἀγάπη from G25")));

    // The strongs: link looks up the number it names.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointOf(view, QStringLiteral("G25")));
    // A Strong's entry ends with the way to every occurrence of its number.
    QCOMPARE(view->toPlainText(),
             QStringLiteral("G25\n\nto love\nEvery occurrence of G25 in the Bible"));
    // Following the link also puts the number into the lookup field.
    QCOMPARE(panel.findChild<QLineEdit *>(QStringLiteral("lookupField"))->text(),
             QStringLiteral("G25"));
}

void TestDictionaryPanel::hover_wholeChapterPreviewsItsOpening()
{
    DictionaryPanel panel;
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.lookup(QStringLiteral("Shepherd"));
    QTextBrowser *view = viewOf(panel);
    // A reference with no verse is linked as a whole chapter; its href has no colon or verse.
    QCOMPARE(anchorsOf(view),
             (QStringList {QStringLiteral("Psalms 23"), QStringLiteral("John 3")}));

    QTest::mouseMove(view->viewport(), pointOf(view, QStringLiteral("Psalms 23")));
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    QVERIFY2(tip.contains(QStringLiteral("Psalms 23 (English Standard Version)")), qPrintable(tip));
    // The chapter preview ends with verse 3 followed by an ellipsis, and verse 4 is left out.
    QVERIFY(tip.contains(QStringLiteral("#9d9d9d;'>3</span> The Lord is my shepherd. \u2026")));
    QVERIFY(!tip.contains(QStringLiteral(">4</span>")));

    QSignalSpy requested(&panel, &DictionaryPanel::chapterRequested);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      pointOf(view, QStringLiteral("Psalms 23")));
    QCOMPARE(requested.size(), 1);
    // A whole chapter is requested with verse 0.
    QCOMPARE(requested.at(0), (QVariantList {QString::fromLatin1(kEsv), 19, 23, 0}));
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order, with
// initTestCase first and cleanup after each test.
QTEST_MAIN(TestDictionaryPanel)
#include "tst_dictionarypanel.moc"
