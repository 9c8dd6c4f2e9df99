/*
 * Drives the server process through Stopped, Starting and Running. start() checks the setup and
 * opens an appending log in the AI folder. It then defers the real launch until the HardwareQuery
 * has answered or kAdapterWaitMs has passed. launch() builds the arguments from detectHardware()
 * and starts the process. Output goes to the log and, while Starting, is scanned for the GPU
 * failure and the listening phrase. stop() and the error and finish handlers close the log, forget
 * the recorded pid and return to Stopped. m_stopping marks ends forced by stop(), so they are not
 * reported as failures.
 */
#include "ai/localserver.h"

#include "ai/chatrequest.h"
#include "ai/hardwarequery.h"
#include "platform/platform.h"
#include "style/palette.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <QTimer>

namespace {

const char16_t kLoggingNote[] = u"<i>Logging server output to: %1</i>";
const char16_t kSummaryTemplate[] = u"<div style='color: " THEME_MUTED_PANEL
                                    "; font-size: 11px; margin-bottom: 10px;'><i>%1</i></div>";
const char16_t kStartingNote[] = u"<i>Starting AI Server...</i>";
const char16_t kOutputTemplate[] = u"<code style='color: " THEME_MUTED_PANEL
                                   "; font-family: monospace; font-size: 11px;'>%1</code>";
const char16_t kVulkanWarning[] =
    u"<br><div style='background-color: " THEME_WARNING_FILL
    "; padding: 10px; border-left: 4px solid " THEME_WARNING "; "
    u"color: " THEME_WARNING_TEXT
    ";'><b>\u26A0\uFE0F GPU Acceleration Unavailable</b><br>Vulkan 1.2 is required "
    u"but not found. This usually means your GPU drivers are outdated.<br>The AI will now run in "
    u"<b>CPU Mode</b>, which is slower but stable.</div>";
const char kStartErrorMessage[] =
    "Error starting AI Server. Check if binary exists and has permissions.";
const char16_t kStartError[] = u"<span style='color: " THEME_ERROR ";'>%1</span>";
const char kNotStarted[] = "The AI server %1 could not be started: %2.";
const char kEndedEarly[] =
    "The AI server ended before it was ready (exit code %1); its output is in %2.";
const char16_t kStoppedNote[] = u"<i>AI Server stopped.</i>";

const char kVulkanStatus[] = "CPU Mode (Vulkan failed)";
const char kFallbackStatus[] = "Running (CPU Fallback)";

// A launch waits this long at most for the adapter query, which normally answered long
// before anyone clicks; past it the server starts without the graphics adapter.
constexpr int kAdapterWaitMs = 1000;
// Together with kKillWaitMs, stop() blocks for at most 3 s.
constexpr int kTerminateWaitMs = 2000;
constexpr int kKillWaitMs = 1000;

} // namespace

LocalServer::LocalServer(QObject *parent) : QObject(parent)
{
    m_process = new QProcess(this);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &LocalServer::onProcessOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &LocalServer::onProcessOutput);
    connect(m_process, &QProcess::errorOccurred, this, &LocalServer::onProcessError);
    connect(m_process, &QProcess::finished, this, &LocalServer::onProcessFinished);
    connect(m_process, &QProcess::started, this, &LocalServer::onProcessStarted);

    m_adapterWait = new QTimer(this);
    m_adapterWait->setSingleShot(true);
    m_adapterWait->setInterval(kAdapterWaitMs);
    // Fires launch() even with no answer; detectHardware() then reports no graphics adapter.
    connect(m_adapterWait, &QTimer::timeout, this, &LocalServer::launch);
    // Asked now, so the answer is there by the time the server is started.
    HardwareQuery::instance()->start();
}

LocalServer::~LocalServer()
{
    // The server never outlives us; whoever listened may be half gone already.
    blockSignals(true);
    // stop() waits synchronously, so the finished handler can run inside it; with signals blocked,
    // its notice and state change reach nobody.
    stop();
}

LocalServer::HardwareInfo LocalServer::detectHardware()
{
    HardwareInfo info;
    info.ramGB = installedRamGB();
    info.cpuCores = QThread::idealThreadCount();
    // Empty while the query runs or after it failed or timed out; info then keeps the adapter
    // fields HardwareInfo starts with.
    if (const std::optional<QString> adapters = HardwareQuery::instance()->adapterText())
        ServerLaunch::applyAdapterText(info, *adapters);
    return info;
}

int LocalServer::installedRamGB()
{
    quint64 totalBytes = 0;
    return Platform::globalMemoryStatus(&totalBytes, nullptr)
        ? ServerLaunch::ramGbFromBytes(totalBytes)
        : 0;
}

void LocalServer::setState(State state)
{
    // Repeated calls with the same state emit nothing, so listeners see each change once.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void LocalServer::toggle(bool lowRam)
{
    // A process that outlived an error report still counts as running.
    if (m_state != Stopped || m_process->state() != QProcess::NotRunning || m_launchPending)
        stop();
    else
        start(lowRam);
}

QString LocalServer::setupProblem() const
{
    return ServerLaunch::setupProblem(
        ServerLaunch::locateServer(ServerLaunch::programDir(), m_modelFile));
}

void LocalServer::start(bool lowRam)
{
    // A running process or a launch still waiting for the adapter makes a second start a no-op.
    if (m_process->state() != QProcess::NotRunning || m_launchPending)
        return;
    const ServerLaunch::Paths paths =
        ServerLaunch::locateServer(ServerLaunch::programDir(), m_modelFile);
    // Nothing to start: say what is missing instead of launching something doomed.
    if (const QString problem = ServerLaunch::setupProblem(paths); !problem.isEmpty()) {
        // Normally already Stopped, so this emits nothing; it only reports the problem.
        setState(Stopped);
        emit errorOccurred(problem, QString::fromUtf16(kStartError).arg(problem.toHtmlEscaped()));
        return;
    }
    m_vulkanFailed = false;
    setState(Starting);

    m_folder = paths.aiFolder;
    m_executable = paths.executable;
    m_process->setWorkingDirectory(paths.aiFolder);
    Platform::endLeftoverServer(paths.aiFolder, paths.executable);

    // The log is reopened for each launch in append mode, so earlier launches' text stays in the
    // file.
    if (m_logFile.isOpen())
        m_logFile.close();
    m_logFile.setFileName(paths.aiFolder + QStringLiteral("/ai_server.log"));
    if (m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        emit noticeAdded(
            QString::fromUtf16(kLoggingNote).arg(m_logFile.fileName().toHtmlEscaped()));

    // Kept because launch() may run later, from the answered signal or the timer.
    m_pendingLowRam = lowRam;
    m_pendingModel = paths.model;
    m_launchPending = true;
    HardwareQuery *query = HardwareQuery::instance();
    // An answer already there launches at once, inside this call.
    if (query->hasAnswered()) {
        launch();
        return;
    }
    // The connection is kept so cancelLaunch() can undo it.
    m_adapterAnswer = connect(query, &HardwareQuery::answered, this, &LocalServer::launch);
    query->start();
    m_adapterWait->start();
}

void LocalServer::launch()
{
    if (!m_launchPending)
        return;
    // Stops the timer and drops the connection first, so whichever of answer and timeout comes
    // second finds nothing to do.
    cancelLaunch();

    const HardwareInfo hardware = detectHardware();
    const QStringList arguments = ServerLaunch::serverArguments(
        hardware, m_pendingModel, m_pendingLowRam, ChatRequest::localPort());
    if (m_logFile.isOpen()) {
        const QString command = ServerLaunch::commandLine(m_executable, arguments);
        m_logFile.write(
            ServerLaunch::launchLogText(QDateTime::currentDateTime(), hardware, command).toUtf8());
        m_logFile.flush();
    }

    emit noticeAdded(QString::fromUtf16(kSummaryTemplate)
                         .arg(ServerLaunch::hardwareSummary(hardware).toHtmlEscaped()));
    emit noticeAdded(QString::fromUtf16(kStartingNote));
    // Asynchronous: success arrives as started, and failure as errorOccurred with FailedToStart.
    m_process->start(m_executable, arguments);
}

void LocalServer::cancelLaunch()
{
    m_launchPending = false;
    m_adapterWait->stop();
    disconnect(m_adapterAnswer);
}

void LocalServer::onProcessStarted()
{
    m_pid = m_process->processId();
    // The recorded pid is removed again in forgetServer() once the process has ended.
    Platform::recordServerProcess(m_folder, m_pid, m_executable);
}

void LocalServer::forgetServer()
{
    // m_pid stays 0 when the process never started, so there is nothing to remove then.
    if (m_pid > 0 && !m_folder.isEmpty())
        Platform::forgetServerProcess(m_folder, m_pid);
    m_pid = 0;
}

void LocalServer::stop()
{
    cancelLaunch();
    if (m_process->state() != QProcess::NotRunning) {
        // Set for the waits, because the error and finished handlers can run inside
        // waitForFinished() and must take the crash or the end as ours.
        m_stopping = true;
        m_process->terminate();
        if (!m_process->waitForFinished(kTerminateWaitMs)) {
            m_process->kill();
            m_process->waitForFinished(kKillWaitMs);
        }
        m_stopping = false;
    }
    // A process that survived even the kill stays recorded.
    if (m_process->state() == QProcess::NotRunning)
        forgetServer();
    // The finished handler may already have closed the log during the wait; then nothing is
    // written here.
    if (m_logFile.isOpen()) {
        m_logFile.write(ServerLaunch::stoppedLogText(QDateTime::currentDateTime()).toUtf8());
        m_logFile.close();
    }
    setState(Stopped);
}

void LocalServer::onProcessOutput()
{
    QByteArray bytes = m_process->readAllStandardOutput();
    // Both channels are merged into one chunk, so the log and the checks below see them together.
    bytes += m_process->readAllStandardError();
    const QString chunk = QString::fromUtf8(bytes);

    if (m_logFile.isOpen()) {
        m_logFile.write(ServerLaunch::outputLogText(QDateTime::currentDateTime(), chunk).toUtf8());
        m_logFile.flush();
    }

    // Once Running, output is only logged and printed to the debug stream.
    if (m_state == Starting) {
        if (!chunk.trimmed().isEmpty()) {
            QString shown = chunk.toHtmlEscaped();
            // Escaped first, so the inserted <br> tags are not escaped themselves.
            shown.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            emit outputReceived(QString::fromUtf16(kOutputTemplate).arg(shown));
        }
        // Checked before the listening phrase, so a chunk holding both marks m_vulkanFailed before
        // Running is set and the fallback status follows.
        if (ServerLaunch::reportsVulkanFailure(chunk)) {
            m_vulkanFailed = true;
            emit noticeAdded(QString::fromUtf16(kVulkanWarning));
            emit statusTextChanged(QLatin1String(kVulkanStatus), false);
        }
        if (ServerLaunch::reportsListening(chunk)) {
            setState(Running);
            if (m_vulkanFailed)
                emit statusTextChanged(QLatin1String(kFallbackStatus), true);
        }
    }

    qDebug().noquote() << "AI Server:" << chunk;
}

void LocalServer::onProcessError(QProcess::ProcessError error)
{
    // A wait in stop() that ran out is no failure of the server, and neither is the end we
    // forced on it ourselves.
    if (error == QProcess::Timedout || (m_stopping && error == QProcess::Crashed))
        return;
    // Closes the log here only when the process never ran.
    if (m_process->state() == QProcess::NotRunning && error == QProcess::FailedToStart) {
        // Never started, so no finished signal will close the log.
        if (m_logFile.isOpen())
            m_logFile.close();
    }
    setState(Stopped);
    // Only a failed start names the executable and Qt's error string; every other error gets the
    // generic message.
    const QString message = error == QProcess::FailedToStart
        ? QString::fromLatin1(kNotStarted).arg(m_executable, m_process->errorString())
        : QString::fromLatin1(kStartErrorMessage);
    emit errorOccurred(message, QString::fromUtf16(kStartError).arg(message.toHtmlEscaped()));
}

void LocalServer::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // A server that quits on its own while loading (a model it cannot read, a port in use)
    // says why in its output, which the log holds.
    const bool endedEarly =
        m_state == Starting && !m_stopping && exitStatus == QProcess::NormalExit;
    // fileName() survives close(), so the message below can still name the log.
    if (m_logFile.isOpen())
        m_logFile.close();
    forgetServer();
    setState(Stopped);
    emit noticeAdded(QString::fromUtf16(kStoppedNote));
    if (endedEarly) {
        const QString message =
            QString::fromLatin1(kEndedEarly).arg(QString::number(exitCode), m_logFile.fileName());
        emit errorOccurred(message, QString::fromUtf16(kStartError).arg(message.toHtmlEscaped()));
    }
}
