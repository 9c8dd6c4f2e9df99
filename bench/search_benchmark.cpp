// Figures for the global search: the verse scan on its own, the search tab from the
// trigger to the filled list and status, and, as the baseline in the same run, SWORD's own
// phrase search `diatheke -s phrase` over the same King James text.
// Usage: search_benchmark [path/to/EnglishKJBible.xml] [rounds] [diatheke rounds]
#include "data/biblemanager.h"
#include "views/searchtab.h"
#include "views/versesearch.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QStringMatcher>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kKjv = QStringLiteral("King James Version");
const char *const kDiathekeModule = "engKJV2006eb";

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

double minOf(const QList<double> &values)
{
    return values.isEmpty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QList<double> timeRuns(int rounds, const std::function<void()> &run)
{
    QList<double> times;
    run(); // warm-up
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times << msSince(timer);
    }
    return times;
}

// The rule written the obvious way; the reference for correctness.
QList<const Verse *> referenceScan(const BibleTranslation &translation, const QString &query,
                                   int limit)
{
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

// Every verse the rule matches, past any cap: what the status reports.
int referenceTotal(const BibleTranslation &translation, const QString &query)
{
    int total = 0;
    for (const Book &book : translation.books)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses)
                total += verse.text.contains(query, Qt::CaseInsensitive) ? 1 : 0;
    return total;
}

// The variant to avoid: a lower-cased copy of every verse.
int toLowerScan(const BibleTranslation &translation, const QString &query, int limit)
{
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
    QList<QString> texts;
    qint64 bytes = 0;
};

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
    const QStringMatcher matcher(query.toCaseFolded(), Qt::CaseSensitive);
    int count = 0;
    for (const QString &text : copy.texts)
        if (matcher.indexIn(text) >= 0 && ++count == limit)
            return count;
    return count;
}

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
        process.start(QStringLiteral("diatheke"),
                      {QStringLiteral("-b"), QString::fromLatin1(kDiathekeModule),
                       QStringLiteral("-s"), QStringLiteral("phrase"), QStringLiteral("-k"),
                       phrase});
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            figures.summary = QStringLiteral("diatheke did not run: ") + process.errorString();
            return figures;
        }
        figures.times << msSince(timer);
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        const qsizetype tail = out.lastIndexOf(QLatin1String("--"));
        figures.summary = tail >= 0 ? out.mid(tail + 2).trimmed() : out.left(120);
    }
    figures.ok = !figures.times.isEmpty();
    return figures;
}

// Press Return in the query field, as the user does.
void pressReturn(QLineEdit *field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
}

void printTimes(const char *label, const QList<double> &times)
{
    std::printf("  %-58s median %9.3f ms   min %9.3f ms   (%lld runs)\n", label, medianOf(times),
                minOf(times), static_cast<long long>(times.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const QString path = args.size() > 1
        ? args.at(1)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/bibles/EnglishKJBible.xml");
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 200;
    const int diathekeRounds = args.size() > 3 ? args.at(3).toInt() : 7;
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "No translation file at %s\n", qPrintable(path));
        return 1;
    }

    BibleManager *store = BibleManager::instance();
    store->scanTranslations(QFileInfo(path).absolutePath());
    QElapsedTimer loadTimer;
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

    // ---- correctness: the fast scan gives exactly the reference rule's rows ----
    const QStringList queries = {
        "love one another",    "the", "LORD", "Jesus wept", "lOvE", "o", "zzzq", "(", "Æ", "ſ",
        "in the beginning God"};
    bool allSame = true;
    for (const QString &query : queries) {
        const VerseSearchResult fast = findVerses(*translation, query, SearchTab::kMaxResults);
        const QList<const Verse *> reference =
            referenceScan(*translation, query, SearchTab::kMaxResults);
        QList<const Verse *> fastVerses;
        for (const VerseHit &hit : fast.hits)
            fastVerses << hit.verse;
        const int total = referenceTotal(*translation, query);
        const bool same = fastVerses == reference && fast.total == total
            && fast.capped == (total > SearchTab::kMaxResults);
        allSame = allSame && same;
        std::printf("  check %-24s %4lld hits%s  %s\n",
                    qPrintable(QLatin1Char('"') + query + QLatin1Char('"')),
                    static_cast<long long>(fast.hits.size()), fast.capped ? " (capped)" : "",
                    same ? "same as QString::contains" : "DIFFERS from QString::contains");
    }

    // ---- the scan alone, and the alternatives measured before choosing it ----
    std::printf("\nScan only (no widget), median over %d runs:\n", rounds);
    QElapsedTimer foldTimer;
    foldTimer.start();
    const FoldedCopy folded = foldedCopyOf(*translation);
    const double foldMs = msSince(foldTimer);
    const QStringList scanQueries = {"love one another", "the", "zzzq"};
    for (const QString &query : scanQueries) {
        std::printf(" \"%s\"\n", qPrintable(query));
        int sink = 0;
        printTimes("findVerses (QStringMatcher, case-insensitive, in place)", timeRuns(rounds, [&] {
                       sink += findVerses(*translation, query, SearchTab::kMaxResults).hits.size();
                   }));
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
    for (const QString &query : QStringList {"love one another", "the"}) {
        const QList<double> viaSetQuery = timeRuns(rounds, [&] { tab.setQuery(query); });
        std::printf(" \"%s\": %lld rows, status \"%s\"\n", qPrintable(query),
                    static_cast<long long>(list->count()), qPrintable(status->text()));
        printTimes("setQuery -> list filled and status set", viaSetQuery);
        tabMedians.insert(query, medianOf(viaSetQuery));
        field->setText(query);
        printTimes("Return in the query field -> list filled and status set",
                   timeRuns(rounds, [&] { pressReturn(field); }));
        // Everything up to the rows being on screen: layout and paint on the next event-loop
        // pass.
        printTimes("setQuery -> after the next event-loop pass (layout, paint)",
                   timeRuns(rounds, [&] {
                       tab.setQuery(query);
                       QCoreApplication::processEvents();
                   }));
    }

    // For bench/run-all.sh; the baseline below may be missing.
    std::printf("@figure search_rare_ms %.3f\n", tabMedians.value("love one another"));
    std::printf("@figure search_capped_ms %.3f\n", tabMedians.value("the"));
    std::printf("@figure search_same_as_reference %d\n", allSame ? 1 : 0);

    // ---- baseline: SWORD's phrase search over the same text ----
    std::printf("\nBaseline: diatheke -b %s -s phrase -k \"love one another\", %d runs:\n",
                kDiathekeModule, diathekeRounds);
    const DiathekeFigures diatheke =
        timeDiatheke(diathekeRounds, QStringLiteral("love one another"));
    if (!diatheke.ok) {
        std::printf("  %s\n", qPrintable(diatheke.summary));
        return allSame ? 0 : 2;
    }
    std::printf("  diatheke reports: %s\n", qPrintable(diatheke.summary));
    printTimes("diatheke process, start to exit", diatheke.times);

    const double ours = tabMedians.value(QStringLiteral("love one another"));
    std::printf("\nSummary\n");
    std::printf("  \"love one another\" in the tab: %.3f ms (target under 10 ms)\n", ours);
    std::printf("  \"the\" (500 rows, every match counted) in the tab: %.3f ms\n",
                tabMedians.value("the"));
    std::printf("  diatheke / tab for \"love one another\": %.0fx (target at least 100x)\n",
                ours > 0 ? medianOf(diatheke.times) / ours : 0.0);
    std::printf("  fast scan identical to QString::contains on every check: %s\n",
                allSame ? "yes" : "NO");
    // For bench/run-all.sh.
    std::printf("@figure diatheke_ms %.1f\n", medianOf(diatheke.times));
    std::printf("@figure diatheke_ratio %.0f\n", ours > 0 ? medianOf(diatheke.times) / ours : 0.0);
    return allSame ? 0 : 2;
}
