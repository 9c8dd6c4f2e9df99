#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <vector>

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

namespace {
int g_installsUpdatesForced = -1;
}

bool installsUpdatesItself()
{
    return g_installsUpdatesForced >= 0 ? g_installsUpdatesForced == 1 : true;
}

void setInstallsUpdatesForTesting(int forced)
{
    g_installsUpdatesForced = forced;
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

Command graphicsAdapterCommand()
{
    return {QStringLiteral("wmic"),
            {QStringLiteral("path"), QStringLiteral("win32_VideoController"), QStringLiteral("get"),
             QStringLiteral("name")}};
}

QString graphicsAdapterNames(const QByteArray &output)
{
    return QString::fromUtf8(output);
}

std::optional<QString> graphicsAdapterText(int timeoutMs)
{
    const Command command = graphicsAdapterCommand();
    QProcess wmic;
    wmic.start(command.program, command.arguments);
    if (!wmic.waitForFinished(timeoutMs))
        return std::nullopt;
    return graphicsAdapterNames(wmic.readAllStandardOutput());
}

namespace {

// The image path and creation time of an open process handle; empty once it has exited.
std::optional<ProcessIdentity> identityOf(HANDLE process)
{
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE)
        return std::nullopt;
    std::vector<wchar_t> path(32768);
    DWORD size = DWORD(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return std::nullopt;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    ProcessIdentity identity;
    identity.executable =
        QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(size)));
    identity.startTime =
        QString::number((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    return identity;
}

bool sameIdentity(const ProcessIdentity &a, const ProcessIdentity &b)
{
    return a.executable.compare(b.executable, Qt::CaseInsensitive) == 0
        && a.startTime == b.startTime;
}

} // namespace

std::optional<ProcessIdentity> processIdentity(qint64 pid)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return std::nullopt;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    const std::optional<ProcessIdentity> identity = identityOf(process);
    CloseHandle(process);
    return identity;
}

ProcessProgram processProgram(qint64 pid)
{
    ProcessProgram program;
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return program;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) {
        // Refused: it runs, but the system will not say what it is.
        program.running = GetLastError() == ERROR_ACCESS_DENIED;
        return program;
    }
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE) {
        program.running = true;
        std::vector<wchar_t> path(32768);
        DWORD size = DWORD(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size))
            program.name = QFileInfo(QDir::fromNativeSeparators(
                                         QString::fromWCharArray(path.data(), int(size))))
                               .fileName();
    }
    CloseHandle(process);
    return program;
}

bool endProcess(qint64 pid, const ProcessIdentity &expected)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return false;
    // While the handle is open the id cannot be given to another process, so the check
    // and the end concern the same one.
    HANDLE process = OpenProcess(
        PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    bool ended = false;
    const std::optional<ProcessIdentity> now = identityOf(process);
    if (!now)
        ended = true;
    else if (sameIdentity(*now, expected) && TerminateProcess(process, 1))
        ended = WaitForSingleObject(process, 2000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

Qt::CaseSensitivity pathCaseSensitivity()
{
    return Qt::CaseInsensitive;
}

} // namespace Platform
