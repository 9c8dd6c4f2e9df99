/*
 * Tests the Bible verse search by checking each answer of the indexed search and of the library
 * scan against a plain scan written out in this file. The reference namespace folds curly
 * apostrophes and quotation marks to straight ones, splits the query into terms and walks every
 * book, chapter and verse, counting matches and keeping hits up to a limit. A small hand-written
 * translation covers odd characters, and the bundled King James text is searched with randomly
 * drawn pieces of its own verses. Further tests cover the term splitting, the match rule,
 * highlighted spans, result rows, the index's candidate bits, the background index store, and
 * apostrophe counts checked against diatheke.
 */
#include "data/biblemanager.h"
#include "data/searchindex.h"
#include "data/versesearch.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringMatcher>
#include <QtTest>

namespace {

// ---- the scan written the plain way, without the index: the reference every answer is
// compared with ----
namespace reference {

// Curly apostrophes and quotation marks as the straight ones people type.
QString folded(const QString &text)
{
    // Each of these marks is one UTF-16 unit, and so is its replacement, so the folded text keeps
    // the original length and an offset found in it is also an offset into the printed verse. The
    // patterns are static so they are compiled once for all calls.
    static const QRegularExpression single(QStringLiteral("[\u2018\u2019\u02bc]"));
    static const QRegularExpression twice(QStringLiteral("[\u201c\u201d]"));
    QString result = text;
    return result.replace(single, QStringLiteral("'")).replace(twice, QStringLiteral("\""));
}

// A copy of the translation with every verse folded, for many searches over a big text.
BibleTranslation foldedCopy(const BibleTranslation &translation)
{
    // Folding once up front lets the drawn-query test pass textsFolded = true, so that hundreds of
    // searches over the whole text do not fold every verse again.
    BibleTranslation copy = translation;
    for (Book &book : copy.books)
        for (Chapter &chapter : book.chapters)
            for (Verse &verse : chapter.verses) {
                verse.text = folded(verse.text);
                // Headings are folded too, because findVerses also matches a verse by its
                // headings.
                for (Heading &heading : verse.headings)
                    heading.text = folded(heading.text);
            }
    return copy;
}

// Letters, numbers, underscore and every kind of combining mark count as word characters. So
// "snake_case" is one word, and an accent written as a separate mark stays part of the word it
// follows.
bool isWordCharacter(char32_t c)
{
    if (c == 0x02bc)
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isLetterOrNumber(c) || c == U'_';
    }
}

// Precondition: at >= 1. A low surrogate preceded by a high one is joined into one code point; a
// lone surrogate is returned as its own unit.
char32_t codePointBefore(const QString &text, qsizetype at)
{
    const QChar last = text.at(at - 1);
    if (last.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), last);
    return last.unicode();
}

// Precondition: at < text.size(). This mirrors codePointBefore, joining a high surrogate with the
// low one that follows it.
char32_t codePointAt(const QString &text, qsizetype at)
{
    const QChar first = text.at(at);
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(at + 1));
    return first.unicode();
}

// Applies the whole-word rule only at the edges of the query that are themselves word characters.
// A query such as "-known" has atStart false, so it may follow a letter and still count.
struct WholeWordCheck
{
    bool atStart = false;
    bool atEnd = false;
    qsizetype length = 0;

    // An empty query leaves both flags false, so every position passes standsAlone.
    explicit WholeWordCheck(QStringView query) : length(query.size())
    {
        if (query.isEmpty())
            return;
        const QString text = query.toString();
        atStart = isWordCharacter(codePointAt(text, 0));
        // Passing text.size() reads the last code point, so a query ending in a surrogate pair is
        // judged by the full character.
        atEnd = isWordCharacter(codePointBefore(text, text.size()));
    }

    // Here at is where a match starts. For "the other the" and "the", the match at 5 inside
    // "other" fails because 'o' comes before it. The match at 10 passes because a blank comes
    // before it and its end, 13, is the end of the text.
    bool standsAlone(const QString &text, qsizetype at) const
    {
        if (atStart && at > 0 && isWordCharacter(codePointBefore(text, at)))
            return false;
        const qsizetype end = at + length;
        return !(atEnd && end < text.size() && isWordCharacter(codePointAt(text, end)));
    }
};

// One search term: a case-aware matcher plus the whole-word edge check for the same text.
struct Term
{
    Term(const QString &term, SearchOptions options)
        : matcher(term, options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
          words(term),
          wholeWords(options.wholeWords)
    { }

    bool foundIn(const QString &text) const
    {
        // The text is expected to be folded already, since the matcher was built from the folded
        // term.
        qsizetype at = matcher.indexIn(text);
        if (!wholeWords)
            return at >= 0;
        // Each restart is one past the previous start, so overlapping occurrences are tried too. A
        // rejected occurrence inside a word does not hide a later one that stands alone.
        for (; at >= 0; at = matcher.indexIn(text, at + 1)) {
            if (words.standsAlone(text, at))
                return true;
        }
        return false;
    }

    QStringMatcher matcher;
    WholeWordCheck words;
    bool wholeWords;
};

// Works like the library's findVerses, but by a direct scan. total counts every matching verse,
// hits keeps only the first limit of them in book, chapter and verse order, and a negative limit
// acts as 0. With limit 2 and five matching verses the result is total 5, two hits, capped.
VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query, int limit,
                             SearchOptions options, bool textsFolded = false)
{
    VerseSearchResult result;
    const int kept = qMax(0, limit);
    const QString folded = reference::folded(query.toString());
    std::vector<Term> terms;
    // With allWords the folded query is split at runs of whitespace and empty pieces are dropped,
    // so a blank query yields no terms and every verse matches. Otherwise the whole folded query,
    // blanks included, is one term. A repeated word just becomes a second identical term, which
    // does not change the result.
    for (const QString &term : options.allWords
             ? folded.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
             : QStringList {folded})
        terms.emplace_back(term, options);
    // A verse text matches only when every term is found in it; with no terms the answer is true.
    const auto matches = [&](const QString &text) {
        const QString foldedText = textsFolded ? text : reference::folded(text);
        for (const Term &term : terms) {
            if (!term.foundIn(foldedText))
                return false;
        }
        return true;
    };
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                // A psalm's title is searched as part of the verse it stands above.
                bool found = matches(verse.text);
                // The || skips the remaining headings once the verse or an earlier heading has
                // matched.
                for (const Heading &heading : verse.headings)
                    found = found || matches(heading.text);
                if (!found)
                    continue;
                // The post-increment counts every found verse, but a hit is appended only while
                // the count before this verse is below kept. With kept 0, total still counts and
                // hits stays empty.
                if (result.total++ < kept)
                    result.hits.append(VerseHit {&book, &chapter, &verse});
            }
        }
    }
    // capped is true exactly when some matching verse was counted but not kept.
    result.capped = result.total > result.hits.size();
    return result;
}

} // namespace reference

// A result as comparable text: one "book chapter:verse" per hit, then the count.
QStringList describe(const VerseSearchResult &result)
{
    // Only numbers are written, so two results compare equal when they hold the same verses in the
    // same order with the same total and capped flag, whichever translation object they point
    // into.
    QStringList lines;
    for (const VerseHit &hit : result.hits)
        lines << QStringLiteral("%1 %2:%3")
                     .arg(hit.book->number)
                     .arg(hit.chapter->number)
                     .arg(hit.verse->number);
    lines << QStringLiteral("total %1%2").arg(result.total).arg(result.capped ? " capped" : "");
    return lines;
}

// The eight combinations of true and false for the three initialised flags, so each comparison
// runs under every option mix.
const QList<SearchOptions> kAllOptions = {
    {false, false, false}, {true, false, false}, {false, true, false}, {true, true, false},
    {false, false, true},  {true, false, true},  {false, true, true},  {true, true, true}};

// Used in failure messages; e.g. whole words with case and all words gives "words+case+all", and
// all flags false gives "parts".
QString optionName(SearchOptions options)
{
    return QStringLiteral("%1%2%3").arg(options.wholeWords ? "words" : "parts",
                                        options.matchCase ? "+case" : "",
                                        options.allWords ? "+all" : "");
}

// A hand-written translation: English and Spanish verses with accents, marks, signs, digits,
// letters outside the basic plane and characters whose folding is not plain lower case.
BibleTranslation fixtureTranslation()
{
    // Nested as books, then chapters, then verse texts: 5 + 5 verses in book 1 and 12 in book 2,
    // 22 in all, which index_wordsAndCandidates relies on. The empty QString() verse makes sure an
    // empty text is searched too.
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
          QStringLiteral("A smile \U0001F600 between words, and the end"), QString(), "the the the",
          QStringLiteral("Enter into the LORD\u2019s house; I don\u2019t know."),
          QStringLiteral("He said, \u201cBehold, the \u2018little\u2019 ones.\u201d"),
          QStringLiteral("The mother\u02bcs son and the father's son.")}},
    };
    BibleTranslation translation;
    translation.name = QStringLiteral("Fixture");
    // Marked as loaded so that SearchIndexStore will build from it.
    translation.isLoaded = true;
    int bookNumber = 0;
    for (const QList<QStringList> &chapters : books) {
        Book book;
        book.number = ++bookNumber;
        // Books are numbered from 1 and take whatever name BibleManager gives for that number.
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
    // VERANTIS_BIN_DIR must be a string-literal macro for this concatenation to compile.
    return QStringLiteral(VERANTIS_BIN_DIR "/bibles/EnglishKJBible.xml");
}

// Substring tests, so the names may come in any order with any separator ("all words", "all
// case"), and an empty string gives all three flags false.
SearchOptions optionsOf(const QString &names)
{
    SearchOptions options;
    options.wholeWords = names.contains(QLatin1String("words"));
    options.matchCase = names.contains(QLatin1String("case"));
    options.allWords = names.contains(QLatin1String("all"));
    return options;
}

// Spans as "start:length" pieces, for readable comparisons.
QString spansText(const QList<TextSpan> &spans)
{
    // E.g. spans (0,3) and (8,3) give "0:3 8:3"; no spans give an empty string, which the "no hit"
    // rows expect.
    QStringList pieces;
    for (const TextSpan &span : spans)
        pieces << QStringLiteral("%1:%2").arg(span.start).arg(span.length);
    return pieces.join(QLatin1Char(' '));
}

// How many verses of the range SWORD's own phrase search finds, or -1 when it cannot tell.
int swordPhraseCount(const QString &module, const QString &range, const QString &phrase)
{
    QProcess diatheke;
    // Asks diatheke for a phrase search of the printed phrase in one module and verse range.
    diatheke.start(QStringLiteral("diatheke"),
                   {QStringLiteral("-b"), module, QStringLiteral("-s"), QStringLiteral("phrase"),
                    QStringLiteral("-r"), range, QStringLiteral("-k"), phrase});
    // A build that does not finish within two minutes, or that crashes, yields -1, and the caller
    // then skips the test instead of failing.
    if (!diatheke.waitForFinished(120000) || diatheke.exitStatus() != QProcess::NormalExit)
        return -1;
    // The count is taken from the "N matches total" line of standard output; if that line is
    // missing the answer is -1.
    static const QRegularExpression total(QStringLiteral("(\\d+) matches total"));
    const QRegularExpressionMatch match =
        total.match(QString::fromUtf8(diatheke.readAllStandardOutput()));
    if (match.hasMatch())
        return match.captured(1).toInt();
    return -1;
}

} // namespace

// Qt Test case; each private slot ending in _data fills the rows that the slot of the same name
// without that suffix is then run with, once per row.
class TestVerseSearch : public QObject
{
    Q_OBJECT

private slots:
    void searchTerms_splitAndFold_data();
    void searchTerms_splitAndFold();
    void verseMatches_rule_data();
    void verseMatches_rule();
    void hitSpans_whereTheHitsAre_data();
    void hitSpans_whereTheHitsAre();
    void searchRow_referenceAndHitsInRowText();
    void indexedSearch_sameAsScan_data();
    void indexedSearch_sameAsScan();
    void indexedSearch_sameAsScanOnDrawnKjvQueries();
    void index_wordsAndCandidates();
    void store_buildsInBackgroundAndForgetsReloadedBooks();
    void bundledBibles_straightApostropheFindsPrintedOne_data();
    void bundledBibles_straightApostropheFindsPrintedOne();
};

void TestVerseSearch::searchTerms_splitAndFold_data()
{
    // Each row gives a raw query, option names for optionsOf, and the exact list of terms
    // searchTerms must return, order included.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("terms");

    // Without allWords the query is one term, and its leading and trailing blanks are kept.
    QTest::newRow("phrase kept whole") << " God so loved "
                                       << "" << QStringList {" God so loved "};
    QTest::newRow("phrase, curly marks folded")
        << QStringLiteral("\u201cthe LORD\u2019s\u201d") << "" << QStringList {"\"the LORD's\""};
    // A tab, a double space and a no-break space all separate words here.
    QTest::newRow("all words, any blanks") << QStringLiteral(" God\tso  loved\u00a0the ") << "all"
                                           << QStringList {"God", "so", "loved", "the"};
    // A repeated word is returned once, at its first place.
    QTest::newRow("all words, repeats once") << "the LORD the"
                                             << "all" << QStringList {"the", "LORD"};
    QTest::newRow("all words, marks stay with their word")
        << QStringLiteral("don\u2019t \u2018fear\u2019") << "all"
        << QStringList {"don't", "'fear'"};
    // A blank query in all-words mode gives no terms at all.
    QTest::newRow("all words, blank query") << "   "
                                            << "all" << QStringList {};
}

void TestVerseSearch::searchTerms_splitAndFold()
{
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(QStringList, terms);
    QCOMPARE(searchTerms(query, optionsOf(options)), terms);
}

void TestVerseSearch::verseMatches_rule_data()
{
    // Each row asks whether verseMatches finds the query in the text under the named options.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("matches");

    const QString lordsCurly = QStringLiteral("Enter into the LORD\u2019s house.");
    const QString lordsStraight = QStringLiteral("Enter into the LORD's house.");
    // Apostrophes: every kind finds every other, in both directions.
    QTest::newRow("straight finds right single mark") << lordsCurly << "LORD's"
                                                      << "" << true;
    QTest::newRow("right single mark finds straight")
        << lordsStraight << QStringLiteral("LORD\u2019s") << "" << true;
    QTest::newRow("straight finds left single mark")
        << QStringLiteral("the LORD\u2018s house") << "lord's"
        << "" << true;
    QTest::newRow("straight finds modifier letter apostrophe")
        << QStringLiteral("I don\u02bct know") << "don't"
        << "" << true;
    QTest::newRow("modifier letter finds right single mark")
        << QStringLiteral("I don\u2019t know") << QStringLiteral("don\u02bct") << "" << true;
    QTest::newRow("apostrophe, whole words") << lordsCurly << "LORD's"
                                             << "words" << true;
    QTest::newRow("apostrophe, match case") << lordsCurly << "LORD's"
                                            << "case" << true;
    // Folding changes only the marks, not letter case, so "Lord's" misses "LORD's" when case must
    // match.
    QTest::newRow("apostrophe, other case") << lordsCurly << "Lord's"
                                            << "case" << false;
    QTest::newRow("apostrophe ends a whole word") << lordsCurly << "LORD"
                                                  << "words" << true;
    QTest::newRow("modifier apostrophe ends a whole word")
        << QStringLiteral("I don\u02bct know") << "don"
        << "words" << true;
    // Only the listed single marks fold to an apostrophe; a grave accent, a blank or a right
    // double mark stay distinct, so these texts do not match.
    QTest::newRow("grave accent is no apostrophe") << "the LORD`s house"
                                                   << "LORD's"
                                                   << "" << false;
    QTest::newRow("blank is no apostrophe") << "the LORD s house"
                                            << "LORD's"
                                            << "" << false;
    QTest::newRow("double mark is no apostrophe")
        << QStringLiteral("the LORD\u201ds house") << "LORD's"
        << "" << false;
    // Quotation marks.
    QTest::newRow("straight finds curly quotation marks")
        << QStringLiteral("He said, \u201cBehold.\u201d") << "\"Behold.\""
        << "" << true;
    QTest::newRow("curly finds straight quotation marks")
        << "He said, \"Behold.\"" << QStringLiteral("\u201cbehold.\u201d") << "" << true;
    QTest::newRow("quotation mark, whole words")
        << QStringLiteral("said, \u201cBehold") << "\"Behold"
        << "words" << true;
    // A curly single mark folds to an apostrophe, never to a double quotation mark, so it cannot
    // match a straight double one.
    QTest::newRow("single mark is no double one")
        << QStringLiteral("He said, \u2018Behold") << "\"Behold"
        << "" << false;
    // All words: each word anywhere, in any order.
    const QString john = QStringLiteral("For God so loved the world, that he gave his only Son");
    QTest::newRow("phrase in order") << john << "God so loved"
                                     << "" << true;
    QTest::newRow("phrase out of order") << john << "loved God"
                                         << "" << false;
    QTest::newRow("all words out of order") << john << "world loved God"
                                            << "all" << true;
    QTest::newRow("all words, one missing") << john << "God so hated"
                                            << "all" << false;
    QTest::newRow("all words, extra blanks") << john << "  Son   God "
                                             << "all" << true;
    // "orl" lies inside "world" and "ave" inside "gave", which is enough without whole words.
    QTest::newRow("all words inside words") << john << "orl ave"
                                            << "all" << true;
    // With whole words both pieces have letters on each side, so neither stands alone.
    QTest::newRow("all words, whole words") << john << "orl ave"
                                            << "all words" << false;
    QTest::newRow("all words, whole words found") << john << "gave God"
                                                  << "all words" << true;
    QTest::newRow("all words, case") << john << "god son"
                                     << "all case" << false;
    QTest::newRow("all words, case found") << john << "God Son"
                                           << "all case" << true;
    // A word repeated in the query needs only one occurrence in the text.
    QTest::newRow("all words, one word twice") << john << "so so"
                                               << "all" << true;
    QTest::newRow("all words with an apostrophe")
        << QStringLiteral("Is not the LORD\u2019s house God\u2019s?") << "God's house LORD's"
        << "all words" << true;
    // A blank query in all-words mode has no terms, and an empty phrase query is also expected to
    // match.
    QTest::newRow("all words, blank query") << john << "  "
                                            << "all" << true;
    QTest::newRow("empty query") << john << ""
                                 << "" << true;
}

void TestVerseSearch::verseMatches_rule()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(bool, matches);
    // The library's single-text rule must give the expected answer first.
    QCOMPARE(verseMatches(text, query, optionsOf(options)), matches);

    // The scan and the index keep the same rule.
    BibleTranslation translation;
    Book book;
    book.number = 1;
    Chapter chapter;
    chapter.number = 1;
    chapter.verses = {Verse {1, text}};
    book.chapters = {chapter};
    translation.books = {book};
    QCOMPARE(findVerses(translation, query, 5, optionsOf(options)).total, matches ? 1 : 0);
    // The index is built from the books of the local translation, which is declared first and so
    // outlives it.
    const SearchIndex index(translation.books);
    QCOMPARE(findVerses(index, query, 5, optionsOf(options)).total, matches ? 1 : 0);
}

void TestVerseSearch::hitSpans_whereTheHitsAre_data()
{
    // Each row gives the expected highlighted spans as "start:length" text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("spans");

    // Case-insensitive search marks both "God" at 0 and "god" at 8.
    QTest::newRow("every occurrence, any case") << "God and god"
                                                << "GOD"
                                                << ""
                                                << "0:3 8:3";
    QTest::newRow("match case") << "LORD and Lord"
                                << "Lord"
                                << "case"
                                << "9:4";
    QTest::newRow("whole words leave parts of words") << "the other the"
                                                      << "the"
                                                      << "words"
                                                      << "0:3 10:3";
    // Occurrences are expected not to overlap: "aa" at 0 and at 2 touch and are joined into 0:4,
    // and none starting at 4 fits, so the last "a" is left unmarked.
    QTest::newRow("back to back: one mark") << "aaaaa"
                                            << "aa"
                                            << ""
                                            << "0:4";
    // Because folding keeps the length, the span 4:6 covers "LORD", the printed mark and "s" in
    // the original text.
    QTest::newRow("apostrophe, kept as printed")
        << QStringLiteral("the LORD\u2019s day") << "lord's"
        << ""
        << "4:6";
    QTest::newRow("quotation marks") << QStringLiteral("said, \u201cLo\u201d") << "\"lo\""
                                     << ""
                                     << "6:4";
    // Spans are ordered by position, not by query order: "God" at 4, then "world" at 21.
    QTest::newRow("all words, each marked") << "For God so loved the world"
                                            << "world god"
                                            << "all"
                                            << "4:3 21:5";
    // If any word is missing the verse is no hit, so nothing is marked even though "world" occurs.
    QTest::newRow("all words, one missing: nothing marked") << "For God so loved the world"
                                                            << "world satan"
                                                            << "all"
                                                            << "";
    // "love" at 3:4 lies inside "loved" at 3:5; the joined span is 3:5.
    QTest::newRow("all words, overlapping words joined") << "he loved"
                                                         << "love loved"
                                                         << "all"
                                                         << "3:5";
    // "so" at 0:2 and "lo" at 2:2 touch and are joined into 0:4.
    QTest::newRow("all words, touching words joined") << "solo"
                                                      << "so lo"
                                                      << "all"
                                                      << "0:4";
    // With whole words the "us" inside "Jesus" at 3 is skipped, leaving "said" at 6 and "us" at
    // 14.
    QTest::newRow("all words, whole words") << "Jesus said to us"
                                            << "us said"
                                            << "all words"
                                            << "6:4 14:2";
    QTest::newRow("empty query") << "God"
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("no hit") << "God"
                            << "Baal"
                            << ""
                            << "";
}

void TestVerseSearch::hitSpans_whereTheHitsAre()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, options);
    QFETCH(QString, spans);
    QCOMPARE(spansText(hitSpans(text, query, optionsOf(options))), spans);
}

void TestVerseSearch::searchRow_referenceAndHitsInRowText()
{
    // The markup and ampersand stay in the text as they are; hits are offsets into this string.
    const QString text = QStringLiteral("a <b>bold</b> & the LORD\u2019s");
    // The rule is built with options under which both words, "lord's" and "bold", must be found
    // and marked.
    const VerseRule rule(u"lord's bold", {false, false, true});
    QVERIFY(rule.matches(text));
    SearchRow row = searchRow(QStringLiteral("Job"), 3, 4, text, QString(), rule.hits(text));
    // The row text is the bracketed reference, one blank, then the verse, so every hit is moved by
    // the 10 characters of "[Job 3:4] ".
    QCOMPARE(row.text, "[Job 3:4] " + text);
    QCOMPARE(row.text.left(row.referenceLength), QStringLiteral("[Job 3:4]"));
    QStringList marked;
    for (const TextSpan &hit : row.hits)
        marked << row.text.mid(hit.start, hit.length);
    // The marked pieces read back as printed, with the curly mark, in text order.
    QCOMPARE(marked, (QStringList {"bold", QStringLiteral("LORD\u2019s")}));

    // Over all translations the row names its translation; hits outside the verse are dropped.
    row = searchRow(QStringLiteral("Job"), 3, 4, QStringLiteral("xy"),
                    QStringLiteral("King James [1611]"), {{1, 1}, {1, 5}, {-1, 1}});
    // With a translation name the reference becomes "[book chapter:verse, name]", and brackets
    // inside the name are kept.
    QCOMPARE(row.text, QStringLiteral("[Job 3:4, King James [1611]] xy"));
    QCOMPARE(row.text.left(row.referenceLength), QStringLiteral("[Job 3:4, King James [1611]]"));
    // The surviving span is moved past the reference and marks the final "y".
    QCOMPARE(spansText(row.hits), QString::number(row.text.size() - 1) + ":1");
}

void TestVerseSearch::indexedSearch_sameAsScan_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");

    // Each query is run under all eight option mixes against the fixture translation.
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
        // apostrophes and quotation marks, straight and curly
        "don't",
        QStringLiteral("don\u2019t"),
        QStringLiteral("don\u02bct"),
        "lord's house",
        "LORD's",
        "mother's",
        QStringLiteral("father\u2019s"),
        "'little'",
        "\"Behold",
        QStringLiteral("\u201cbehold"),
        "ones.\"",
        "don\"t",
        "s son",
        "'",
        "\"",
        // words in any order
        "house lord's",
        "one love another",
        "another love zzzq",
        "son mother's",
        "the  the",
        "god beginning",
        "( them",
        "$5.00 price",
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
        // Limit 500 keeps every hit, 2 exercises capping, and 0 checks that total still counts
        // with no hits kept.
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
    // The index refers to translation's books, which the hit-pointer check below depends on.
    const SearchIndex index(translation.books);
    for (SearchOptions options : kAllOptions) {
        const VerseSearchResult expected =
            reference::findVerses(translation, query, limit, options);
        const VerseSearchResult indexed = findVerses(index, query, limit, options);
        // On failure the message shows the option mix and both result listings.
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
    // The bundled file is built by a setup step; without it the test is skipped, not failed.
    if (!QFileInfo::exists(kjvPath()))
        QSKIP("The bundled King James Version is not prepared (scripts/setup).");
    BibleManager store;
    // The directory of the file is scanned, and the translation is then found by name.
    store.scanTranslations(QFileInfo(kjvPath()).absolutePath());
    const BibleTranslation *kjv = store.getTranslation(QStringLiteral("King James Version"));
    QVERIFY(kjv && kjv->isLoaded && !kjv->books.isEmpty());
    const SearchIndex index(kjv->books);
    // The reference scan reads this folded copy with textsFolded = true, while the index searches
    // the unfolded books.
    const BibleTranslation foldedKjv = reference::foldedCopy(*kjv);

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
        // Empty verses are skipped because bounded(0) is not a valid range.
        if (text.isEmpty())
            continue;
        // start falls anywhere in the text, and mid gives 1 to 24 characters, clipped at the end
        // of the verse.
        const int start = random.bounded(int(text.size()));
        QString query = text.mid(start, 1 + random.bounded(24));
        // 0 keeps the piece, 1 and 2 change its case, and 3 puts a 'q' in one place, which usually
        // leaves nothing to find.
        const int change = random.bounded(4);
        if (change == 1)
            query = query.toUpper();
        else if (change == 2)
            query = query.toLower();
        else if (change == 3)
            query[random.bounded(int(query.size()))] = QLatin1Char('q');

        // 120 rounds times eight option mixes give up to 960 comparisons, each with a limit of
        // 500.
        for (SearchOptions options : kAllOptions) {
            const VerseSearchResult expected =
                reference::findVerses(foldedKjv, query, 500, options, true);
            const VerseSearchResult indexed = findVerses(index, query, 500, options);
            QVERIFY2(describe(indexed) == describe(expected),
                     qPrintable(QStringLiteral("'%1' %2").arg(query, optionName(options))));
            // Each comparison whose reference found at least one verse counts once toward
            // withHits.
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
    // The fixture holds 22 verses, the empty one included.
    QCOMPARE(index.verseCount(), 22);
    QVERIFY(index.memoryBytes() > 0);

    // A run of letters alone needs no check against the text.
    SearchIndex::Candidates candidates = index.candidates(u"LOV");
    QVERIFY(candidates.usable);
    // exact means the candidate set is the answer itself: a query made only of letters needs no
    // second check against the verse text.
    QVERIFY(candidates.exact);
    // Verses 3, 4 and 5 of the first chapter.
    QCOMPARE(candidates.bits.size(), size_t(1));
    // Bits 2, 3 and 4 are the verses at indexes 2 to 4, which are verses 3 to 5 of book 1, chapter
    // 1, the ones containing "lov" in any case.
    QCOMPARE(candidates.bits.at(0), quint64(0b11100));

    // Several words are narrowed and then checked.
    candidates = index.candidates(u"one another");
    // A query with a blank between words still narrows the verses but is not exact, so each
    // candidate must then be checked against its text.
    QVERIFY(candidates.usable && !candidates.exact);
    QCOMPARE(candidates.bits.at(0), quint64(0b11100));

    // Nothing to look up: every verse is read.
    for (const char16_t *query : {u"", u"(", u"  ", u"\xd801"})
        QVERIFY(!index.candidates(query).usable);
}

void TestVerseSearch::store_buildsInBackgroundAndForgetsReloadedBooks()
{
    SearchIndexStore store;
    // The spy records each indexReady emission; its first argument is expected to be the
    // translation's name.
    QSignalSpy ready(&store, &SearchIndexStore::indexReady);
    BibleTranslation translation = fixtureTranslation();

    // Not loaded yet: nothing to build from.
    translation.isLoaded = false;
    // indexFor answers null until an index is ready; an unloaded translation starts no build.
    QVERIFY(!store.indexFor(translation));
    QCOMPARE(store.pendingCount(), 0);

    translation.isLoaded = true;
    // The first request for a loaded translation returns null and leaves one build pending.
    QVERIFY(!store.indexFor(translation));
    QCOMPARE(store.pendingCount(), 1);
    // Asking again does not start a second build.
    QVERIFY(!store.indexFor(translation));
    QCOMPARE(store.pendingCount(), 1);
    // QTRY_COMPARE keeps processing events until the background build reports ready or the wait
    // runs out.
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), QStringLiteral("Fixture"));
    QCOMPARE(store.pendingCount(), 0);
    // Once the build is done, the same request returns the built index.
    const auto index = store.indexFor(translation);
    QVERIFY(index);
    // The built index must give the same answer as the reference scan of the same translation.
    QCOMPARE(describe(findVerses(*index, u"love", 500, {})),
             describe(reference::findVerses(translation, u"love", 500, {})));

    // The same name read again from a changed file: the old index must not answer for it.
    BibleTranslation reloaded = fixtureTranslation();
    // Same name as before, but one verse text is changed, so the store must not hand back the
    // earlier index.
    reloaded.books[0].chapters[0].verses[0].text = QStringLiteral("A zebra in the beginning.");
    // The changed books start a new build instead of returning the old index.
    QVERIFY(!store.indexFor(reloaded));
    QTRY_COMPARE(ready.count(), 2);
    const auto fresh = store.indexFor(reloaded);
    // The new index is a different object from the one built before.
    QVERIFY(fresh && fresh != index);
    QCOMPARE(findVerses(*fresh, u"zebra", 500, {}).total, 1);
    // The old index still answers for the books it holds.
    QCOMPARE(findVerses(*index, u"zebra", 500, {}).total, 0);
}

void TestVerseSearch::bundledBibles_straightApostropheFindsPrintedOne_data()
{
    // Each row names the bundled file, the matching module for diatheke, the query as typed with a
    // straight apostrophe, and the word as printed with a curly mark.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("printed");

    QTest::newRow("LORD's in the KJV") << "EnglishKJBible.xml"
                                       << "engKJV2006eb"
                                       << "LORD's" << QStringLiteral("LORD\u2019s");
    QTest::newRow("don't in the WEB") << "EnglishWEBBible.xml"
                                      << "engWEB2015eb"
                                      << "don't" << QStringLiteral("don\u2019t");
}

void TestVerseSearch::bundledBibles_straightApostropheFindsPrintedOne()
{
    QFETCH(QString, file);
    QFETCH(QString, module);
    QFETCH(QString, typed);
    QFETCH(QString, printed);
    const QString path = QStringLiteral(VERANTIS_BIN_DIR "/bibles/") + file;
    // Both the bundled file and the diatheke program must be present; otherwise the test is
    // skipped.
    if (!QFileInfo::exists(path))
        QSKIP("The bundled translations are not prepared (scripts/setup).");
    if (QStandardPaths::findExecutable(QStringLiteral("diatheke")).isEmpty())
        QSKIP("diatheke is not installed (Debian package diatheke).");

    BibleManager store;
    store.scanTranslations(QFileInfo(path).absolutePath());
    const BibleTranslation *translation =
        store.getTranslation(BibleManager::translationNameForFile(file));
    QVERIFY(translation && translation->isLoaded);
    const SearchIndex index(translation->books);

    // SWORD's own phrase search with the mark as printed is the judge, over the 66 books the
    // bundle holds (the WEB module has the deuterocanon between the testaments too).
    const int oldTestament = swordPhraseCount(module, QStringLiteral("Gen-Mal"), printed);
    const int newTestament = swordPhraseCount(module, QStringLiteral("Matt-Rev"), printed);
    // If either count failed, the sum is -1 and the test is skipped.
    const int sword = oldTestament < 0 || newTestament < 0 ? -1 : oldTestament + newTestament;
    if (sword < 0)
        QSKIP(qPrintable(QStringLiteral("diatheke could not search %1").arg(module)));
    // A zero count would make the comparison below prove nothing.
    QVERIFY(sword > 0);
    for (const QString &query : {typed, printed}) {
        // The typed and the printed form must each give the same total as diatheke, from both the
        // index and the library scan; total counts every verse even beyond the limit of 500.
        QCOMPARE(findVerses(index, query, 500).total, sword);
        QCOMPARE(findVerses(*translation, query, 500).total, sword);
    }
}

// Builds a main that runs the tests with a non-GUI application object, whose event loop the
// QTRY_COMPARE waits in the store test process.
QTEST_GUILESS_MAIN(TestVerseSearch)
#include "tst_versesearch.moc"
