#include "platform/platform.h"

#include <QProcess>

#include <windows.h>

namespace Platform {

bool hasDisplay()
{
    return true;
}

QString executableSuffix()
{
    return QStringLiteral(".exe");
}

bool globalMemoryStatus(quint64 *total, quint64 *available)
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return false;
    if (total)
        *total = status.ullTotalPhys;
    if (available)
        *available = status.ullAvailPhys;
    return true;
}

std::optional<QString> graphicsAdapterText(int timeoutMs)
{
    QProcess wmic;
    wmic.start(QStringLiteral("wmic"),
               {QStringLiteral("path"), QStringLiteral("win32_VideoController"),
                QStringLiteral("get"), QStringLiteral("name")});
    if (!wmic.waitForFinished(timeoutMs))
        return std::nullopt;
    return QString::fromUtf8(wmic.readAllStandardOutput());
}

void endLeftoverServer(const QString &)
{
    QProcess::execute(QStringLiteral("taskkill"),
                      {QStringLiteral("/F"), QStringLiteral("/IM"),
                       QStringLiteral("llama-server.exe"), QStringLiteral("/T")});
}

void recordServerProcess(const QString &, qint64)
{
}

void forgetServerProcess(const QString &)
{
}

} // namespace Platform
