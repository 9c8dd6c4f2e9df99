// Figures for the index over the whole shelf: the build of the bundled shelf (Bibles,
// dictionaries, commentaries) from their XML, the window thread's longest pause meanwhile (a
// timer ticking every 5 ms on it), a second build that finds nothing changed, and the median
// time of a set of queries as the search tab asks them (10 hits a kind, with snippets).
// Usage: shelfindex_bench [folder holding bibles/, dict/ and commentaries/] [query rounds]
#include <xapian.h>

#include "benchstats.h"
#include "library/shelfindex.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

const char *const kQueries[] = {
    "love",
    "\"born again\"",
    "grace faith",
    "regeneration",
    "\"the lord is my shepherd\"",
    "charity",
    "faith OR hope",
    "baptism",
    "righteousness NOT law",
    "kingdom heaven",
    "propitiation",
    "covenant*",
    "the",
    "zzyzx",
};

struct Build
{
    double ms = 0;
    double longestPause = 0;
    int sources = 0;
};

// Builds in the background while this thread's event loop runs; the longest gap between two
// ticks of a 5 ms timer is the longest the window would have stood still.
Build timedBuild(ShelfIndex &index)
{
    Build build;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QString reading;
    QElapsedTimer clock;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = msSince(sinceTick);
        build.longestPause = std::max(build.longestPause, gap);
        if (gap > 50)
            std::printf("  pause of %.0f ms at %.1f s, reading %s\n", gap, msSince(clock) / 1000,
                        qPrintable(reading));
        sinceTick.restart();
    });
    QObject::connect(&index, &ShelfIndex::progress, [&](int, int total, const QString &what) {
        build.sources = total;
        reading = what;
    });
    bool ready = false;
    const QMetaObject::Connection done =
        QObject::connect(&index, &ShelfIndex::ready, [&] { ready = true; });
    clock.start();
    sinceTick.start();
    ticker.start();
    index.build();
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    build.ms = msSince(clock);
    QObject::disconnect(done);
    return build;
}

// The same timer with nothing else running: what the machine itself costs the window thread.
double idlePause(int ms)
{
    double longest = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(sinceTick));
        sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return longest;
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const QString shelfFolder =
        args.size() > 1 ? args.at(1) : QCoreApplication::applicationDirPath();
    const int rounds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 21;
    const QDir shelfDir(shelfFolder);
    if (!QFileInfo::exists(shelfDir.filePath(QStringLiteral("bibles")))) {
        std::fprintf(stderr, "No bibles/ in %s (run ./scripts/setup)\n", qPrintable(shelfFolder));
        return 1;
    }
    std::printf("Shelf index benchmark (build %s)\n",
#ifdef NDEBUG
                "release"
#else
                "debug"
#endif
    );

    // On the real disk, where the program keeps its cache, not in a memory file system.
    QTemporaryDir work(QDir::current().filePath(QStringLiteral("shelfindex-bench-XXXXXX")));
    if (!work.isValid())
        return 1;
    ShelfIndex::Shelf shelf;
    shelf.bibleFolders = {shelfDir.filePath(QStringLiteral("bibles"))};
    shelf.dictionaryFolders = {shelfDir.filePath(QStringLiteral("dict"))};
    shelf.commentaryFolders = {shelfDir.filePath(QStringLiteral("commentaries"))};
    qint64 shelfBytes = 0;
    for (const QString &folder :
         shelf.bibleFolders + shelf.dictionaryFolders + shelf.commentaryFolders)
        shelfBytes += folderBytes(folder);

    ShelfIndex index(work.filePath(QStringLiteral("index")));
    index.setShelf(shelf);

    // ---- the first build, from the XML, between two idle spells of the window thread ----
    const double idleBefore = idlePause(3000);
    const Build first = timedBuild(index);
    const double idle = std::max(idleBefore, idlePause(3000));
    const qint64 indexBytes = folderBytes(index.folder());
    const Xapian::doccount documents =
        Xapian::Database(index.folder().toStdString()).get_doccount();
    std::printf("First build: %d sources, %.1f MB of XML, %u documents\n", first.sources,
                double(shelfBytes) / 1e6, documents);
    std::printf("  build time           %8.1f s\n", first.ms / 1000);
    std::printf("  longest pause        %8.1f ms (5 ms timer on the window thread)\n",
                first.longestPause);
    std::printf("  idle longest pause   %8.1f ms (the same timer, nothing built)\n", idle);
    std::printf("  index on disk        %8.1f MB\n", double(indexBytes) / 1e6);

    // ---- a second build: every source as it was ----
    const Build again = timedBuild(index);
    std::printf("Second build, nothing changed: %.1f ms (longest pause %.1f ms)\n", again.ms,
                again.longestPause);

    // ---- queries ----
    QList<double> all;
    std::printf("Queries (%d rounds each, 10 hits a kind with snippets):\n", rounds);
    for (const char *query : kQueries) {
        const QString text = QString::fromUtf8(query);
        int hits = 0;
        QString message;
        const QList<double> times = timeRuns(rounds, [&] {
            const ShelfIndex::Result result = index.search(text, 10);
            hits = 0;
            for (const ShelfIndex::Group &group : result.groups)
                hits += group.estimated;
            message = result.message;
        });
        all += times;
        std::printf("  %-28s %7.2f ms median, %7.2f ms slowest, about %d matches%s%s\n", query,
                    medianOf(times), *std::max_element(times.begin(), times.end()), hits,
                    message.isEmpty() ? "" : ": ", qPrintable(message));
    }
    // What a pastor sees for the phrase, kind by kind.
    const ShelfIndex::Result bornAgain = index.search(QStringLiteral("\"born again\""), 10);
    std::printf("\"born again\":\n");
    for (const ShelfIndex::Group &group : bornAgain.groups) {
        QStringList titles;
        for (const ShelfIndex::Hit &hit : group.hits)
            titles << hit.title;
        std::printf("  %s: %s\n", qPrintable(ShelfIndex::kindName(group.kind)),
                    qPrintable(titles.join(QStringLiteral("; "))));
    }
    const double queryMedian = medianOf(all);
    std::sort(all.begin(), all.end());
    const double queryP90 = all.isEmpty() ? 0 : all.at(qsizetype(double(all.size() - 1) * 0.9));
    std::printf("  all queries: %.2f ms median, %.2f ms p90\n", queryMedian, queryP90);

    std::printf("@figure shelfindex-build-s %.1f\n", first.ms / 1000);
    std::printf("@figure shelfindex-build-pause-ms %.1f\n", first.longestPause);
    std::printf("@figure shelfindex-idle-pause-ms %.1f\n", idle);
    std::printf("@figure shelfindex-docs %u\n", documents);
    std::printf("@figure shelfindex-size-mb %.1f\n", double(indexBytes) / 1e6);
    std::printf("@figure shelfindex-nochange-ms %.1f\n", again.ms);
    std::printf("@figure shelfindex-query-ms %.2f\n", queryMedian);
    std::printf("@figure shelfindex-query-p90-ms %.2f\n", queryP90);
    return 0;
}
