/*
 * Runs two real syncthing daemons side by side for tests, each with its own temporary home,
 * loopback ports and API key, and drives them only through the syncthing command-line tool and
 * their REST interfaces. start() retries startOnce(), which generates both homes, rewrites each
 * config.xml, launches the daemons, waits for their REST interfaces, makes each a device of the
 * other, shares the folder on both sides and waits until they connect. Every REST exchange goes
 * through call(), which spins a local event loop until the reply or a deadline. waitUntilInSync()
 * and rescan() need a started pair, and stop() runs from start(), after each failed attempt and
 * from the destructor.
 */
#include "support/syncthingpair.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

// Both daemons share the folder under this one id, and the status, completion and scan calls name
// it too.
const QString kFolderId = QStringLiteral("verantis-notes");
// Seconds the file watcher gathers changes before it scans them.
constexpr int kWatcherDelayS = 1;
// Seconds between full rescans of the shared folder, set in shareFolder() alongside the watcher.
constexpr int kRescanIntervalS = 10;
// A write made just before a wait is seen by the watcher well within this.
constexpr int kQuietMs = (2 * kWatcherDelayS + 1) * 1000;
// Pause between polls in every wait loop; the loops divide their timeouts by it to cap their round
// counts, e.g. 30000 / 250 = 120 rounds for each startup wait.
constexpr int kPollMs = 250;
// start() tries this many times, each with fresh homes, keys and ports, before it gives up.
constexpr int kStartAttempts = 3;
// Limit for each of the two startup waits: the REST interfaces answering and the daemons
// connecting.
constexpr int kStartTimeoutMs = 30000;
// How long stopDaemon() waits for a daemon to exit before it kills it.
constexpr int kShutdownWaitMs = 10000;
// Each daemon's output is trimmed to its newest 64 KiB as it arrives, so a long run keeps only its
// tail for error messages.
constexpr qsizetype kOutputKept = 64 * 1024;

// Builds the environment for every syncthing process, tool runs and daemons alike: the test's
// HOME, no default folder, no upgrade and no restart, with the caller's own GUI address, API key
// and folder variables removed so they cannot reach the test's processes.
QProcessEnvironment daemonEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
    // Without it the process we start is only a monitor that runs the daemon as its child,
    // which a test killed by its timeout would leave behind.
    env.insert(QStringLiteral("STMONITORED"), QStringLiteral("yes"));
    env.insert(QStringLiteral("HOME"), home);
    for (const char *name : {"STGUIADDRESS", "STGUIAPIKEY", "STHOMEDIR", "STCONFDIR", "STDATADIR"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// setChildProcessModifier runs its function in the child between fork and exec, so the death
// signal applies to the syncthing process itself; on other systems this does nothing.
void dieWithParent(QProcess *process)
{
#ifdef Q_OS_LINUX
    // A test killed by its timeout never reaches a destructor; the daemons go with it.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#else
    Q_UNUSED(process);
#endif
}

// Distinct free loopback ports; the listeners are held until all are picked.
QList<quint16> freePorts(int count)
{
    // Keeping every server alive in this list is what makes the ports distinct, since a bound port
    // cannot be handed out again; all close on return, leaving the ports free for the daemons to
    // bind.
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        // Any listen failure gives an empty list, which startOnce() reports as no free ports.
        if (!server->listen(QHostAddress::LocalHost, 0))
            return {};
        ports.append(server->serverPort());
        servers.push_back(std::move(server));
    }
    return ports;
}

// Makes a 32-character API key from letters and digits using the system random generator; each
// daemon gets a new one on every attempt.
QString randomKey()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString key;
    for (int i = 0; i < 32; ++i)
        key += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return key;
}

// Keeps the last 2000 bytes of process output for error messages, decoded in the local encoding
// and trimmed.
QString tail(const QByteArray &output)
{
    return QString::fromLocal8Bit(output.right(2000)).trimmed();
}

} // namespace

// Only records names and absolute, cleaned folder paths; nothing runs until start(). Side 0 is the
// office and side 1 is home, the order startOnce() introduces them in.
SyncthingPair::SyncthingPair(const QString &folderA, const QString &folderB, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_daemons[0].name = QStringLiteral("office");
    m_daemons[0].folder = QDir::cleanPath(QDir(folderA).absolutePath());
    m_daemons[1].name = QStringLiteral("home");
    m_daemons[1].folder = QDir::cleanPath(QDir(folderB).absolutePath());
}

SyncthingPair::~SyncthingPair()
{
    stop();
}

// Prefers /usr/bin/syncthing and otherwise searches PATH; empty when neither finds the program.
QString SyncthingPair::executable()
{
    const QString debian = QStringLiteral("/usr/bin/syncthing");
    if (QFileInfo(debian).isExecutable())
        return debian;
    return QStandardPaths::findExecutable(QStringLiteral("syncthing"));
}

QString SyncthingPair::folderId() const
{
    return kFolderId;
}

// Stops any pair left from an earlier start() first, so a second call does not leave daemons
// behind. On failure errorString() holds one line per attempt.
bool SyncthingPair::start()
{
    stop();
    m_error.clear();
    if (executable().isEmpty()) {
        m_error = QStringLiteral("syncthing is not installed (Debian package syncthing)");
        return false;
    }
    // A port picked free can be taken by another suite before the daemon binds it.
    QStringList failures;
    // A run that fails every time reports "attempt 1: …", "attempt 2: …" and "attempt 3: …", one
    // per line.
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        QString error;
        if (startOnce(&error))
            return true;
        failures.append(QStringLiteral("attempt %1: %2").arg(attempt).arg(error));
        // stop() ends this attempt's daemons; its temporary homes go when the next attempt
        // replaces m_homes.
        stop();
    }
    m_error = failures.join(QLatin1Char('\n'));
    return false;
}

// One complete bring-up; a failing step returns false with its reason in *error, leaving any
// started processes for start() to stop.
bool SyncthingPair::startOnce(QString *error)
{
    // A fresh root for both homes on each attempt; assigning it deletes the previous attempt's
    // folder.
    m_homes = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                              + QStringLiteral("/verantis-syncthing-XXXXXX"));
    if (!m_homes->isValid()) {
        *error = QStringLiteral("no temporary folder for the daemons' homes");
        return false;
    }
    // Each daemon gets a home named after it, a new API key and cleared output before its home is
    // generated.
    for (Daemon &daemon : m_daemons) {
        daemon.home = m_homes->filePath(daemon.name);
        daemon.apiKey = randomKey();
        daemon.output.clear();
        if (!prepareHome(daemon, error))
            return false;
    }
    // Even indexes become GUI ports and odd ones sync ports: office takes ports 0 and 1, home
    // takes 2 and 3.
    const QList<quint16> ports = freePorts(4);
    if (ports.size() != 4) {
        *error = QStringLiteral("no free loopback ports");
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        m_daemons[i].guiPort = ports.at(2 * i);
        m_daemons[i].syncPort = ports.at(2 * i + 1);
    }
    // editConfig() runs before launch() for each daemon, so the daemon's first start already uses
    // the loopback ports and the new key.
    for (Daemon &daemon : m_daemons) {
        if (!editConfig(daemon, error) || !launch(daemon, error))
            return false;
    }
    // The office learns of home first and its first dial is turned away; home then dials an
    // office that knows it. The office redials only after the default minute, by then
    // connected: two daemons dialing each other at once from their listening ports make one
    // TCP connection on which both wait for the other's greeting until it times out.
    return waitUntilAnswering(error) && introduce(m_daemons[0], m_daemons[1], error)
        && introduce(m_daemons[1], m_daemons[0], error)
        && shareFolder(m_daemons[0], m_daemons[1], error)
        && shareFolder(m_daemons[1], m_daemons[0], error) && waitUntilConnected(error);
}

// Runs one syncthing subcommand to completion with the daemon environment for home, collecting
// stdout and stderr together in *output. It allows 10 s to start and 30 s to finish, kills a hung
// run, and fails on a crash or a nonzero exit code with the output's tail in *error.
bool SyncthingPair::runTool(const QStringList &arguments, const QString &home, QByteArray *output,
                            QString *error) const
{
    QProcess tool;
    tool.setProgram(executable());
    tool.setArguments(arguments);
    tool.setProcessEnvironment(daemonEnvironment(home));
    tool.setProcessChannelMode(QProcess::MergedChannels);
    dieWithParent(&tool);
    tool.start();
    if (!tool.waitForStarted(10000)) {
        *error = QStringLiteral("syncthing %1 did not start: %2")
                     .arg(arguments.value(0), tool.errorString());
        return false;
    }
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        // Waits for the killed process to end before the QProcess goes out of scope.
        tool.waitForFinished(5000);
        *error = QStringLiteral("syncthing %1 did not finish").arg(arguments.value(0));
        return false;
    }
    *output = tool.readAll();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        *error = QStringLiteral("syncthing %1 failed: %2").arg(arguments.value(0), tail(*output));
        return false;
    }
    return true;
}

// Creates the home and the shared folder's marker, generates keys and config with "generate", then
// reads the device id from "serve --device-id". *output is reused, so only the second run's output
// is parsed.
bool SyncthingPair::prepareHome(Daemon &daemon, QString *error)
{
    // The folder marker tells the daemon the folder is present and meant to be synced.
    if (!QDir().mkpath(daemon.home)
        || !QDir().mkpath(daemon.folder + QStringLiteral("/.stfolder"))) {
        *error = QStringLiteral("could not create %1 or %2").arg(daemon.home, daemon.folder);
        return false;
    }
    const QString home = QStringLiteral("--home=") + daemon.home;
    QByteArray output;
    if (!runTool({QStringLiteral("generate"), home, QStringLiteral("--no-default-folder")},
                 daemon.home, &output, error))
        return false;
    if (!runTool({QStringLiteral("serve"), home, QStringLiteral("--device-id")}, daemon.home,
                 &output, error))
        return false;
    // A device id is eight dash-joined groups of seven base32 characters; it is taken from the
    // last nonempty output line, so anything printed before it is ignored.
    static const QRegularExpression deviceId(QStringLiteral("^[A-Z2-7]{7}(-[A-Z2-7]{7}){7}$"));
    const QStringList lines =
        QString::fromLatin1(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty output gives an empty id, which fails the match below.
    daemon.deviceId = lines.isEmpty() ? QString() : lines.last().trimmed();
    if (!deviceId.match(daemon.deviceId).hasMatch()) {
        *error = QStringLiteral("no device id from syncthing: %1").arg(tail(output));
        return false;
    }
    return true;
}

// The generated configuration keeps syncthing's own defaults; only what must differ before
// the daemon first starts is changed: where it listens and what it may reach beyond this host.
bool SyncthingPair::editConfig(const Daemon &daemon, QString *error) const
{
    const QString no = QStringLiteral("false");
    // Keys are element paths below the root: for <root><gui><address> the path holds three names
    // and the key is gui/address. Each must appear in the generated file as such a third-level
    // element, or the edit fails.
    const QMap<QString, QString> overrides = {
        {QStringLiteral("gui/address"), QStringLiteral("127.0.0.1:%1").arg(daemon.guiPort)},
        {QStringLiteral("gui/apikey"), daemon.apiKey},
        {QStringLiteral("options/listenAddress"),
         QStringLiteral("tcp://127.0.0.1:%1").arg(daemon.syncPort)},
        {QStringLiteral("options/globalAnnounceEnabled"), no},
        {QStringLiteral("options/localAnnounceEnabled"), no},
        {QStringLiteral("options/relaysEnabled"), no},
        {QStringLiteral("options/natEnabled"), no},
        {QStringLiteral("options/urAccepted"), QStringLiteral("-1")},
        {QStringLiteral("options/crashReportingEnabled"), no},
        {QStringLiteral("options/autoUpgradeIntervalH"), QStringLiteral("0")},
        {QStringLiteral("options/startBrowser"), no},
    };

    QFile file(daemon.home + QStringLiteral("/config.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("could not read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    const QByteArray original = file.readAll();
    file.close();

    // Streams the file through a reader and a writer, copying every token except the content of
    // overridden elements, so everything else keeps its generated value.
    QXmlStreamReader in(original);
    QByteArray edited;
    QXmlStreamWriter out(&edited);
    // Names of the currently open elements from the root down; start elements push and end
    // elements pop.
    QStringList path;
    // Overrides already written: the first occurrence of a key gets the new value and any later
    // one is dropped whole.
    QSet<QString> done;
    while (!in.atEnd()) {
        if (in.readNext() == QXmlStreamReader::StartElement) {
            path.append(in.name().toString());
            const QString key = path.mid(1).join(QLatin1Char('/'));
            if (path.size() == 3 && overrides.contains(key)) {
                // A second listen address of the defaults would listen beyond loopback.
                if (!done.contains(key)) {
                    // Copies the start tag with its attributes, then writes the new text and
                    // closes the element; skipCurrentElement() below discards the original content
                    // and end tag.
                    out.writeCurrentToken(in);
                    out.writeCharacters(overrides.value(key));
                    out.writeEndElement();
                    done.insert(key);
                }
                in.skipCurrentElement();
                // The skipped element's end tag is never returned by readNext(), so its name is
                // popped here instead of in the end-element branch.
                path.removeLast();
                continue;
            }
        } else if (in.isEndElement()) {
            path.removeLast();
        }
        // A token read after an error is not copied; the error is reported once the loop ends.
        if (!in.hasError())
            out.writeCurrentToken(in);
    }
    if (in.hasError()) {
        *error = QStringLiteral("could not read %1: %2").arg(file.fileName(), in.errorString());
        return false;
    }
    // Every override must have been found, so a config without one of these elements fails instead
    // of keeping its default.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        if (!done.contains(it.key())) {
            *error = QStringLiteral("%1 has no %2").arg(file.fileName(), it.key());
            return false;
        }
    }

    // Written back only when the whole edit succeeded; a short write or a failed flush counts as
    // failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(edited) != edited.size() || !file.flush()) {
        *error = QStringLiteral("could not write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

// Added through the REST interface, so the peer and the folder take the daemon's defaults
// for everything not named here (conflict copies kept, for one).
bool SyncthingPair::introduce(Daemon &daemon, const Daemon &peer, QString *error)
{
    // Tells daemon about peer: its device id, its name and a single address to dial, peer's
    // loopback sync port.
    const QJsonObject device {
        {QStringLiteral("deviceID"), peer.deviceId},
        {QStringLiteral("name"), peer.name},
        {QStringLiteral("addresses"),
         QJsonArray {QStringLiteral("tcp://127.0.0.1:%1").arg(peer.syncPort)}},
    };
    // A POST to the devices collection adds this one device; any answer other than HTTP 200 fails
    // through call().
    const Reply reply = call(daemon, "POST", QStringLiteral("/rest/config/devices"), {}, 10000,
                             QJsonDocument(device).toJson(QJsonDocument::Compact));
    if (!reply.ok) {
        *error = describe(daemon) + QStringLiteral(": ") + reply.error;
        return false;
    }
    return true;
}

// Adds the shared folder on daemon with both devices listed, then reads it back to check that the
// settings took.
bool SyncthingPair::shareFolder(Daemon &daemon, const Daemon &peer, QString *error)
{
    // sendreceive lets both sides change the folder; the watcher reports local writes after a
    // one-second delay, with a full rescan every ten seconds besides.
    const QJsonObject folder {
        {QStringLiteral("id"), kFolderId},
        {QStringLiteral("label"), QStringLiteral("Verantis")},
        {QStringLiteral("path"), daemon.folder},
        {QStringLiteral("type"), QStringLiteral("sendreceive")},
        {QStringLiteral("rescanIntervalS"), kRescanIntervalS},
        {QStringLiteral("fsWatcherEnabled"), true},
        {QStringLiteral("fsWatcherDelayS"), kWatcherDelayS},
        {QStringLiteral("devices"),
         QJsonArray {QJsonObject {{QStringLiteral("deviceID"), daemon.deviceId}},
                     QJsonObject {{QStringLiteral("deviceID"), peer.deviceId}}}},
    };
    Reply reply = call(daemon, "POST", QStringLiteral("/rest/config/folders"), {}, 10000,
                       QJsonDocument(folder).toJson(QJsonDocument::Compact));
    if (!reply.ok) {
        *error = describe(daemon) + QStringLiteral(": ") + reply.error;
        return false;
    }
    // Without conflict copies the loser of a conflict would simply be overwritten.
    reply = call(daemon, "GET", QStringLiteral("/rest/config/folders/") + kFolderId);
    // A failed or non-JSON reply yields an empty object whose missing fields read as 0 and false,
    // so the check below fails.
    const QJsonObject made = QJsonDocument::fromJson(reply.body).object();
    // The returned folder JSON is shown when the GET itself worked, the call's error otherwise.
    if (!reply.ok || made.value(QLatin1String("maxConflicts")).toInt() == 0
        || !made.value(QLatin1String("fsWatcherEnabled")).toBool()) {
        *error = QStringLiteral("%1: the shared folder was not set up as asked: %2")
                     .arg(describe(daemon), reply.ok ? QString::fromUtf8(reply.body) : reply.error);
        return false;
    }
    return true;
}

// Starts the daemon on its own home with merged output gathered by the readyRead handler below.
// The QProcess is a child of this pair, and stopDaemon() deletes it.
bool SyncthingPair::launch(Daemon &daemon, QString *error)
{
    daemon.process = new QProcess(this);
    daemon.process->setProgram(executable());
    daemon.process->setArguments({QStringLiteral("serve"), QStringLiteral("--home=") + daemon.home,
                                  QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                                  QStringLiteral("--no-upgrade"), QStringLiteral("--logflags=3")});
    daemon.process->setProcessEnvironment(daemonEnvironment(daemon.home));
    daemon.process->setProcessChannelMode(QProcess::MergedChannels);
    dieWithParent(daemon.process);
    QProcess *process = daemon.process;
    // The handler captures these pointers, which stay valid because m_daemons is a fixed array
    // inside this object and the connection ends when the process is deleted.
    QByteArray *output = &daemon.output;
    connect(process, &QProcess::readyRead, this, [process, output] {
        output->append(process->readAll());
        // Keeps only the newest kOutputKept bytes: with 70000 buffered, the first 70000 − 65536 =
        // 4464 are dropped.
        if (output->size() > kOutputKept)
            output->remove(0, output->size() - kOutputKept);
    });
    daemon.process->start();
    // Only the process start is awaited here; whether the REST interface answers is checked later
    // by waitUntilAnswering().
    if (!daemon.process->waitForStarted(10000)) {
        *error = QStringLiteral("syncthing (%1) did not start: %2")
                     .arg(daemon.name, daemon.process->errorString());
        return false;
    }
    return true;
}

// Sends one REST request to daemon's GUI port with its API key and waits in a nested event loop,
// so callers use it as a blocking call. Any verb other than POST is sent as GET. ok needs no
// network error and status 200; otherwise error names the verb, the path, Qt's error text and up
// to 200 bytes of the body.
SyncthingPair::Reply SyncthingPair::call(Daemon &daemon, const QByteArray &verb,
                                         const QString &path, const QUrlQuery &query, int timeoutMs,
                                         const QByteArray &body)
{
    Reply result;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(daemon.guiPort);
    url.setPath(path);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("X-API-Key", daemon.apiKey.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The transfer timeout aborts a stalled transfer; the deadline below, one second longer,
    // bounds the whole exchange even while data keeps arriving.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply =
        verb == "POST" ? m_network->post(request, body) : m_network->get(request);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished() into this loop, so the loop runs
    // only for an unfinished one.
    if (!reply->isFinished()) {
        deadline.start(timeoutMs + 1000);
        loop.exec();
    }
    // The status is 0 when no HTTP answer arrived, such as after an abort, so ok stays false.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.ok = reply->error() == QNetworkReply::NoError && result.status == 200;
    if (!result.ok)
        result.error = QStringLiteral("%1 %2: %3 %4")
                           .arg(QString::fromLatin1(verb), path, reply->errorString(),
                                QString::fromUtf8(result.body.left(200)).trimmed());
    // Freed on a later event loop pass; result already holds everything it needs.
    reply->deleteLater();
    return result;
}

// Polls both daemons' ping endpoint until both answer in the same round, failing at once if either
// process has exited, and giving up after kStartTimeoutMs or 120 rounds, whichever comes first.
bool SyncthingPair::waitUntilAnswering(QString *error)
{
    QElapsedTimer clock;
    clock.start();
    const int rounds = kStartTimeoutMs / kPollMs;
    for (int round = 0; round < rounds && clock.elapsed() < kStartTimeoutMs; ++round) {
        bool all = true;
        for (Daemon &daemon : m_daemons) {
            if (daemon.process->state() != QProcess::Running) {
                *error = QStringLiteral("syncthing (%1) exited: %2")
                             .arg(daemon.name, tail(daemon.output));
                return false;
            }
            // call() comes before && all, so every daemon is pinged in each round even after
            // another has failed.
            all = call(daemon, "GET", QStringLiteral("/rest/system/ping"), {}, 2000).ok && all;
        }
        if (all)
            return true;
        // qWait keeps the event loop running between polls, so readyRead still collects the
        // daemons' output.
        QTest::qWait(kPollMs);
    }
    *error = QStringLiteral("the REST interfaces did not answer within %1 ms\n%2\n%3")
                 .arg(kStartTimeoutMs)
                 .arg(tail(m_daemons[0].output), tail(m_daemons[1].output));
    return false;
}

// Both sides must report the other as connected in the same round; each looks up its connections
// by the peer's device id.
bool SyncthingPair::waitUntilConnected(QString *error)
{
    QElapsedTimer clock;
    clock.start();
    const int rounds = kStartTimeoutMs / kPollMs;
    for (int round = 0; round < rounds && clock.elapsed() < kStartTimeoutMs; ++round) {
        bool all = true;
        for (int i = 0; i < 2; ++i) {
            const Reply reply =
                call(m_daemons[i], "GET", QStringLiteral("/rest/system/connections"));
            // A missing peer entry or a failed reply gives an empty object, read as not connected.
            const QJsonObject peer = QJsonDocument::fromJson(reply.body)
                                         .object()
                                         .value(QLatin1String("connections"))
                                         .toObject()
                                         .value(m_daemons[1 - i].deviceId)
                                         .toObject();
            all = all && reply.ok && peer.value(QLatin1String("connected")).toBool();
        }
        if (all)
            return true;
        QTest::qWait(kPollMs);
    }
    *error = QStringLiteral("the daemons did not connect within %1 ms\n%2\n%3")
                 .arg(kStartTimeoutMs)
                 .arg(tail(m_daemons[0].output), tail(m_daemons[1].output));
    return false;
}

// Names a daemon in messages by its side and the first group of its device id, e.g. "office
// (ABCDEFG)".
QString SyncthingPair::describe(const Daemon &daemon) const
{
    return QStringLiteral("%1 (%2)").arg(daemon.name, daemon.deviceId.left(7));
}

// Each round asks both daemons for the folder's status and for how complete the peer is. A round
// is settled when each side is idle, needs nothing and sees the peer at 100% with no items or
// deletes outstanding, and both sides agree on the global counts. It returns true only after
// settled rounds with an unchanged state have lasted kQuietMs; a changed state restarts that spell
// and an unsettled round clears it.
bool SyncthingPair::waitUntilInSync(int timeoutMs)
{
    m_error.clear();
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer quiet;
    QByteArray settledState;
    QString lastSeen;
    // One more round than timeoutMs / kPollMs, so a timeout shorter than one poll still gets a
    // round; 1000 ms gives 5 rounds.
    const int rounds = timeoutMs / kPollMs + 1;
    for (int round = 0; round < rounds && clock.elapsed() < timeoutMs; ++round) {
        bool settled = true;
        QByteArray state;
        QStringList seen;
        QJsonObject status[2];
        for (int i = 0; i < 2; ++i) {
            Daemon &daemon = m_daemons[i];
            // A daemon that is gone fails at once instead of waiting out the timeout.
            if (!daemon.process || daemon.process->state() != QProcess::Running) {
                m_error = QStringLiteral("%1 is not running: %2")
                              .arg(describe(daemon), tail(daemon.output));
                return false;
            }
            QUrlQuery folder;
            folder.addQueryItem(QStringLiteral("folder"), kFolderId);
            const Reply statusReply =
                call(daemon, "GET", QStringLiteral("/rest/db/status"), folder);
            QUrlQuery peer = folder;
            peer.addQueryItem(QStringLiteral("device"), m_daemons[1 - i].deviceId);
            const Reply completionReply =
                call(daemon, "GET", QStringLiteral("/rest/db/completion"), peer);
            if (!statusReply.ok || !completionReply.ok) {
                settled = false;
                seen.append(describe(daemon) + QStringLiteral(": ")
                            + (statusReply.ok ? completionReply.error : statusReply.error));
                // settled is already false, and status[i] stays empty for this round.
                continue;
            }
            status[i] = QJsonDocument::fromJson(statusReply.body).object();
            const QJsonObject completion = QJsonDocument::fromJson(completionReply.body).object();
            const QString folderState = status[i].value(QLatin1String("state")).toString();
            // Missing numbers default to -1 so an absent field can never pass as 0 or 100; two
            // absent need counts add up to -2, not 0.
            const int need = status[i].value(QLatin1String("needTotalItems")).toInt(-1);
            const double peerDone = completion.value(QLatin1String("completion")).toDouble(-1);
            const int peerNeeds = completion.value(QLatin1String("needItems")).toInt(-1)
                + completion.value(QLatin1String("needDeletes")).toInt(-1);
            settled = settled && folderState == QLatin1String("idle") && need == 0
                && peerDone == 100 && peerNeeds == 0;
            seen.append(QStringLiteral("%1: %2, needs %3 items, pull errors %4, peer at %5%")
                            .arg(describe(daemon), folderState)
                            .arg(need)
                            .arg(status[i].value(QLatin1String("pullErrors")).toInt())
                            .arg(peerDone));
            // Sequence and global counts of both sides, written as whole numbers, form the state
            // compared between rounds; a change in any of them restarts the quiet spell.
            for (const char *field :
                 {"sequence", "globalFiles", "globalDirectories", "globalDeleted", "globalBytes"})
                state +=
                    QByteArray::number(status[i].value(QLatin1String(field)).toDouble(), 'f', 0)
                    + ' ';
        }
        // Both sides must agree on what the folder holds.
        for (const char *field :
             {"globalFiles", "globalDirectories", "globalDeleted", "globalBytes"}) {
            if (status[0].value(QLatin1String(field)) != status[1].value(QLatin1String(field)))
                settled = false;
        }
        // Kept for the timeout message, which shows the last round's view of both sides.
        lastSeen = seen.join(QStringLiteral("; "));
        // With kQuietMs at 3000 and 250 ms polls, the first settled round stores the state and
        // starts the clock, and the same state must still be seen at least 3000 ms later, twelve
        // or more polls on.
        if (!settled) {
            settledState.clear();
        } else if (state != settledState) {
            settledState = state;
            quiet.start();
        } else if (quiet.elapsed() >= kQuietMs) {
            return true;
        }
        QTest::qWait(kPollMs);
    }
    m_error = QStringLiteral("not in sync after %1 ms: %2").arg(clock.elapsed()).arg(lastSeen);
    return false;
}

// Asks both daemons to scan the folder now, allowing each call 30 s; the errors of both sides are
// joined, and true means both calls answered with 200.
bool SyncthingPair::rescan()
{
    m_error.clear();
    QStringList errors;
    for (Daemon &daemon : m_daemons) {
        // Only a missing process is checked here; a daemon that has exited fails through its REST
        // call instead.
        if (!daemon.process) {
            errors.append(describe(daemon) + QStringLiteral(" is not running"));
            continue;
        }
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("folder"), kFolderId);
        const Reply reply = call(daemon, "POST", QStringLiteral("/rest/db/scan"), query, 30000);
        if (!reply.ok)
            errors.append(describe(daemon) + QStringLiteral(": ") + reply.error);
    }
    m_error = errors.join(QStringLiteral("; "));
    return errors.isEmpty();
}

void SyncthingPair::stop()
{
    // Both are asked first, so they shut down side by side.
    for (Daemon &daemon : m_daemons) {
        // Only running daemons are asked, each with a 3-second limit, so a hung one holds up the
        // other's request only briefly.
        if (daemon.process && daemon.process->state() == QProcess::Running)
            call(daemon, "POST", QStringLiteral("/rest/system/shutdown"), {}, 3000);
    }
    // With no process stopDaemon() returns at once, so a second call does nothing.
    for (Daemon &daemon : m_daemons)
        stopDaemon(daemon);
}

// Waits up to kShutdownWaitMs for the exit, then kills and waits up to 5 s more. The remaining
// output is appended before the QProcess is deleted, so recentOutput() still shows it after the
// daemon is stopped.
void SyncthingPair::stopDaemon(Daemon &daemon)
{
    if (!daemon.process)
        return;
    if (daemon.process->state() != QProcess::NotRunning
        && !daemon.process->waitForFinished(kShutdownWaitMs)) {
        qWarning() << "syncthing" << daemon.name << "did not shut down; killing it";
        daemon.process->kill();
        daemon.process->waitForFinished(5000);
    }
    daemon.output.append(daemon.process->readAll());
    delete daemon.process;
    daemon.process = nullptr;
}

// Includes a process that is still starting as well as a running one.
QList<qint64> SyncthingPair::processIds() const
{
    QList<qint64> ids;
    for (const Daemon &daemon : m_daemons) {
        if (daemon.process && daemon.process->state() != QProcess::NotRunning)
            ids.append(daemon.process->processId());
    }
    return ids;
}

// Any side other than 0 reads home's output, so an out-of-range side cannot index past the array.
QString SyncthingPair::recentOutput(int side) const
{
    return tail(m_daemons[side == 0 ? 0 : 1].output);
}
