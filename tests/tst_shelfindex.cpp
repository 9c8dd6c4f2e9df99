// The full-text index over the shelf: a tiny shelf of every kind is built in the background and
// each kind is found at its place; phrases, Spanish stems, changes, a damaged index and bad
// queries.
// Xapian before Qt: it names a member "slots".
#include <xapian.h>

#include "library/shelfindex.h"
#include "sermon/odtfile.h"
#include "support/testutil.h"

#include <QDirIterator>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using TestUtil::writeFile;

namespace {

// Wraps text in one verse element with its number as an attribute; the text goes in unescaped, so
// callers pass only text without markup characters.
QByteArray verse(int number, const QByteArray &text)
{
    return "<verse number=\"" + QByteArray::number(number) + "\">" + text + "</verse>";
}

// John 3 in two translations of our own words: one English, one Spanish.
QByteArray englishBible()
{
    // Genesis 1:1 supplies "shepherd" and "kept" for the English stem row. John 3:3 and 3:4 both
    // hold "born" and "again", but only 3:3 has them side by side, so a phrase query and an
    // all-words query give different verse sets.
    return "<?xml version=\"1.0\"?><bible module=\"engTEST\" name=\"Test\">"
           "<book number=\"1\"><chapter number=\"1\">"
        + verse(1, "In the beginning the shepherd kept the sheep.")
        + "</chapter></book><book number=\"43\"><chapter number=\"3\">"
        + verse(3, "Except a man be born again, he cannot see the kingdom.")
        + verse(4, "How can a man be born when he is old? Can he enter again?")
        + "</chapter></book></bible>";
}

QByteArray spanishBible()
{
    // Verse 3 holds "nació" and verse 16 holds "amado", the targets of the two Spanish stem rows;
    // the book carries its own name, Juan.
    return "<?xml version=\"1.0\"?><bible module=\"spaTEST\" name=\"Prueba\">"
           "<book number=\"43\" name=\"Juan\"><chapter number=\"3\">"
        + verse(3, "El que no nació otra vez, no puede ver el reino.")
        + verse(16, "Porque de tal manera fue amado el mundo por su Padre.")
        + "</chapter></book></bible>";
}

// Saves a one-paragraph sermon as ODT with the given title and a fixed passage, returning
// OdtFile::write's result; the failure reason is discarded.
bool writeSermon(const QString &path, const QString &title, const QString &text)
{
    // The same document gives both the body written out and the HTML copy kept in the metadata.
    QTextDocument document;
    document.setPlainText(text);
    SermonFiles::Metadata metadata;
    metadata.title = title;
    metadata.passage = QStringLiteral("John 3:1-8");
    metadata.date = QDate(2026, 12, 14);
    metadata.html = document.toHtml();
    QString reason;
    // The sermon folders do not exist yet inside a fresh temporary directory, so the parent is
    // made before writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return OdtFile::write(&document, metadata, path, &reason);
}

// Two pages; the harbour is on the second.
bool writePdf(const QString &path)
{
    // Library books sit in a subfolder that must exist before QPdfWriter opens the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter pdf(path);
    // Both lines are drawn at the same point on their pages, so the only thing that tells them
    // apart is the page they are on.
    pdf.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&pdf);
    // An inactive painter means the PDF could not be opened; returning false lets the caller's
    // QVERIFY fail.
    if (!painter.isActive())
        return false;
    painter.drawText(QPointF(200, 400), QStringLiteral("The first page tells of mountains."));
    // Starting a new page before the second line puts "harbour" on page 2, which the search must
    // report as page 2.
    pdf.newPage();
    painter.drawText(QPointF(200, 400), QStringLiteral("The second page tells of a harbour."));
    // end() finishes writing the file, and its result is what the caller checks.
    return painter.end();
}

bool writeEpub(const QString &path)
{
    // The manifest lists two XHTML chapters and the spine orders them a then b, so the lighthouse
    // chapter is the second section; the dc:title gives the book title "Sea Stories".
    const QByteArray opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Sea Stories</dc:title>"
        "</metadata><manifest>"
        "<item id=\"a\" href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"b\" href=\"two.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "</manifest><spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>";
    // Wraps one paragraph of text in a minimal XHTML page.
    const auto chapter = [](const QByteArray &text) {
        return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>"
            + text + "</p></body></html>";
    };
    // The numeric entity in the second chapter sits between two words, so "lighthouse" is found
    // only if the entity does not join it to the next word.
    return TestUtil::zipEpub(
        path,
        {{"OEBPS/content.opf", opf},
         {"OEBPS/one.xhtml", chapter("The ship left the port.")},
         {"OEBPS/two.xhtml", chapter("A lighthouse&#160;stood on the rock.")}});
}

// Returns the first group of the given kind, or nullptr if there is none; the pointer points into
// result, so it is valid only while result is alive.
const ShelfIndex::Group *groupOf(const ShelfIndex::Result &result, ShelfIndex::Kind kind)
{
    for (const ShelfIndex::Group &group : result.groups) {
        if (group.kind == kind)
            return &group;
    }
    return nullptr;
}

// Titles of one kind's hits in the order the index returned them, or an empty list when that kind
// has no group.
QStringList titlesOf(const ShelfIndex::Result &result, ShelfIndex::Kind kind)
{
    QStringList titles;
    if (const ShelfIndex::Group *group = groupOf(result, kind)) {
        for (const ShelfIndex::Hit &hit : group->hits)
            titles << hit.title;
    }
    return titles;
}

// Returns at once when nothing is building, so it never waits for a ready signal that was already
// sent; otherwise it waits up to 60000 ms and returns false on timeout.
bool waitReady(ShelfIndex &index)
{
    if (!index.isBuilding())
        return true;
    QSignalSpy ready(&index, &ShelfIndex::ready);
    return ready.wait(60000);
}

} // namespace

// Needed so Kind can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ShelfIndex::Kind)

class TestShelfIndex : public QObject
{
    Q_OBJECT

private:
    // Holds the shared shelf and its index for every test that uses m_index; the folder is removed
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    ShelfIndex::Shelf m_shelf;
    // Built once in initTestCase and then only searched by the later tests.
    std::unique_ptr<ShelfIndex> m_index;

    // Full path under m_dir; the name may include subfolders.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so the run does not touch the user's
        // real folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(writeFile(path("bibles/EnglishKJBible.xml"), englishBible()));
        QVERIFY(writeFile(path("bibles/SpanishTest.xml"), spanishBible()));
        // The commentary body is escaped HTML, and the passages test expects it back with the tags
        // removed.
        QVERIFY(writeFile(
            path("commentaries/Scofield.xml"),
            "<?xml version=\"1.0\"?><commentary module=\"Scofield\" name=\"Scofield Notes\">"
            "<entry book=\"43\" chapter=\"3\" verse=\"3\" to=\"3\" heading=\"New birth\">"
            "&lt;p&gt;The &lt;b&gt;regeneration&lt;/b&gt; of the heart.&lt;/p&gt;</entry>"
            "</commentary>"));
        QVERIFY(writeFile(path("dict/EASTON.xml"),
                          "<?xml version=\"1.0\"?><dictionary><item><title>Regeneration</title>"
                          "<description>&lt;p&gt;The change of heart called the new "
                          "birth.&lt;/p&gt;</description></item></dictionary>"));
        // Sermons go under notes/Sermons and books under notes/library; the expected places in the
        // data rows are these paths relative to m_dir.
        QVERIFY(writeSermon(path("notes/Sermons/Easter.odt"), QStringLiteral("Easter Morning"),
                            QStringLiteral("Friends, you must be born again this morning.")));
        QVERIFY(writePdf(path("notes/library/Harbours.pdf")));
        QVERIFY(writeEpub(path("notes/library/Sea.epub")));

        m_shelf.bibleFolders = {path("bibles")};
        m_shelf.commentaryFolders = {path("commentaries")};
        m_shelf.dictionaryFolders = {path("dict")};
        // The note is keyed "John|3|3", and its expected place shows book 43, chapter 3, verse 3
        // with an empty source.
        m_shelf.notes.insert(QStringLiteral("John|3|3"),
                             UserNote {QStringLiteral("John"), 3, 3,
                                       QStringLiteral("Preach this at the Easter service."),
                                       QString(), 0});
        m_shelf.sermonsFolder = path("notes/Sermons");
        m_shelf.libraryFolder = path("notes/library");

        m_index = std::make_unique<ShelfIndex>(path("index"));
        m_index->setShelf(m_shelf);
        // The spy is made before build() so it catches even the first progress report.
        QSignalSpy progress(m_index.get(), &ShelfIndex::progress);
        m_index->build();
        // build() returns at once and works in the background, so isBuilding must already be true
        // here.
        QVERIFY(m_index->isBuilding());
        QVERIFY(waitReady(*m_index));
        QVERIFY(!progress.isEmpty());
        // The last report counts every source read: 2 Bibles, a commentary, a dictionary, the
        // notes, a sermon and 2 library books.
        QCOMPARE(progress.last().at(0).toInt(), 8);
        QCOMPARE(progress.last().at(1).toInt(), 8);
    }

    // Each row gives a query, the kind that must hold exactly one hit, its title, its place, and
    // an external tool the row needs (empty when none).
    void eachKind_foundAtItsPlace_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<ShelfIndex::Kind>("kind");
        QTest::addColumn<QString>("title");
        // Place fields joined by "|", with empty strings left empty and unset numbers shown as 0.
        QTest::addColumn<QString>("place"); // source|book|chapter|verse|key|page|anchor
        QTest::addColumn<QString>("tool");
        using K = ShelfIndex::Kind;
        // Only John 3:3 contains "kingdom", so this row expects exactly one Bible hit.
        QTest::newRow("verse") << "kingdom" << K::Bible << "John 3:3 (KJV)"
                               << "King James Version|43|3|3||0|"
                               << "";
        QTest::newRow("commentary") << "regeneration" << K::Commentary << "Scofield: John 3:3"
                                    << "Scofield Notes|43|3|3||0|"
                                    << "";
        // "regeneration" appears only in the entry's title, while "birth" in the next row appears
        // only in its description; both must find the same entry.
        QTest::newRow("dictionary by title")
            << "regeneration" << K::Dictionary << "Easton: Regeneration"
            << "Easton|0|0|0|regeneration|0|"
            << "";
        QTest::newRow("dictionary by text") << "birth" << K::Dictionary << "Easton: Regeneration"
                                            << "Easton|0|0|0|regeneration|0|"
                                            << "";
        QTest::newRow("note") << "easter" << K::Note << "John 3:3"
                              << "|43|3|3||0|"
                              << "";
        QTest::newRow("sermon") << "friends" << K::Sermon << "Easter Morning"
                                << "notes/Sermons/Easter.odt|0|0|0||0|"
                                << "";
        // A PDF hit records its page (2 here) and needs pdftotext; an EPUB hit records a section
        // anchor and needs unzip.
        QTest::newRow("pdf page") << "harbour" << K::Library << "Harbours, page 2"
                                  << "notes/library/Harbours.pdf|0|0|0||2|"
                                  << "pdftotext";
        QTest::newRow("epub chapter") << "lighthouse" << K::Library << "Sea Stories, section 2"
                                      << "notes/library/Sea.epub|0|0|0||0|c2"
                                      << "unzip";
    }

    void eachKind_foundAtItsPlace()
    {
        QFETCH(QString, query);
        QFETCH(ShelfIndex::Kind, kind);
        QFETCH(QString, title);
        QFETCH(QString, place);
        QFETCH(QString, tool);
        // Rows whose tool is not on the PATH are skipped rather than failed.
        if (!tool.isEmpty() && QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));

        const ShelfIndex::Result result = m_index->search(query);
        QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
        const ShelfIndex::Group *group = groupOf(result, kind);
        QVERIFY(group);
        QCOMPARE(group->hits.size(), 1);
        const ShelfIndex::Hit &hit = group->hits.first();
        QCOMPARE(hit.title, title);
        const ShelfIndex::Place &p = hit.place;
        QCOMPARE(p.kind, kind);
        QString source = p.source;
        // Strips the temporary folder and its separator so rows can hold relative paths; sources
        // outside it, such as a Bible name, are left as they are.
        if (source.startsWith(m_dir.path()))
            source = source.mid(m_dir.path().size() + 1);
        QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                     .arg(source)
                     .arg(p.book)
                     .arg(p.chapter)
                     .arg(p.verse)
                     .arg(p.key)
                     .arg(p.page)
                     .arg(p.anchor),
                 place);
        // The snippet marks the word asked for where its text holds it (a dictionary entry's
        // title is no part of its text).
        if (hit.snippet.contains(query, Qt::CaseInsensitive))
            QVERIFY(!hit.marks.isEmpty());
        else
            QVERIFY2(hit.marks.isEmpty() && !hit.snippet.isEmpty(), qPrintable(hit.snippet));
        if (hit.marks.isEmpty())
            return;
        // The first mark must cover exactly the query word, compared in lower case; for example,
        // "easter" marks "Easter" in "Preach this at the Easter service.".
        const TextSpan mark = hit.marks.first();
        QCOMPARE(hit.snippet.mid(mark.start, mark.length).toLower(), query);
    }

    // Groups follow the Kind order also used by the "bcdnsl" letters below. Note and Library are
    // missing here because neither holds either word.
    void groups_comeInKindOrder()
    {
        // "regeneration" is in the commentary and the dictionary, "born" in Bible and sermon.
        const ShelfIndex::Result result = m_index->search(QStringLiteral("regeneration OR born"));
        QList<ShelfIndex::Kind> kinds;
        for (const ShelfIndex::Group &group : result.groups)
            kinds << group.kind;
        QCOMPARE(
            kinds,
            (QList<ShelfIndex::Kind> {ShelfIndex::Kind::Bible, ShelfIndex::Kind::Commentary,
                                      ShelfIndex::Kind::Dictionary, ShelfIndex::Kind::Sermon}));
    }

    void phraseAndWords_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("verses");
        // Quotes demand the two words side by side, which only 3:3 has; without quotes, both words
        // must be present, which matches 3:3 and 3:4.
        QTest::newRow("phrase") << "\"born again\"" << QStringList {"John 3:3 (KJV)"};
        QTest::newRow("all words")
            << "born again" << QStringList {"John 3:3 (KJV)", "John 3:4 (KJV)"};
        // "shepherds" must reduce to the stem of "shepherd" for Genesis 1:1 to match, and the
        // expected title names the book from its number alone.
        QTest::newRow("english stem") << "kept shepherds" << QStringList {"Genesis 1:1 (KJV)"};
        // The Spanish rows pass only if the Spanish verses are stemmed as Spanish.
        QTest::newRow("spanish stem: nacido finds nació")
            << "nacido" << QStringList {"Juan 3:3 (SpanishTest)"};
        QTest::newRow("spanish stem: amados finds amado")
            << "amados" << QStringList {"Juan 3:16 (SpanishTest)"};
        // NOT removes 3:3 because it contains "kingdom", leaving 3:4.
        QTest::newRow("not") << "born NOT kingdom" << QStringList {"John 3:4 (KJV)"};
    }

    void phraseAndWords()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, verses);
        // Only Bible titles are compared, and they are sorted, so the order of hits does not
        // matter.
        QStringList found = titlesOf(m_index->search(query), ShelfIndex::Kind::Bible);
        found.sort();
        QCOMPARE(found, verses);
    }

    // Each query leaves an operator without an operand, or puts two operators in a row.
    void badQuery_givesMessageNoHits_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("AND at the end") << "born AND";
        QTest::newRow("NOT alone") << "NOT";
        QTest::newRow("two operators") << "born OR AND again";
    }

    void badQuery_givesMessageNoHits()
    {
        QFETCH(QString, query);
        const ShelfIndex::Result result = m_index->search(query);
        QVERIFY(result.groups.isEmpty());
        // A query that cannot be parsed gives no groups, and the message explains why.
        QVERIFY(result.message.startsWith(QStringLiteral("The search could not be read")));
    }

    // Words are matched if any one of them appears, and only within the kinds asked; each letter's
    // position in "bcdnsl" is cast to Kind.
    void passages_anyWordOfTheKindsAsked_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("kinds"); // letters: b c d n s l
        QTest::addColumn<QStringList>("titles"); // sorted
        QTest::newRow("any word; verses not asked for")
            << QStringList {"regeneration", "friends"} << "cdnsl"
            << QStringList {"Easter Morning", "Easton: Regeneration", "Scofield: John 3:3"};
        QTest::newRow("one kind") << QStringList {"regeneration", "friends"} << "d"
                                  << QStringList {"Easton: Regeneration"};
        // Quote marks are stripped, leaving born and again, which only the sermon holds; the
        // commentary is not matched, so neither regen* nor title:x acts as syntax.
        QTest::newRow("query syntax is only words")
            << QStringList {"\"born", "AND", "NOT", "again\"", "title:x", "regen*", "(", "-"}
            << "cdnsl" << QStringList {"Easter Morning"};
        // Every entry is only punctuation, quotes or a wildcard, so no words remain to search for.
        QTest::newRow("no words left")
            << QStringList {"--", "\"\"", "*"} << "cdnsl" << QStringList();
        QTest::newRow("no kinds") << QStringList {"regeneration"} << "" << QStringList();
    }

    void passages_anyWordOfTheKindsAsked()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, kinds);
        QFETCH(QStringList, titles);
        QList<ShelfIndex::Kind> asked;
        for (const QChar letter : kinds)
            asked << ShelfIndex::Kind(QStringLiteral("bcdnsl").indexOf(letter));
        QStringList found;
        for (const ShelfIndex::Hit &hit : m_index->passages(words, asked, 10, 400)) {
            // Every hit must belong to one of the kinds asked.
            QVERIFY(asked.contains(hit.place.kind));
            found << hit.title;
            // A short passage comes whole, the words it matched marked in it.
            if (hit.title == QLatin1String("Scofield: John 3:3")) {
                QCOMPARE(hit.snippet, QStringLiteral("The regeneration of the heart."));
                // "The " is four characters, so "regeneration" starts at 4 and is 12 long.
                QCOMPARE(hit.marks, (QList<TextSpan> {{4, 12}}));
            }
        }
        found.sort();
        QCOMPARE(found, titles);
    }

    // An index folder that was never built gives an empty list rather than an error.
    void passages_noneWithoutIndex()
    {
        QTemporaryDir dir;
        ShelfIndex index(dir.filePath("index"));
        QVERIFY(index.passages({"regeneration"}, {ShelfIndex::Kind::Commentary}, 5, 400).isEmpty());
    }

    void changes_reindexOnlyWhatChanged()
    {
        QTemporaryDir dir;
        // A second sermon is written so that later a deleted file can be told apart from an
        // unchanged one.
        const QString sermon = dir.filePath("Sermons/Advent.odt");
        const QString sermon2 = dir.filePath("Sermons/Lent.odt");
        QVERIFY(writeSermon(sermon, QStringLiteral("Advent"), QStringLiteral("Candles burn.")));
        QVERIFY(writeSermon(sermon2, QStringLiteral("Lent"), QStringLiteral("Ashes fall.")));
        QVERIFY(writeFile(dir.filePath("bibles/EnglishKJBible.xml"), englishBible()));
        ShelfIndex::Shelf shelf;
        shelf.bibleFolders = {dir.filePath("bibles")};
        shelf.sermonsFolder = dir.filePath("Sermons");
        shelf.notes.insert("John|3|3", UserNote {"John", 3, 3, "Lamp oil", QString(), 0});
        ShelfIndex index(dir.filePath("index"));
        index.setShelf(shelf);
        index.build();
        QVERIFY(waitReady(index));
        QCOMPARE(titlesOf(index.search("candles"), ShelfIndex::Kind::Sermon),
                 QStringList {"Advent"});

        // A sermon saved with new words, told by update().
        QVERIFY(writeSermon(sermon, QStringLiteral("Advent"), QStringLiteral("Stars shine.")));
        index.update(ShelfIndex::Kind::Sermon, sermon);
        QVERIFY(waitReady(index));
        QVERIFY(titlesOf(index.search("candles"), ShelfIndex::Kind::Sermon).isEmpty());
        QCOMPARE(titlesOf(index.search("stars"), ShelfIndex::Kind::Sermon), QStringList {"Advent"});

        // Notes changed.
        QMap<QString, UserNote> notes;
        notes.insert("John|3|4", UserNote {"John", 3, 4, "Wine skins", QString(), 0});
        // updateNotes replaces the whole set of notes, so the note on 3:3 disappears and the one
        // on 3:4 appears.
        index.updateNotes(notes);
        QVERIFY(waitReady(index));
        QVERIFY(titlesOf(index.search("lamp"), ShelfIndex::Kind::Note).isEmpty());
        QCOMPARE(titlesOf(index.search("wine"), ShelfIndex::Kind::Note), QStringList {"John 3:4"});

        // A sermon gone and the Bible unchanged: a build drops the one and reads nothing.
        QVERIFY(QFile::remove(sermon2));
        QSignalSpy progress(&index, &ShelfIndex::progress);
        index.build();
        QVERIFY(waitReady(index));
        QVERIFY(titlesOf(index.search("ashes"), ShelfIndex::Kind::Sermon).isEmpty());
        QCOMPARE(titlesOf(index.search("kingdom"), ShelfIndex::Kind::Bible), {"John 3:3 (KJV)"});
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(1).toInt(), 0);
    }

    void damagedIndex_isBuiltAgain_data()
    {
        QTest::addColumn<bool>("garbage");
        QTest::newRow("garbage in every file") << true;
        QTest::newRow("another format version") << false;
    }

    void damagedIndex_isBuiltAgain()
    {
        QFETCH(bool, garbage);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("bibles/EnglishKJBible.xml"), englishBible()));
        ShelfIndex::Shelf shelf;
        shelf.bibleFolders = {dir.filePath("bibles")};
        const QString folder = dir.filePath("index");
        {
            ShelfIndex index(folder);
            index.setShelf(shelf);
            index.build();
            QVERIFY(waitReady(index));
            QCOMPARE(titlesOf(index.search("kingdom"), ShelfIndex::Kind::Bible).size(), 1);
        }
        if (garbage) {
            // Every file in the index folder is overwritten with 4096 copies of one byte; the
            // counter proves at least one file was hit.
            QDirIterator files(folder, QDir::Files);
            int damaged = 0;
            for (; files.hasNext(); ++damaged)
                QVERIFY(writeFile(files.next(), QByteArray(4096, '\x5a')));
            QVERIFY(damaged > 0);
        } else {
            // As an older version of the program would have left it.
            Xapian::WritableDatabase db(folder.toStdString());
            db.set_metadata(ShelfIndex::kFormatKey, "0");
            db.commit();
        }

        ShelfIndex index(folder);
        index.setShelf(shelf);
        // Opening a damaged index must not give hits; search returns no groups and a message
        // instead.
        const ShelfIndex::Result before = index.search("kingdom");
        QVERIFY(before.groups.isEmpty());
        QVERIFY(!before.message.isEmpty());
        // A plain build must replace the damaged index and find the verse again.
        index.build();
        QVERIFY(waitReady(index));
        QCOMPARE(titlesOf(index.search("kingdom"), ShelfIndex::Kind::Bible), {"John 3:3 (KJV)"});
    }

    void languageOf_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("language");
        // A module prefix outweighs the sample text: a Spanish prefix with English words gives es,
        // and an English prefix with Spanish words gives en.
        QTest::newRow("spanish module") << "spaRV1909eb"
                                        << "the and of"
                                        << "es";
        QTest::newRow("english module") << "engKJV2006eb"
                                        << "el que de la"
                                        << "en";
        // "Scofield" carries no language prefix, so the sample decides.
        QTest::newRow("spanish text") << "Scofield"
                                      << "En el principio creó Dios los cielos y la tierra"
                                      << "es";
        QTest::newRow("english text") << ""
                                      << "In the beginning God created the heaven and the earth"
                                      << "en";
        // With neither a module nor a sample, the result is en.
        QTest::newRow("nothing to go by") << ""
                                          << ""
                                          << "en";
    }

    void languageOf()
    {
        QFETCH(QString, module);
        QFETCH(QString, sample);
        QFETCH(QString, language);
        QCOMPARE(ShelfIndex::languageOf(module, sample), language);
    }

    void plainFromHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Inline tags join their text without a space, while block ends and br separate words.
        QTest::newRow("inline tags join") << "<b>re</b>generation"
                                          << "regeneration";
        QTest::newRow("blocks part words") << "<p>one</p><p>two<br/>three</p>"
                                           << "one two three";
        // Named, decimal and hex entities are decoded, an unknown entity stays literal, and the
        // space next to &nbsp; comes out as a single space.
        QTest::newRow("entities") << "a &amp; b &lt;c&gt; &#233;&#xE9; &nbsp;&unknown;"
                                  << "a & b <c> éé &unknown;";
        QTest::newRow("style and script dropped")
            << "<style>p { x }</style>kept<script>alert(1)</script>"
            << "kept";
        // An unclosed tag is dropped along with the space before it.
        QTest::newRow("unclosed tag") << "text <b"
                                      << "text";
    }

    void plainFromHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(ShelfIndex::plainFromHtml(html), text);
    }

    // Mark offsets count in the unescaped text: "born" starts at 4 and is 4 long, and after " <x>
    // " the word "again" starts at 13 and is 5 long.
    void unmarkSnippet()
    {
        QList<TextSpan> marks;
        const QString text = ShelfIndex::unmarkSnippet(
            QStringLiteral("a &amp; [born] &lt;x&gt; [again]"), "[", "]", &marks);
        QCOMPARE(text, QStringLiteral("a & born <x> again"));
        QCOMPARE(marks, (QList<TextSpan> {{4, 4}, {13, 5}}));
    }
};

// The class is declared inside this .cpp file with Q_OBJECT, so the moc output is included below.
QTEST_MAIN(TestShelfIndex)
#include "tst_shelfindex.moc"
