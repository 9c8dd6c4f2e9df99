// Figures for the commentaries: entryFor over many verses of the bundled commentaries, the
// load of the largest one (Treasury of David) against a bare QXmlStreamReader token loop over
// the same file, the longest pause of the event loop while it loads in the background, and
// the commentary view's page for its longest chapter (Psalm 119).
// Usage: commentary_bench [path/to/commentaries] [rounds]
#include "benchstats.h"
#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "views/commentaryview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kTDavid = QStringLiteral("TDavid.xml");

// The baseline: every token of the file, nothing kept.
qint64 tokenLoop(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        ++tokens;
    }
    return tokens;
}

// Runs the event loop until done() holds; the longest gap between two 1 ms timer ticks.
double longestPause(const std::function<bool()> &done)
{
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(sinceTick));
        sinceTick.restart();
    });
    ticker.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, msSince(sinceTick));
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const QString folder = args.size() > 1
        ? args.at(1)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/commentaries");
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 7;
    const QString tdavidPath = QDir(folder).filePath(kTDavid);
    if (!QFileInfo::exists(tdavidPath)) {
        std::fprintf(stderr, "No %s in %s (run ./scripts/setup)\n", qPrintable(kTDavid),
                     qPrintable(folder));
        return 1;
    }
    std::printf("Commentary benchmark (build %s)\n",
#ifdef NDEBUG
                "release"
#else
                "debug"
#endif
    );

    // ---- loading Treasury of David: our reader vs. a bare token loop ----
    QFile file(tdavidPath);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    file.close();
    const QList<double> baseline = timeRuns(rounds, [&] { tokenLoop(data); });
    Commentary parsed;
    const QList<double> loads = timeRuns(rounds, [&] {
        Commentary commentary;
        commentary.filePath = tdavidPath;
        CommentaryManager::readFile(commentary, false);
        parsed = std::move(commentary);
    });
    const double loadMs = medianOf(loads);
    std::printf("TDavid: %.1f MB, %lld entries\n", double(data.size()) / 1e6,
                qint64(parsed.entries.size()));
    std::printf("  read and parsed      %8.1f ms (median of %d)\n", loadMs, rounds);
    std::printf("  bare token loop      %8.1f ms\n", medianOf(baseline));

    // ---- the same in the background, as a view asks for it ----
    CommentaryManager *store = CommentaryManager::instance();
    store->scanCommentaries(folder);
    const QString tdavidName = CommentaryManager::commentaryNameForFile(tdavidPath);
    QElapsedTimer background;
    background.start();
    store->loadInBackground(tdavidName);
    const double pause = longestPause([&] { return store->isLoaded(tdavidName); });
    std::printf("  in the background    %8.1f ms, longest event-loop pause %.1f ms\n",
                msSince(background), pause);

    // ---- entryFor over every verse position of every bundled commentary ----
    qint64 lookups = 0;
    qint64 found = 0;
    QList<double> lookupTimes;
    for (const QString &name : store->getCommentaryNames()) {
        const Commentary *commentary = store->getCommentary(name);
        if (!commentary || commentary->entries.isEmpty())
            continue;
        QElapsedTimer timer;
        timer.start();
        qint64 here = 0;
        for (int round = 0; round < rounds; ++round) {
            for (int book = 1; book <= 66; ++book)
                for (int chapter = 1; chapter <= 50; ++chapter)
                    for (int verse = 1; verse <= 40; ++verse) {
                        found += store->entryFor(name, book, chapter, verse) != nullptr;
                        ++here;
                    }
        }
        const double us = double(timer.nsecsElapsed()) / 1e3 / double(here);
        lookupTimes << us;
        lookups += here;
        std::printf("  entryFor %-45s %6.3f us\n", qPrintable(name), us);
    }
    const double lookupUs = medianOf(lookupTimes);
    std::printf("%lld lookups, %lld found\n", lookups, found);

    // ---- the view's page for the longest chapter, with its references linked ----
    BibleManager::instance()->scanTranslations(QDir(folder).filePath(QStringLiteral("../bibles")));
    const QStringList translations = BibleManager::instance()->getTranslationNames();
    for (const QString &name : translations)
        BibleManager::instance()->preloadTranslation(name);
    std::printf("References linked against %s\n",
                translations.isEmpty() ? "nothing" : qPrintable(translations.first()));
    CommentaryView view;
    view.resize(500, 800);
    view.show();
    view.setCommentary(tdavidName);
    auto *text = view.findChild<QTextBrowser *>(QStringLiteral("commentaryText"));
    QElapsedTimer render;
    render.start();
    view.showChapter(19, 119, 1);
    const double renderPause = longestPause(
        [&] { return !view.markedEntryLabel().isEmpty() || render.elapsed() > 60000; });
    std::printf("Psalm 119 page: %.0f ms (longest pause %.0f ms), %lld characters\n",
                msSince(render), renderPause, qint64(text->toPlainText().size()));

    std::printf("@figure commentary-lookup-us %.3f\n", lookupUs);
    std::printf("@figure commentary-load-ms %.1f\n", loadMs);
    std::printf("@figure commentary-load-ratio %.2f\n",
                medianOf(baseline) > 0 ? loadMs / medianOf(baseline) : 0.0);
    std::printf("@figure commentary-load-pause-ms %.1f\n", pause);
    std::printf("@figure commentary-psalm119-page-ms %.0f\n", renderPause);
    return 0;
}
