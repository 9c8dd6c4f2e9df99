// The longest pause of the event loop while the window does something long: opening a
// 1,000-page PDF, an EPUB with 20 MB and one with 50 MB of text (past the reader's limit), a
// 20-page .odt sermon, starting the local server (the stand-in from tests/fakeserver) and
// running the import tool as the Add Books window does. A heartbeat timer ticks every 10 ms
// while each case runs in a real widget; the figure is the longest gap between two ticks.
// Usage: responsiveness_bench [rounds] [case...]
// Inputs are generated into a temporary folder first (a few hundred MB of disk for a moment).
#include "ai/chatrequest.h"
#include "ai/localserver.h"
#include "ai/serverlaunch.h"
#include "views/aihelper.h"
#include "views/documentreader.h"
#include "views/sermonbuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Ticks are expected every 10 ms, so a gap near this means the loop was free and anything far
// above it is a pause. The precise timer type keeps Qt from coarsening the interval.
constexpr int kTickMs = 10;
// Three minutes per case. If done() never holds, runCase returns here with finished false, and
// report marks the case as not finished.
constexpr int kCaseTimeoutMs = 180000;

// Ticks every kTickMs and remembers the longest gap since reset().
class Heartbeat : public QObject
{
public:
    // The clock and the timer start at construction and run for the whole program. A measurement
    // begins only when reset() is called.
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, &Heartbeat::tick);
        m_clock.start();
        m_timer.start();
    }
    // Called just before a case starts. Gaps measured earlier are dropped, and the first gap is
    // counted from this moment rather than from the previous tick.
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    // m_longest is in nanoseconds, so 12,500,000 becomes 12.5 ms.
    double longestGapMs() const { return double(m_longest) / 1e6; }
    // runCase sets this only for the length of one case, so that each tick also asks whether the
    // case is done. It is empty outside a case.
    std::function<void()> onTick;

private:
    // The gap is recorded before onTick runs, so time spent in the done() check counts towards the
    // next gap, not this one.
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        if (onTick)
            onTick();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// finished is false when the timeout ended the loop rather than the case's done() condition.
struct CaseResult
{
    double longestGapMs = 0;
    double wallMs = 0;
    bool finished = false;
};

// Starts the case and runs the event loop until done() says so. The start call itself counts
// as a pause: the heartbeat cannot tick while it runs.
CaseResult runCase(Heartbeat &heartbeat, const std::function<void()> &start,
                   const std::function<bool()> &done)
{
    // Each case gets its own nested loop. It is quit either by a tick that finds done() true or by
    // the timeout single shot, which is tied to this loop as its context.
    QEventLoop loop;
    CaseResult result;
    QElapsedTimer wall;
    // done() is asked only on ticks, so a finished case is noticed up to one tick late, and that
    // delay is included in wallMs.
    heartbeat.onTick = [&] {
        if (done()) {
            result.finished = true;
            loop.quit();
        }
    };
    QTimer::singleShot(kCaseTimeoutMs, &loop, &QEventLoop::quit);
    wall.start();
    // reset() comes right before start(), so a start() that blocks appears as the first gap: a
    // start() that blocks for 800 ms gives a gap of about 800 ms.
    heartbeat.reset();
    start();
    loop.exec();
    // Cleared because the lambda captures loop and result by reference, and both go away when this
    // function returns; a later tick would otherwise reach them.
    heartbeat.onTick = nullptr;
    result.wallMs = double(wall.nsecsElapsed()) / 1e6;
    result.longestGapMs = heartbeat.longestGapMs();
    return result;
}

// ---- inputs ----

bool makeLongPdf(const QString &path, int pages)
{
    // At 72 dpi one device unit is one point, so the 45 lines are placed 14 points apart from y =
    // 40 to 40 + 44 × 14 = 656. The function returns false if the painter cannot finish or the
    // file ends up empty.
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Serif"), 10);
    painter.setFont(font);
    const int lineHeight = 14;
    for (int page = 0; page < pages; ++page) {
        // The writer already holds a first page, so newPage() is needed only from the second page
        // on.
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 45; ++line)
            painter.drawText(40, 40 + line * lineHeight,
                             QStringLiteral("Page %1, line %2: In the beginning was the Word, "
                                            "and the Word was with God, and the Word was God.")
                                 .arg(page + 1)
                                 .arg(line + 1));
    }
    return painter.end() && QFileInfo(path).size() > 0;
}

// Builds one XHTML chapter whose h1 carries the id c<number>. Paragraphs are appended until the
// text reaches bytes, so the result exceeds bytes by less than one paragraph plus the closing
// tags.
QByteArray chapter(int number, qint64 bytes)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "
                      "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title></head><body>"
                      "<h1 id=\"c"
        + QByteArray::number(number) + "\">Chapter " + QByteArray::number(number) + "</h1>\n";
    const QByteArray paragraph =
        "<p>And the Word was made flesh, and dwelt among us, (and we beheld his glory, the glory "
        "as of the only begotten of the Father,) full of grace and truth.</p>\n";
    while (text.size() < bytes)
        text += paragraph;
    return text + "</body></html>\n";
}

// Runs program in folder and waits up to ten minutes for it. A timeout or a non-zero exit code
// gives false.
bool run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

// Lays out the book in a temporary folder, zips it there and copies the archive to path. textBytes
// is split evenly over 50 chapters, so 20 MB gives 20,971,520 / 50 = 419,430 bytes per chapter.
bool makeEpub(const QString &path, qint64 textBytes)
{
    QTemporaryDir work;
    const QString root = work.path();
    QDir().mkpath(root + QStringLiteral("/OEBPS"));
    QDir().mkpath(root + QStringLiteral("/META-INF"));
    auto write = [&root](const QString &name, const QByteArray &bytes) {
        QFile file(root + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // ok carries through every step. Once one step fails, the remaining writes and zip calls are
    // skipped and false is returned.
    bool ok = write(QStringLiteral("mimetype"), "application/epub+zip");
    QByteArray ncx = "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                     "version=\"2005-1\"><navMap>";
    const int chapters = 50;
    // The number is zero-padded to three digits, giving chap001.xhtml to chap050.xhtml.
    for (int c = 1; ok && c <= chapters; ++c) {
        ok = write(QStringLiteral("OEBPS/chap%1.xhtml").arg(c, 3, 10, QLatin1Char('0')),
                   chapter(c, textBytes / chapters));
        ncx += "<navPoint><navLabel><text>Chapter " + QByteArray::number(c)
            + "</text></navLabel><content src=\"chap.xhtml#c" + QByteArray::number(c)
            + "\"/></navPoint>";
    }
    ok = ok && write(QStringLiteral("OEBPS/toc.ncx"), ncx + "</navMap></ncx>");
    const QString archive = root + QStringLiteral("/book.epub");
    // mimetype goes into the archive first and is stored uncompressed (-0), as the EPUB container
    // format expects. OEBPS is then added compressed, and -X leaves out extra file attributes.
    ok = ok && run(QStringLiteral("zip"), {"-X", "-0", "-q", archive, "mimetype"}, root)
        && run(QStringLiteral("zip"), {"-X", "-r", "-q", archive, "OEBPS"}, root);
    // An earlier file is removed first because QFile::copy does not overwrite an existing
    // destination.
    QFile::remove(path);
    return ok && QFile::copy(archive, path);
}

// Fills a SermonBuilder with pages sections, each one heading and six paragraphs, then saves it.
// For example, 20 gives 20 headings and 120 paragraphs.
bool makeSermon(const QString &path, int pages)
{
    SermonBuilder builder;
    for (int page = 1; page <= pages; ++page) {
        builder.insertText(QStringLiteral("<h2>Part %1</h2>").arg(page));
        for (int paragraph = 0; paragraph < 6; ++paragraph)
            builder.insertText(
                QStringLiteral("<p>Grace is <b>the unmerited favour</b> of God toward those who "
                               "deserve nothing of it; and in the whole of the gospel it meets us "
                               "as the one word that tells who he is and what he does for us. "
                               "Paragraph %1 of page %2, written long enough to fill a line or "
                               "four on a page of a manuscript.</p>")
                    .arg(paragraph + 1)
                    .arg(page));
    }
    return builder.saveToFile(path);
}

// ---- waiting for a widget to settle ----

// The reader is done once it has its page and the browser's piecewise layout has come to an
// end (the scroll range stops growing).
std::function<bool()> readerSettled(DocumentReader *reader)
{
    // The state lives in shared pointers so that the returned lambda stays copyable for
    // std::function. Every copy then shares one last maximum and one stability clock.
    auto *browser = reader->findChild<QTextBrowser *>(QStringLiteral("documentBrowser"));
    auto lastMax = std::make_shared<int>(-1);
    auto stable = std::make_shared<QElapsedTimer>();
    return [reader, browser, lastMax, stable] {
        if (reader->isLoading())
            return false;
        const int max = browser->verticalScrollBar()->maximum();
        // Each change of the scroll range restarts the 500 ms wait. A range that grows every 100
        // ms therefore keeps the case running until growth stops for over half a second.
        if (max != *lastMax) {
            *lastMax = max;
            stable->start();
            return false;
        }
        // stable is only valid once a first range has been seen, and isValid keeps elapsed() from
        // being read on a clock that was never started.
        return stable->isValid() && stable->elapsed() > 500;
    };
}

// Reports the worst round rather than a median: the longest gap and wall time over all rounds,
// with finished set only if every round finished. The longest gap is also kept in worst for the
// final summary.
void report(const QString &name, const QList<CaseResult> &rounds, QMap<QString, double> &worst)
{
    double longest = 0;
    double wall = 0;
    bool finished = true;
    for (const CaseResult &r : rounds) {
        longest = std::max(longest, r.longestGapMs);
        wall = std::max(wall, r.wallMs);
        finished = finished && r.finished;
    }
    std::printf("%-14s longest pause %8.1f ms   wall %8.0f ms%s\n", qPrintable(name), longest, wall,
                finished ? "" : "   (DID NOT FINISH)");
    std::printf("@figure heartbeat-%s-ms %.1f\n", qPrintable(name), longest);
    // Flushed so each case's lines appear before the next case, which may run for minutes.
    std::fflush(stdout);
    worst.insert(name, longest);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Test mode sends QStandardPaths to test locations, so the widgets opened here do not touch
    // the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments().mid(1);
    // The first argument is the round count, kept at least 1, so a non-numeric value gives 1. Any
    // further arguments name the cases to run; with none, every case runs.
    const int rounds = args.isEmpty() ? 3 : std::max(1, args.takeFirst().toInt());
    const QStringList wanted = args;
    auto wants = [&wanted](const char *name) {
        return wanted.isEmpty() || wanted.contains(QLatin1String(name));
    };

    // Made under the current folder, and removed together with every generated input when main
    // returns.
    QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/responsiveness-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    std::printf("build: %s, %d round(s), tick %d ms\n", VERANTIS_BENCH_BUILD_TYPE, rounds, kTickMs);

    // Each reader, builder and panel becomes a child of this shown window, so every case runs in a
    // real, visible widget.
    QWidget window;
    window.resize(1200, 800);
    window.show();
    // One heartbeat serves the whole run; runCase resets it for each case.
    Heartbeat heartbeat;
    QMap<QString, double> worst;

    auto readerCase = [&](const QString &name, const QString &path) {
        QList<CaseResult> results;
        QList<CaseResult> closing;
        for (int round = 0; round < rounds; ++round) {
            // Declared outside the lambdas so that the start lambda can create them, and the done
            // lambda and the closing case can use them afterwards.
            std::unique_ptr<DocumentReader> reader;
            std::function<bool()> settled;
            results << runCase(
                heartbeat,
                [&] {
                    // The reader is built inside start(), so its construction counts as a pause of
                    // the event loop.
                    reader = std::make_unique<DocumentReader>(path, &window);
                    reader->resize(window.size());
                    reader->show();
                    settled = readerSettled(reader.get());
                },
                [&] { return settled(); });
            // Read after the case whether or not it finished, since a timed-out reader still
            // exists.
            const QString text = reader->currentText();
            if (round == 0)
                std::printf("%-14s page: %lld characters\n", qPrintable(name), qint64(text.size()));
            // Closing the tab, until a few ticks have gone by.
            int ticks = 0;
            // Destroying the reader is timed as a case of its own. Because done() is asked only on
            // ticks, ++ticks > 5 ends it on the sixth tick, about 60 ms later, which gives any
            // deferred cleanup time to show up as a gap.
            closing << runCase(
                heartbeat, [&] { reader.reset(); }, [&] { return ++ticks > 5; });
        }
        report(name, results, worst);
        // rounds is at least 1, so closing is never empty here and max_element always points at a
        // result.
        std::printf("%-14s closing: longest pause %.1f ms\n", qPrintable(name),
                    std::max_element(closing.cbegin(), closing.cend(),
                                     [](const CaseResult &a, const CaseResult &b) {
                                         return a.longestGapMs < b.longestGapMs;
                                     })
                        ->longestGapMs);
    };

    if (wants("pdf-1000")) {
        const QString pdf = scratch.filePath(QStringLiteral("long.pdf"));
        if (makeLongPdf(pdf, 1000))
            readerCase(QStringLiteral("pdf-1000"), pdf);
        else
            std::printf("pdf-1000: could not write the PDF\n");
    }
    if (wants("epub-20mb")) {
        const QString epub = scratch.filePath(QStringLiteral("book20.epub"));
        // 20 × 1024 × 1024 = 20,971,520 bytes of chapter text.
        if (makeEpub(epub, 20 * 1024 * 1024))
            readerCase(QStringLiteral("epub-20mb"), epub);
        else
            std::printf("epub-20mb: could not write the EPUB\n");
    }
    if (wants("epub-50mb")) {
        const QString epub = scratch.filePath(QStringLiteral("book50.epub"));
        // 52,428,280 bytes of chapter text, for the case the header describes as past the reader's
        // limit.
        if (makeEpub(epub, 50 * 1024 * 1024))
            readerCase(QStringLiteral("epub-50mb"), epub);
        else
            std::printf("epub-50mb: could not write the EPUB\n");
    }

    if (wants("odt-20")) {
        const QString odt = scratch.filePath(QStringLiteral("Long_Sermon.odt"));
        if (!makeSermon(odt, 20)) {
            std::printf("odt-20: could not write the sermon\n");
        } else {
            QList<CaseResult> results;
            for (int round = 0; round < rounds; ++round) {
                // Each round gets a fresh builder, so every load starts from an empty editor.
                auto builder = std::make_unique<SermonBuilder>(&window);
                builder->resize(window.size());
                builder->show();
                // Lets the builder finish showing before the clock runs, so its first layout is
                // not counted against the load.
                QCoreApplication::processEvents();
                auto *title = builder->findChild<QLineEdit *>(QStringLiteral("sermonTitleEdit"));
                results << runCase(
                    heartbeat, [&] { builder->loadSermon(odt); },
                    [&] { return builder->currentFilePath() == odt; });
                // title is null when no child carries that object name; the line is then skipped.
                if (round == 0 && title)
                    std::printf("odt-20         title: %s, %lld characters\n",
                                qPrintable(title->text()), qint64(builder->currentText().size()));
                builder.reset();
            }
            report(QStringLiteral("odt-20"), results, worst);
        }
    }

#ifdef VERANTIS_FAKE_LLAMA_SERVER
    if (wants("server-start")) {
        const QString programDir = scratch.filePath(QStringLiteral("app"));
        const QString aiFolder = programDir + QStringLiteral("/AI");
        QDir().mkpath(aiFolder);
        QFile model(aiFolder + QStringLiteral("/Llama-3.2-3B-Instruct-Q4_K_M.gguf"));
        // Copies the built server program into programDir/AI under ServerLaunch::serverFileName()
        // and writes a five-byte model file beside it. ok holds only if the copy, the open and the
        // full write all succeed.
        const bool ok = QFile::copy(QStringLiteral(VERANTIS_FAKE_LLAMA_SERVER),
                                    aiFolder + QLatin1Char('/') + ServerLaunch::serverFileName())
            && model.open(QIODevice::WriteOnly) && model.write("model") == 5;
        model.close();
        ServerLaunch::setTestProgramDir(programDir);
        // A free port, so a server another program runs on the usual one is no bother.
        QTcpServer probe;
        // Port 0 lets the system choose a free local port. The probe closes it right after, so the
        // port is free again when the server is started on the base URL set here.
        probe.listen(QHostAddress::LocalHost, 0);
        ChatRequest::setTestBaseUrl(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort())));
        probe.close();
        QList<CaseResult> results;
        // If ok is false, no round runs and the case prints why instead of a report.
        for (int round = 0; ok && round < rounds; ++round) {
            // A new panel each round: the first start of a session is the one that waited.
            auto panel = std::make_unique<AiHelper>(&window);
            panel->show();
            results << runCase(
                heartbeat, [&] { panel->toggleServer(); },
                [&] { return panel->state() == LocalServer::Running; });
            // The second toggleServer() comes before the panel is destroyed, and it is not timed.
            panel->toggleServer();
            panel.reset();
        }
        if (ok)
            report(QStringLiteral("server-start"), results, worst);
        else
            std::printf("server-start: could not lay out the stand-in server\n");
    }
#else
    std::printf("server-start: skipped (the stand-in server is not built)\n");
#endif

#ifdef VERANTIS_IMPORT_TOOL
    if (wants("import")) {
        QList<CaseResult> results;
        for (int round = 0; round < rounds; ++round) {
            // The process lives for one round. It is destroyed only after its exit code and output
            // size have been read.
            QProcess import;
            const QString out = scratch.filePath(QStringLiteral("import-%1.xml").arg(round));
            // start() only launches the tool. The run itself is waited for on ticks, so the figure
            // shows whether the window stays responsive while the tool runs beside it.
            results << runCase(
                heartbeat,
                [&] {
                    import.start(QStringLiteral(VERANTIS_IMPORT_TOOL),
                                 {QStringLiteral("bible"), QStringLiteral("engKJV2006eb"), out});
                },
                [&] { return import.state() == QProcess::NotRunning; });
            // Printed for the first round only, as a check that the tool ran and wrote its file.
            if (round == 0)
                std::printf("import         exit code %d, %lld bytes written\n", import.exitCode(),
                            QFileInfo(out).size());
        }
        report(QStringLiteral("import"), results, worst);
    }
#else
    std::printf("import: skipped (the import tool is not built)\n");
#endif

    std::printf("search-all: skipped (the search tab has no all-translations search here)\n");

    // worst is empty when every case was filtered out or its input could not be made.
    if (!worst.isEmpty()) {
        // max_element over a QMap compares the values, and the iterator's key() then names the
        // case.
        const auto slowest = std::max_element(worst.cbegin(), worst.cend());
        std::printf("slowest: %s (%.1f ms)\n", qPrintable(slowest.key()), slowest.value());
    }
    return 0;
}
