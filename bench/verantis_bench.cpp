// Figures for the Bible store: loading a translation against a bare XML token loop over the
// same file, the memory a loaded translation keeps, and the cost of reference look-ups; the
// same for a load from the parsed-translation cache.
// Usage: verantis_bench [path/to/EnglishKJBible.xml] [rounds]
#include "benchstats.h"
#include "procmemory.h"

#include "data/biblecache.h"
#include "data/biblemanager.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The floor for any loader: every token read, nothing kept.
qint64 tokenLoop(const QString &path, QIODevice::OpenMode mode)
{
    // The file is opened afresh on every call, so each timed call also pays for the open; a file
    // that won't open gives -1, the same value as a parse error.
    QFile file(path);
    if (!file.open(mode))
        return -1;
    QXmlStreamReader xml(&file);
    qint64 tokens = 0;
    // Each readNext counts as one token, whatever its type; atEnd also turns true on an error,
    // which ends the loop early with a partial count.
    while (!xml.atEnd()) {
        xml.readNext();
        ++tokens;
    }
    // A partial count from a broken file is reported as -1 rather than as a smaller number.
    return xml.hasError() ? -1 : tokens;
}

// Totals of a loaded translation's tree, used for the report's file line and for the size of the
// verse text.
struct Loaded
{
    qsizetype books = 0;
    qsizetype chapters = 0;
    qsizetype verses = 0;
    qint64 textChars = 0;
};

// Walks books, then chapters, then verses, summing the list sizes; textChars adds QString lengths,
// i.e. UTF-16 code units. Example: 3 books of 2 chapters with 10 verses each gives books 3,
// chapters 6, verses 60.
Loaded countOf(const BibleTranslation &translation)
{
    Loaded loaded;
    loaded.books = translation.books.size();
    for (const Book &book : translation.books) {
        loaded.chapters += book.chapters.size();
        for (const Chapter &chapter : book.chapters) {
            loaded.verses += chapter.verses.size();
            for (const Verse &verse : chapter.verses)
                loaded.textChars += verse.text.size();
        }
    }
    return loaded;
}

// A fresh store per round, so every round parses the file; the caller frees it after the
// clock stops.
std::unique_ptr<BibleManager> loadWithStore(const QString &folder, const QString &name)
{
    auto store = std::make_unique<BibleManager>();
    // The translation is looked up by name after the folder scan; a missing translation or one
    // with no books gives nullptr, which the timing loop reports but still times.
    store->scanTranslations(folder);
    const BibleTranslation *translation = store->getTranslation(name);
    if (!translation || translation->books.isEmpty())
        return nullptr;
    // Handing the store back keeps its translation alive until the caller drops it, after msSince
    // has been read, so freeing is never inside the timed span.
    return store;
}

// A fresh store that loads from the cache folder.
std::unique_ptr<BibleManager> loadCached(const QString &folder, const QString &cache,
                                         const QString &name)
{
    auto store = std::make_unique<BibleManager>();
    store->setCacheFolder(cache);
    store->scanTranslations(folder);
    // Same failure rule as loadWithStore: nullptr unless the named translation exists and has
    // books.
    const BibleTranslation *translation = store->getTranslation(name);
    if (!translation || translation->books.isEmpty())
        return nullptr;
    return store;
}

// Verses whose number or text differ between two trees (-1 when the shapes differ).
qint64 differences(const BibleTranslation &a, const BibleTranslation &b)
{
    // Any mismatch in the number of books, chapters of a book, or verses of a chapter ends the
    // walk with -1; only trees of the same shape are compared verse by verse.
    if (a.books.size() != b.books.size())
        return -1;
    qint64 count = 0;
    for (qsizetype i = 0; i < a.books.size(); ++i) {
        if (a.books[i].chapters.size() != b.books[i].chapters.size())
            return -1;
        for (qsizetype c = 0; c < a.books[i].chapters.size(); ++c) {
            const QList<Verse> &x = a.books[i].chapters[c].verses;
            const QList<Verse> &y = b.books[i].chapters[c].verses;
            if (x.size() != y.size())
                return -1;
            // The bool adds 0 or 1, so a verse differing in both number and text counts once.
            // Example: same shape with two verses of changed text gives 2.
            for (qsizetype v = 0; v < x.size(); ++v)
                count += x[v].number != y[v].number || x[v].text != y[v].text;
        }
    }
    return count;
}

// A tenth of the iterations run untimed as a warm-up (none when iterations is below 10), then all
// iterations run under the timer. Example: 20000 calls in 50 ms give 50,000,000 ns / 1000 / 20000
// = 2.5 us; iterations must be positive.
double microsecondsPerCall(int iterations, const std::function<qsizetype()> &call)
{
    qsizetype sink = 0;
    for (int i = 0; i < iterations / 10; ++i)
        sink += call();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        sink += call();
    const double us = double(timer.nsecsElapsed()) / 1e3 / iterations;
    if (sink == 42) // keeps the calls from being optimised away
        std::puts("");
    return us;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Debug messages are dropped and all others go to stderr, so stdout carries only the report
    // and the @figure lines.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    const QStringList args = app.arguments();
    const QString path = args.size() > 1
        ? args.at(1)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/bibles/EnglishKJBible.xml");
    // toInt gives 0 for text that is not a number, and qMax lifts 0 or a negative count to 1;
    // "abc" runs one round, no argument runs 7.
    const int rounds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 7;
    const QFileInfo info(path);
    if (!info.isFile()) {
        std::fprintf(stderr,
                     "usage: verantis_bench [EnglishKJBible.xml] [rounds]\n"
                     "no translation file at %s\n",
                     qPrintable(path));
        // Exit 2 is kept for a missing file; 1 means a load failed or the cached tree differs from
        // the parse.
        return 2;
    }
    const QString folder = info.absolutePath();
    // The name is derived from the file name alone and is used for every look-up below, in both
    // the parsing and the cached stores.
    const QString name = BibleManager::translationNameForFile(info.fileName());
    // Bytes to MiB: a 4,718,592-byte file gives 4.5, the divisor of every "x file" ratio.
    const double fileMb = double(info.size()) / (1024.0 * 1024.0);

    // Memory first, before the timing rounds leave their freed pages in the heap. One pass of
    // the reader and the event loop beforehand, so their code pages are not counted as data.
    tokenLoop(path, QIODevice::ReadOnly | QIODevice::Text);
    QCoreApplication::processEvents();
    releaseFreeHeap();
    // Baseline taken after free heap is returned, so the readings after loading differ from it by
    // what the translation holds.
    const ProcMemory before = readProcMemory();
    const qint64 heapBefore = heapInUseBytes();
    // Whether the peak was reset only changes the label of the peak line; the peak figure is
    // printed either way.
    const bool peakReset = resetPeak();
    // This store lives to the end of main: it supplies the counts, the look-up timings and the
    // reference tree for the cache comparison.
    BibleManager store;
    store.scanTranslations(folder);
    const BibleTranslation *translation = store.getTranslation(name);
    // Read before free heap is returned, so it still includes the loader's temporary allocations;
    // kept, read after, shows what stays.
    const ProcMemory loaded = readProcMemory();
    const qint64 heapAfter = heapInUseBytes();
    releaseFreeHeap();
    const ProcMemory kept = readProcMemory();
    // Checked only after the memory readings, so the failure path adds nothing between them.
    if (!translation || translation->books.isEmpty()) {
        std::fprintf(stderr, "the store loaded nothing from %s\n", qPrintable(path));
        return 1;
    }
    const Loaded counts = countOf(*translation);

    // Timing: alternate the order each round so drift hits both sides alike.
    QList<double> bare, ours, bareText;
    // One untimed pass so the file is read from the page cache in every timed round.
    tokenLoop(path, QIODevice::ReadOnly); // page cache
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        auto timeBare = [&] {
            timer.start();
            tokenLoop(path, QIODevice::ReadOnly);
            // bare, bareText and ours each gain one entry per round, so index r of each belongs to
            // the same round and the ratios below pair them.
            bare << msSince(timer);
            timer.start();
            tokenLoop(path, QIODevice::ReadOnly | QIODevice::Text);
            bareText << msSince(timer);
        };
        auto timeOurs = [&] {
            timer.start();
            // The store is destroyed when the lambda returns, after the time is taken.
            const std::unique_ptr<BibleManager> loadedStore = loadWithStore(folder, name);
            ours << msSince(timer);
            if (!loadedStore)
                std::fprintf(stderr, "round %d loaded nothing\n", round);
        };
        if (round % 2) {
            timeOurs();
            timeBare();
        } else {
            timeBare();
            timeOurs();
        }
    }
    const double bareMs = medianOf(bare), oursMs = medianOf(ours), bareTextMs = medianOf(bareText);
    // Other work on the machine shifts whole rounds; a ratio taken within each round cancels
    // that, and the fastest runs show the cost without interference.
    QList<double> roundRatios;
    for (int round = 0; round < rounds; ++round)
        roundRatios << ours[round] / bare[round];
    const double ratio = medianOf(roundRatios);
    // The fastest loader run and the fastest bare run may come from different rounds.
    const double minRatio = *std::min_element(ours.cbegin(), ours.cend())
        / *std::min_element(bare.cbegin(), bare.cend());

    // Look-ups against the loaded store.
    const QString range = QStringLiteral("John 3:16-20");
    // Built once outside the timer to count its span elements, printed as the verse count of the
    // range.
    const QString preview = store.getVersePreview(name, range);
    const int pieces = int(preview.count(QLatin1String("<span")));
    // Each lambda returns a size so its result feeds the sink and the call cannot be dropped.
    const double previewUs =
        microsecondsPerCall(20000, [&] { return store.getVersePreview(name, range).size(); });
    const double parseExactUs = microsecondsPerCall(200000, [&] {
        return qsizetype(store.parseReference(QStringLiteral("John 3:16")).bookNumber);
    });
    const double parseAbbrevUs = microsecondsPerCall(200000, [&] {
        return qsizetype(store.parseReference(QStringLiteral("1 cor 13:4-7")).bookNumber);
    });

    // The parsed-translation cache: the first load parses and writes the entry, later ones
    // map it. Memory first again, then the timing rounds.
    QTemporaryDir cacheDir;
    QElapsedTimer firstTimer;
    firstTimer.start();
    // True only if the store loaded and the entry file exists; the temporary store is freed at
    // once, and the existence check falls inside firstLoadMs.
    const bool cacheWritten = loadCached(folder, cacheDir.path(), name) != nullptr
        && QFileInfo::exists(BibleCache::filePathFor(cacheDir.path(), path));
    const double firstLoadMs = msSince(firstTimer);
    // A missing entry gives size 0 here; the run still stops below because cacheWritten is false.
    const qint64 cacheBytes = QFileInfo(BibleCache::filePathFor(cacheDir.path(), path)).size();
    releaseFreeHeap();
    const ProcMemory cachedBefore = readProcMemory();
    const qint64 cachedHeapBefore = heapInUseBytes();
    // Held until main returns so the kept readings and the comparison see a live cached
    // translation.
    const std::unique_ptr<BibleManager> cachedStore = loadCached(folder, cacheDir.path(), name);
    const qint64 cachedHeap = heapInUseBytes() - cachedHeapBefore;
    releaseFreeHeap();
    const ProcMemory cachedKept = readProcMemory();
    const BibleTranslation *cached = cachedStore ? cachedStore->getTranslation(name) : nullptr;
    // A cached translation with null storage counts as no cached load, as does a failed write or
    // load.
    if (!cacheWritten || !cached || !cached->storage) {
        std::fprintf(stderr, "no cached load from %s\n", qPrintable(cacheDir.path()));
        return 1;
    }
    // Reading every verse brings the mapped texts in: resident, but clean file pages.
    const qint64 differing = differences(*translation, *cached);
    const ProcMemory cachedTouched = readProcMemory();

    QList<double> cachedBare, cachedOurs;
    // Same alternating scheme as above, against the plain ReadOnly loop only.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        auto timeBare = [&] {
            timer.start();
            tokenLoop(path, QIODevice::ReadOnly);
            cachedBare << msSince(timer);
        };
        auto timeCached = [&] {
            timer.start();
            const std::unique_ptr<BibleManager> loadedStore =
                loadCached(folder, cacheDir.path(), name);
            cachedOurs << msSince(timer);
            if (!loadedStore)
                std::fprintf(stderr, "cached round %d loaded nothing\n", round);
        };
        if (round % 2) {
            timeCached();
            timeBare();
        } else {
            timeBare();
            timeCached();
        }
    }
    QList<double> cachedRatios;
    for (int round = 0; round < rounds; ++round)
        cachedRatios << cachedOurs[round] / cachedBare[round];
    const double cachedRatio = medianOf(cachedRatios);

    // The entry copied into memory when opened (what a system without read leases gets, and
    // the simpler way that was weighed against the mapping), then the copy that someone
    // truncating a mapped entry costs us.
    Platform::setFileMappingForTesting(false);
    // With mapping turned off, the loads below copy the entry into memory when it is opened.
    releaseFreeHeap();
    const ProcMemory copiedBefore = readProcMemory();
    // Held until main returns so copiedKept includes its copy.
    const std::unique_ptr<BibleManager> copiedStore = loadCached(folder, cacheDir.path(), name);
    releaseFreeHeap();
    const ProcMemory copiedKept = readProcMemory();
    QList<double> copiedTimes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Each round's store is freed at the end of the iteration; only the load time is kept.
        const std::unique_ptr<BibleManager> loadedStore = loadCached(folder, cacheDir.path(), name);
        copiedTimes << msSince(timer);
    }
    // Mapping is turned back on before the truncation case, which needs a mapped entry.
    Platform::setFileMappingForTesting(true);
    // Stays -1, printed as -1.0, when the mapped load or the resize fails.
    double breakCopyMs = -1;
    {
        // The block ends the store's life right after the truncation is timed.
        const std::unique_ptr<BibleManager> mappedStore = loadCached(folder, cacheDir.path(), name);
        QElapsedTimer timer;
        timer.start();
        // Waits until our copy is made and the lease given back.
        if (mappedStore && QFile::resize(BibleCache::filePathFor(cacheDir.path(), path), 0))
            breakCopyMs = msSince(timer);
    }

    // Kilobytes to MiB: 2048 kB gives 2.0.
    const auto mb = [](qint64 kb) {
        return double(kb) / 1024.0;
    };
    const double keptMb = mb(kept.rssKb - before.rssKb);
    const double loadedMb = mb(loaded.rssKb - before.rssKb);
    // Peak is the high-water mark against the baseline RSS; a mark of 80000 kB over a baseline of
    // 40000 kB gives about 39.1 MB.
    const double peakMb = mb(loaded.hwmKb - before.rssKb);

    std::printf("Verantis store benchmark (%s build, Qt %s, %d cores)\n", VERANTIS_BENCH_BUILD_TYPE,
                qVersion(), QThread::idealThreadCount());
    std::printf("file: %s (%.2f MB); %lld books, %lld chapters, %lld verses, %lld text chars\n\n",
                qPrintable(path), fileMb, qint64(counts.books), qint64(counts.chapters),
                qint64(counts.verses), counts.textChars);
    std::printf("%-46s %12s %10s\n", "measure", "value", "target");
    std::printf("%-46s %9.1f ms\n", "bare token loop, median", bareMs);
    std::printf("%-46s %9.1f ms\n", "bare token loop + Text mode, median", bareTextMs);
    std::printf("%-46s %9.1f ms\n", "our loader (fresh store), median", oursMs);
    std::printf("%-46s %10.2fx %10s\n", "loader / bare loop, median of round ratios", ratio,
                "<= 1.3");
    std::printf("%-46s %10.2fx\n", "loader / bare loop, fastest runs", minRatio);
    std::printf("%-46s %9.1f MB\n", "RSS added right after loading", loadedMb);
    std::printf("%-46s %9.1f MB %10.2fx file\n", "RSS kept (after returning free heap)", keptMb,
                keptMb / fileMb);
    std::printf("%-46s %9.1f MB %10.2fx %s\n",
                peakReset ? "peak RSS added while loading" : "peak RSS added (peak not reset)",
                peakMb, peakMb / fileMb, "<= 2.5x");
    const double heapMb = double(heapAfter - heapBefore) / (1024.0 * 1024.0);
    std::printf("%-46s %9.1f MB %10.2fx file\n", "heap in use added by the translation", heapMb,
                heapMb / fileMb);
    // Two bytes per UTF-16 code unit; this is text payload only, not the strings' own overhead.
    std::printf("%-46s %9.1f MB\n", "  of which verse text (UTF-16 payload)",
                double(counts.textChars) * 2 / (1024.0 * 1024.0));
    std::printf("%-46s %9.2f us  (%d verses)\n", "getVersePreview John 3:16-20", previewUs, pieces);
    std::printf("%-46s %9.2f us\n", "parseReference \"John 3:16\"", parseExactUs);
    std::printf("%-46s %9.2f us\n", "parseReference \"1 cor 13:4-7\" (prefix)", parseAbbrevUs);
    std::printf("\nparsed-translation cache (%.2f MB entry; %lld verses differ from the parse)\n",
                double(cacheBytes) / (1024.0 * 1024.0), differing);
    std::printf("%-46s %9.1f ms\n", "first load: parse + write + map", firstLoadMs);
    std::printf("%-46s %9.1f ms\n", "bare token loop, median", medianOf(cachedBare));
    std::printf("%-46s %9.2f ms\n", "cached load (fresh store), median", medianOf(cachedOurs));
    std::printf("%-46s %10.3fx %10s\n", "cached load / bare loop, median of round ratios",
                cachedRatio, "< 0.1");
    const double cachedKeptMb = mb(cachedKept.rssKb - cachedBefore.rssKb);
    const double cachedAnonMb = mb(cachedKept.anonKb - cachedBefore.anonKb);
    const double cachedHeapMb = double(cachedHeap) / (1024.0 * 1024.0);
    // The larger of RSS kept and heap added stands for the cached translation's memory, so the
    // ratio holds whichever figure grows.
    const double memoryRatio = qMax(cachedKeptMb, cachedHeapMb) / fileMb;
    std::printf("%-46s %9.1f MB %10.2fx file %s\n", "RSS kept by a cached translation",
                cachedKeptMb, cachedKeptMb / fileMb, "< 1.2");
    std::printf("%-46s %9.1f MB %10.2fx file\n", "  of which private (RssAnon)", cachedAnonMb,
                cachedAnonMb / fileMb);
    std::printf("%-46s %9.1f MB %10.2fx file\n", "heap in use added by a cached translation",
                cachedHeapMb, cachedHeapMb / fileMb);
    const double touchedMb = mb(cachedTouched.rssKb - cachedBefore.rssKb);
    std::printf("%-46s %9.1f MB %10.2fx file\n", "RSS after reading every verse text", touchedMb,
                touchedMb / fileMb);
    std::printf("%-46s %9.1f MB\n", "  of which mapped cache pages (RssFile)",
                mb(cachedTouched.fileKb - cachedBefore.fileKb));
    const double copiedKeptMb = mb(copiedKept.rssKb - copiedBefore.rssKb);
    std::printf("%-46s %9.2f ms\n", "cached load, copied at open, median", medianOf(copiedTimes));
    std::printf("%-46s %9.1f MB %10.2fx file\n", "RSS kept by a translation copied at open",
                copiedKeptMb, copiedKeptMb / fileMb);
    std::printf("%-46s %9.1f ms\n", "truncation of a mapped entry, waited for our copy",
                breakCopyMs);
    std::printf("(%d rounds, order alternating; all runs in one process)\n", rounds);
    // For bench/run-all.sh.
    std::printf("@figure load_bare_ms %.1f\n", bareMs);
    // Each @figure line is a key and one number, read by the run-all script.
    std::printf("@figure load_ours_ms %.1f\n", oursMs);
    std::printf("@figure load_ratio %.2f\n", ratio);
    std::printf("@figure load_peak_mb %.1f\n", peakMb);
    std::printf("@figure load_file_mb %.2f\n", fileMb);
    std::printf("@figure cached_load_ms %.2f\n", medianOf(cachedOurs));
    std::printf("@figure cached_load_ratio %.3f\n", cachedRatio);
    std::printf("@figure memory_per_file_ratio %.2f\n", memoryRatio);
    std::printf("@figure memory_touched_per_file_ratio %.2f\n", touchedMb / fileMb);
    std::printf("@figure cache_first_load_ms %.1f\n", firstLoadMs);
    std::printf("@figure cached_copy_load_ms %.2f\n", medianOf(copiedTimes));
    std::printf("@figure cached_copy_kept_mb %.1f\n", copiedKeptMb);
    std::printf("@figure cached_mapped_kept_mb %.1f\n", cachedKeptMb);
    std::printf("@figure cache_break_copy_ms %.1f\n", breakCopyMs);
    // The process fails when the cached tree differs from the parse, including the -1 for a shape
    // mismatch.
    return differing == 0 ? 0 : 1;
}
