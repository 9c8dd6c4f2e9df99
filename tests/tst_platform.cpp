/*
 * Tests the platform layer: memory and graphics adapter queries, process identities (executable
 * plus start time) that tell a process apart from a later one reusing its id, and the server
 * records kept in an AI folder. Record tests run in two stages. First, decoding and the pure judge
 * function are checked over tables where each row changes one thing. Then endLeftoverServer is
 * driven against real children: a copied sleep or fake server, a sleep standing in for the
 * launching copy, and a helper acting as another running copy. Helper structs own temporary
 * folders and children, so a failed check leaves no process behind. The last tests check that
 * opening and recording files do not follow links or block on pipes.
 */
#include "platform/platform.h"
#include "platform/serverrecord.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using Platform::ProcessIdentity;
using ServerRecord::Record;
using ServerRecord::Verdict;

// Lets Verdict serve as a data-table column and be read back with QFETCH.
Q_DECLARE_METATYPE(ServerRecord::Verdict)

namespace {

// Empty when the build does not define the fake server path; tests that need it check for empty
// and skip.
QString fakeServerExecutable()
{
#ifdef VERANTIS_FAKE_LLAMA_SERVER
    return QStringLiteral(VERANTIS_FAKE_LLAMA_SERVER);
#else
    return QString();
#endif
}

// Empty when the process helper is not built; the copy-keeps-its-server test skips in that case.
QString processHelper()
{
#ifdef VERANTIS_PROCESS_HELPER
    return QStringLiteral(VERANTIS_PROCESS_HELPER);
#else
    return QString();
#endif
}

// Canonical form resolves any link on the way to sleep, so it can be compared with the executable
// that processIdentity reports for a sleep child.
QString sleepProgram()
{
    return QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
}

// A dead pid yields no identity, and a reused pid differs in executable or start time, so both
// count as not running.
bool isRunning(qint64 pid, const ProcessIdentity &identity)
{
    const std::optional<ProcessIdentity> now = Platform::processIdentity(pid);
    return now && now->executable == identity.executable && now->startTime == identity.startTime;
}

// Names the file after the record's own pid, the name endLeftoverServer looks for in the folder.
bool writeRecord(const QString &folder, const Record &record)
{
    return TestUtil::writeFile(QDir(folder).filePath(ServerRecord::fileName(record.pid)),
                               ServerRecord::encode(record));
}

// The fake server, installed in a fresh AI folder under the name the panel launches.
struct AiFolder
{
    // Declared before server so that it is already built when server's initializer asks it for a
    // path.
    QTemporaryDir dir;
    // The executable suffix gives the copy the name the platform uses on each system.
    QString server = dir.filePath(QStringLiteral("llama-server") + Platform::executableSuffix());

    // Fails when the temporary folder could not be made or the copy fails, for example when the
    // fake server path is empty.
    bool install() { return dir.isValid() && QFile::copy(fakeServerExecutable(), server); }
    QString path() const { return dir.path(); }
    QStringList records() const
    {
        // Only regular files matching the record name filters, so tests can see exactly which
        // records survive.
        return QDir(dir.path()).entryList(ServerRecord::fileNameFilters(), QDir::Files);
    }
};

// A child process that we end ourselves when the test is over, whatever happened.
struct Child
{
    QProcess process;
    // Killing and reaping here ends the child even when a QVERIFY returned early; the wait is
    // capped at 3 s so a stuck child cannot hang the run.
    ~Child()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    bool start(const QString &program, const QStringList &arguments)
    {
        process.start(program, arguments);
        // False when the program could not be started within 10 s.
        return process.waitForStarted(10000);
    }
    qint64 pid() const { return process.processId(); }
    // Reads one whole line of the child's output, trimming the line end so "1234\r\n" becomes
    // "1234".
    QByteArray firstLine()
    {
        while (!process.canReadLine()) {
            // Gives up after 20 s without new output; the empty result then fails the caller's
            // number parse.
            if (!process.waitForReadyRead(20000))
                return QByteArray();
        }
        return process.readLine().trimmed();
    }
};

// Each row of the judge table changes one thing in a record of a leftover server of ours.
enum Change {
    // Leaves the record unchanged: a server of ours whose launching copy is gone.
    None,
    ServerGone,
    OtherProgram,
    StartedLater,
    RecordNamesOther,
    OlderRecord,
    OwnerRuns,
    OwnerIsUs,
    OwnerIdReused,
    ExpectedCaseDiffers,
    SelfRecorded
};

// Port 0 lets the system choose a free port; the probe closes when it goes out of scope, so the
// server started next can bind the port.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Each slot is a test case; a slot ending in _data fills the table for the slot of the same name,
// which runs once per row.
class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void memoryStatus_reportsPhysicalMemory();
    void adapterQuery_finishes();

    void processIdentity_tellsALaterProcessApart();
    void processProgram_namesWhatRunsUnderAnId();
    void serverRecord_readsOwnAndOlderFiles_data();
    void serverRecord_readsOwnAndOlderFiles();
    void serverRecord_judge_data();
    void serverRecord_judge();

    void leftoverServer_onlyOurServerIsEnded();
    void leftoverServer_recordedProcessChecked_data();
    void leftoverServer_recordedProcessChecked();
    void leftoverServer_runningCopyKeepsItsServerUntilItIsKilled();

    void openRegularFile_onlyPlainFilesWithoutWaiting_data();
    void openRegularFile_onlyPlainFilesWithoutWaiting();
    void serverRecord_linkAtItsNameIsReplaced();
};

void TestPlatform::memoryStatus_reportsPhysicalMemory()
{
    quint64 total = 0;
    quint64 available = 0;
    QVERIFY(Platform::globalMemoryStatus(&total, &available));
    // 64 MiB is only a floor that any machine running the tests exceeds.
    QVERIFY(total > 64ull * 1024 * 1024);
    // Available memory must be positive and can never exceed the total.
    QVERIFY(available > 0 && available <= total);
}

void TestPlatform::adapterQuery_finishes()
{
    // Only a missing value fails here; an empty text is accepted.
    const std::optional<QString> text = Platform::graphicsAdapterText(30000);
    QVERIFY(text.has_value()); // may be empty on a machine without a display adapter
    QVERIFY(!text->contains("controller:"));
}

void TestPlatform::processIdentity_tellsALaterProcessApart()
{
    const std::optional<ProcessIdentity> self =
        Platform::processIdentity(QCoreApplication::applicationPid());
    QVERIFY(self);
    // The reported executable is the canonical path of the running test binary.
    QCOMPARE(self->executable,
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    QVERIFY(!self->startTime.isEmpty());

    Child first;
    QVERIFY(first.start("/bin/sleep", {"60"}));
    const std::optional<ProcessIdentity> identity = Platform::processIdentity(first.pid());
    QVERIFY(identity);
    QCOMPARE(identity->executable, sleepProgram());
    // A second query of the same live process returns the same start time, so start times can be
    // compared across calls.
    QCOMPARE(Platform::processIdentity(first.pid())->startTime, identity->startTime);
    QVERIFY(identity->startTime != self->startTime);

    const qint64 pid = first.pid();
    first.process.kill();
    QVERIFY(first.process.waitForFinished(3000));
    // After the child is reaped its pid has no identity; ids 0 and negative ids never have one.
    QVERIFY(!Platform::processIdentity(pid));
    QVERIFY(!Platform::processIdentity(0));
    QVERIFY(!Platform::processIdentity(-5));
    // Ending a process that is gone is no failure.
    QVERIFY(Platform::endProcess(pid, *identity));

    // A process that is not the one described is left alone.
    Child second;
    QVERIFY(second.start("/bin/sleep", {"60"}));
    ProcessIdentity other = *Platform::processIdentity(second.pid());
    other.startTime = QStringLiteral("another boot:1");
    // A wrong start time makes endProcess refuse, and the child is still running 200 ms later.
    QVERIFY(!Platform::endProcess(second.pid(), other));
    QVERIFY(!second.process.waitForFinished(200));
    // With the identity taken fresh from the same pid, the process is ended.
    QVERIFY(Platform::endProcess(second.pid(), *Platform::processIdentity(second.pid())));
    QVERIFY(second.process.waitForFinished(3000));
}

void TestPlatform::processProgram_namesWhatRunsUnderAnId()
{
    const Platform::ProcessProgram self =
        Platform::processProgram(QCoreApplication::applicationPid());
    QVERIFY(self.running);
    // Only the file name is compared here, not the full path.
    QCOMPARE(self.name, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(!self.nameShortened);

    Child sleeper;
    QVERIFY(sleeper.start("/bin/sleep", {"60"}));
    const Platform::ProcessProgram other = Platform::processProgram(sleeper.pid());
    QVERIFY(other.running);
    // Compared with the resolved sleep program's file name, since a link at /bin/sleep is
    // followed.
    QCOMPARE(other.name, QFileInfo(sleepProgram()).fileName());

    const qint64 pid = sleeper.pid();
    sleeper.process.kill();
    QVERIFY(sleeper.process.waitForFinished(3000));
    QVERIFY(!Platform::processProgram(pid).running);
    // 1 << 40 lies beyond any process id the tests can meet; no such id reports a running program.
    for (qint64 none : {qint64(0), qint64(-5), qint64(1) << 40})
        QVERIFY(!Platform::processProgram(none).running);

    // A process of another user (the first one of the system) still has a name to compare.
    const Platform::ProcessProgram first = Platform::processProgram(1);
    QVERIFY(first.running);
    QVERIFY(!first.name.isEmpty());
}

void TestPlatform::serverRecord_readsOwnAndOlderFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<qint64>("ownerPid");

    Record full;
    full.pid = 4242;
    full.executable = "/opt/Verantis/AI/llama-server";
    full.startTime = "boot:123";
    full.ownerPid = 77;
    full.ownerStartTime = "boot:100";
    // A record written by encode decodes back with all fields intact.
    QTest::newRow("written by us") << ServerRecord::encode(full) << qint64(4242) << full.executable
                                   << full.startTime << qint64(77);
    // A file holding only a pid gives that pid, with empty texts and owner 0.
    QTest::newRow("older file: the id alone")
        << QByteArray("4242\n") << qint64(4242) << QString() << QString() << qint64(0);
    // Lines ending in CR LF still parse, and fields that are absent stay empty.
    QTest::newRow("windows line ends")
        << QByteArray("pid=9\r\nexecutable=C:/AI/llama-server.exe\r\n") << qint64(9)
        << "C:/AI/llama-server.exe" << QString() << qint64(0);
    static const char garbage[] = "\x00\xff=\n=x\npid=-3\nowner=abc";
    // The explicit length keeps the bytes after the leading zero byte, which the plain C-string
    // constructor would drop; no field decodes, so everything stays at its default.
    QTest::newRow("garbage") << QByteArray(garbage, sizeof garbage - 1) << qint64(0) << QString()
                             << QString() << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(0) << QString() << QString() << qint64(0);

    Record newline = full;
    newline.executable = "/tmp/x\npid=1";
    // encode leaves out a value containing a line break, so the executable decodes empty while pid
    // and start time still round-trip.
    QTest::newRow("a line break in a value is not written")
        << ServerRecord::encode(newline) << qint64(4242) << QString() << full.startTime
        << qint64(77);
}

void TestPlatform::serverRecord_readsOwnAndOlderFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, pid);
    QFETCH(QString, executable);
    QFETCH(QString, startTime);
    QFETCH(qint64, ownerPid);

    // decode reports no error; the empty and garbage rows show that bad input only leaves fields
    // at 0 or empty.
    const Record record = ServerRecord::decode(bytes);
    QCOMPARE(record.pid, pid);
    QCOMPARE(record.executable, executable);
    QCOMPARE(record.startTime, startTime);
    QCOMPARE(record.ownerPid, ownerPid);
}

void TestPlatform::serverRecord_judge_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<Verdict>("verdict");

    // In endLeftoverServer terms, End ends the server and removes its record, Forget removes only
    // the record, and Keep leaves both.
    QTest::newRow("leftover of ours") << int(None) << Verdict::End;
    QTest::newRow("server gone") << int(ServerGone) << Verdict::Forget;
    QTest::newRow("id now used by another program") << int(OtherProgram) << Verdict::Forget;
    QTest::newRow("same program, started later") << int(StartedLater) << Verdict::Forget;
    QTest::newRow("record names another program") << int(RecordNamesOther) << Verdict::Forget;
    QTest::newRow("older record without the new fields") << int(OlderRecord) << Verdict::Forget;
    QTest::newRow("launching copy still runs") << int(OwnerRuns) << Verdict::Keep;
    QTest::newRow("launched by this very process") << int(OwnerIsUs) << Verdict::End;
    QTest::newRow("launching copy's id reused") << int(OwnerIdReused) << Verdict::End;
    QTest::newRow("path differs in case only") << int(ExpectedCaseDiffers) << Verdict::Forget;
    QTest::newRow("record names this process") << int(SelfRecorded) << Verdict::Forget;
}

void TestPlatform::serverRecord_judge()
{
    QFETCH(int, change);
    QFETCH(Verdict, verdict);

    // The baseline record matches the live server identity, its launching copy is gone, and self
    // (500) is neither pid, so judge returns End.
    const QString exe = "/opt/Verantis/AI/llama-server";
    const qint64 self = 500;
    Record record;
    record.pid = 4242;
    record.executable = exe;
    record.startTime = "boot:123";
    record.ownerPid = 77;
    record.ownerStartTime = "boot:100";
    QString expected = exe;
    // Identity found now under record.pid; owner is the identity now under record.ownerPid.
    std::optional<ProcessIdentity> server = ProcessIdentity {exe, "boot:123"};
    std::optional<ProcessIdentity> owner; // the launching copy is gone

    switch (change) {
    case ServerGone:
        server.reset();
        break;
    case OtherProgram:
        server->executable = "/usr/bin/vim";
        break;
    case StartedLater:
        server->startTime = "boot:999";
        break;
    case RecordNamesOther:
        record.executable = "/usr/bin/vim";
        server->executable = "/usr/bin/vim";
        break;
    case OlderRecord:
        // A bare pid has no executable or start time to match against, so the record is forgotten.
        record = ServerRecord::decode("4242\n");
        break;
    case OwnerRuns:
        // The start time matches the recorded owner start time, so the launching copy is alive and
        // keeps its server.
        owner = ProcessIdentity {"/opt/Verantis/verantis", "boot:100"};
        break;
    case OwnerIsUs:
        // The owner is this process itself, so its live identity does not protect the server.
        record.ownerPid = self;
        owner = ProcessIdentity {"/opt/Verantis/verantis", "boot:100"};
        break;
    case OwnerIdReused:
        // Start time 555 against the recorded 100 means the id now belongs to another process, so
        // the launching copy is gone.
        owner = ProcessIdentity {"/usr/bin/bash", "boot:555"};
        break;
    case ExpectedCaseDiffers:
        // An expected path differing only in case fails the case-sensitive comparison; the
        // case-insensitive call below ends the server.
        expected = exe.toUpper();
        break;
    case SelfRecorded:
        // A record naming this process yields Forget, so the program never ends itself.
        record.pid = self;
        break;
    }
    QCOMPARE(ServerRecord::judge(record, expected, server, owner, self, Qt::CaseSensitive),
             verdict);

    // Where the file system ignores case, a path written in other case is the same file.
    if (change == ExpectedCaseDiffers)
        QCOMPARE(ServerRecord::judge(record, expected, server, owner, self, Qt::CaseInsensitive),
                 Verdict::End);
}

void TestPlatform::leftoverServer_onlyOurServerIsEnded()
{
    QTemporaryDir ai;
    const QString server = ai.filePath("llama-server");
    // A copy of sleep under the server's name stands in for a server started from the folder.
    QVERIFY(QFile::copy("/bin/sleep", server));

    QProcess ours;
    ours.start(server, {"60"});
    QVERIFY(ours.waitForStarted());
    QProcess stranger; // recorded as a server, but another program: must survive
    stranger.start("/bin/sleep", {"60"});
    QVERIFY(stranger.waitForStarted());

    // The stranger's real executable is /bin/sleep, not the folder's server, so it is not ended,
    // but its record is removed.
    Platform::recordServerProcess(ai.path(), stranger.processId(), server);
    Platform::endLeftoverServer(ai.path(), server);
    QVERIFY(!stranger.waitForFinished(200));
    QVERIFY(!QFile::exists(ai.filePath(ServerRecord::fileName(stranger.processId()))));

    Platform::recordServerProcess(ai.path(), ours.processId(), server);
    QVERIFY(QFile::exists(ai.filePath(ServerRecord::fileName(ours.processId()))));
    Platform::endLeftoverServer(ai.path(), server);
    // Our copy matches the recorded path and start time, so it is ended and its record deleted.
    QVERIFY(ours.waitForFinished(3000));
    QVERIFY(!QFile::exists(ai.filePath(ServerRecord::fileName(ours.processId()))));

    // With no record left, nothing is ended and the server file is untouched.
    Platform::endLeftoverServer(ai.path(), server); // nothing recorded: nothing happens
    QVERIFY(QFile::exists(server));
    stranger.kill();
    stranger.waitForFinished();
}

void TestPlatform::leftoverServer_recordedProcessChecked_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("recordKept");

    QTest::newRow("leftover of ours") << "ours" << true << false;
    QTest::newRow("id reused by another program") << "other program" << false << false;
    QTest::newRow("same server program, started later") << "started later" << false << false;
    QTest::newRow("older record: the id alone") << "older" << false << false;
    QTest::newRow("record names another executable") << "names other" << false << false;
    QTest::newRow("launching copy still runs") << "owner runs" << false << true;
    QTest::newRow("launching copy's id reused") << "owner reused" << true << false;
}

void TestPlatform::leftoverServer_recordedProcessChecked()
{
    QFETCH(QString, row);
    QFETCH(bool, ended);
    QFETCH(bool, recordKept);
    if (fakeServerExecutable().isEmpty())
        QSKIP("the fake server is not built");

    AiFolder ai;
    QVERIFY(ai.install());
    // The record stores the canonical server path, the form processIdentity reports for the
    // running fake server.
    const QString server = QFileInfo(ai.server).canonicalFilePath();

    // The recorded process: a server started from the AI folder, or some other program.
    const bool otherProgram = row == "other program" || row == "names other";
    Child recorded;
    if (otherProgram)
        QVERIFY(recorded.start("/bin/sleep", {"60"}));
    else
        QVERIFY(recorded.start(ai.server, {"--port", QString::number(freePort())}));
    const std::optional<ProcessIdentity> identity = Platform::processIdentity(recorded.pid());
    QVERIFY(identity);
    // A live sleep standing in for the launching copy; only the owner rows put its pid in the
    // record.
    Child owner; // a copy of the program that still runs
    QVERIFY(owner.start("/bin/sleep", {"60"}));

    Record record;
    record.pid = recorded.pid();
    record.executable = row == "names other" ? identity->executable : server;
    // "x:1" never matches the live start time, so the process looks like a later one under the
    // same id.
    record.startTime = row == "started later" ? QString("x:1") : identity->startTime;
    if (row == "owner runs" || row == "owner reused") {
        record.ownerPid = owner.pid();
        record.ownerStartTime = row == "owner runs"
            ? Platform::processIdentity(owner.pid())->startTime
            : QString("x:2");
    }
    QString file = ai.dir.filePath(ServerRecord::fileName(record.pid));
    if (row == "older") {
        // The older layout: a file under a fixed name holding only the pid, which cannot be
        // matched to a process.
        file = ai.dir.filePath("llama-server.pid");
        QVERIFY(TestUtil::writeFile(file, QByteArray::number(record.pid) + "\n"));
    } else {
        QVERIFY(writeRecord(ai.path(), record));
    }

    Platform::endLeftoverServer(ai.path(), ai.server);
    // Checked against the identity taken before the call, so a process that later reuses the pid
    // does not count as the server.
    QCOMPARE(!isRunning(recorded.pid(), *identity), ended);
    QCOMPARE(QFile::exists(file), recordKept);
    // No row may end the launching copy.
    QVERIFY(isRunning(owner.pid(), *Platform::processIdentity(owner.pid())));
}

void TestPlatform::leftoverServer_runningCopyKeepsItsServerUntilItIsKilled()
{
    if (fakeServerExecutable().isEmpty() || processHelper().isEmpty())
        QSKIP("the fake server or the process helper is not built");
    AiFolder ai;
    QVERIFY(ai.install());

    // Another copy of the program launched a server from the same AI folder.
    Child otherCopy;
    // The helper launches the server from the AI folder, records it as another copy would, and
    // prints the server's pid as its first line.
    QVERIFY(otherCopy.start(processHelper(), {"launch", ai.server, QString::number(freePort())}));
    bool ok = false;
    const qint64 serverPid = otherCopy.firstLine().toLongLong(&ok);
    QVERIFY(ok && serverPid > 0);
    const std::optional<ProcessIdentity> identity = Platform::processIdentity(serverPid);
    QVERIFY(identity);
    // Ends the server whichever check fails; the identity check leaves alone any process that has
    // taken over the pid.
    const auto cleanUp = qScopeGuard([&] { Platform::endProcess(serverPid, *identity); });
    // The helper's launch left exactly one record, named after the server's pid.
    QCOMPARE(ai.records(), QStringList {ServerRecord::fileName(serverPid)});

    // This copy starts its own server: the other copy's stays, and so does its record.
    Platform::endLeftoverServer(ai.path(), ai.server);
    QVERIFY(isRunning(serverPid, *identity));
    QCOMPARE(ai.records(), QStringList {ServerRecord::fileName(serverPid)});

    // The other copy crashes; its server is now a leftover of ours.
    otherCopy.process.kill();
    QVERIFY(otherCopy.process.waitForFinished(3000));
    QVERIFY(isRunning(serverPid, *identity));
    // With the owner killed, the record describes a leftover of ours, so the server is ended and
    // its record removed.
    Platform::endLeftoverServer(ai.path(), ai.server);
    QVERIFY(!isRunning(serverPid, *identity));
    QVERIFY(ai.records().isEmpty());
}

void TestPlatform::openRegularFile_onlyPlainFilesWithoutWaiting_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("opened");
    QTest::newRow("regular file") << "file" << true;
    QTest::newRow("link to a regular file") << "link" << false;
    QTest::newRow("named pipe") << "pipe" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("nothing") << "missing" << false;
}

void TestPlatform::openRegularFile_onlyPlainFilesWithoutWaiting()
{
    QFETCH(QString, entry);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    QVERIFY(TestUtil::writeFile(file, "bytes"));
    const QString path = dir.filePath(QStringLiteral("entry"));
    // "missing" creates nothing, so path does not exist for that row.
    if (entry == QLatin1String("file")) {
        QVERIFY(QFile::copy(file, path));
    } else if (entry == QLatin1String("link")) {
        QVERIFY(QFile::link(file, path));
    } else if (entry == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (entry == QLatin1String("pipe")) {
#ifdef Q_OS_UNIX
        // Opening a pipe for reading waits for a writer; nobody writes this one.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
        QSKIP("named pipes live in the file system only on Unix");
#endif
    }

    QFile read;
    // Only a regular file opens; a link is refused even though its target is regular, and a pipe
    // must be refused without waiting for a writer, or the test would hang.
    QCOMPARE(Platform::openRegularFile(read, path), opened);
    QCOMPARE(read.isOpen(), opened);
    if (opened)
        QCOMPARE(read.readAll(), QByteArray("bytes"));
    // FileSnapshot::open gives null in the same cases and otherwise exposes the whole file through
    // data() and size().
    const std::unique_ptr<Platform::FileSnapshot> snapshot = Platform::FileSnapshot::open(path);
    QCOMPARE(bool(snapshot), opened);
    if (snapshot)
        QCOMPARE(QByteArray(snapshot->data(), snapshot->size()), QByteArray("bytes"));
}

void TestPlatform::serverRecord_linkAtItsNameIsReplaced()
{
    QTemporaryDir ai;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("important"));
    QVERIFY(TestUtil::writeFile(target, "not a record"));
    const qint64 pid = QCoreApplication::applicationPid();
    const QString record = QDir(ai.path()).filePath(ServerRecord::fileName(pid));
    // A link to an unrelated file elsewhere sits under the record's name before recording.
    QVERIFY(QFile::link(target, record));

    Platform::recordServerProcess(ai.path(), pid, QCoreApplication::applicationFilePath());
    // Recording must not write through the link, so the target keeps its bytes.
    QCOMPARE(TestUtil::readFile(target), QByteArray("not a record"));
    // The link itself is replaced by a regular record file that decodes to our pid.
    QVERIFY(!QFileInfo(record).isSymLink());
    QCOMPARE(ServerRecord::decode(TestUtil::readFile(record)).pid, pid);
    // Hidden files are listed too, so no hidden temporary file may be left next to the record.
    QCOMPARE(QDir(ai.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList {ServerRecord::fileName(pid)});
}

// Creates a QCoreApplication without a GUI, which applicationPid and applicationFilePath need,
// then runs every slot.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
