// The local model server without a window: launch through the real path with the fake
// server executable, what the service reports while it starts, runs and stops, its log and
// the record of each server it started.
#include "ai/chatrequest.h"
#include "ai/hardwarequery.h"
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

// Path of the fake server binary: the build's define when one is given, otherwise the binary
// folder plus the platform's executable suffix.
QString fakeServerExecutable()
{
#ifdef VERANTIS_FAKE_LLAMA_SERVER
    return QStringLiteral(VERANTIS_FAKE_LLAMA_SERVER);
#else
    return QStringLiteral(VERANTIS_BIN_DIR "/fake_llama_server") + Platform::executableSuffix();
#endif
}

// Empty when the helper program is not built, which makes the test that needs it skip.
QString processHelper()
{
#ifdef VERANTIS_PROCESS_HELPER
    return QStringLiteral(VERANTIS_PROCESS_HELPER);
#else
    return QString();
#endif
}

// Names of the server record files in aiFolder, matched by the record filters; the tests expect
// one record for each server running from that folder.
QStringList serverRecords(const QString &aiFolder)
{
    return QDir(aiFolder).entryList(ServerRecord::fileNameFilters(), QDir::Files);
}

// The process id of the one server recorded in aiFolder, 0 when there is not exactly one.
qint64 recordedServer(const QString &aiFolder)
{
    const QStringList records = serverRecords(aiFolder);
    // Zero records or several give 0, which processRuns treats as not running.
    if (records.size() != 1)
        return 0;
    // The pid comes from decoding the record file's contents.
    return ServerRecord::decode(TestUtil::readFile(aiFolder + "/" + records.first())).pid;
}

bool processRuns(qint64 pid)
{
    // A pid counts as running only when it is positive and the platform can still read an identity
    // for it.
    return pid > 0 && Platform::processIdentity(pid).has_value();
}

// What a server reported, in order.
struct Recorder
{
    // Connects to the server's five signals with context as the receiver and appends an event name
    // for each, in arrival order; state names come from the State enum's meta data.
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
                             // Output chunks are joined with no separator, so tests check them
                             // with contains or startsWith.
                             output += html;
                         });
        QObject::connect(&server, &LocalServer::statusTextChanged, &context,
                         [this](const QString &text, bool fallback) {
                             // A true fallback flag appends ' (fallback)', as in 'status:Running
                             // (CPU Fallback) (fallback)'.
                             events
                                 << QString("status:%1%2").arg(text, fallback ? " (fallback)" : "");
                         });
        QObject::connect(&server, &LocalServer::errorOccurred, &context,
                         [this](const QString &message, const QString &html) {
                             events << "error";
                             errors << message;
                             // Every message is collected, but only the HTML of the last error is
                             // kept.
                             errorHtml = html;
                         });
    }
    // The events without the notices and output in between.
    QStringList outline() const
    {
        QStringList list;
        for (const QString &event : events) {
            // How many notices and output chunks arrive depends on timing, so dropping them leaves
            // a sequence that tests can compare exactly.
            if (event != "notice" && event != "output")
                list << event;
        }
        return list;
    }

    // Every signal in arrival order, notices and output included.
    QStringList events;
    QStringList notices;
    QString output;
    QStringList errors;
    QString errorHtml;
    // Last, so it goes first: the connections end with the recorder, not with the server.
    QObject context;
};

} // namespace

// Each test gets a new program folder and a free port from init, while PATH stays narrowed to an
// empty folder for the whole run.
class TestLocalServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void start_runsUntilStopped_data();
    void start_runsUntilStopped();
    void start_failureSaysWhy_data();
    void start_failureSaysWhy();
    void start_serverFromPathWithChosenModel();
    void toggle_whileStartingStopsWithoutError();
    void destroyed_endsItsServer();
    void start_endsLeftoverOfOursFirst();
    void start_otherCopysServerSurvives();
    void start_doesNotWaitForAdapterQuery_data();
    void start_doesNotWaitForAdapterQuery();

private:
    // Lays out a program folder with the fake server in AI (beside it or one level up).
    QString installFakeServer(bool oneLevelUp);

    // Fresh for each test; it holds 'app' as the program folder plus whichever AI, app/AI or bin
    // folders a test creates.
    std::unique_ptr<QTemporaryDir> m_programRoot;
    // Port taken from the fake chat server's refused URL, also set as the base URL for chat
    // requests.
    QUrl m_serverUrl;
    // Lives for the whole run, because PATH points at it.
    QTemporaryDir m_emptyPath;
};

void TestLocalServer::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Only the servers a test puts somewhere are found.
    QVERIFY(m_emptyPath.isValid());
    // Replaces PATH for the whole process; tests that need a different PATH put this one back with
    // a scope guard.
    qputenv("PATH", m_emptyPath.path().toLocal8Bit());
    // Skips every test when the fake server binary is missing.
    if (!QFile::exists(fakeServerExecutable()))
        QSKIP("fake_llama_server is not built (tests/fakeserver.cmake not included)");
}

void TestLocalServer::init()
{
    m_programRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programRoot->isValid());
    QVERIFY(QDir().mkpath(m_programRoot->filePath("app")));
    // Server lookup starts from this folder, so 'app/AI' and the 'AI' beside app are the two
    // places the tests use.
    ServerLaunch::setTestProgramDir(m_programRoot->filePath("app"));
    // A free port for the server to take.
    m_serverUrl = FakeChatServer::refusedUrl();
    // Chat requests go to the same port the server is launched with, as the --port checks confirm.
    ChatRequest::setTestBaseUrl(m_serverUrl);
}

QString TestLocalServer::installFakeServer(bool oneLevelUp)
{
    // With oneLevelUp, AI sits beside the program folder instead of inside it.
    const QString aiFolder = m_programRoot->filePath(oneLevelUp ? "AI" : "app/AI");
    const QString target = aiFolder + "/llama-server" + Platform::executableSuffix();
    // Any failed step returns an empty string, which callers check with QVERIFY.
    if (!QDir().mkpath(aiFolder) || !QFile::copy(fakeServerExecutable(), target)
        || !TestUtil::writeFile(aiFolder + "/Llama-3.2-3B-Instruct-Q4_K_M.gguf", "model"))
        return QString();
    return aiFolder;
}

void TestLocalServer::start_runsUntilStopped_data()
{
    QTest::addColumn<bool>("oneLevelUp");
    QTest::addColumn<bool>("vulkanMissing");
    QTest::addColumn<bool>("lowRam");

    QTest::newRow("beside the program") << false << false << false;
    // The second row combines three variations in one launch: the outer AI folder, the Vulkan
    // marker file and low RAM.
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
        // lowRam goes straight to start; the argument checks below expect it to add --mlock as the
        // final argument.
        server.start(lowRam);
        // start returns with the state already Starting, before any output.
        QCOMPARE(server.state(), LocalServer::Starting);
        QCOMPARE(server.logFileName(), aiFolder + "/ai_server.log");
        // The first notice, naming the log file, is already there when start returns.
        QCOMPARE(seen.notices.value(0),
                 "<i>Logging server output to: " + aiFolder + "/ai_server.log</i>");
        // The launch itself may wait a moment for the adapter query.
        QTRY_VERIFY(seen.notices.size() >= 3);
        // The second notice is the hardware summary and the third announces the start.
        QVERIFY(seen.notices.value(1).startsWith(
            "<div style='color: #9d9d9d; font-size: 11px; margin-bottom: 10px;'>"
            "<i>Hardware: "));
        QVERIFY(seen.notices.value(1).endsWith(" Mode Active</i></div>"));
        QCOMPARE(seen.notices.value(2), QString("<i>Starting AI Server...</i>"));

        // Long timeout, because the fake server is a real process that has to start and become
        // ready.
        QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
        // When Vulkan is missing, the outline gains a CPU status while starting and a fallback
        // status once running.
        const QStringList running = vulkanMissing
            ? QStringList {"state:Starting", "status:CPU Mode (Vulkan failed)", "state:Running",
                           "status:Running (CPU Fallback) (fallback)"}
            : QStringList {"state:Starting", "state:Running"};
        QCOMPARE(seen.outline(), running);
        QVERIFY(seen.output.startsWith(
            "<code style='color: #9d9d9d; font-family: monospace; font-size: 11px;'>"));
        QVERIFY(seen.output.contains("build: fake llama-server"));
        QVERIFY(seen.output.contains("HTTP server listening"));
        QCOMPARE(seen.notices.join("").contains("GPU Acceleration Unavailable"), vulkanMissing);
        // A record exists for the launched server, and its pid is alive.
        QVERIFY(processRuns(recordedServer(aiFolder)));

        // The fake server writes its arguments, one per line, into the AI folder.
        const QStringList arguments =
            QString::fromUtf8(TestUtil::readFile(aiFolder + "/fake_llama_args.txt")).split('\n');
        // Model path and port come first, and the port matches the URL set in init.
        QCOMPARE(arguments.mid(0, 4),
                 (QStringList {"-m", model, "--port", QString::number(m_serverUrl.port())}));
        // With lowRam, --mlock appears exactly once and last; otherwise it does not appear at all.
        QCOMPARE(arguments.last() == "--mlock", lowRam);
        QCOMPARE(arguments.count("--mlock"), lowRam ? 1 : 0);

        const qint64 pid = recordedServer(aiFolder);
        // stop is synchronous: state, notices, record and process are all checked right after it,
        // without waiting.
        server.stop();
        QCOMPARE(server.state(), LocalServer::Stopped);
        QCOMPARE(seen.outline(), running + QStringList {"state:Stopped"});
        QCOMPARE(seen.notices.last(), QString("<i>AI Server stopped.</i>"));
        QVERIFY(seen.errors.isEmpty());
        QVERIFY(serverRecords(aiFolder).isEmpty());
        QVERIFY(!processRuns(pid));
    }

    // The log is read after the server object has gone out of scope at the end of the block.
    const QString log = QString::fromUtf8(TestUtil::readFile(aiFolder + "/ai_server.log"));
    // Each start appends a block that begins with a newline and a time-stamped header, followed by
    // the hardware line and the full launch command.
    QVERIFY(log.startsWith("\n--- ["));
    QVERIFY(log.contains("] STARTING AI SERVER ---\nHardware: "));
    QVERIFY(log.contains("Launch Command: " + executable + " -m " + model + " --port "));
    // Every chunk of output is logged with its time stamp.
    QVERIFY(log.contains("] build: fake llama-server"));
    QVERIFY(log.contains("main: HTTP server listening on 127.0.0.1:"));
}

void TestLocalServer::start_failureSaysWhy_data()
{
    QTest::addColumn<QString>("server"); // "": none, "fake", "not executable", "quits"
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("launched");
    QTest::addColumn<QString>("error"); // %1 the program folder, %2 its AI folder

    // The hint ends every setup error that is found before anything launches.
    const QString hint = ServerLaunch::setUpHelpHint();
    const QString small = "Llama-3.2-3B-Instruct-Q4_K_M.gguf";
    // The message names the app AI folder, then the AI folder beside the program folder, then
    // PATH; the test fills in %1 and %2.
    QTest::newRow("no server anywhere") << "" << QStringList {small} << QString() << false
                                        << "No AI server found: looked for "
            + ServerLaunch::serverFileName() + " in %2 and %1/AI and on the PATH. " + hint;
    QTest::newRow("server without a model")
        << "fake" << QStringList() << QString() << false
        << "No model found: %2 holds no .gguf model file (such as " + small + "). " + hint;
    // A chosen model that does not exist is reported even though another model is present.
    QTest::newRow("the chosen model is gone")
        << "fake" << QStringList {small} << "phi-3.gguf" << false
        << "The model phi-3.gguf chosen on the settings tab is not in %2. " + hint;
#ifdef Q_OS_UNIX
    // Unix only, where a shell script and permission bits make these two cases possible; launched
    // is true because the setup check passes and the failure comes from the launch itself.
    QTest::newRow("server that may not be run")
        << "not executable" << QStringList {small} << QString() << true
        << "The AI server %2/" + ServerLaunch::serverFileName() + " could not be started: ";
    // The script writes to stderr and exits with code 3; the message carries that exit code and
    // points at the log.
    QTest::newRow("server that quits while loading")
        << "quits" << QStringList {small} << QString() << true
        << "The AI server ended before it was ready (exit code 3); its output is in "
           "%2/ai_server.log.";
#endif
}

void TestLocalServer::start_failureSaysWhy()
{
    QFETCH(QString, server);
    QFETCH(QStringList, models);
    QFETCH(QString, chosen);
    QFETCH(bool, launched);
    QFETCH(QString, error);

    // All rows use the AI folder inside app, which is created even when no server goes in.
    const QString aiFolder = m_programRoot->filePath("app/AI");
    const QString executable = aiFolder + "/" + ServerLaunch::serverFileName();
    QVERIFY(QDir().mkpath(aiFolder));
    for (const QString &model : models)
        QVERIFY(TestUtil::writeFile(aiFolder + "/" + model, "model"));
    if (server == "fake") {
        QVERIFY(QFile::copy(fakeServerExecutable(), executable));
    } else if (server == "not executable") {
        QVERIFY(TestUtil::writeFile(executable, "#!/bin/sh\n"));
        // Read and write only, with no execute bit, so the launch itself fails.
        QVERIFY(QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner));
    } else if (server == "quits") {
        QVERIFY(TestUtil::writeFile(executable,
                                    "#!/bin/sh\necho 'error: cannot load model' >&2\n"
                                    "exit 3\n"));
        QVERIFY(QFile::setPermissions(executable,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Fills the two placeholders in a copy of the row's template.
    const QString expected =
        QString(error).replace("%1", m_programRoot->path()).replace("%2", aiFolder);

    LocalServer server1;
    server1.setModelFile(chosen);
    // Before any start, setupProblem reports the same text when a piece is missing, and an empty
    // string when the launch should go ahead.
    QCOMPARE(server1.setupProblem(), launched ? QString() : expected);
    Recorder seen(server1);
    // Two toggles show that each attempt reports its own error and that a failed attempt leaves
    // the server able to try again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        server1.toggle(false);
        // An error may come from the running process, hence the wait for the count to reach this
        // attempt.
        QTRY_COMPARE_WITH_TIMEOUT(seen.errors.size(), attempt, 20000);
        QTRY_COMPARE(server1.state(), LocalServer::Stopped);
        // Prefix match, because launch failures add a system message after the colon.
        QVERIFY2(seen.errors.last().startsWith(expected), qPrintable(seen.errors.last()));
        QVERIFY(seen.errorHtml.startsWith("<span style='color: #f48771;'>"));
    }
    // Nothing is launched when a piece is missing: no log, no record, no "Starting".
    QCOMPARE(seen.notices.filter("Logging server output to:").size(), launched ? 2 : 0);
    QCOMPARE(QFile::exists(aiFolder + "/ai_server.log"), launched);
    QCOMPARE(seen.outline().contains("state:Starting"), launched);
    // No record is left behind in any row, even after a launch that failed.
    QVERIFY(serverRecords(aiFolder).isEmpty());
    if (server == "quits") {
        QVERIFY(TestUtil::readFile(aiFolder + "/ai_server.log").contains("cannot load model"));
        // A server that ends on its own still produces the stopped notice.
        QVERIFY(seen.notices.contains("<i>AI Server stopped.</i>"));
    }
}

void TestLocalServer::start_serverFromPathWithChosenModel()
{
    // No server in any AI folder, one on the PATH; the models are in the AI folder.
    const QString bin = m_programRoot->filePath("bin");
    const QString aiFolder = m_programRoot->filePath("app/AI");
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(aiFolder));
    QVERIFY(QFile::copy(fakeServerExecutable(), bin + "/" + ServerLaunch::serverFileName()));
    for (const char *model : {"Llama-3.2-3B-Instruct-Q4_K_M.gguf", "phi-3.gguf"})
        QVERIFY(TestUtil::writeFile(aiFolder + "/" + model, "model"));
    // PATH points at bin only for this test and is put back on exit, even when a check fails.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit());
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });

    LocalServer server;
    // The chosen model is given as a file name and looked up in the AI folder, not beside the
    // server.
    server.setModelFile("phi-3.gguf");
    Recorder seen(server);
    server.start(false);
    QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
    // The server runs in the AI folder and loads the chosen model from it.
    const QStringList arguments =
        QString::fromUtf8(TestUtil::readFile(aiFolder + "/fake_llama_args.txt")).split('\n');
    QCOMPARE(arguments.mid(0, 2), (QStringList {"-m", aiFolder + "/phi-3.gguf"}));
    QCOMPARE(recordedServer(aiFolder) > 0, true);
    server.stop();
    QVERIFY(seen.errors.isEmpty());
    QVERIFY(serverRecords(aiFolder).isEmpty());
}

void TestLocalServer::toggle_whileStartingStopsWithoutError()
{
    const QString aiFolder = installFakeServer(false);
    QVERIFY(!aiFolder.isEmpty());
    // The server keeps loading until this file goes.
    QVERIFY(TestUtil::writeFile(aiFolder + "/fake_llama_hold", "1"));

    LocalServer server;
    Recorder seen(server);
    // A toggle from Stopped starts the server.
    server.toggle(false);
    // Waits for the fake server's loading output, so the process is known to be up while the state
    // is still Starting.
    QTRY_VERIFY_WITH_TIMEOUT(seen.output.contains("still loading"), 20000);
    QCOMPARE(server.state(), LocalServer::Starting);
    const qint64 pid = recordedServer(aiFolder);
    QVERIFY(processRuns(pid));

    // A second toggle during Starting stops at once, with no Running state and no error.
    server.toggle(false);
    QCOMPARE(server.state(), LocalServer::Stopped);
    QCOMPARE(seen.outline(), (QStringList {"state:Starting", "state:Stopped"}));
    QCOMPARE(seen.notices.last(), QString("<i>AI Server stopped.</i>"));
    // The process has ended and its record is gone as soon as toggle returns.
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

    // Destroying the object ends the process and removes its record without an explicit stop.
    server.reset();
    QVERIFY(!processRuns(pid));
    QVERIFY(serverRecords(aiFolder).isEmpty());
    const QString log = QString::fromUtf8(TestUtil::readFile(aiFolder + "/ai_server.log"));
    // Output written before destruction is in the log.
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
    // A second free port, so the leftover does not hold the port the new server needs.
    leftover.start(executable, {"--port", QString::number(FakeChatServer::refusedUrl().port())});
    QVERIFY(leftover.waitForStarted());
    // Records the leftover as a server of this AI folder, as a launch would.
    Platform::recordServerProcess(aiFolder, leftover.processId(), executable);

    LocalServer server;
    server.start(false);
    // start ends the recorded leftover before the new server runs.
    QTRY_COMPARE(leftover.state(), QProcess::NotRunning);
    QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
    // Only the new server's record remains.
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
    // Ends the other copy even when a check fails; its server is ended by the separate guard
    // below.
    const auto endOtherCopy = qScopeGuard([&otherCopy] {
        otherCopy.kill();
        otherCopy.waitForFinished(3000);
    });
    // The helper launches the server itself and prints its pid on one line.
    otherCopy.start(processHelper(),
                    {"launch", executable, QString::number(FakeChatServer::refusedUrl().port())});
    QVERIFY(otherCopy.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(otherCopy.canReadLine(), 20000);
    const qint64 otherServer = otherCopy.readLine().trimmed().toLongLong();
    // Identity taken now, so later checks can tell this process from another one that reuses the
    // pid.
    const std::optional<Platform::ProcessIdentity> identity =
        Platform::processIdentity(otherServer);
    QVERIFY(identity);
    const auto endOtherServer = qScopeGuard([&] { Platform::endProcess(otherServer, *identity); });
    auto otherServerRuns = [&] {
        const std::optional<Platform::ProcessIdentity> now = Platform::processIdentity(otherServer);
        // Same pid and same start time means the very process seen at the start.
        return now && now->startTime == identity->startTime;
    };

    {
        LocalServer server;
        server.start(false);
        QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
        QVERIFY(otherServerRuns());
        // Two records side by side, one for each server in the folder.
        QCOMPARE(serverRecords(aiFolder).size(), 2);
        server.stop();
        QCOMPARE(server.state(), LocalServer::Stopped);
    }
    // Stopping ours leaves the other copy's server and its record alone.
    QVERIFY(otherServerRuns());
    // Exactly the other server's record remains, under the file name for its pid.
    QCOMPARE(serverRecords(aiFolder), QStringList {ServerRecord::fileName(otherServer)});
}

void TestLocalServer::start_doesNotWaitForAdapterQuery_data()
{
    QTest::addColumn<QByteArray>("lspci"); // the adapter tool on the PATH
    QTest::addColumn<bool>("stillAsking"); // the query runs on after the server is up
    QTest::addColumn<QString>("layers");
    QTest::addColumn<QString>("summary");

    // A script that hangs keeps the query running past the server's start; the expectation is CPU
    // mode with zero GPU layers.
    QTest::newRow("tool that hangs") << QByteArray("exec /bin/sleep 60\n") << true << "0"
                                     << "Hardware: %1GB RAM, No GPU, CPU Mode Active";
    // A script that answers at once yields GPU mode and the layer count given in this row.
    QTest::newRow("tool that answers")
        << QByteArray("echo '01:00.0 VGA compatible controller: NVIDIA Corporation GA106 "
                      "[GeForce RTX 3060]'\n")
        << false << "35"
        << "Hardware: %1GB RAM, RTX 30-series 8GB, GPU Mode Active";
}

void TestLocalServer::start_doesNotWaitForAdapterQuery()
{
#ifdef Q_OS_UNIX
    QFETCH(QByteArray, lspci);
    QFETCH(bool, stillAsking);
    QFETCH(QString, layers);
    QFETCH(QString, summary);

    const QString aiFolder = installFakeServer(false);
    QVERIFY(!aiFolder.isEmpty());
    const QString bin = m_programRoot->filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    // The fake adapter tool is a shell header followed by the row's script body.
    QVERIFY(TestUtil::writeFile(bin + "/lspci", "#!/bin/sh\n" + lspci));
    QVERIFY(QFile::setPermissions(bin + "/lspci",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit());
    // The query is shared, so it is reset before the test and again on exit, keeping its answer
    // from leaking into other tests.
    HardwareQuery *query = HardwareQuery::instance();
    query->reset();
    const auto restore = qScopeGuard([&path, query] {
        qputenv("PATH", path);
        query->reset();
    });

    LocalServer server;
    Recorder seen(server);
    server.start(false);
    QCOMPARE(server.state(), LocalServer::Starting);
    QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::Running, 20000);
    // Up and answering while the adapter tool may still be running.
    QCOMPARE(query->isRunning(), stillAsking);
    const QStringList arguments =
        QString::fromUtf8(TestUtil::readFile(aiFolder + "/fake_llama_args.txt")).split('\n');
    // Reads the value after --n-gpu-layers; without the flag, indexOf gives -1, so value(0)
    // returns '-m' and the comparison fails.
    QCOMPARE(arguments.value(arguments.indexOf("--n-gpu-layers") + 1), layers);
    // The summary's %1 is filled with the installed RAM in gigabytes; all notices are printed if
    // the check fails.
    QVERIFY2(seen.notices.join("").contains(summary.arg(LocalServer::installedRamGB())),
             qPrintable(seen.notices.join("\n")));
    server.stop();
    QVERIFY(seen.errors.isEmpty());
#else
    QSKIP("Uses a shell script as the adapter tool");
#endif
}

// GUI-less main, since the server needs an event loop but no widgets.
QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
