// The local model server without a window: launch through the real path with the fake
// server executable, what the service reports while it starts, runs and stops, its log and
// the record of each server it started.
#include "ai/chatrequest.h"
#include "ai/localserver.h"
#include "ai/serverlaunch.h"
#include "platform/platform.h"
#include "platform/serverrecord.h"
#include "support/fakechatserver.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString fakeServerExecutable()
{
#ifdef VERANTIS_FAKE_LLAMA_SERVER
    return QStringLiteral(VERANTIS_FAKE_LLAMA_SERVER);
#else
    return QStringLiteral(VERANTIS_BIN_DIR "/fake_llama_server") + Platform::executableSuffix();
#endif
}

QString processHelper()
{
#ifdef VERANTIS_PROCESS_HELPER
    return QStringLiteral(VERANTIS_PROCESS_HELPER);
#else
    return QString();
#endif
}

QStringList serverRecords(const QString &aiFolder)
{
    return QDir(aiFolder).entryList(ServerRecord::fileNameFilters(), QDir::Files);
}

// The process id of the one server recorded in aiFolder, 0 when there is not exactly one.
qint64 recordedServer(const QString &aiFolder)
{
    const QStringList records = serverRecords(aiFolder);
    if (records.size() != 1)
        return 0;
    return ServerRecord::decode(TestUtil::readFile(aiFolder + "/" + records.first())).pid;
}

bool processRuns(qint64 pid)
{
    return pid > 0 && Platform::processIdentity(pid).has_value();
}

// What a server reported, in order.
struct Recorder
{
    explicit Recorder(LocalServer &server)
    {
        QObject::connect(&server, &LocalServer::stateChanged, &context,
                         [this](LocalServer::State state) {
                             events << QString("state:")
                                     + QMetaEnum::fromType<LocalServer::State>().valueToKey(state);
                         });
        QObject::connect(&server, &LocalServer::noticeAdded, &context, [this](const QString &html) {
            events << "notice";
            notices << html;
        });
        QObject::connect(&server, &LocalServer::outputReceived, &context,
                         [this](const QString &html) {
                             events << "output";
                             output += html;
                         });
        QObject::connect(&server, &LocalServer::statusTextChanged, &context,
                         [this](const QString &text, bool fallback) {
                             events
                                 << QString("status:%1%2").arg(text, fallback ? " (fallback)" : "");
                         });
        QObject::connect(&server, &LocalServer::errorOccurred, &context,
                         [this](const QString &message, const QString &html) {
                             events << "error";
                             errors << message;
                             errorHtml = html;
                         });
    }
    // The events without the notices and output in between.
    QStringList outline() const
    {
        QStringList list;
        for (const QString &event : events) {
            if (event != "notice" && event != "output")
                list << event;
        }
        return list;
    }

    QStringList events;
    QStringList notices;
    QString output;
    QStringList errors;
    QString errorHtml;
    // Last, so it goes first: the connections end with the recorder, not with the server.
    QObject context;
};

} // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void start_runsUntilStopped_data();
    void start_runsUntilStopped();
    void start_missingExecutableReportsError();
    void toggle_whileStartingStopsWithoutError();
    void destroyed_endsItsServer();
    void start_endsLeftoverOfOursFirst();
    void start_otherCopysServerSurvives();

private:
    // Lays out a program folder with the fake server in AI (beside it or one level up).
    QString installFakeServer(bool oneLevelUp);

    std::unique_ptr<QTemporaryDir> m_programRoot;
    QUrl m_serverUrl;
};

void TestLocalServer::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (!QFile::exists(fakeServerExecutable()))
        QSKIP("fake_llama_server is not built (tests/fakeserver.cmake not included)");
}

void TestLocalServer::init()
{
    m_programRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programRoot->isValid());
    QVERIFY(QDir().mkpath(m_programRoot->filePath("app")));
    ServerLaunch::setTestProgramDir(m_programRoot->filePath("app"));
    // A free port for the server to take.
    m_serverUrl = FakeChatServer::refusedUrl();
    ChatRequest::setTestBaseUrl(m_serverUrl);
}

QString TestLocalServer::installFakeServer(bool oneLevelUp)
{
    const QString aiFolder = m_programRoot->filePath(oneLevelUp ? "AI" : "app/AI");
    const QString target = aiFolder + "/llama-server" + Platform::executableSuffix();
    if (!QDir().mkpath(aiFolder) || !QFile::copy(fakeServerExecutable(), target))
        return QString();
    return aiFolder;
}

void TestLocalServer::start_runsUntilStopped_data()
{
    QTest::addColumn<bool>("oneLevelUp");
    QTest::addColumn<bool>("vulkanMissing");
    QTest::addColumn<bool>("lowRam");

    QTest::newRow("beside the program") << false << false << false;
    QTest::newRow("one level up, Vulkan missing, low RAM") << true << true << true;
}

void TestLocalServer::start_runsUntilStopped()
{
    QFETCH(bool, oneLevelUp);
    QFETCH(bool, vulkanMissing);
    QFETCH(bool, lowRam);

    const QString aiFolder = installFakeServer(oneLevelUp);
    QVERIFY(!aiFolder.isEmpty());
    if (vulkanMissing)
        QVERIFY(TestUtil::writeFile(aiFolder + "/fake_llama_vulkan", "1"));
    const QString executable = aiFolder + "/llama-server" + Platform::executableSuffix();
    const QString model = aiFolder + "/Llama-3.2-3B-Instruct-Q4_K_M.gguf";

    {
        LocalServer server;
        Recorder seen(server);
        server.start(lowRam);
        QCOMPARE(server.state(), LocalServer::Starting);
        QCOMPARE(server.logFileName(), aiFolder + "/ai_server.log");
        QCOMPARE(seen.notices.value(0),
                 "<i>Logging server output to: " + aiFolder + "/ai_server.log</i>");
        QVERIFY(seen.notices.value(1).startsWith(
            "<div style='color: #888; font-size: 11px; margin-bottom: 10px;'>"
            "<i>Hardware: "));
        QVERIFY(seen.notices.value(1).endsWith(" Mode Active</i></div>"));
        QCOMPARE(seen.notices.value(2), QString("<i>Starting AI Server...</i>"));

        QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
        const QStringList running = vulkanMissing
            ? QStringList {"state:Starting", "status:CPU Mode (Vulkan failed)", "state:Running",
                           "status:Running (CPU Fallback) (fallback)"}
            : QStringList {"state:Starting", "state:Running"};
        QCOMPARE(seen.outline(), running);
        QVERIFY(seen.output.startsWith(
            "<code style='color: #8a8a8a; font-family: monospace; font-size: 11px;'>"));
        QVERIFY(seen.output.contains("build: fake llama-server"));
        QVERIFY(seen.output.contains("HTTP server listening"));
        QCOMPARE(seen.notices.join("").contains("GPU Acceleration Unavailable"), vulkanMissing);
        QVERIFY(processRuns(recordedServer(aiFolder)));

        const QStringList arguments =
            QString::fromUtf8(TestUtil::readFile(aiFolder + "/fake_llama_args.txt")).split('\n');
        QCOMPARE(arguments.mid(0, 4),
                 (QStringList {"-m", model, "--port", QString::number(m_serverUrl.port())}));
        QCOMPARE(arguments.last() == "--mlock", lowRam);
        QCOMPARE(arguments.count("--mlock"), lowRam ? 1 : 0);

        const qint64 pid = recordedServer(aiFolder);
        server.stop();
        QCOMPARE(server.state(), LocalServer::Stopped);
        QCOMPARE(seen.outline(), running + QStringList {"state:Stopped"});
        QCOMPARE(seen.notices.last(), QString("<i>AI Server stopped.</i>"));
        QVERIFY(seen.errors.isEmpty());
        QVERIFY(serverRecords(aiFolder).isEmpty());
        QVERIFY(!processRuns(pid));
    }

    const QString log = QString::fromUtf8(TestUtil::readFile(aiFolder + "/ai_server.log"));
    QVERIFY(log.startsWith("\n--- ["));
    QVERIFY(log.contains("] STARTING AI SERVER ---\nHardware: "));
    QVERIFY(log.contains("Launch Command: " + executable + " -m " + model + " --port "));
    // Every chunk of output is logged with its time stamp.
    QVERIFY(log.contains("] build: fake llama-server"));
    QVERIFY(log.contains("main: HTTP server listening on 127.0.0.1:"));
}

void TestLocalServer::start_missingExecutableReportsError()
{
    // An AI folder without the server: the log opens, the start fails.
    const QString aiFolder = m_programRoot->filePath("AI");
    QVERIFY(QDir().mkpath(aiFolder));
    LocalServer server;
    Recorder seen(server);
    server.toggle(false);
    QTRY_COMPARE(server.state(), LocalServer::Stopped);
    QCOMPARE(seen.outline(), (QStringList {"state:Starting", "state:Stopped", "error"}));
    QCOMPARE(seen.errors,
             QStringList {"Error starting AI Server. Check if binary exists and has permissions."});
    QCOMPARE(seen.errorHtml,
             QString("<span style='color: #f44336;'>Error starting AI Server. Check if binary "
                     "exists and has permissions.</span>"));

    // A second try behaves the same; the log of the failed launch does not stay in the way.
    server.toggle(false);
    QTRY_COMPARE(seen.errors.size(), 2);
    QCOMPARE(server.state(), LocalServer::Stopped);
    QCOMPARE(seen.notices.filter("Logging server output to:").size(), 2);
    const QString log = QString::fromUtf8(TestUtil::readFile(aiFolder + "/ai_server.log"));
    QCOMPARE(log.count("STARTING AI SERVER"), 2);
}

void TestLocalServer::toggle_whileStartingStopsWithoutError()
{
    const QString aiFolder = installFakeServer(false);
    QVERIFY(!aiFolder.isEmpty());
    // The server keeps loading until this file goes.
    QVERIFY(TestUtil::writeFile(aiFolder + "/fake_llama_hold", "1"));

    LocalServer server;
    Recorder seen(server);
    server.toggle(false);
    QTRY_VERIFY_WITH_TIMEOUT(seen.output.contains("still loading"), 20000);
    QCOMPARE(server.state(), LocalServer::Starting);
    const qint64 pid = recordedServer(aiFolder);
    QVERIFY(processRuns(pid));

    server.toggle(false);
    QCOMPARE(server.state(), LocalServer::Stopped);
    QCOMPARE(seen.outline(), (QStringList {"state:Starting", "state:Stopped"}));
    QCOMPARE(seen.notices.last(), QString("<i>AI Server stopped.</i>"));
    QVERIFY(!processRuns(pid));
    QVERIFY(serverRecords(aiFolder).isEmpty());
}

void TestLocalServer::destroyed_endsItsServer()
{
    const QString aiFolder = installFakeServer(false);
    QVERIFY(!aiFolder.isEmpty());
    auto server = std::make_unique<LocalServer>();
    server->start(false);
    QTRY_COMPARE_WITH_TIMEOUT(server->state(), LocalServer::Running, 20000);
    const qint64 pid = recordedServer(aiFolder);
    QVERIFY(processRuns(pid));

    server.reset();
    QVERIFY(!processRuns(pid));
    QVERIFY(serverRecords(aiFolder).isEmpty());
    const QString log = QString::fromUtf8(TestUtil::readFile(aiFolder + "/ai_server.log"));
    QVERIFY(log.contains("main: HTTP server listening"));
}

void TestLocalServer::start_endsLeftoverOfOursFirst()
{
    const QString aiFolder = installFakeServer(false);
    QVERIFY(!aiFolder.isEmpty());
    const QString executable = aiFolder + "/llama-server" + Platform::executableSuffix();

    // A server of ours left over from an earlier run, on another port.
    QProcess leftover;
    leftover.setWorkingDirectory(aiFolder);
    leftover.start(executable, {"--port", QString::number(FakeChatServer::refusedUrl().port())});
    QVERIFY(leftover.waitForStarted());
    Platform::recordServerProcess(aiFolder, leftover.processId(), executable);

    LocalServer server;
    server.start(false);
    QTRY_COMPARE(leftover.state(), QProcess::NotRunning);
    QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
    QCOMPARE(serverRecords(aiFolder).size(), 1);
    server.stop();
    QCOMPARE(server.state(), LocalServer::Stopped);
    QVERIFY(serverRecords(aiFolder).isEmpty());
}

void TestLocalServer::start_otherCopysServerSurvives()
{
    if (processHelper().isEmpty())
        QSKIP("the process helper is not built");
    const QString aiFolder = installFakeServer(false);
    QVERIFY(!aiFolder.isEmpty());
    const QString executable = aiFolder + "/llama-server" + Platform::executableSuffix();

    // Another copy of the program, on other notes, runs its server from the same AI folder.
    QProcess otherCopy;
    const auto endOtherCopy = qScopeGuard([&otherCopy] {
        otherCopy.kill();
        otherCopy.waitForFinished(3000);
    });
    otherCopy.start(processHelper(),
                    {"launch", executable, QString::number(FakeChatServer::refusedUrl().port())});
    QVERIFY(otherCopy.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(otherCopy.canReadLine(), 20000);
    const qint64 otherServer = otherCopy.readLine().trimmed().toLongLong();
    const std::optional<Platform::ProcessIdentity> identity =
        Platform::processIdentity(otherServer);
    QVERIFY(identity);
    const auto endOtherServer = qScopeGuard([&] { Platform::endProcess(otherServer, *identity); });
    auto otherServerRuns = [&] {
        const std::optional<Platform::ProcessIdentity> now = Platform::processIdentity(otherServer);
        return now && now->startTime == identity->startTime;
    };

    {
        LocalServer server;
        server.start(false);
        QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
        QVERIFY(otherServerRuns());
        QCOMPARE(serverRecords(aiFolder).size(), 2);
        server.stop();
        QCOMPARE(server.state(), LocalServer::Stopped);
    }
    // Stopping ours leaves the other copy's server and its record alone.
    QVERIFY(otherServerRuns());
    QCOMPARE(serverRecords(aiFolder), QStringList {ServerRecord::fileName(otherServer)});
}

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
