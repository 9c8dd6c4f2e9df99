// Figures for the global search: the verse scan and the word index on their own, the search
// tab from the trigger to the filled list and status, the search over 30 translations (the
// bundled files registered again under other names in a scratch folder), and, as the
// baseline in the same run, SWORD's own phrase search `diatheke -s phrase` over the same
// King James text.
// Usage: search_benchmark [path/to/EnglishKJBible.xml] [rounds] [diatheke rounds]
#include "benchstats.h"
#include "data/biblemanager.h"
#include "data/searchindex.h"
#include "data/versesearch.h"
#include "views/searchtab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QStringMatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The name under which main looks up the file given on the command line. If getTranslation returns
// nothing for it, main exits with 1.
const QString kKjv = QStringLiteral("King James Version");
// The module diatheke searches with -b. Its text is the same King James text the scans read.
const char *const kDiathekeModule = "engKJV2006eb";

// Curly apostrophes and quotation marks as the straight ones people type.
QString foldedQuotes(QString text)
{
    // Three apostrophe-like characters become the straight apostrophe and two quotation marks
    // become the straight double quote, so a typed "LORD's" matches the curly form in the text.
    for (const char16_t c : {u'\u2018', u'\u2019', u'\u02bc'})
        text.replace(QChar(c), QLatin1Char('\''));
    for (const char16_t c : {u'\u201c', u'\u201d'})
        text.replace(QChar(c), QLatin1Char('"'));
    return text;
}

// The rule written the obvious way; the reference for correctness. A psalm's title is
// searched as part of the verse it stands above.
bool referenceMatch(const Verse &verse, const QString &needle)
{
    // The verse text is folded here, and the needle already was by the caller; both are then
    // compared without case. The first match returns, so a verse that matches in its text and in a
    // heading still counts once.
    if (foldedQuotes(verse.text).contains(needle, Qt::CaseInsensitive))
        return true;
    for (const Heading &heading : verse.headings)
        if (foldedQuotes(heading.text).contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

// Counts every matching verse in *total but keeps only the first limit pointers, in book, chapter
// and verse order. With limit 500 and 3,000 matches, hits holds 500 and *total is 3000. main
// compares both, and checks capped against total > limit.
QList<const Verse *> referenceRule(const BibleTranslation &translation, const QString &query,
                                   int limit, int *total)
{
    // The query is folded once here rather than once per verse.
    const QString needle = foldedQuotes(query);
    QList<const Verse *> hits;
    *total = 0;
    for (const Book &book : translation.books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses)
                if (referenceMatch(verse, needle)) {
                    ++*total;
                    if (hits.size() < limit)
                        hits << &verse;
                }
    return hits;
}

// QString::contains per verse, as the timing baseline: no folding, no titles, so that the
// figure is the plain library call the search is measured against.
QList<const Verse *> referenceScan(const BibleTranslation &translation, const QString &query,
                                   int limit)
{
    // Unlike referenceRule, this counts no total and stops at the limit-th hit. A common word such
    // as "the" therefore reads only the verses up to that hit.
    QList<const Verse *> hits;
    for (const Book &book : translation.books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses)
                if (verse.text.contains(query, Qt::CaseInsensitive)) {
                    hits << &verse;
                    if (hits.size() == limit)
                        return hits;
                }
    return hits;
}

// The variant to avoid: a lower-cased copy of every verse.
int toLowerScan(const BibleTranslation &translation, const QString &query, int limit)
{
    // Each verse is lower-cased into a new string before the test, which costs an allocation per
    // verse. ++count == limit runs only on a match, so the scan returns at the limit-th hit.
    const QString needle = query.toLower();
    int count = 0;
    for (const Book &book : translation.books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses)
                if (verse.text.toLower().contains(needle) && ++count == limit)
                    return count;
    return count;
}

// The alternative that was measured before deciding: a case-folded copy of the whole
// translation kept beside it, matched case-sensitively.
struct FoldedCopy
{
    // One case-folded string per verse, in the same book, chapter and verse order as the
    // translation.
    QList<QString> texts;
    // UTF-16 storage of the folded texts: characters × 2 bytes, with no container overhead.
    qint64 bytes = 0;
};

// Built once in main and timed apart, so the foldedScan timings include only the matching.
FoldedCopy foldedCopyOf(const BibleTranslation &translation)
{
    FoldedCopy copy;
    for (const Book &book : translation.books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses) {
                copy.texts << verse.text.toCaseFolded();
                copy.bytes += copy.texts.last().size() * qint64(sizeof(QChar));
            }
    return copy;
}

int foldedScan(const FoldedCopy &copy, const QString &query, int limit)
{
    // Folding the query the same way as the texts lets a case-sensitive matcher stand for a
    // case-insensitive search. QStringMatcher prepares the pattern once and reuses it for every
    // text.
    const QStringMatcher matcher(query.toCaseFolded(), Qt::CaseSensitive);
    int count = 0;
    for (const QString &text : copy.texts)
        if (matcher.indexIn(text) >= 0 && ++count == limit)
            return count;
    return count;
}

// ok is set only when every round ran. summary holds either the reason the run stopped or the
// closing text of the last round's output.
struct DiathekeFigures
{
    bool ok = false;
    QString summary;
    QList<double> times;
};

DiathekeFigures timeDiatheke(int rounds, const QString &phrase)
{
    DiathekeFigures figures;
    for (int i = 0; i < rounds; ++i) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        // Each round is a whole process from start to exit, so the time includes program start-up
        // and not the search alone.
        process.start(QStringLiteral("diatheke"),
                      {QStringLiteral("-b"), QString::fromLatin1(kDiathekeModule),
                       QStringLiteral("-s"), QStringLiteral("phrase"), QStringLiteral("-k"),
                       phrase});
        // A timeout or an abnormal exit ends the run at once with ok false, even if earlier rounds
        // were timed.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            figures.summary = QStringLiteral("diatheke did not run: ") + process.errorString();
            return figures;
        }
        figures.times << msSince(timer);
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        // The text after the last "--" is taken as the closing line. Without one, the first 120
        // characters are shown instead.
        const qsizetype tail = out.lastIndexOf(QLatin1String("--"));
        figures.summary = tail >= 0 ? out.mid(tail + 2).trimmed() : out.left(120);
    }
    figures.ok = !figures.times.isEmpty();
    return figures;
}

// Press Return in the query field, as the user does.
void pressReturn(QLineEdit *field)
{
    // sendEvent delivers the events synchronously, so the field handles the key before this
    // returns, and timeRuns times the whole handling.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
}

void printTimes(const char *label, const QList<double> &times)
{
    // The median shows the usual cost, and the minimum shows the cost with the least interference.
    std::printf("  %-58s median %9.3f ms   min %9.3f ms   (%lld runs)\n", label, medianOf(times),
                minOf(times), static_cast<long long>(times.size()));
}

// runAllSearch keeps the event loop running for as long as the status shows this text.
const char *const kSearchingText = "Searching...";

// The longest time between two passes of the event loop while it is busy: a 1 ms timer
// notes every pass it gets.
class PauseMeter
{
public:
    PauseMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        // The clock restarts and m_last is zero, so the first gap is counted from start().
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        // The final tick takes in the gap from the last timer tick up to now, which a pause at the
        // very end would otherwise miss.
        tick();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    void tick()
    {
        // Nanoseconds on m_clock. stop() converts m_longest to milliseconds.
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the tab's search over every translation to its last count line.
double runAllSearch(SearchTab &tab, QLabel *status, const QString &query)
{
    QElapsedTimer timer;
    timer.start();
    tab.setQuery(query);
    // If setQuery finishes with the status already past the searching text, the loop is skipped
    // and only setQuery's own time counts. processEvents has no time limit here, so the loop spins
    // until the status changes.
    while (status->text() == QLatin1String(kSearchingText))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return msSince(timer);
}

// 28 more names for the bundled files beside the two bundled translations, searched through
// the tab's "All translations" option: first with nothing loaded or indexed, then again.
bool benchAllTranslations(const QString &bundledFolder, int rounds)
{
    QTemporaryDir scratch;
    const QStringList bundled =
        QDir(bundledFolder).entryList({QStringLiteral("*.xml")}, QDir::Files);
    if (!scratch.isValid() || bundled.isEmpty())
        return false;
    BibleManager *store = BibleManager::instance();
    // Tops the store up to 30 names. With two translations already present from main, 28 links are
    // made.
    const int wanted = 30 - int(store->getTranslationNames().size());
    for (int i = 0; i < wanted; ++i) {
        // i % bundled.size() cycles through the bundled files. With two files, Copy01, Copy03 and
        // so on point at the first, and Copy02, Copy04 and so on at the second.
        const QString source = QDir(bundledFolder).absoluteFilePath(bundled.at(i % bundled.size()));
        // These are symbolic links, not copies, so the extra names cost no disk space. Their names
        // are zero-padded to two digits, from Copy01 up.
        QFile::link(
            source,
            scratch.filePath(QStringLiteral("Copy%1.xml").arg(i + 1, 2, 10, QLatin1Char('0'))));
    }
    store->scanTranslations(scratch.path());
    // names is read after the scan, and the function returns true only when it holds exactly 30.
    const QStringList names = store->getTranslationNames();

    SearchTab tab;
    tab.resize(1200, 800);
    tab.show();
    QCoreApplication::processEvents();
    auto *all = tab.findChild<QCheckBox *>(QStringLiteral("searchAllTranslations"));
    auto *list = tab.findChild<QListWidget *>(QStringLiteral("searchResults"));
    auto *status = tab.findChild<QLabel *>(QStringLiteral("searchStatus"));
    // The widgets are found by object name. Any one missing ends the benchmark with false before
    // anything is timed.
    if (!all || !list || !status)
        return false;
    // The "All translations" option must be on before setQuery, or the search covers only the
    // current translation.
    all->setChecked(true);

    std::printf("\nAll translations (%lld in the store), search tab to its last count line:\n",
                static_cast<long long>(names.size()));
    PauseMeter pauses;
    // Pending show and layout work is handled before the meter starts, so it is not counted as a
    // pause of the search.
    QCoreApplication::processEvents();
    pauses.start();
    const double coldMs = runAllSearch(tab, status, QStringLiteral("love one another"));
    // Processed once more before stop(), so the painting that follows the last status change falls
    // inside the measured window.
    QCoreApplication::processEvents();
    const double coldPause = pauses.stop();
    std::printf(
        "  first search, loading every translation:  %9.1f ms, longest event-loop pause %.1f ms\n",
        coldMs, coldPause);
    std::printf("    status \"%s\"\n", qPrintable(status->text()));

    // The indexes are built one after another on a worker thread meanwhile.
    QElapsedTimer waitTimer;
    waitTimer.start();
    pauses.start();
    // pendingCount is polled with short event-loop passes of up to 10 ms, and the pause meter runs
    // the whole time.
    while (SearchIndexStore::instance()->pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double buildPause = pauses.stop();
    std::printf("  indexes ready %.0f ms later, longest event-loop pause meanwhile %.1f ms\n",
                msSince(waitTimer), buildPause);
    // Translations without a loaded translation or an index are skipped, so the sum covers only
    // the indexes that exist.
    qint64 indexBytes = 0;
    for (const QString &name : names) {
        if (const BibleTranslation *translation = store->getTranslation(name))
            if (const auto index = SearchIndexStore::instance()->indexFor(*translation))
                indexBytes += index->memoryBytes();
    }
    std::printf("  the %lld indexes hold %.1f MB\n", static_cast<long long>(names.size()),
                double(indexBytes) / (1024.0 * 1024.0));

    // The searching alone, without the tab: every translation through its index.
    QList<std::shared_ptr<const SearchIndex>> indexes;
    for (const QString &name : names) {
        if (const BibleTranslation *translation = store->getTranslation(name))
            indexes << SearchIndexStore::instance()->indexFor(*translation);
    }
    // Translations that had no index drop out here, so the timed loop below needs no null check.
    indexes.removeAll(nullptr);
    QMap<QString, double> bare;
    for (const QString &query :
         {QStringLiteral("love one another"), QStringLiteral("zzzq"), QStringLiteral("the")}) {
        int kept = 0;
        const QList<double> times = timeRuns(rounds, [&] {
            // room shares the tab's row limit across the indexes in order, and each findVerses may
            // return at most what is left. With a limit of 500 and 480 rows from the earlier
            // indexes, the remaining ones may add 20 between them. qMax keeps the limit passed
            // from going below 0.
            int room = SearchTab::kMaxResults;
            for (const auto &index : indexes)
                room -= int(findVerses(*index, query, qMax(0, room)).hits.size());
            // kept is the number of rows the tab could show, for comparison with its row count
            // below.
            kept = SearchTab::kMaxResults - room;
        });
        std::printf(" \"%s\", %lld indexes without the tab, %d rows kept\n", qPrintable(query),
                    static_cast<long long>(indexes.size()), kept);
        printTimes("findVerses over every index", times);
        bare.insert(query, medianOf(times));
    }

    QMap<QString, double> medians;
    double longestPause = 0;
    for (const QString &query :
         {QStringLiteral("love one another"), QStringLiteral("zzzq"), QStringLiteral("the")}) {
        QList<double> times;
        for (int i = 0; i < rounds; ++i) {
            // From a quiet window, through the search, to the rows painted.
            QCoreApplication::processEvents();
            // Each round starts from a quiet window and ends after one more event-loop pass, as in
            // the cold run above.
            pauses.start();
            times << runAllSearch(tab, status, query);
            QCoreApplication::processEvents();
            longestPause = std::max(longestPause, pauses.stop());
        }
        std::printf(" \"%s\": %lld rows, status \"%s\"\n", qPrintable(query),
                    static_cast<long long>(list->count()), qPrintable(status->text()));
        printTimes("setQuery -> every translation searched, count line set", times);
        medians.insert(query, medianOf(times));
    }
    std::printf("  longest event-loop pause over these searches: %.1f ms\n", longestPause);
    std::printf("@figure search-all30-ms %.3f\n", medians.value("love one another"));
    std::printf("@figure search-all30-nohit-ms %.3f\n", medians.value("zzzq"));
    std::printf("@figure search-all30-common-ms %.3f\n", medians.value("the"));
    std::printf("@figure search-all30-index-only-ms %.3f\n", bare.value("love one another"));
    std::printf("@figure search-all30-common-index-only-ms %.3f\n", bare.value("the"));
    std::printf("@figure search-all30-cold-ms %.1f\n", coldMs);
    std::printf("@figure search-all30-cold-pause-ms %.1f\n", coldPause);
    std::printf("@figure search-all30-pause-ms %.1f\n", longestPause);
    std::printf("@figure search-all30-index-mb %.1f\n", double(indexBytes) / (1024.0 * 1024.0));
    // Success means the store held exactly 30 translations. The figures are printed either way.
    return names.size() == 30;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used unless a platform is already set, so the tab can be shown without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // Whole lines: the platform's warnings on stderr must not land inside a figure line when
    // both go to one log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const QString path = args.size() > 1
        ? args.at(1)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/bibles/EnglishKJBible.xml");
    // A non-numeric value gives 0, which makes timeRuns time nothing; every median is then 0.
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 200;
    const int diathekeRounds = args.size() > 3 ? args.at(3).toInt() : 7;
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "No translation file at %s\n", qPrintable(path));
        return 1;
    }

    BibleManager *store = BibleManager::instance();
    // The whole folder of the file is scanned, and the file is then requested by the name kKjv.
    store->scanTranslations(QFileInfo(path).absolutePath());
    QElapsedTimer loadTimer;
    // Timed around the first getTranslation call for this name.
    loadTimer.start();
    const BibleTranslation *translation = store->getTranslation(kKjv);
    const double loadMs = msSince(loadTimer);
    if (!translation || translation->books.isEmpty()) {
        std::fprintf(stderr, "Could not load %s as \"%s\"\n", qPrintable(path), qPrintable(kKjv));
        return 1;
    }
    qint64 verses = 0;
    qint64 chars = 0;
    for (const Book &book : translation->books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses) {
                ++verses;
                chars += verse.text.size();
            }

    std::printf("Global search benchmark (build %s)\n",
#ifdef NDEBUG
                "optimised"
#else
                "debug"
#endif
    );
    std::printf("  translation: %s, %lld verses, %lld characters, loaded in %.1f ms\n",
                qPrintable(path), static_cast<long long>(verses), static_cast<long long>(chars),
                loadMs);

    // ---- the word index: built once per translation, in the background in the program ----
    QList<double> buildTimes;
    // Five builds timed apart from the one kept. Each is destroyed after its time is taken, so
    // freeing it is not counted.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer buildTimer;
        buildTimer.start();
        const SearchIndex built(translation->books);
        buildTimes << msSince(buildTimer);
    }
    // The one the tab uses from here on.
    const std::shared_ptr<const SearchIndex> index =
        SearchIndexStore::instance()->buildNow(*translation);
    const double indexMb = double(index->memoryBytes()) / (1024.0 * 1024.0);
    std::printf("  word index: %d words, %.2f MB, built in %.1f ms (median of %lld)\n",
                index->wordCount(), indexMb, medianOf(buildTimes),
                static_cast<long long>(buildTimes.size()));

    // ---- correctness: the fast scan gives exactly the reference rule's rows ----
    const QStringList queries = {"love one another",
                                 "the",
                                 "LORD",
                                 "Jesus wept",
                                 "lOvE",
                                 "o",
                                 "zzzq",
                                 "(",
                                 "Æ",
                                 "ſ",
                                 "in the beginning God",
                                 "the the the",
                                 "lov",
                                 "LORD'S",
                                 "well-known",
                                 ", and",
                                 QStringLiteral("LORD\u2019s"),
                                 "\"",
                                 "God so loved"};
    // The queries cover mixed case, single characters, punctuation, letters with special case
    // folding, repeated and partial words, a curly apostrophe and a query with no hits.
    bool allSame = true;
    for (const QString &query : queries) {
        // Through the index, for every option, against the scan that reads every verse.
        bool indexSame = true;
        // All eight combinations of the three flags. Going by the labels used further down, the
        // first flag is whole words, the second match case and the third all words.
        for (const SearchOptions options :
             {SearchOptions {false, false, false}, SearchOptions {true, false, false},
              SearchOptions {false, true, false}, SearchOptions {true, true, false},
              SearchOptions {false, false, true}, SearchOptions {true, false, true},
              SearchOptions {false, true, true}, SearchOptions {true, true, true}}) {
            const VerseSearchResult scanned =
                findVerses(*translation, query, SearchTab::kMaxResults, options);
            const VerseSearchResult indexed =
                findVerses(*index, query, SearchTab::kMaxResults, options);
            // The index path must agree with the verse scan on total, on capped and on every kept
            // row in order. Rows are equal only when both point at the same Verse object.
            bool same = scanned.total == indexed.total && scanned.capped == indexed.capped
                && scanned.hits.size() == indexed.hits.size();
            for (qsizetype i = 0; same && i < scanned.hits.size(); ++i)
                same = scanned.hits.at(i).verse == indexed.hits.at(i).verse;
            indexSame = indexSame && same;
        }
        allSame = allSame && indexSame;
        std::printf("  check %-24s index, every option: %s\n",
                    qPrintable(QLatin1Char('"') + query + QLatin1Char('"')),
                    indexSame ? "same as the scan" : "DIFFERS from the scan");
        // With default options, the scan is also checked against referenceRule, including the
        // curly-quote folding and the psalm titles.
        const VerseSearchResult fast = findVerses(*translation, query, SearchTab::kMaxResults);
        int total = 0;
        const QList<const Verse *> reference =
            referenceRule(*translation, query, SearchTab::kMaxResults, &total);
        QList<const Verse *> fastVerses;
        for (const VerseHit &hit : fast.hits)
            fastVerses << hit.verse;
        // capped must be set exactly when the reference total exceeds the tab's row limit: 501
        // matches means capped, 500 does not.
        const bool same = fastVerses == reference && fast.total == total
            && fast.capped == (total > SearchTab::kMaxResults);
        allSame = allSame && same;
        std::printf("  check %-24s %4lld hits%s  %s\n",
                    qPrintable(QLatin1Char('"') + query + QLatin1Char('"')),
                    static_cast<long long>(fast.hits.size()), fast.capped ? " (capped)" : "",
                    same ? "same as the plain rule" : "DIFFERS from the plain rule");
    }
    // Counts a reader can check against SWORD: diatheke -s phrase for the printed apostrophe,
    // and the verses that hold every word (SWORD's multiword search looks at two verses).
    std::printf("  \"LORD's\": %d verses; \"God so loved\", all words: %d verses, %d as whole "
                "words\n",
                findVerses(*index, u"LORD's", 0).total,
                findVerses(*index, u"God so loved", 0, SearchOptions {false, false, true}).total,
                findVerses(*index, u"God so loved", 0, SearchOptions {true, false, true}).total);

    // ---- the scan alone, and the alternatives measured before choosing it ----
    std::printf("\nScan only (no widget), median over %d runs:\n", rounds);
    // The folded copy is built once, and its cost is reported after the scans rather than included
    // in them.
    QElapsedTimer foldTimer;
    foldTimer.start();
    const FoldedCopy folded = foldedCopyOf(*translation);
    const double foldMs = msSince(foldTimer);
    const QStringList scanQueries = {"love one another", "the", "zzzq", "the the the"};
    QMap<QString, double> scanMedians;
    QMap<QString, double> indexMedians;
    for (const QString &query : scanQueries) {
        std::printf(" \"%s\"\n", qPrintable(query));
        // sink collects every result size so that no timed call has an unused result. The print
        // under sink < 0 keeps sink itself in use.
        int sink = 0;
        const QList<double> indexed = timeRuns(
            rounds, [&] { sink += findVerses(*index, query, SearchTab::kMaxResults).hits.size(); });
        printTimes("findVerses through the word index", indexed);
        indexMedians.insert(query, medianOf(indexed));
        // A two-value initialiser sets whole words; the omitted third flag takes its default.
        printTimes("findVerses through the word index, whole words", timeRuns(rounds, [&] {
                       sink += findVerses(*index, query, SearchTab::kMaxResults,
                                          SearchOptions {true, false})
                                   .hits.size();
                   }));
        printTimes("findVerses through the word index, match case", timeRuns(rounds, [&] {
                       sink += findVerses(*index, query, SearchTab::kMaxResults,
                                          SearchOptions {false, true})
                                   .hits.size();
                   }));
        printTimes("findVerses through the word index, all words", timeRuns(rounds, [&] {
                       sink += findVerses(*index, query, SearchTab::kMaxResults,
                                          SearchOptions {false, false, true})
                                   .hits.size();
                   }));
        // Its median feeds the no-hit scan figure next to the index median for the same query.
        const QList<double> scanned = timeRuns(rounds, [&] {
            sink += findVerses(*translation, query, SearchTab::kMaxResults).hits.size();
        });
        scanMedians.insert(query, medianOf(scanned));
        printTimes("findVerses reading every verse (QStringMatcher, in place)", scanned);
        printTimes("findVerses, whole words", timeRuns(rounds, [&] {
                       sink += findVerses(*translation, query, SearchTab::kMaxResults,
                                          SearchOptions {true, false})
                                   .hits.size();
                   }));
        printTimes("findVerses, match case", timeRuns(rounds, [&] {
                       sink += findVerses(*translation, query, SearchTab::kMaxResults,
                                          SearchOptions {false, true})
                                   .hits.size();
                   }));
        printTimes("QString::contains(query, Qt::CaseInsensitive) per verse", timeRuns(rounds, [&] {
                       sink += referenceScan(*translation, query, SearchTab::kMaxResults).size();
                   }));
        printTimes("precomputed case-folded copy + case-sensitive matcher", timeRuns(rounds, [&] {
                       sink += foldedScan(folded, query, SearchTab::kMaxResults);
                   }));
        printTimes("toLower() copy of every verse (to avoid)",
                   timeRuns(std::max(5, rounds / 10), [&] {
                       sink += toLowerScan(*translation, query, SearchTab::kMaxResults);
                   }));
        if (sink < 0)
            std::printf("%d\n", sink);
    }
    std::printf("  (the folded copy costs %.1f ms to build and %.1f MB of text)\n", foldMs,
                double(folded.bytes) / (1024.0 * 1024.0));

    // ---- the tab: trigger to filled list and status ----
    SearchTab tab;
    tab.resize(1200, 800);
    tab.show();
    QCoreApplication::processEvents();
    // The tab searches the King James text loaded above, whose index buildNow has already made.
    tab.setTranslation(kKjv);
    auto *field = tab.findChild<QLineEdit *>(QStringLiteral("searchQuery"));
    auto *list = tab.findChild<QListWidget *>(QStringLiteral("searchResults"));
    auto *status = tab.findChild<QLabel *>(QStringLiteral("searchStatus"));
    if (!field || !list || !status) {
        std::fprintf(stderr, "Search tab widgets not found\n");
        return 1;
    }

    std::printf("\nSearch tab, shown (offscreen), median over %d runs:\n", rounds);
    QMap<QString, double> tabMedians;
    for (const QString &query : QStringList {"love one another", "the", "zzzq"}) {
        // Only setQuery is timed here. The list and the status are read right after it, with no
        // event-loop pass in between.
        const QList<double> viaSetQuery = timeRuns(rounds, [&] { tab.setQuery(query); });
        std::printf(" \"%s\": %lld rows, status \"%s\"\n", qPrintable(query),
                    static_cast<long long>(list->count()), qPrintable(status->text()));
        printTimes("setQuery -> list filled and status set", viaSetQuery);
        tabMedians.insert(query, medianOf(viaSetQuery));
        // The field gets the same text, so the Return variant searches the same query.
        field->setText(query);
        printTimes("Return in the query field -> list filled and status set",
                   timeRuns(rounds, [&] { pressReturn(field); }));
        // Everything up to the rows being on screen: layout and paint on the next event-loop
        // pass.
        printTimes("setQuery -> after the next event-loop pass (layout, paint)",
                   timeRuns(rounds, [&] {
                       // The event-loop pass that follows is part of the timed run, so layout and
                       // painting of the rows are included.
                       tab.setQuery(query);
                       QCoreApplication::processEvents();
                   }));
    }

    // For bench/run-all.sh; the baseline below may be missing.
    std::printf("@figure search_rare_ms %.3f\n", tabMedians.value("love one another"));
    std::printf("@figure search_capped_ms %.3f\n", tabMedians.value("the"));
    std::printf("@figure search_same_as_reference %d\n", allSame ? 1 : 0);
    std::printf("@figure search-nohit-ms %.3f\n", tabMedians.value("zzzq"));
    std::printf("@figure search-common-ms %.3f\n", tabMedians.value("the"));
    std::printf("@figure search-nohit-scan-ms %.3f\n", scanMedians.value("zzzq"));
    std::printf("@figure search-nohit-index-ms %.3f\n", indexMedians.value("zzzq"));
    std::printf("@figure search-index-mb-per-translation %.2f\n", indexMb);
    std::printf("@figure search-index-build-ms %.1f\n", medianOf(buildTimes));

    // ---- every translation: 30 in the store, the bundled files under other names ----
    const bool allOk =
        benchAllTranslations(QFileInfo(path).absolutePath(), std::max(5, rounds / 10));

    // ---- baseline: SWORD's phrase search over the same text ----
    std::printf("\nBaseline: diatheke -b %s -s phrase -k \"love one another\", %d runs:\n",
                kDiathekeModule, diathekeRounds);
    // Runs last, after every figure of the program itself has been printed, so a missing diatheke
    // loses only the baseline.
    const DiathekeFigures diatheke =
        timeDiatheke(diathekeRounds, QStringLiteral("love one another"));
    if (!diatheke.ok) {
        std::printf("  %s\n", qPrintable(diatheke.summary));
        // The exit code depends only on the checks and the 30-translation run: 0 when both pass, 2
        // otherwise. A failed baseline does not change it.
        return allSame && allOk ? 0 : 2;
    }
    std::printf("  diatheke reports: %s\n", qPrintable(diatheke.summary));
    printTimes("diatheke process, start to exit", diatheke.times);

    // The tab's median for the rare phrase, the query diatheke is also given.
    const double ours = tabMedians.value(QStringLiteral("love one another"));
    std::printf("\nSummary\n");
    std::printf("  \"love one another\" in the tab: %.3f ms (target under 10 ms)\n", ours);
    std::printf("  \"the\" (500 rows, every match counted) in the tab: %.3f ms\n",
                tabMedians.value("the"));
    // A tab median of 5 ms against a diatheke median of 800 ms prints 160x. A zero median prints 0
    // instead of dividing by zero.
    std::printf("  diatheke / tab for \"love one another\": %.0fx (target at least 100x)\n",
                ours > 0 ? medianOf(diatheke.times) / ours : 0.0);
    std::printf("  fast scan identical to the plain rule on every check: %s\n",
                allSame ? "yes" : "NO");
    // For bench/run-all.sh.
    std::printf("@figure diatheke_ms %.1f\n", medianOf(diatheke.times));
    std::printf("@figure diatheke_ratio %.0f\n", ours > 0 ? medianOf(diatheke.times) / ours : 0.0);
    // Same rule as the early return above: 0 only when every check matched and the store held 30
    // translations.
    return allSame && allOk ? 0 : 2;
}
