// Start-up as the user sees it: a whole process doing main()'s sequence with the bundled
// data, from exec() until the main window has been painted, its peak resident memory, and
// the quit: from closing the window (every save done) to the process's end. Qt's floor (a
// bare main window with a menu bar and a text browser in a tab, bench/startup_floor.cpp)
// runs alternately with it under the same display and environment; the ratios are ours over
// the floor's.
// Usage: startup_bench [runs]          both programs several times, the medians and ratios
//                                      (warm caches: one home shared by every child, its
//                                      settings cleared before each, so each starts as a
//                                      first run with the translation cache made)
//        startup_bench --thirty [warm runs] [cold runs]
//                                      the same with 30 translations (the bundled Bibles copied
//                                      under other codes) and the bundled dictionaries and
//                                      commentaries: first starts with an empty translation
//                                      cache, then warm starts
//        startup_bench --child         one start-up (used by the driver)
// The display is whatever the environment gives (QT_QPA_PLATFORM, DISPLAY).
#include "benchstats.h"
#include "procmemory.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/verantissplash.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/sermonmanager.h"
#include "platform/platform.h"
#include "platform/secretstore.h"
#include "product/version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// CLOCK_MONOTONIC is shared by all processes, so the child's stamps compare with the
// driver's launch time.
qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits for the first paint of anything in the main window, then lets that paint pass finish
// (the zero timer runs once the backing store has been flushed) before taking the figures.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *window) : m_window(window) { }

    std::function<void()> onPainted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { onPainted(); });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_seen = false;
};

// --linger N: how long the child keeps its window after the first paint before quitting.
int lingerMs(int argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--linger") == 0)
            return QByteArray(argv[i + 1]).toInt();
    }
    return 0;
}

int child(int argc, char *argv[])
{
    const qint64 entered = monotonicNs();
    QStandardPaths::setTestModeEnabled(true);

    // From here on exactly main()'s sequence, with an in-memory secret store.
    if (!Platform::hasDisplay()) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    setUpApplication();
    const qint64 appMade = monotonicNs();

    VerantisSplash splash(splashPixmap());
    splash.setVersion(QStringLiteral("Version " APP_VERSION));
    splash.show();
    QCoreApplication::processEvents();
    const qint64 splashShown = monotonicNs();

    // STARTUP_BENCH_STEPS=1 shows on stderr when each splash step began, to find slow files.
    const bool showSteps = qEnvironmentVariableIntValue("STARTUP_BENCH_STEPS") == 1;
    // STARTUP_BENCH_COPY_CACHES=1 reads the caches into memory instead of mapping them, for
    // the figure that weighs the two.
    if (qEnvironmentVariableIntValue("STARTUP_BENCH_COPY_CACHES") == 1)
        Platform::setFileMappingForTesting(false);
    loadStartupData(
        *BibleManager::instance(), *DictionaryManager::instance(), *SermonManager::instance(),
        [&splash, showSteps, entered](int percent, const QString &message) {
            if (showSteps)
                std::fprintf(stderr, "%7.1f ms  %3d%%  %s\n", double(monotonicNs() - entered) / 1e6,
                             percent, qPrintable(message));
            splash.setProgress(percent, message);
        });
    const qint64 dataLoaded = monotonicNs();
    const ProcMemory afterData = readProcMemory();

    // The welcome tour of a first run is a modal dialog a moment after the window shows; the
    // child closes the window before that, so the tour is taken as seen.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State"))
        .setValue(QStringLiteral("firstRun"), false);
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    const qint64 windowMade = monotonicNs();

    bool done = false;
    FirstPaint watch(&window);
    watch.onPainted = [&] {
        done = true;
        const qint64 painted = monotonicNs();
        const ProcMemory memory = readProcMemory();
        std::printf("@child platform %s\n", qPrintable(QGuiApplication::platformName()));
        std::printf("@child entered_ns %lld\n", static_cast<long long>(entered));
        std::printf("@child app_ns %lld\n", static_cast<long long>(appMade));
        std::printf("@child splash_ns %lld\n", static_cast<long long>(splashShown));
        std::printf("@child data_ns %lld\n", static_cast<long long>(dataLoaded));
        std::printf("@child window_ns %lld\n", static_cast<long long>(windowMade));
        std::printf("@child painted_ns %lld\n", static_cast<long long>(painted));
        std::printf("@child data_rss_kb %lld\n", static_cast<long long>(afterData.rssKb));
        std::printf("@child rss_kb %lld\n", static_cast<long long>(memory.rssKb));
        std::printf("@child hwm_kb %lld\n", static_cast<long long>(memory.hwmKb));
        std::printf("@child anon_kb %lld\n", static_cast<long long>(memory.anonKb));
        std::printf("@child file_kb %lld\n", static_cast<long long>(memory.fileKb));
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    app.installEventFilter(&watch);

    window.show();
    splash.finish(&window);
    // The paint may already have happened while finish() waited for the window; quit()
    // outside exec() would be lost.
    BibleManager::instance()->startBackgroundWork();
    DictionaryManager::instance()->startBackgroundWork();
    if (!done)
        app.exec();

    // The window stays up for a while as it would in use, so the work that starts a moment
    // after the window (the shelf index) is running when the user quits.
    const int linger = lingerMs(argc, argv);
    if (linger > 0) {
        QTimer::singleShot(linger, &app, &QCoreApplication::quit);
        app.exec();
    }
    // The quit as the user does it: the window closes (its state saved), what it posted runs,
    // and everything is torn down; the driver stamps the process's end.
    std::printf("@child closing_ns %lld\n", static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
    window.close();
    QCoreApplication::processEvents();
    return 0;
}

struct Run
{
    bool ok = false;
    QString platform;
    double wallMs = 0; // launch to first paint finished
    double exitMs = 0; // launch to process exit, for reference
    double quitMs = -1; // window closing to process exit
    QMap<QString, double> phaseMs; // since launch
    double hwmMb = 0;
    double rssMb = 0;
    double dataRssMb = 0;
    QString error;
};

// One start-up in a child process; with no folders given, an empty home and working folder.
Run runChild(const QString &program, const QString &homePath = QString(),
             const QString &workPath = QString(),
             const QStringList &arguments = {QStringLiteral("--child")})
{
    Run run;
    QTemporaryDir home;
    QTemporaryDir cwd;
    if (!home.isValid() || !cwd.isValid()) {
        run.error = QStringLiteral("no temporary folder");
        return run;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homePath.isEmpty() ? home.path() : homePath);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workPath.isEmpty() ? cwd.path() : workPath);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    const qint64 launched = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        run.error = QStringLiteral("child failed (exit %1): %2")
                        .arg(process.exitCode())
                        .arg(QString::fromLocal8Bit(process.readAllStandardError()).right(400));
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    const qint64 ended = monotonicNs();
    run.exitMs = double(ended - launched) / 1e6;

    QMap<QString, QString> values;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "@child")
            values.insert(QString::fromLatin1(parts[1]), QString::fromLatin1(parts[2]));
    }
    if (!values.contains(QStringLiteral("painted_ns"))) {
        run.error = QStringLiteral("the child never painted its main window");
        return run;
    }
    const auto since = [&](const char *key) {
        return double(values.value(QLatin1String(key)).toLongLong() - launched) / 1e6;
    };
    run.platform = values.value(QStringLiteral("platform"));
    run.wallMs = since("painted_ns");
    for (const char *key : {"entered_ns", "app_ns", "splash_ns", "data_ns", "window_ns"})
        if (values.contains(QLatin1String(key)))
            run.phaseMs.insert(QString::fromLatin1(key).chopped(3), since(key));
    run.hwmMb = values.value(QStringLiteral("hwm_kb")).toDouble() / 1024.0;
    run.rssMb = values.value(QStringLiteral("rss_kb")).toDouble() / 1024.0;
    run.dataRssMb = values.value(QStringLiteral("data_rss_kb")).toDouble() / 1024.0;
    if (values.contains(QStringLiteral("closing_ns")))
        run.quitMs = double(ended - values.value(QStringLiteral("closing_ns")).toLongLong()) / 1e6;
    run.ok = true;
    return run;
}

// Long enough after the window for the shelf index to have started.
constexpr int kLingerMs = 3500;

int driver(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 7;
    const QString program = QCoreApplication::applicationFilePath();
    const QString floor = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_floor");
    if (!QFileInfo::exists(floor)) {
        std::fprintf(stderr, "%s is missing: build the startup_floor target\n", qPrintable(floor));
        return 1;
    }

    // One home for every child, so the translation and icon caches made by the first run
    // are there for the others; the settings and the shelf index go before each run, so each
    // starts as a first run would (and the quit's saved workspace does not carry over).
    QTemporaryDir home;
    QTemporaryDir work;
    if (!home.isValid() || !work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const auto clearSettings = [&home] {
        QDir(home.path() + QStringLiteral("/.qttest/config")).removeRecursively();
        // The shelf index is made anew each run, so the quit comes while it is being built,
        // as on the first day.
        QDir(home.path() + QStringLiteral("/.qttest/cache/Verantis/shelfindex"))
            .removeRecursively();
        QDir(home.path() + QStringLiteral("/.config")).removeRecursively();
    };

    // One run of each first to warm the page cache, the font cache and our caches; not counted.
    const Run warm = runChild(program, home.path(), work.path());
    const Run warmFloor = runChild(floor, home.path(), work.path(), {});
    if (!warm.ok || !warmFloor.ok) {
        std::fprintf(stderr, "start-up failed: %s\n",
                     qPrintable(warm.ok ? warmFloor.error : warm.error));
        return 1;
    }
    const QString platform = warm.platform;
    std::printf("Start-up benchmark (%s build, Qt %s, %d cores, platform %s)\n",
                VERANTIS_BENCH_BUILD_TYPE, qVersion(), QThread::idealThreadCount(),
                qPrintable(platform));
    std::printf("  %-4s %9s %9s %9s %9s %9s %9s %9s %9s | %9s %9s %9s\n", "run", "main()", "app",
                "splash", "data", "window", "painted", "VmHWM", "quit", "floor", "VmHWM", "quit");
    QList<double> wall, hwm, rss, dataRss, quit, floorWall, floorHwm, floorQuit;
    QMap<QString, QList<double>> phases;
    for (int i = 0; i < runs; ++i) {
        // Alternating, so a busy moment of the machine falls on both alike.
        clearSettings();
        const Run base = runChild(floor, home.path(), work.path(), {});
        clearSettings();
        const Run run = runChild(
            program, home.path(), work.path(),
            {QStringLiteral("--child"), QStringLiteral("--linger"), QString::number(kLingerMs)});
        if (!run.ok || !base.ok) {
            std::fprintf(stderr, "run %d failed: %s\n", i + 1,
                         qPrintable(run.ok ? base.error : run.error));
            return 1;
        }
        wall << run.wallMs;
        hwm << run.hwmMb;
        rss << run.rssMb;
        dataRss << run.dataRssMb;
        quit << run.quitMs;
        floorWall << base.wallMs;
        floorHwm << base.hwmMb;
        floorQuit << base.quitMs;
        for (auto it = run.phaseMs.cbegin(); it != run.phaseMs.cend(); ++it)
            phases[it.key()] << it.value();
        std::printf(
            "  %-4d %6.0f ms %6.0f ms %6.0f ms %6.0f ms %6.0f ms %6.0f ms %6.1f MB %6.0f ms "
            "| %6.0f ms %6.1f MB %6.0f ms\n",
            i + 1, run.phaseMs.value("entered"), run.phaseMs.value("app"),
            run.phaseMs.value("splash"), run.phaseMs.value("data"), run.phaseMs.value("window"),
            run.wallMs, run.hwmMb, run.quitMs, base.wallMs, base.hwmMb, base.quitMs);
    }
    const double timeRatio = medianOf(wall) / qMax(0.001, medianOf(floorWall));
    const double memoryRatio = medianOf(hwm) / qMax(0.001, medianOf(floorHwm));
    std::printf("  (times since the launch; each column is the moment that step finished; quit is "
                "from closing the window, %d ms after the paint, to the process's end)\n",
                kLingerMs);
    std::printf("  median of %d, ours:  painted %.0f ms after launch, peak %.1f MB (VmHWM), "
                "resident %.1f MB when painted, %.1f MB after the data, quit %.0f ms\n",
                runs, medianOf(wall), medianOf(hwm), medianOf(rss), medianOf(dataRss),
                medianOf(quit));
    std::printf("  median of %d, floor: painted %.0f ms after launch, peak %.1f MB (VmHWM), "
                "quit %.0f ms\n",
                runs, medianOf(floorWall), medianOf(floorHwm), medianOf(floorQuit));
    std::printf("  ours/floor: time %.1fx (target <= 5), memory %.1fx (target <= 2); "
                "quit %.0f ms (target < 300)\n",
                timeRatio, memoryRatio, medianOf(quit));

    const QString key = platform == QLatin1String("offscreen") ? QStringLiteral("offscreen")
                                                               : QStringLiteral("x11");
    std::printf("@figure startup_%s_ms %.1f\n", qPrintable(key), medianOf(wall));
    std::printf("@figure startup_%s_hwm_mb %.1f\n", qPrintable(key), medianOf(hwm));
    std::printf("@figure startup_%s_quit_ms %.1f\n", qPrintable(key), medianOf(quit));
    std::printf("@figure startup_%s_floor_ms %.1f\n", qPrintable(key), medianOf(floorWall));
    std::printf("@figure startup_%s_floor_hwm_mb %.1f\n", qPrintable(key), medianOf(floorHwm));
    std::printf("@figure startup_%s_time_ratio %.2f\n", qPrintable(key), timeRatio);
    std::printf("@figure startup_%s_memory_ratio %.2f\n", qPrintable(key), memoryRatio);
    std::printf("@figure startup_%s_runs %d\n", qPrintable(key), runs);
    for (auto it = phases.cbegin(); it != phases.cend(); ++it)
        std::printf("@figure startup_%s_phase_%s_ms %.1f\n", qPrintable(key), qPrintable(it.key()),
                    medianOf(it.value()));
    return 0;
}

// Copies every file of a folder; false when one could not be copied.
bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        if (!QFile::copy(file.absoluteFilePath(), to + QLatin1Char('/') + file.fileName()))
            return false;
    }
    return true;
}

// A data folder as a user with thirty translations has it: the bundled Bibles under their own
// names and, in turn, under 28 other codes, plus the bundled dictionaries and commentaries.
bool makeThirtyTranslationFolder(const QString &work)
{
    const QString bundled = QCoreApplication::applicationDirPath();
    const QStringList sources =
        QDir(bundled + QStringLiteral("/bibles")).entryList({QStringLiteral("*.xml")}, QDir::Files);
    if (sources.isEmpty() || !copyFolder(bundled + QStringLiteral("/bibles"), work + "/bibles")
        || !copyFolder(bundled + QStringLiteral("/dict"), work + "/dict")
        || !copyFolder(bundled + QStringLiteral("/commentaries"), work + "/commentaries"))
        return false;
    const QStringList codes = {"Amplified", "AmplifiedClassic",
                               "ASV",       "Berean",
                               "CSB",       "Darby",
                               "EASY",      "ERV",
                               "ESV",       "GNT",
                               "GW",        "HCSB",
                               "LSB",       "MEV",
                               "NASB",      "NASU",
                               "NET",       "NIRV",
                               "NIV",       "NKJ",
                               "NLT",       "NRSV",
                               "Passion",   "RSV",
                               "TL",        "Tyndale1537",
                               "YLT",       "Geneva"};
    for (int i = 0; i < codes.size(); ++i) {
        const QString from = bundled + QStringLiteral("/bibles/") + sources.at(i % sources.size());
        if (!QFile::copy(from,
                         work + QStringLiteral("/bibles/English%1Bible.xml").arg(codes.at(i))))
            return false;
    }
    return true;
}

struct Series
{
    QList<double> wall, hwm, data;
};

void printRun(const char *label, int index, const Run &run)
{
    std::printf("  %-5s %-3d %6.0f ms %6.0f ms %6.0f ms %6.0f ms %6.0f ms %6.1f MB %6.0f ms\n",
                label, index, run.phaseMs.value("app"), run.phaseMs.value("splash"),
                run.phaseMs.value("data"), run.phaseMs.value("window"), run.wallMs, run.hwmMb,
                run.quitMs);
}

int thirtyDriver(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int warmRuns = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 7;
    const int coldRuns = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 2;
    const QString program = QCoreApplication::applicationFilePath();

    // Beside the program, on the real disk: /tmp may be memory.
    QTemporaryDir scratch(QCoreApplication::applicationDirPath()
                          + QStringLiteral("/startup30-XXXXXX"));
    const QString work = scratch.path() + QStringLiteral("/work");
    const QString home = scratch.path() + QStringLiteral("/home");
    if (!scratch.isValid() || !QDir().mkpath(home) || !makeThirtyTranslationFolder(work)) {
        std::fprintf(stderr,
                     "could not prepare the 30-translation folder (bundled data beside "
                     "the program: run scripts/setup)\n");
        return 1;
    }
    const QStringList bibles =
        QDir(work + QStringLiteral("/bibles")).entryList({QStringLiteral("*.xml")}, QDir::Files);
    qint64 bibleBytes = 0;
    for (const QString &name : bibles)
        bibleBytes += QFileInfo(work + QStringLiteral("/bibles/") + name).size();

    const auto cacheFolder = [&home] {
        // The children run in test mode, which keeps the cache location under ~/.qttest.
        return home + QStringLiteral("/.qttest/cache");
    };
    std::printf("Start-up with %lld translations (%.0f MB of Bible XML) + %lld dictionaries + "
                "%lld commentaries (%s build, Qt %s, %d cores)\n",
                qint64(bibles.size()), double(bibleBytes) / (1024.0 * 1024.0),
                qint64(QDir(work + "/dict").entryList(QDir::Files).size()),
                qint64(QDir(work + "/commentaries").entryList(QDir::Files).size()),
                VERANTIS_BENCH_BUILD_TYPE, qVersion(), QThread::idealThreadCount());
    std::printf("  %-5s %-3s %9s %9s %9s %9s %9s %9s %9s\n", "start", "run", "app", "splash",
                "data", "window", "painted", "VmHWM", "quit");

    Series cold, warm;
    QString platform;
    for (int i = 0; i < coldRuns; ++i) {
        QDir(cacheFolder()).removeRecursively();
        const Run run = runChild(program, home, work);
        if (!run.ok) {
            std::fprintf(stderr, "cold run %d failed: %s\n", i + 1, qPrintable(run.error));
            return 1;
        }
        platform = run.platform;
        cold.wall << run.wallMs;
        cold.hwm << run.hwmMb;
        cold.data << run.phaseMs.value("data") - run.phaseMs.value("splash");
        printRun("cold", i + 1, run);
    }
    for (int i = 0; i < warmRuns; ++i) {
        const Run run = runChild(program, home, work);
        if (!run.ok) {
            std::fprintf(stderr, "warm run %d failed: %s\n", i + 1, qPrintable(run.error));
            return 1;
        }
        warm.wall << run.wallMs;
        warm.hwm << run.hwmMb;
        warm.data << run.phaseMs.value("data") - run.phaseMs.value("splash");
        printRun("warm", i + 1, run);
    }
    std::printf("  platform %s; times since the launch, each column the moment that step "
                "finished\n",
                qPrintable(platform));
    std::printf("  first start (empty cache), median of %d: painted %.0f ms, loading %.0f ms, "
                "peak %.1f MB\n",
                coldRuns, medianOf(cold.wall), medianOf(cold.data), medianOf(cold.hwm));
    std::printf("  warm start, median of %d:               painted %.0f ms, loading %.0f ms, "
                "peak %.1f MB   (targets: < 1000 ms, < 300 MB)\n",
                warmRuns, medianOf(warm.wall), medianOf(warm.data), medianOf(warm.hwm));
    std::printf("@figure startup30_ms %.1f\n", medianOf(warm.wall));
    std::printf("@figure startup30_peak_mb %.1f\n", medianOf(warm.hwm));
    std::printf("@figure startup30_load_ms %.1f\n", medianOf(warm.data));
    std::printf("@figure startup30_runs %d\n", warmRuns);
    std::printf("@figure startup30_cold_ms %.1f\n", medianOf(cold.wall));
    std::printf("@figure startup30_cold_peak_mb %.1f\n", medianOf(cold.hwm));
    std::printf("@figure startup30_cold_runs %d\n", coldRuns);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--child") == 0)
            return child(argc, argv);
    }
    if (argc > 1 && qstrcmp(argv[1], "--thirty") == 0)
        return thirtyDriver(argc, argv);
    return driver(argc, argv);
}
