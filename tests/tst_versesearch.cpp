#include "data/biblemanager.h"
#include "data/searchindex.h"
#include "views/versesearch.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringMatcher>
#include <QtTest>

namespace {

// ---- the scan as it was before the index: the reference every answer is compared with ----
namespace reference {

bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isLetterOrNumber(c) || c == U'_';
    }
}

char32_t codePointBefore(const QString &text, qsizetype at)
{
    const QChar last = text.at(at - 1);
    if (last.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), last);
    return last.unicode();
}

char32_t codePointAt(const QString &text, qsizetype at)
{
    const QChar first = text.at(at);
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(at + 1));
    return first.unicode();
}

struct WholeWordCheck
{
    bool atStart = false;
    bool atEnd = false;
    qsizetype length = 0;

    explicit WholeWordCheck(QStringView query) : length(query.size())
    {
        if (query.isEmpty())
            return;
        const QString text = query.toString();
        atStart = isWordCharacter(codePointAt(text, 0));
        atEnd = isWordCharacter(codePointBefore(text, text.size()));
    }

    bool standsAlone(const QString &text, qsizetype at) const
    {
        if (atStart && at > 0 && isWordCharacter(codePointBefore(text, at)))
            return false;
        const qsizetype end = at + length;
        return !(atEnd && end < text.size() && isWordCharacter(codePointAt(text, end)));
    }
};

VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query, int limit,
                             SearchOptions options)
{
    VerseSearchResult result;
    const int kept = qMax(0, limit);
    const QStringMatcher matcher(query.data(), query.size(),
                                 options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const WholeWordCheck words(query);
    const auto matches = [&](const QString &text) {
        qsizetype at = matcher.indexIn(text);
        if (!options.wholeWords)
            return at >= 0;
        for (; at >= 0; at = matcher.indexIn(text, at + 1)) {
            if (words.standsAlone(text, at))
                return true;
        }
        return false;
    };
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                // A psalm's title is searched as part of the verse it stands above.
                bool found = matches(verse.text);
                for (const Heading &heading : verse.headings)
                    found = found || matches(heading.text);
                if (!found)
                    continue;
                if (result.total++ < kept)
                    result.hits.append(VerseHit {&book, &chapter, &verse});
            }
        }
    }
    result.capped = result.total > result.hits.size();
    return result;
}

} // namespace reference

// A result as comparable text: one "book chapter:verse" per hit, then the count.
QStringList describe(const VerseSearchResult &result)
{
    QStringList lines;
    for (const VerseHit &hit : result.hits)
        lines << QStringLiteral("%1 %2:%3")
                     .arg(hit.book->number)
                     .arg(hit.chapter->number)
                     .arg(hit.verse->number);
    lines << QStringLiteral("total %1%2").arg(result.total).arg(result.capped ? " capped" : "");
    return lines;
}

const QList<SearchOptions> kAllOptions = {
    {false, false}, {true, false}, {false, true}, {true, true}};

QString optionName(SearchOptions options)
{
    return QStringLiteral("%1%2").arg(options.wholeWords ? "words" : "parts",
                                      options.matchCase ? "+case" : "");
}

// A hand-written translation: English and Spanish verses with accents, marks, signs, digits,
// letters outside the basic plane and characters whose folding is not plain lower case.
BibleTranslation fixtureTranslation()
{
    const QList<QList<QStringList>> books = {
        {// book 1, chapters 1 and 2
         {"In the beginning God created the heaven and the earth.",
          "And the LORD God said, Behold, the man is become as one of us.",
          "Owe no man any thing, but to LOVE ONE ANOTHER: for he that loveth another hath "
          "fulfilled the law.",
          "A new commandment I give unto you, That ye love one another; as I have loved you.",
          "Beloved, let us love one another: for love is of God."},
         {"En el principio creó Dios los cielos y la tierra.",
          "Jehová es mi pastor; nada me faltará.",
          "Y el ÁNGEL de Jehová le dijo: ¿Por qué lloras, niño?",
          "Bienaventurados los de limpio corazón, porque ellos verán a Dios.",
          "Señor, Señor, ¿no profetizamos en tu nombre?"}},
        {// book 2, chapter 1
         {"Price: 50% (of [them]) cost $5.00 *each*? yes|no ^a.b\\d+ %3 done",
          QStringLiteral("Sele\u0301 in Zion; the LORD'S house, well-known ways."),
          QStringLiteral("Stra\u00dfe and STRASSE and \u017fhall and \u00c6sop and \u00e6sop"),
          QStringLiteral("\u03a3\u039f\u03a6\u0399\u0391 and \u03c3\u03bf\u03c6\u03b9\u03b1 "
                         "and \u03bb\u03cc\u03b3\u03bf\u03c2"),
          QStringLiteral("The \u212a sign, \u0130stanbul, and snake_case words 42nd."),
          QStringLiteral("Deseret \U00010400\U00010401 and \U00010428\U00010429 letters."),
          QStringLiteral("A smile \U0001F600 between words, and the end"), QString(),
          "the the the"}},
    };
    BibleTranslation translation;
    translation.name = QStringLiteral("Fixture");
    translation.isLoaded = true;
    int bookNumber = 0;
    for (const QList<QStringList> &chapters : books) {
        Book book;
        book.number = ++bookNumber;
        book.name = BibleManager::getBookName(book.number);
        int chapterNumber = 0;
        for (const QStringList &verses : chapters) {
            Chapter chapter;
            chapter.number = ++chapterNumber;
            int verseNumber = 0;
            for (const QString &text : verses)
                chapter.verses.append(Verse {++verseNumber, text});
            book.chapters.append(chapter);
        }
        translation.books.append(book);
    }
    return translation;
}

QString kjvPath()
{
    return QStringLiteral(VERANTIS_BIN_DIR "/bibles/EnglishKJBible.xml");
}

} // namespace

class TestVerseSearch : public QObject
{
    Q_OBJECT

private slots:
    void indexedSearch_sameAsScan_data();
    void indexedSearch_sameAsScan();
    void indexedSearch_sameAsScanOnDrawnKjvQueries();
    void index_wordsAndCandidates();
    void store_buildsInBackgroundAndForgetsReloadedBooks();
};

void TestVerseSearch::indexedSearch_sameAsScan_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");

    const QStringList queries = {
        // empty and one letter
        "",
        "a",
        "A",
        "o",
        "é",
        "É",
        "ñ",
        // words, parts of words, phrases across words and punctuation
        "lov",
        "love",
        "LOVE ONE ANOTHER",
        "love one another",
        "ove one anot",
        "e one a",
        "one another;",
        "another: for",
        "beloved, let",
        "the",
        "The",
        "THE",
        "the the",
        "the the the the",
        "he t",
        "LORD'S",
        "lord's house",
        "well-known",
        "-known",
        "'s",
        // Spanish
        "creó",
        "CREÓ",
        "cre",
        "jehová",
        "ángel",
        "Ángel",
        "niño",
        "NIÑO",
        "corazón",
        "señor, señor",
        "¿no",
        "¿por qué",
        "faltará.",
        // signs taken literally
        "(of [them])",
        "$5.00 *each*?",
        "yes|no",
        "^a.b\\d+",
        "%3",
        "50%",
        "G.d",
        "l*rd",
        "(",
        ".",
        " ",
        "  ",
        ";",
        "\\",
        // marks, foldings, other scripts and planes
        "Sele",
        QStringLiteral("Sele\u0301"),
        QStringLiteral("\u0301"),
        "strasse",
        "straße",
        QStringLiteral("\u00df"),
        "shall",
        QStringLiteral("\u017fhall"),
        QStringLiteral("\u00e6sop"),
        QStringLiteral("\u00c6SOP"),
        QStringLiteral("\u03c3\u03bf\u03c6\u03b9\u03b1"),
        QStringLiteral("\u03bb\u03cc\u03b3\u03bf\u03c3"),
        QStringLiteral("\u03c2"),
        "k sign",
        QStringLiteral("\u212a"),
        "istanbul",
        QStringLiteral("i\u0307stanbul"),
        "snake_case",
        "_case",
        "42",
        "42nd",
        "2nd",
        QStringLiteral("\U00010400"),
        QStringLiteral("\U00010428"),
        QStringLiteral("\U00010401 and"),
        QStringLiteral("\xd801"),
        QStringLiteral("\xdc00"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("smile \U0001F600 between"),
        // no hits
        "zzzq",
        "Nebuchadnezzar",
        "love another",
        "the end.",
        "god the",
    };
    for (const QString &query : queries) {
        for (int limit : {500, 2, 0}) {
            QTest::addRow("'%s' limit %d", qPrintable(query), limit) << query << limit;
        }
    }
}

void TestVerseSearch::indexedSearch_sameAsScan()
{
    QFETCH(QString, query);
    QFETCH(int, limit);
    const BibleTranslation translation = fixtureTranslation();
    const SearchIndex index(translation.books);
    for (SearchOptions options : kAllOptions) {
        const VerseSearchResult expected =
            reference::findVerses(translation, query, limit, options);
        const VerseSearchResult indexed = findVerses(index, query, limit, options);
        QVERIFY2(describe(indexed) == describe(expected),
                 qPrintable(optionName(options) + ": " + describe(indexed).join(", ")
                            + " instead of " + describe(expected).join(", ")));
        // The verses are the translation's own, not copies.
        for (qsizetype i = 0; i < expected.hits.size(); ++i)
            QCOMPARE(indexed.hits.at(i).verse, expected.hits.at(i).verse);
        // The scan without the index keeps the same rule.
        QCOMPARE(describe(findVerses(translation, query, limit, options)), describe(expected));
    }
}

void TestVerseSearch::indexedSearch_sameAsScanOnDrawnKjvQueries()
{
    if (!QFileInfo::exists(kjvPath()))
        QSKIP("The bundled King James Version is not prepared (scripts/setup).");
    BibleManager store;
    store.scanTranslations(QFileInfo(kjvPath()).absolutePath());
    const BibleTranslation *kjv = store.getTranslation(QStringLiteral("King James Version"));
    QVERIFY(kjv && kjv->isLoaded && !kjv->books.isEmpty());
    const SearchIndex index(kjv->books);

    QList<const Verse *> verses;
    for (const Book &book : kjv->books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses)
                verses << &verse;

    // Pieces of real verses: any length, any start, cut inside words or not, case changed
    // at random, now and then one letter changed so that nothing is found.
    QRandomGenerator random(20261214);
    int withHits = 0;
    for (int round = 0; round < 120; ++round) {
        const QString &text = verses.at(random.bounded(verses.size()))->text;
        if (text.isEmpty())
            continue;
        const int start = random.bounded(int(text.size()));
        QString query = text.mid(start, 1 + random.bounded(24));
        const int change = random.bounded(4);
        if (change == 1)
            query = query.toUpper();
        else if (change == 2)
            query = query.toLower();
        else if (change == 3)
            query[random.bounded(int(query.size()))] = QLatin1Char('q');

        for (SearchOptions options : kAllOptions) {
            const VerseSearchResult expected = reference::findVerses(*kjv, query, 500, options);
            const VerseSearchResult indexed = findVerses(index, query, 500, options);
            QVERIFY2(describe(indexed) == describe(expected),
                     qPrintable(QStringLiteral("'%1' %2").arg(query, optionName(options))));
            withHits += expected.total > 0 ? 1 : 0;
        }
    }
    // The draw must have found things, or it proved little.
    QVERIFY(withHits > 100);
}

void TestVerseSearch::index_wordsAndCandidates()
{
    const BibleTranslation translation = fixtureTranslation();
    const SearchIndex index(translation.books);
    QCOMPARE(index.verseCount(), 19);
    QVERIFY(index.memoryBytes() > 0);

    // A run of letters alone needs no check against the text.
    SearchIndex::Candidates candidates = index.candidates(u"LOV");
    QVERIFY(candidates.usable);
    QVERIFY(candidates.exact);
    // Verses 3, 4 and 5 of the first chapter.
    QCOMPARE(candidates.bits.size(), size_t(1));
    QCOMPARE(candidates.bits.at(0), quint64(0b11100));

    // Several words are narrowed and then checked.
    candidates = index.candidates(u"one another");
    QVERIFY(candidates.usable && !candidates.exact);
    QCOMPARE(candidates.bits.at(0), quint64(0b11100));

    // Nothing to look up: every verse is read.
    for (const char16_t *query : {u"", u"(", u"  ", u"\xd801"})
        QVERIFY(!index.candidates(query).usable);
}

void TestVerseSearch::store_buildsInBackgroundAndForgetsReloadedBooks()
{
    SearchIndexStore store;
    QSignalSpy ready(&store, &SearchIndexStore::indexReady);
    BibleTranslation translation = fixtureTranslation();

    // Not loaded yet: nothing to build from.
    translation.isLoaded = false;
    QVERIFY(!store.indexFor(translation));
    QCOMPARE(store.pendingCount(), 0);

    translation.isLoaded = true;
    QVERIFY(!store.indexFor(translation));
    QCOMPARE(store.pendingCount(), 1);
    // Asking again does not start a second build.
    QVERIFY(!store.indexFor(translation));
    QCOMPARE(store.pendingCount(), 1);
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), QStringLiteral("Fixture"));
    QCOMPARE(store.pendingCount(), 0);
    const auto index = store.indexFor(translation);
    QVERIFY(index);
    QCOMPARE(describe(findVerses(*index, u"love", 500, {})),
             describe(reference::findVerses(translation, u"love", 500, {})));

    // The same name read again from a changed file: the old index must not answer for it.
    BibleTranslation reloaded = fixtureTranslation();
    reloaded.books[0].chapters[0].verses[0].text = QStringLiteral("A zebra in the beginning.");
    QVERIFY(!store.indexFor(reloaded));
    QTRY_COMPARE(ready.count(), 2);
    const auto fresh = store.indexFor(reloaded);
    QVERIFY(fresh && fresh != index);
    QCOMPARE(findVerses(*fresh, u"zebra", 500, {}).total, 1);
    // The old index still answers for the books it holds.
    QCOMPARE(findVerses(*index, u"zebra", 500, {}).total, 0);
}

QTEST_GUILESS_MAIN(TestVerseSearch)
#include "tst_versesearch.moc"
