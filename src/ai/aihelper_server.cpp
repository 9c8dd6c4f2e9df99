// The local model server of the AI panel: launch, output watching, stop, state and the
// memory line.
#include "ai/aihelper.h"

#include "ai/chatrequest.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QTextBrowser>
#include <QThread>

namespace {

// The four button looks match the branches of updateState: stopped (the fallback branch),
// starting, running locally, and online mode, which wins over every local state.
const char kStoppedButtonStyle[] =
    "QPushButton { background-color: #f44336; color: white; border-radius: 4px; font-weight: bold; }";
const char kStartingButtonStyle[] =
    "QPushButton { background-color: #ffeb3b; color: black; border-radius: 4px; font-weight: bold; }";
const char kRunningButtonStyle[] =
    "QPushButton { background-color: #4caf50; color: white; border-radius: 4px; font-weight: bold; }";
const char kOnlineButtonStyle[] =
    "QPushButton { background-color: #2e7d32; color: white; border-radius: 4px; font-weight: bold; }";
// Applied to the status label only when the server starts listening after a Vulkan failure was
// seen in its output.
const char kFallbackStatusStyle[] = "color: #ff9800; font-weight: bold;";

// Each %1 is filled with text that has already been HTML-escaped, or with a fixed fragment, before
// it is appended to the panel.
const char16_t kLoggingNote[] = u"<i>Logging server output to: %1</i>";
const char16_t kSummaryTemplate[] =
    u"<div style='color: #888; font-size: 11px; margin-bottom: 10px;'><i>%1</i></div>";
const char16_t kStartingNote[] = u"<i>Starting AI Server...</i>";
const char16_t kOutputTemplate[] =
    u"<code style='color: #8a8a8a; font-family: monospace; font-size: 11px;'>%1</code>";
const char16_t kVulkanWarning[] =
    u"<br><div style='background-color: #3e2723; padding: 10px; border-left: 4px solid #ff9800; "
    u"color: #ffcc80;'><b>\u26A0\uFE0F GPU Acceleration Unavailable</b><br>Vulkan 1.2 is required "
    u"but not found. This usually means your GPU drivers are outdated.<br>The AI will now run in "
    u"<b>CPU Mode</b>, which is slower but stable.</div>";
const char16_t kStartError[] =
    u"<span style='color: #f44336;'>Error starting AI Server. Check if binary exists and has "
    u"permissions.</span>";
const char16_t kStoppedNote[] = u"<i>AI Server stopped.</i>";

// kVulkanMarker must stay a substring of kVulkanStatus: onProcessOutput writes kVulkanStatus into
// the label on a Vulkan failure, and later reads the label for kVulkanMarker to decide whether the
// Running state is a CPU fallback.
const char kVulkanStatus[] = "CPU Mode (Vulkan failed)";
const char kVulkanMarker[] = "Vulkan failed";
const char kFallbackStatus[] = "Running (CPU Fallback)";

// Milliseconds. The adapter query gets up to 30 s, and stopServer waits up to 2 s after terminate,
// then up to 1 s after kill, before it gives up.
constexpr int kAdapterQueryTimeoutMs = 30000;
constexpr int kTerminateWaitMs = 2000;
constexpr int kKillWaitMs = 1000;

} // namespace

// m_aiMode == 1 takes over the display whatever the local state is, and it allows sending. Apart
// from that, only Running allows sending. The state is still stored, so a later call with the
// local mode shows it again.
void AiHelper::updateState(State state)
{
    m_state = state;
    bool canSend = false;
    if (m_aiMode == 1) {
        m_statusButton->setText(QStringLiteral("Online Active"));
        m_statusButton->setStyleSheet(QLatin1String(kOnlineButtonStyle));
        m_statusLabel->setText(QStringLiteral("Using Cloud AI Engine"));
        canSend = true;
    } else if (state == Starting) {
        m_statusButton->setText(QStringLiteral("Starting..."));
        m_statusButton->setStyleSheet(QLatin1String(kStartingButtonStyle));
        m_statusLabel->setText(QStringLiteral("Initializing AI Model..."));
    } else if (state == Running) {
        m_statusButton->setText(QStringLiteral("Running"));
        m_statusButton->setStyleSheet(QLatin1String(kRunningButtonStyle));
        m_statusLabel->setText(QStringLiteral("AI Helper Ready"));
        canSend = true;
    } else {
        m_statusButton->setText(QStringLiteral("Stopped"));
        m_statusButton->setStyleSheet(QLatin1String(kStoppedButtonStyle));
        m_statusLabel->setText(QStringLiteral("AI Helper Offline"));
    }
    // While an answer is on its way the button stays off.
    m_sendButton->setEnabled(canSend && !m_pendingReply);
}

// Any query that fails leaves the matching HardwareInfo fields at their defaults: ramGB when the
// memory status fails, and the adapter fields when no adapter text comes back within
// kAdapterQueryTimeoutMs. Only cpuCores is always set.
AiHelper::HardwareInfo AiHelper::detectHardware() const
{
    HardwareInfo info;
    quint64 totalBytes = 0;
    if (Platform::globalMemoryStatus(&totalBytes, nullptr))
        info.ramGB = ServerLaunch::ramGbFromBytes(totalBytes);
    info.cpuCores = QThread::idealThreadCount();
    if (const std::optional<QString> adapters = Platform::graphicsAdapterText(kAdapterQueryTimeoutMs))
        ServerLaunch::applyAdapterText(info, *adapters);
    return info;
}

// Works as a toggle: any state other than Stopped, or a process that is still alive, leads to
// stopServer. Otherwise it launches the server, and the launch finishes asynchronously.
// onProcessStarted records the pid, onProcessOutput moves to Running once the server reports
// listening, and onProcessError or onProcessFinished bring it back to Stopped.
void AiHelper::toggleServer()
{
    if (m_state != Stopped || m_serverProcess->state() != QProcess::NotRunning) {
        stopServer();
        return;
    }

    // Starting is set first, so the button and label change before the slow hardware query and the
    // launch.
    updateState(Starting);
    const ServerLaunch::Paths paths = ServerLaunch::locateServer(ServerLaunch::programDir());
    m_serverFolder = paths.aiFolder;
    m_serverExecutable = paths.executable;
    m_serverProcess->setWorkingDirectory(paths.aiFolder);
    // Called before the new start, so a server left over from an earlier run in the same folder is
    // dealt with before a new one takes its place.
    Platform::endLeftoverServer(paths.aiFolder, paths.executable);

    // QFile cannot be renamed while it is open, so a log kept open by an earlier run is closed
    // first.
    if (m_logFile.isOpen())
        m_logFile.close();
    m_logFile.setFileName(paths.aiFolder + QStringLiteral("/ai_server.log"));
    // If the log cannot be opened the launch goes on without it; every later write checks isOpen.
    if (m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        appendHtml(QString::fromUtf16(kLoggingNote).arg(m_logFile.fileName().toHtmlEscaped()));

    const HardwareInfo hardware = detectHardware();
    const QStringList arguments = ServerLaunch::serverArguments(
        hardware, paths.model, lowRamMode(), ChatRequest::localPort());
    if (m_logFile.isOpen()) {
        const QString command = ServerLaunch::commandLine(paths.executable, arguments);
        m_logFile.write(
            ServerLaunch::launchLogText(QDateTime::currentDateTime(), hardware, command).toUtf8());
        m_logFile.flush();
    }

    appendHtml(QString::fromUtf16(kSummaryTemplate)
                   .arg(ServerLaunch::hardwareSummary(hardware).toHtmlEscaped()));
    appendHtml(QString::fromUtf16(kStartingNote));
    m_serverProcess->start(paths.executable, arguments);
}

// Stored with the folder and executable so that forgetServer can later remove the same entry by
// folder and pid.
void AiHelper::onProcessStarted()
{
    m_serverPid = m_serverProcess->processId();
    Platform::recordServerProcess(m_serverFolder, m_serverPid, m_serverExecutable);
}

// Only acts when a pid and folder are known, and it resets the pid to 0. So the second of the
// calls that both stopServer and onProcessFinished can make for one stop does nothing.
void AiHelper::forgetServer()
{
    if (m_serverPid > 0 && !m_serverFolder.isEmpty())
        Platform::forgetServerProcess(m_serverFolder, m_serverPid);
    m_serverPid = 0;
}

// terminate, then wait, then kill, then wait. m_stopping is set around these steps so that
// onProcessError ignores the Crashed error caused by the forced end. If the process still runs
// after both waits, its record is kept, but the panel shows Stopped anyway.
void AiHelper::stopServer()
{
    if (m_serverProcess->state() != QProcess::NotRunning) {
        m_stopping = true;
        m_serverProcess->terminate();
        if (!m_serverProcess->waitForFinished(kTerminateWaitMs)) {
            m_serverProcess->kill();
            m_serverProcess->waitForFinished(kKillWaitMs);
        }
        m_stopping = false;
    }
    if (m_serverProcess->state() == QProcess::NotRunning)
        forgetServer();
    // The stop line is written and the log closed here, so onProcessFinished will find the log
    // already closed.
    if (m_logFile.isOpen()) {
        m_logFile.write(ServerLaunch::stoppedLogText(QDateTime::currentDateTime()).toUtf8());
        m_logFile.close();
    }
    updateState(Stopped);
}

// Output from both channels is joined for each read and always logged and sent to qDebug. Only
// while Starting is it shown in the panel and scanned for the Vulkan and listening reports.
void AiHelper::onProcessOutput()
{
    QByteArray bytes = m_serverProcess->readAllStandardOutput();
    bytes += m_serverProcess->readAllStandardError();
    const QString chunk = QString::fromUtf8(bytes);

    if (m_logFile.isOpen()) {
        m_logFile.write(ServerLaunch::outputLogText(QDateTime::currentDateTime(), chunk).toUtf8());
        m_logFile.flush();
    }

    if (m_state == Starting) {
        if (!chunk.trimmed().isEmpty()) {
            QString shown = chunk.toHtmlEscaped();
            shown.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            appendHtml(QString::fromUtf16(kOutputTemplate).arg(shown));
            scrollToBottom();
        }
        // Checked before the listening report, so a single chunk that holds both still ends up as
        // a CPU fallback.
        if (ServerLaunch::reportsVulkanFailure(chunk)) {
            appendHtml(QString::fromUtf16(kVulkanWarning));
            m_statusLabel->setText(QLatin1String(kVulkanStatus));
        }
        if (ServerLaunch::reportsListening(chunk)) {
            // Read before updateState(Running), because that call overwrites the label with "AI
            // Helper Ready". For example, the label "CPU Mode (Vulkan failed)" gives fallback =
            // true, and the label ends as "Running (CPU Fallback)".
            const bool fallback = m_statusLabel->text().contains(QLatin1String(kVulkanMarker));
            updateState(Running);
            if (fallback) {
                m_statusLabel->setText(QLatin1String(kFallbackStatus));
                m_statusLabel->setStyleSheet(QLatin1String(kFallbackStatusStyle));
            }
        }
    }

    qDebug().noquote() << "AI Server:" << chunk;
}

void AiHelper::onProcessError(QProcess::ProcessError error)
{
    // A wait in stopServer that ran out is no failure of the server, and neither is the
    // end we forced on it ourselves.
    if (error == QProcess::Timedout || (m_stopping && error == QProcess::Crashed))
        return;
    // After FailedToStart the process never ran, so no finished signal arrives, and the log must
    // be closed here.
    if (m_serverProcess->state() == QProcess::NotRunning && error == QProcess::FailedToStart) {
        // Never started, so no finished signal will close the log.
        if (m_logFile.isOpen())
            m_logFile.close();
    }
    // Every error that gets past the filter above shows the same start error, whatever its kind.
    updateState(Stopped);
    appendHtml(QString::fromUtf16(kStartError));
}

// Every ending, whatever the exit code or status, is shown the same way.
void AiHelper::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    Q_UNUSED(exitCode)
    Q_UNUSED(exitStatus)
    if (m_logFile.isOpen())
        m_logFile.close();
    forgetServer();
    updateState(Stopped);
    appendHtml(QString::fromUtf16(kStoppedNote));
}

// /proc/meminfo is tried first. If it opens but gives no usable line, the label is left as it is
// and the platform query is not tried. The platform fallback sets only the text, not the style.
void AiHelper::updateMemoryStats()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        const ServerLaunch::MemInfo figures = ServerLaunch::parseMeminfo(meminfo.readAll());
        meminfo.close();
        ServerLaunch::MemoryLine line;
        if (ServerLaunch::memoryLineFromMeminfo(figures, &line)) {
            m_ramLabel->setText(line.text);
            m_ramLabel->setStyleSheet(line.style);
        }
        return;
    }
    quint64 total = 0;
    quint64 available = 0;
    if (Platform::globalMemoryStatus(&total, &available))
        m_ramLabel->setText(ServerLaunch::memoryLineFromBytes(total, available).text);
    else
        m_ramLabel->setText(QStringLiteral("RAM: Error"));
}
