#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <csignal>
#include <sys/sysinfo.h>

namespace Platform {

namespace {

const char kServerName[] = "llama-server";

QString pidFilePath(const QString &aiFolder)
{
    return QDir(aiFolder).filePath(QStringLiteral("llama-server.pid"));
}

bool isRunningServer(qint64 pid)
{
    // A recycled process id must never lead us to end somebody else's program.
    const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
    return exe.exists() && QFileInfo(exe.symLinkTarget()).fileName() == QLatin1String(kServerName);
}

} // namespace

bool hasDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return false;
    // A local X display is a socket; a remote one (host:0) cannot be checked cheaply here.
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (!match.hasMatch())
        return true;
    return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + match.captured(1));
}

QString executableSuffix()
{
    return QString();
}

bool globalMemoryStatus(quint64 *total, quint64 *available)
{
    struct sysinfo info = {};
    if (sysinfo(&info) != 0)
        return false;
    if (total)
        *total = quint64(info.totalram) * info.mem_unit;
    if (available)
        *available = quint64(info.freeram + info.bufferram) * info.mem_unit;
    return true;
}

std::optional<QString> graphicsAdapterText(int timeoutMs)
{
    QProcess lspci;
    lspci.start(QStringLiteral("lspci"), {});
    if (!lspci.waitForFinished(timeoutMs))
        return std::nullopt;
    static const QRegularExpression display(
        QStringLiteral("(VGA compatible controller|3D controller|Display controller): (.*)$"));
    QStringList names;
    const QStringList lines = QString::fromUtf8(lspci.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = display.match(line);
        if (match.hasMatch())
            names << match.captured(2).trimmed();
    }
    return names.join('\n');
}

void endLeftoverServer(const QString &aiFolder)
{
    QFile file(pidFilePath(aiFolder));
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const qint64 pid = QString::fromLatin1(file.readAll()).trimmed().toLongLong(&ok);
    file.close();
    if (ok && pid > 1 && isRunningServer(pid)) {
        ::kill(pid_t(pid), SIGKILL);
        for (int i = 0; i < 50 && isRunningServer(pid); ++i)
            QThread::msleep(20);
    }
    file.remove();
}

void recordServerProcess(const QString &aiFolder, qint64 pid)
{
    QSaveFile file(pidFilePath(aiFolder));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(pid));
        file.commit();
    }
}

void forgetServerProcess(const QString &aiFolder)
{
    QFile::remove(pidFilePath(aiFolder));
}

} // namespace Platform
