/*
 * Runs the platform's adapter-listing command once as a child process and turns its output into
 * adapter names, with a single-shot timer bounding the run. Whichever comes first (the process
 * finishing, failing to start, or the timer firing) calls finish(). finish() tears the process
 * down through endProcess(), stores the result and emits answered(). endProcess() disconnects the
 * process before killing it, so a forced end never reaches finish() a second time.
 */
#include "ai/hardwarequery.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <utility>

namespace {

// The longest the adapter tool is let run.
constexpr int kQueryTimeoutMs = 30000;
// How long a closing application waits for a killed tool to go.
constexpr int kEndToolMs = 1000;

} // namespace

HardwareQuery *HardwareQuery::instance()
{
    // QPointer goes null if the object is ever deleted, so a later call builds a new one parented
    // to the application.
    static QPointer<HardwareQuery> query;
    if (!query)
        query = new HardwareQuery(QCoreApplication::instance());
    return query;
}

HardwareQuery::HardwareQuery(QObject *parent) : QObject(parent)
{
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(kQueryTimeoutMs);
    connect(m_timeout, &QTimer::timeout, this, [this] { finish(std::nullopt); });
}

HardwareQuery::~HardwareQuery()
{
    endProcess();
}

void HardwareQuery::start()
{
    if (m_answered || m_process)
        return;
    const Platform::Command command = Platform::graphicsAdapterCommand();
    m_process = new QProcess(this);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QProcess *process = m_process;
    connect(process, &QProcess::finished, this, [this, process] {
        // The output is read while the argument is built, before finish() hands the process to
        // deleteLater().
        finish(Platform::graphicsAdapterNames(process->readAllStandardOutput()));
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start ends the query here; other errors are left to the finished handler
        // or the timer.
        if (error == QProcess::FailedToStart)
            finish(std::nullopt);
    });
    m_timeout->start();
    process->start(command.program, command.arguments, QIODevice::ReadOnly);
}

void HardwareQuery::finish(const std::optional<QString> &text)
{
    endProcess();
    // Set on failure too, so start() does not ask again until reset().
    m_answered = true;
    m_text = text;
    emit answered();
}

void HardwareQuery::endProcess()
{
    m_timeout->stop();
    QProcess *process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(kEndToolMs);
    }
    process->deleteLater();
}

void HardwareQuery::reset()
{
    endProcess();
    m_answered = false;
    m_text.reset();
}
